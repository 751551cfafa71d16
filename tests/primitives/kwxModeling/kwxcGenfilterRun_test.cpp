// The filter section's block steps (memories held in locals) against the section's own per-sample steps, which
// they stand for: the same bits over the plucked phrase, and the memories stored back continue the stream.
#include "kwxcGenfilterRun.h"

#include "kwxPluckedTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

template <class T>
class GenfilterRunTest : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GenfilterRunTest, Precisions);

// Low and high passes, shelves of both kinds and a peak, from a few hertz to near Nyquist (which the voicing and
// cabinet filters span), at three rates; the phrase at three drives on both channels in blocks of changing sizes.
TYPED_TEST(GenfilterRunTest, BlockStepsGiveTheSectionsOwnBits)
{
    using T = TypeParam;
    constexpr int N = TestFixture::N;
    using Filter = kwxcGenfilter<T, N>;
    struct Design {
        std::string name;
        std::function<void(Filter&, T)> setup;
    };
    const std::vector<Design> designs = {
        {"low pass 7300 Hz", [](Filter& f, T fs) { f.setupLP(fs, T(7300), T(0.5)); }},
        {"high pass 35 Hz", [](Filter& f, T fs) { f.setupHP(fs, T(35), T(0.5)); }},
        {"high shelf 10 Hz -3 dB", [](Filter& f, T fs) { f.setupHSm(fs, T(10), T(-3), T(0.5)); }},
        {"low shelf 575 Hz -1 dB", [](Filter& f, T fs) { f.setupLSm(fs, T(575), T(-1), T(0.5)); }},
        {"high shelf 9000 Hz +1.8 dB, -6 dB out", [](Filter& f, T fs) {
             f.setupHSm(fs, T(9000), T(1.8f), T(0.5));
             f.setGainDB(T(-6));
         }},
        {"peak 1 kHz +6 dB", [](Filter& f, T fs) { f.setupEQ(fs, T(1000), T(6), T(0.7f)); }},
        {"low pass at Nyquist", [](Filter& f, T fs) { f.setupLP(fs, fs / T(2), T(0.7f)); }},
    };
    for (const Design& design : designs) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            for (double drive : {0.05, 0.3, 1.0}) {
                SCOPED_TRACE(testing::Message() << design.name << ", " << rate << " Hz, drive " << drive);
                const std::vector<T> x = kwxPluckedTone<T>(drive, rate, 12000).samples();
                Filter blockBiquad, blockFirst, sampleBiquad, sampleFirst;
                for (Filter* f : {&blockBiquad, &blockFirst, &sampleBiquad, &sampleFirst})
                    design.setup(*f, T(rate));
                for (int c = 0; c < 2; ++c) {
                    std::vector<T> biquad = x, first = x;
                    for (int at = 0, step = 1; at < int(x.size()); at += step, step = step * 3 % 127 + 1) {
                        const int n = std::min(step, int(x.size()) - at);
                        kwxcGenfilterRun<T, N> b(blockBiquad, c);
                        kwxcGenfilterFirstOrderRun<T, N> f(blockFirst, c);
                        for (int i = at; i < at + n; ++i) {
                            biquad[std::size_t(i)] = b.step(biquad[std::size_t(i)]);
                            first[std::size_t(i)] = f.step(first[std::size_t(i)]);
                        }
                        b.store(blockBiquad, c);
                        f.store(blockFirst, c);
                    }
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        ASSERT_EQ(biquad[i], sampleBiquad.processBiquad(x[i], c)) << "biquad, channel " << c << ", " << i;
                        ASSERT_EQ(first[i], sampleFirst.processFirstOrder(x[i], c)) << "first order, channel " << c << ", " << i;
                    }
                }
            }
        }
    }
}

} // namespace
