// A value text as sliders and graphs draw it, through the glyph strips: ns per drawText call.
#include "kwxBitmap/kwxBitmap.h"

#include <benchmark/benchmark.h>
#include <wx/colour.h>

namespace {

void BM_DrawTextValue(benchmark::State& state)
{
    kwxBitmap b(64, 16);
    b.fill(wxColour(40, 40, 48), true);
    b.fontPixelHeight = 12;
    b.fontBold = false;
    b.textColour = wxColour(230, 230, 230);
    const wxString text("-12.5 dB");
    b.drawText(text, 2, 2, 1.0f); // the strip for height 12 is built once per process, not per call
    for (auto _ : state) {
        b.drawText(text, 2, 2, 1.0f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(b.data());
}
BENCHMARK(BM_DrawTextValue)->Unit(benchmark::kNanosecond);

} // namespace
