// One knob step as a turn shows it: the new value, the 48 x 48 face composed from the generated skin's six knob
// pictures over the panel background, and its conversion to a toolkit bitmap for painting. Asked with the
// toolkit's keyboard state (each Ctrl query is a round trip to the X server), and with the key-state seam
// answering, which leaves the step's own work.
#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>
#include <vector>

namespace {

// A type-1 knob of the build's generated skin on a shown panel with a panel background, its face made by a
// first paint.
class kwxKnobOnPanel {
public:
    kwxKnobOnPanel() : m_savedDataDir(kwxDataDir)
    {
        kwxDataDir = KWX_TEST_DATA_DIR;
        m_frame = new wxFrame(nullptr, wxID_ANY, "knob", wxPoint(20, 20), wxSize(200, 120));
        m_panel = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 100));
        m_background = new kwxBitmap(200, 100);
        m_background->fill(wxColour(70, 60, 50), true);
        knob = new kwxKnob(m_panel, wxID_ANY, wxPoint(10, 10), wxSize(48, 48));
        knob->setMin(0.0f);
        knob->setMax(1.0f);
        knob->setPanelBackground(&m_background);
        knob->setBitmapPath("skins");
        knob->setType(1);
        m_frame->Show();
        wxBitmap target(48, 48, 32);
        wxMemoryDC dc(target);
        knob->paintFace(dc);
    }
    ~kwxKnobOnPanel()
    {
        delete knob;
        delete m_panel;
        m_frame->Destroy();
        wxYield();
        delete m_background;
        kwxDataDir = m_savedDataDir;
    }
    bool ready() const
    {
        return knob->backImage && knob->rotorImage && knob->overlayImage && knob->rotorShadowImage &&
               knob->handleMinImage && knob->handleMaxImage && knob->face && knob->face->width == 48 &&
               knob->face->height == 48;
    }

    kwxKnob* knob = nullptr;

private:
    std::string m_savedDataDir;
    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    kwxBitmap* m_background = nullptr;
};

// A sweep over the whole turn: every step turns the rotor and moves the handle.
std::vector<float> sweep()
{
    std::vector<float> values(97);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / static_cast<float>(values.size() - 1);
    return values;
}

void BM_KnobStep(benchmark::State& state, bool bKeysFromSeam)
{
    if (bKeysFromSeam)
        kwxSetKeyStateHook([](wxKeyCode) { return false; });
    {
        kwxKnobOnPanel rig;
        kwxKnob* knob = rig.knob;
        const std::vector<float> values = sweep();
        std::size_t next = 0;
        if (!rig.ready())
            state.SkipWithError("the generated skin's knob type 1 did not give six pictures and a 48 x 48 face");
        else
            for (auto _ : state) {
                knob->setValue(values[next]);
                next = next + 1 < values.size() ? next + 1 : 0;
                knob->OnComposeBackground();
                knob->OnDoComposeBitmap();
                wxBitmap shown = knob->face->toWxBitmap();
                benchmark::DoNotOptimize(shown);
            }
    }
    kwxSetKeyStateHook({});
}
BENCHMARK_CAPTURE(BM_KnobStep, toolkitKeys, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KnobStep, keysFromSeam, true)->Unit(benchmark::kMicrosecond);

} // namespace
