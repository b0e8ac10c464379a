/*
 * Implements the out-of-line record helpers from Records.h. Text fields are read and written with
 * truncation and zero fill, and a byte range is copied into a block. Five-byte radio addresses are
 * converted to and from ten hex digits. A search reply or a single journal record is decoded or
 * encoded through the layout accessors. Each decoder fills a local or checks the slice size first,
 * so a short block gives false rather than a partial result in the caller's output.
 */
#include "core/radio/Records.h"

#include <algorithm>
#include <cstring>

namespace records {

std::string Text::Get(ByteView b) const {
    std::string out;
    // The loop ends at the field width, the block's end or the first byte below 32, whichever
    // comes first, so a block cut off mid-text still yields its readable prefix.
    for (size_t i = 0; i < Width && b.Has(Offset + i, 1); ++i) {
        uint8_t c = b.U8(Offset + i);
        if (c < 32) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool Text::Set(MutableByteView b, std::string_view bytes) const {
    if (!b.Has(Offset, Width)) return false;
    // Example: "ab" into width 8 writes 'a', 'b' and six zeros. A text longer than Width is cut
    // with no zero byte.
    size_t n = std::min(bytes.size(), Width);
    uint8_t* dst = b.MutableData() + Offset;
    std::memcpy(dst, bytes.data(), n);
    std::memset(dst + n, 0, Width - n);
    return true;
}

bool Range::Set(MutableByteView b, ByteView src) const {
    if (src.Size() != Size || !b.Has(Offset, Size)) return false;
    // memmove tolerates src overlapping the block. A zero Size skips the copy, so src.Data() is
    // never used then.
    if (Size) std::memmove(b.MutableData() + Offset, src.Data(), Size);
    return true;
}

std::string SerialText(ByteView address) {
    if (address.Size() != 5) return {};
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < 5; ++i) {
        // Example: address bytes 0x12 0xAB 0x00 0x01 0xFF give "12AB0001FF".
        s.push_back(hex[address.U8(i) >> 4]);
        s.push_back(hex[address.U8(i) & 15]);
    }
    return s;
}

std::string SerialText(const std::array<uint8_t, 5>& address) {
    return SerialText(ByteView(address.data(), address.size()));
}

bool ParseSerial(std::string_view text, std::array<uint8_t, 5>& address) {
    if (text.size() != 10) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Digits are decoded into a local array first, so a bad digit in a late position leaves
    // `address` unchanged.
    std::array<uint8_t, 5> out{};
    for (size_t i = 0; i < 5; ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    address = out;
    return true;
}

bool DecodeSearchReply(ByteView reply, SearchReplyInfo& out) {
    if (reply.Size() != SearchReplyLayout::Size) return false;
    SearchReplyInfo r;
    ByteView addr = SearchReply.Address.Get(reply);
    for (size_t i = 0; i < 5; ++i)
        r.Address[i] = addr.U8(i);
    r.Serial = SerialText(addr);
    r.Busy = SearchReply.Busy.Get(reply);
    r.Pin = SearchReply.Pin.Get(reply);
    r.StateCode = SearchReply.StateCode.Get(reply);
    r.Model = SearchReply.Model.Get(reply);
    r.Description = SearchReply.Description.Get(reply);
    // The info is assembled in a local and moved in only after the size check, so `out` changes
    // only on success.
    out = std::move(r);
    return true;
}

bool DecodeJournalRecord(ByteView records, size_t index, JournalEntry& out) {
    if (index > records.Size() / JournalRecordLayout::Size) return false;
    // Record `index` occupies bytes 12 × index up to 12 × index + 11. The check below rejects an
    // index whose slice would reach past the block's end.
    ByteView r = records.Sub(index * JournalRecordLayout::Size, JournalRecordLayout::Size);
    if (r.Size() != JournalRecordLayout::Size) return false;
    out.EventTime = JournalRecord.EventTime.Get(r);
    out.TimeZone = JournalRecord.TimeZone.Get(r);
    out.EventCode = JournalRecord.EventCode.Get(r);
    out.Temp1 = JournalRecord.Temp1.Get(r);
    out.Temp2 = JournalRecord.Temp2.Get(r);
    out.EventPower = JournalRecord.EventPower.Get(r);
    return true;
}

bool EncodeJournalRecord(MutableByteView block, size_t offset, const JournalEntry& e) {
    MutableByteView r = block.Sub(offset, JournalRecordLayout::Size);
    // With r verified to hold all 12 bytes, every field Set below lands inside it, so their
    // results are not checked.
    if (r.Size() != JournalRecordLayout::Size) return false;
    JournalRecord.EventTime.Set(r, e.EventTime);
    JournalRecord.TimeZone.Set(r, e.TimeZone);
    JournalRecord.EventCode.Set(r, e.EventCode);
    JournalRecord.Temp1.Set(r, e.Temp1);
    JournalRecord.Temp2.Set(r, e.Temp2);
    JournalRecord.EventPower.Set(r, e.EventPower);
    return true;
}

} // namespace records
