#pragma once
// A decoded file as a flat list of named values, for listings such as doroz-cli file-info.

#include "core/util/Bytes.h"

#include <string>
#include <vector>

namespace files {

struct FileField {
    std::string Key;   // lower_snake_case
    std::string Value; // UTF-8 text, or a decimal number when IsNumber
    bool IsNumber = false;
};

// Describes a curve file (.qspl, .qscd, .qslt); false with `error` when `file` is none.
bool DescribeCurveFile(ByteView file, std::vector<FileField>& fields, std::string& error);

} // namespace files
