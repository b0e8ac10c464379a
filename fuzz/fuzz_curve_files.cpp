// Curve file readers: any bytes, read as each of the three kinds and described; nothing
// may be read past the input, and an accepted file must rebuild to the same bytes.
#include "core/files/CurveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using files::CurveKind;
    for (CurveKind k : {CurveKind::PowerBrightness, CurveKind::Degradation, CurveKind::LuxTemp}) {
        const auto r = files::ParseCurveFile(k, data, size);
        if (r.Error == files::CurveError::None) {
            const auto again = files::BuildCurveFile(k, r.Data.data(), r.Data.size());
            if (again != std::vector<uint8_t>(data, data + size)) std::abort();
        }
    }
    (void)files::CurveFileInfoText(files::DescribeCurveFile(data, size));
    return 0;
}
