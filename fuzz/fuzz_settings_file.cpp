#include "core/crc/Crc.h"
#include "core/files/SettingsDiff.h"
#include "core/files/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(const std::vector<uint8_t>& file) {
    files::SettingsFileContents c;
    files::FileError e;
    if (!files::DecodeSettingsFile(ByteView(file.data(), file.size()), c, e)) {
        if (e.Problem != files::FileProblem::Damaged || e.Detail.empty()) __builtin_trap();
        return;
    }
    if (file.size() != (c.LayoutNew ? files::SettingsFileV2Size : files::SettingsFileV1Size))
        __builtin_trap();
    // What was read writes back to a file that reads the same.
    const std::vector<uint8_t> again = files::EncodeSettingsFile(c);
    files::SettingsFileContents c2;
    if (!files::DecodeSettingsFile(ByteView(again.data(), again.size()), c2, e) ||
        c2.Settings != c.Settings || c2.Texts != c.Texts || files::EncodeSettingsFile(c2) != again)
        __builtin_trap();
    // Written into a lamp of its layout, the file leaves nothing more to change.
    std::vector<uint8_t> lamp(c.Settings.size(), 0x5A);
    std::vector<uint8_t> texts(records::TextBlockLayout::Size, 0x41);
    for (bool chained : {false, true}) {
        files::SettingsDiff d;
        if (!files::DiffSettings(c.LayoutNew, ByteView(lamp.data(), lamp.size()),
                                 ByteView(texts.data(), texts.size()), c, {chained}, d, e))
            __builtin_trap();
        std::array<uint8_t, 8> flags{};
        if (!files::ApplyDiff(d, MutableByteView(lamp.data(), lamp.size()),
                              MutableByteView(texts.data(), texts.size()), flags))
            __builtin_trap();
        files::SettingsDiff left;
        if (!files::DiffSettings(c.LayoutNew, ByteView(lamp.data(), lamp.size()),
                                 ByteView(texts.data(), texts.size()), c, {chained}, left, e) ||
            !left.Empty())
            __builtin_trap();
    }
    files::SettingsDiff other;
    if (files::DiffSettings(!c.LayoutNew, ByteView(lamp.data(), lamp.size()),
                            ByteView(texts.data(), texts.size()), c, {}, other, e) ||
        e.Problem != files::FileProblem::OtherLayout)
        __builtin_trap();
}

} // namespace

// Byte 0 picks the shape: even - the rest is a file as it stands (mostly refused by its
// length, mark or CRC); odd - the rest is the body of a version 1 (bit 1 clear) or version 2
// file behind a genuine mark and CRC, so that the range checks and the decoding see
// arbitrary values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) {
        const bool v2 = (data[0] & 2) != 0;
        const size_t n = v2 ? files::SettingsFileV2Size : files::SettingsFileV1Size;
        file.resize(n, 0);
        const uint8_t magic[4] = {'S', 'L', 'v', uint8_t(v2 ? '2' : '1')};
        std::copy(magic, magic + 4, file.begin());
        const uint16_t crc = Crc16(0x6363, file.data(), n - 2);
        file[n - 2] = uint8_t(crc);
        file[n - 1] = uint8_t(crc >> 8);
    }
    Check(file);
    return 0;
}
