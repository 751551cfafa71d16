// Typed-test fixture for one module M<T, N> on the fake engine, E one of kwxtest::Engines: creation in the
// default channel mode, block-wise runs in double and stock reads. Module tests; one thread.
#pragma once

#include "kwxFakeEngine.h"
#include "kwxDspBase/kwxcAlignedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace kwxtest {

template <template <class, int> class M, class E>
class ModuleFixture : public ::testing::Test {
public:
    using T = typename E::T;
    static constexpr int N = E::N;
    using Module = M<T, N>;

    // The fixture's module, or another module of the same precision (a sibling in the same test file).
    template <class Mod = Module>
    std::unique_ptr<Mod> make(bool bPrepare = true)
    {
        auto m = std::make_unique<Mod>(&m_engine);
        m->applyDefaultChannelMode();
        if (bPrepare)
            m->prepare();
        return m;
    }
    // Runs left through channel 0 and right (null: left) through channel 1 in blocks of blockSize, as
    // `channels` channels; returns channel 0 and, given pOutRight, channel 1 in it.
    template <class Mod>
    static std::vector<double> runBlocks(Mod& m, const std::vector<double>& left, const std::vector<double>* right,
                                         int channels, int blockSize, std::vector<double>* pOutRight = nullptr)
    {
        std::vector<double> out(left.size());
        if (pOutRight)
            pOutRight->assign(left.size(), 0.0);
        kwxcAlignedBuffer<T> buffers[2];
        buffers[0].grow(blockSize);
        buffers[1].grow(blockSize);
        for (std::size_t start = 0; start < left.size(); start += blockSize) {
            const int n = static_cast<int>(std::min<std::size_t>(blockSize, left.size() - start));
            for (int i = 0; i < n; ++i) {
                buffers[0][i] = static_cast<T>(left[start + i]);
                buffers[1][i] = static_cast<T>(right ? (*right)[start + i] : left[start + i]);
            }
            m.OnProcess(buffers, n, channels);
            for (int i = 0; i < n; ++i) {
                out[start + i] = static_cast<double>(buffers[0][i]);
                if (pOutRight)
                    (*pOutRight)[start + i] = static_cast<double>(buffers[1][i]);
            }
        }
        return out;
    }
    // A stock float as the module reports it; -1234 where it leaves the value alone.
    template <class Mod>
    static float getFloat(Mod& m, int id)
    {
        float f = -1234.0f;
        m.getStockParameterFloat(id, f);
        return f;
    }

    kwxFakeEngine m_engine;
};

} // namespace kwxtest
