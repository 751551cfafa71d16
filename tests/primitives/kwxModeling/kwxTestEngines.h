// The two engine precisions as gtest type parameters, for typed tests of the kwxc blocks.
#pragma once

#include <gtest/gtest.h>

namespace kwxtest {

struct FloatEngine {
    using T = float;
    static constexpr int N = 0;
};
struct DoubleEngine {
    using T = double;
    static constexpr int N = 1;
};
using Engines = ::testing::Types<FloatEngine, DoubleEngine>;

} // namespace kwxtest
