#pragma once
// The protocol constants of the shipped settings file.

#include "core/config/Constants.h"

#include <gtest/gtest.h>
#include <string>

namespace testrig {

inline ProtocolConstants TestConstants() {
    ProtocolConstants c;
    std::string error;
    EXPECT_TRUE(LoadConstants(DOROZ_TEST_CONFIG, c, error)) << error;
    return c;
}

} // namespace testrig
