// One tick of the tuner's face while a tone is analysed: the needle meter and the strobe drawn with both note
// names and shown, in us per tick. The product engine and the generated skin, as the panel tests have them.
#include "kwxModulePanelTestRig.h"
#include "utl_tuner_gui.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The panel tests' rig, set up for the benchmark's run; its tick timer stays stopped.
class kwxTunerBenchRig : public kwxModulePanelRig {
public:
    kwxTunerBenchRig()
    {
        kwxSetTunerTimerRunning(false);
        kwxModulePanelRig::SetUp();
    }
    ~kwxTunerBenchRig() override
    {
        kwxModulePanelRig::TearDown();
        kwxSetTunerTimerRunning(true);
    }
    bool ready() const { return editor != nullptr && !HasFatalFailure(); }
    utl_tuner_gui* placeTuner()
    {
        auto* panel = dynamic_cast<utl_tuner_gui*>(placeModule("utl_tuner", 1));
        kwxPaintNow(editor);
        return panel;
    }
    // A guitar-like A4 20 cents sharp (fundamental and two partials, decaying) in 441-frame blocks at 44.1 kHz,
    // a tick per 10 blocks, as the running panel sees it.
    void playAndTick(utl_tuner_gui* panel, int blocks)
    {
        const double hz = 440.0 * std::pow(2.0, 20.0 / 1200.0);
        std::vector<float> l(441), r(441);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 441; ++i) {
                const double t = ((b % 100) * 441 + i) / 44100.0;
                const double env = 0.4 * std::exp(-1.5 * t);
                l[i] = r[i] = static_cast<float>(
                    env * (std::sin(m_phase) + 0.5 * std::sin(2 * m_phase) + 0.25 * std::sin(3 * m_phase)));
                m_phase += 2 * M_PI * hz / 44100.0;
            }
            float* io[2] = {l.data(), r.data()};
            engine.process(io, io, 441);
            if (b % 10 == 9)
                tick(panel);
        }
    }
    static void tick(utl_tuner_gui* panel)
    {
        wxTimerEvent event(*panel->getTimer());
        panel->OnTimer(event);
    }

private:
    void TestBody() override {}
    double m_phase = 0;
};

void BM_TunerPanelTick(benchmark::State& state)
{
    kwxTunerBenchRig rig;
    utl_tuner_gui* panel = rig.ready() ? rig.placeTuner() : nullptr;
    if (panel == nullptr) {
        state.SkipWithError("no tuner panel from the product engine and the generated skin");
        return;
    }
    rig.playAndTick(panel, 200);
    if (!panel->needleNameShown() || !panel->strobeNameShown()) {
        state.SkipWithError("the tone was not recognised: the tick would draw no names");
        return;
    }
    // The analysis holds the tone's note, deviation and clarity: each tick draws both faces with the names and
    // moves the strobe by 10 px.
    for (auto _ : state)
        kwxTunerBenchRig::tick(panel);
    if (!panel->needleNameShown() || !panel->strobeNameShown())
        state.SkipWithError("the names went off during the run");
}
BENCHMARK(BM_TunerPanelTick)->Unit(benchmark::kMicrosecond);

} // namespace
