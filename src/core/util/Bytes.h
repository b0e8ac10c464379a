/*
 * A ByteView is a non-owning pointer and length over bytes held elsewhere, so the buffer must
 * outlive every view made from it. MutableByteView reuses the base's bounds test and readers and
 * adds writers. Names ending in BE are big-endian and the rest are little-endian. The signed
 * readers and writers reinterpret the bits of the unsigned ones.
 */
#pragma once
// Little- and big-endian access to fixed byte blocks. Every read is checked against the
// block's size: out of range reads give 0, out of range writes are dropped and report
// false, so a short or hostile block can never be read or written past its end.

#include <cstddef>
#include <cstdint>
#include <span>

class ByteView {
  public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ByteView(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()) {}

    size_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }
    bool Has(size_t offset, size_t count) const {
        // Testing offset first keeps size_ - offset from wrapping below zero. Comparing count
        // against that remainder avoids offset + count, which could overflow. Example: with size
        // 4, offset 3 and count 2, the test is 2 <= 1, which is false.
        return offset <= size_ && count <= size_ - offset;
    }
    ByteView Sub(size_t offset, size_t count) const {
        // An out-of-range request gives an empty view with a null pointer. Every read from that
        // view then fails Has and returns 0.
        return Has(offset, count) ? ByteView(data_ + offset, count) : ByteView();
    }

    uint8_t U8(size_t o) const { return Has(o, 1) ? data_[o] : 0; }
    int8_t I8(size_t o) const { return static_cast<int8_t>(U8(o)); }
    uint16_t U16(size_t o) const {
        // Each byte is promoted to int before the shift, and the cast keeps the low 16 bits.
        return Has(o, 2) ? static_cast<uint16_t>(data_[o] | (data_[o + 1] << 8)) : 0;
    }
    int16_t I16(size_t o) const { return static_cast<int16_t>(U16(o)); }
    uint32_t U32(size_t o) const {
        if (!Has(o, 4)) return 0;
        // Each byte is widened to uint32_t before shifting, so shifting by 24 cannot move a set
        // bit into the sign of a plain int.
        return uint32_t(data_[o]) | uint32_t(data_[o + 1]) << 8 | uint32_t(data_[o + 2]) << 16 |
               uint32_t(data_[o + 3]) << 24;
    }
    int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
    uint16_t U16BE(size_t o) const {
        return Has(o, 2) ? static_cast<uint16_t>((data_[o] << 8) | data_[o + 1]) : 0;
    }
    uint32_t U32BE(size_t o) const {
        if (!Has(o, 4)) return 0;
        return uint32_t(data_[o]) << 24 | uint32_t(data_[o + 1]) << 16 |
               uint32_t(data_[o + 2]) << 8 | uint32_t(data_[o + 3]);
    }

  protected:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class MutableByteView : public ByteView {
  public:
    MutableByteView() = default;
    MutableByteView(uint8_t* data, size_t size) : ByteView(data, size) {}
    MutableByteView(std::span<uint8_t> s) : ByteView(s.data(), s.size()) {}

    // The base stores the pointer as const, but every MutableByteView constructor receives a
    // non-const pointer, so casting constness away here only restores it. The writers are const
    // because they change the bytes, not the view.
    uint8_t* MutableData() const { return const_cast<uint8_t*>(data_); }
    MutableByteView Sub(size_t offset, size_t count) const {
        return Has(offset, count) ? MutableByteView(MutableData() + offset, count)
                                  : MutableByteView();
    }

    bool SetU8(size_t o, uint8_t v) const {
        if (!Has(o, 1)) return false;
        MutableData()[o] = v;
        return true;
    }
    bool SetU16(size_t o, uint16_t v) const {
        if (!Has(o, 2)) return false;
        // The value is stored low byte first. Example: 0x1234 becomes 34 12.
        MutableData()[o] = uint8_t(v);
        MutableData()[o + 1] = uint8_t(v >> 8);
        return true;
    }
    bool SetI16(size_t o, int16_t v) const { return SetU16(o, static_cast<uint16_t>(v)); }
    bool SetU32(size_t o, uint32_t v) const {
        if (!Has(o, 4)) return false;
        for (int i = 0; i < 4; ++i)
            MutableData()[o + i] = uint8_t(v >> (8 * i));
        return true;
    }
    bool SetI32(size_t o, int32_t v) const { return SetU32(o, static_cast<uint32_t>(v)); }
    bool SetU16BE(size_t o, uint16_t v) const {
        if (!Has(o, 2)) return false;
        MutableData()[o] = uint8_t(v >> 8);
        MutableData()[o + 1] = uint8_t(v);
        return true;
    }
    bool SetU32BE(size_t o, uint32_t v) const {
        if (!Has(o, 4)) return false;
        for (int i = 0; i < 4; ++i)
            MutableData()[o + i] = uint8_t(v >> (8 * (3 - i)));
        return true;
    }
};
