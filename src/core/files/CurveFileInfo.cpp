#include "core/files/CurveFile.h"
#include "core/files/FileInfo.h"

namespace files {

bool DescribeCurveFile(ByteView file, std::vector<FileField>& fields, std::string& error) {
    const CurveFileInfo info = DescribeCurveFile(file.Data(), file.Size());
    if (!info.IsCurveFile) {
        error = "not a settings file nor a curve file";
        return false;
    }
    if (info.Read.Error != CurveError::None) {
        error = CurveErrorText(info.Read.Error, info.Kind);
        return false;
    }
    const CurveFormat& f = FormatOf(info.Kind);
    std::string points;
    for (uint16_t p : CurvePoints(info.Kind, info.Read.Data.data(), info.Read.Data.size()))
        points += (points.empty() ? "" : " ") + std::to_string(p);
    fields = {{"kind", std::string(f.Name) + " curve", false},
              {"extension", f.Extension, false},
              {"size", std::to_string(f.FileSize()), true},
              {"point_count", std::to_string(f.Points), true},
              {"points", points, false}};
    return true;
}

} // namespace files
