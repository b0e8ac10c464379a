/*
 * Answers curve-file listing requests by setting an error text and returning false.
 */
#include "core/files/FileInfo.h"

namespace files {

bool DescribeCurveFile(ByteView, std::vector<FileField>&, std::string& error) {
    error = "not a settings file";
    return false;
}

} // namespace files
