// Picture operations of every control repaint, in ns per destination pixel (items processed = pixels).
#include "kwxBitmap/kwxBitmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times five drawing operations of the bitmap class on pictures small enough for one control or
// graph. paint fills source pictures with a fixed pattern before the timed loop, so filling costs
// nothing in the figures and runs are comparable. ClobberMemory after each call keeps the pixel
// writes from being optimised away. The curve benchmark sets no item count, so its figure is per
// call.
void paint(kwxBitmap& b)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = static_cast<std::uint8_t>(128 + (x ^ y) % 128);
        }
}

void BM_DrawRotatedKnobStep(benchmark::State& state)
{
    kwxBitmap rotor(96, 96), overlay(48, 48), shadow(48, 48), face(48, 48);
    paint(rotor);
    paint(overlay);
    paint(shadow);
    float angle = 0.0f;
    for (auto _ : state) {
        // The face is not cleared between steps, so each draw lands on the previous one's pixels.
        face.drawRotated(&rotor, &overlay, &shadow, angle, 1.0f);
        angle += 0.01f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 48 * 48);
}
BENCHMARK(BM_DrawRotatedKnobStep);

void BM_CrossfadeFilmStripFrame(benchmark::State& state)
{
    kwxBitmap strip(48, 48 * 64), face(48, 48);
    paint(strip);
    for (auto _ : state) {
        // The strip holds 64 frames of 48 rows; 480 and 528 are 10 x 48 and 11 x 48, two
        // neighbouring frames.
        face.drawCrossfade(&strip, &strip, 0.3f, 0, 0, 48, 48, 0, 480, 0, 528, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 48 * 48);
}
BENCHMARK(BM_CrossfadeFilmStripFrame);

void BM_Downscale2x(benchmark::State& state)
{
    kwxBitmap big(96, 96), small(48, 48);
    paint(big);
    for (auto _ : state) {
        small.downscale2x(&big);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 48 * 48);
}
BENCHMARK(BM_Downscale2x);

void BM_ShiftHsv(benchmark::State& state)
{
    kwxBitmap b(96, 96);
    paint(b);
    for (auto _ : state) {
        // Works in place: each iteration shifts the previous iteration's result, not the painted
        // pattern.
        b.shiftHsv(0.01f, 0.0f, 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 96 * 96);
}
BENCHMARK(BM_ShiftHsv);

} // namespace

namespace {

// A graph's curve: 310 points across a 400 x 250 picture.
void BM_DrawLinesCurve(benchmark::State& state)
{
    kwxBitmap b(400, 250);
    std::vector<float> points(620);
    for (int i = 0; i < 310; ++i) {
        // Points are x, y pairs: x runs 45 to 354 and y stays within 25 to 225, inside the
        // picture.
        points[2 * i] = 45.0f + i;
        points[2 * i + 1] = 125.0f + 100.0f * std::sin(i * 0.05f);
    }
    for (auto _ : state) {
        b.drawLines(310, points.data(), wxColour(255, 200, 0), 1.0f, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLinesCurve);

} // namespace
