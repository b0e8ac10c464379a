#pragma once
// Builders for firmware files with hand-made frames, for tests that need frames the
// packing tool would never write.

#include "core/config/Constants.h"
#include "core/crc/Crc.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Pack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

inline const ProtocolConstants& Constants() {
    static const ProtocolConstants c = [] {
        ProtocolConstants k;
        std::string error;
        if (!LoadConstants(DOROZ_TEST_CONFIG, k, error)) ADD_FAILURE() << error;
        return k;
    }();
    return c;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A version text in its 8-byte field.
inline Bytes Version8(const std::string& s) {
    Bytes v(s.begin(), s.end());
    v.resize(8, 0);
    return v;
}

inline Bytes Tag() {
    const auto& t = Constants().CodeChangeConstant;
    return Bytes(t.begin(), t.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Type-4 (or 6) record: [type][4 unused][n LE][data].
inline Bytes Record(uint8_t type, const Bytes& data, uint32_t declared) {
    Bytes r{type, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<uint8_t>(declared >> (8 * i)));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}
inline Bytes Record(uint8_t type, const Bytes& data) {
    return Record(type, data, static_cast<uint32_t>(data.size()));
}

// Check value + records, zero-padded to whole blocks (the zeros end the records).
inline Bytes PlainFrame(const Bytes& records, size_t minSize = 0) {
    const auto& check = Constants().FrameCheck;
    Bytes f(check.begin(), check.end());
    f.insert(f.end(), records.begin(), records.end());
    if (f.size() < minSize) f.resize(minSize, 0);
    f.resize((f.size() + 15) / 16 * 16, 0);
    return f;
}

// One type-4 record per frame, `perFrame` image bytes each.
inline std::vector<Bytes> ImageFrames(const Bytes& image, size_t perFrame) {
    std::vector<Bytes> frames;
    for (size_t at = 0; at < image.size(); at += perFrame) {
        size_t k = std::min(perFrame, image.size() - at);
        frames.push_back(PlainFrame(Record(4, Bytes(image.begin() + at, image.begin() + at + k))));
    }
    return frames;
}

inline Bytes Stream(const std::vector<Bytes>& plainFrames) {
    Bytes s;
    EXPECT_TRUE(firmware::EncryptFrames(Constants(), plainFrames, s));
    return s;
}

inline Bytes File(const Bytes& stream, const std::string& model = "VLM-2256") {
    return firmware::WrapFrameStream(model, stream);
}

// Rewrites the last four bytes so that the CRC-32 holds after an edit.
inline void Reseal(Bytes& file) {
    uint32_t crc = firmware::FileCrc(file.data(), file.size());
    for (int i = 0; i < 4; ++i)
        file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

inline Bytes Packed(const std::string& version, size_t imageSize, size_t frameLength,
                    const std::string& model = "VLM-2256") {
    firmware::PackRequest req;
    req.Model = model;
    req.Version = version;
    req.Image.resize(imageSize);
    for (size_t i = 0; i < imageSize; ++i)
        req.Image[i] = static_cast<uint8_t>(i * 7 + 3);
    req.FrameLength = frameLength;
    Bytes file;
    std::string error;
    EXPECT_TRUE(firmware::PackFirmware(Constants(), req, file, error)) << error;
    return file;
}

} // namespace fwtest
