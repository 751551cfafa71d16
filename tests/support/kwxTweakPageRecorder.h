// Test aids: a tweak window that records every page a module declares, and a filter editor that records its
// bindings, so module tests can check captions, records, columns and arguments. Derives through the window's
// default constructor, which makes no window: headless. Tests only.
#pragma once

#include "TweakModuleGenfilter.h"
#include "tweakModuleDialog.h"

#include <wx/app.h>

#include <string>
#include <vector>

// Headless (a console application, no display): the window base's destructor asks the application for its top
// window, which only a GUI application answers. The recorder lets the application go for the span of that
// destructor and sets it back afterwards; under a GUI application it changes nothing.
class kwxHeadlessTopWindowGuard {
protected:
    ~kwxHeadlessTopWindowGuard()
    {
        if (m_pSaved != nullptr)
            wxAppConsole::SetInstance(m_pSaved);
    }
    void releaseForTeardown()
    {
        wxAppConsole* pApp = wxAppConsole::GetInstance();
        if (pApp != nullptr && !pApp->IsGUI()) {
            m_pSaved = pApp;
            wxAppConsole::SetInstance(nullptr);
        }
    }

private:
    wxAppConsole* m_pSaved = nullptr;
};

class kwxTweakPageRecorder : private kwxHeadlessTopWindowGuard, public tweakModuleDialog {
public:
    kwxTweakPageRecorder() = default;
    ~kwxTweakPageRecorder() override { releaseForTeardown(); }

    struct Page {
        std::string adder;    // "picture", "tube", "tonestack", "genfilter", "genfilter_double", "powersupply",
                              // "powersupply_double", "transformer", "feedback", "signalio", "signalio_double",
                              // the analysis pages, "cabinet_box", "speakers", "level", "level_double", "microphone"
        std::string caption;  // empty for none
        std::string icon;     // picture pages
        const void* record = nullptr;
        const void* part = nullptr;  // live block: tube, filter, supply, signal stage
        int column = 0;
        int a = 0, b = 0, c = 0;  // the adder's int arguments, in order
        const void* extra = nullptr; // the speaker type index, the level's reciprocal gains
    };
    std::vector<Page> pages;

    void addPicturePage(const wxString& iconFile, const char* caption, int x, int y) override
    {
        Page p = make("picture", caption, nullptr, nullptr, x, y);
        p.icon = iconFile.utf8_string();
        pages.push_back(p);
    }
    void addTubePage(TubeParameters* r, const char* caption, Vo_kwxcTube* tube, int unused, int option) override
    {
        pages.push_back(make("tube", caption, r, tube, unused, option));
    }
    void addTonestackPage(TonestackParameters* r, const char* caption, int option, int x, int y) override
    {
        pages.push_back(make("tonestack", caption, r, nullptr, option, x, y));
    }
    void addGenfilterPage(GenfilterParameters* r, kwxcGenfilter<float, 0>* f, int flag, const char* caption,
                          int option) override
    {
        pages.push_back(make("genfilter", caption, r, f, flag, option));
    }
    void addGenfilterPage(GenfilterParameters* r, kwxcGenfilter<double, 1>* f, int flag, const char* caption,
                          int option) override
    {
        pages.push_back(make("genfilter_double", caption, r, f, flag, option));
    }
    void addPowerSupplyPage(PowerSupplyParameters* r, kwxcPowerSupply<float, 0>* s) override
    {
        pages.push_back(make("powersupply", "Power supply", r, s));
    }
    void addPowerSupplyPage(PowerSupplyParameters* r, kwxcPowerSupply<double, 1>* s) override
    {
        pages.push_back(make("powersupply_double", "Power supply", r, s));
    }
    void addTransformerPage(TransformerParameters* r) override
    {
        pages.push_back(make("transformer", "Output transformer", r, nullptr));
    }
    void addFeedbackPage(FeedbackParameters* r) override
    {
        pages.push_back(make("feedback", "Feedback loop (NFB)", r, nullptr));
    }
    void addSignalIOPage(SignalIOParameters* r, kwxcSignalIO<float, 0>* s) override
    {
        pages.push_back(make("signalio", "Signal input / output", r, s));
    }
    void addSignalIOPage(SignalIOParameters* r, kwxcSignalIO<double, 1>* s) override
    {
        pages.push_back(make("signalio_double", "Signal input / output", r, s));
    }

    void addFrequencyResponsePage() override { pages.push_back(make("frequency_response", nullptr, nullptr, nullptr)); }
    void addThdAnalysisPage() override { pages.push_back(make("thd_analysis", nullptr, nullptr, nullptr)); }
    void addOscilloscopePage() override { pages.push_back(make("oscilloscope", nullptr, nullptr, nullptr)); }
    void addTransientPage() override { pages.push_back(make("transient", nullptr, nullptr, nullptr)); }
    void addIRPage() override { pages.push_back(make("ir", nullptr, nullptr, nullptr)); }
    void addCabinetBoxPage(CabinetBoxParameters* r, const char* caption, int option, int x, int y) override
    {
        pages.push_back(make("cabinet_box", caption, r, nullptr, option, x, y));
    }
    void addSpeakersPage(SpeakerParameters* r, int* type, const char* caption, int option, int x, int y) override
    {
        Page p = make("speakers", caption, r, nullptr, option, x, y);
        p.extra = type;
        pages.push_back(p);
    }
    void addLevelPage(float* level, float* gains, float* reciprocals, int count, const char* caption) override
    {
        Page p = make("level", caption, level, gains, count);
        p.extra = reciprocals;
        pages.push_back(p);
    }
    void addLevelPage(double* level, double* gains, double* reciprocals, int count, const char* caption) override
    {
        Page p = make("level_double", caption, level, gains, count);
        p.extra = reciprocals;
        pages.push_back(p);
    }
    void addMicrophonePage(MicrophoneParameters* r, int option, int x, int y) override
    {
        pages.push_back(make("microphone", "Microphone", r, nullptr, option, x, y));
    }
private:
    Page make(const char* adder, const char* caption, const void* record, const void* part, int a = 0, int b = 0,
              int c = 0) const
    {
        Page p;
        p.adder = adder;
        p.caption = caption ? caption : "";
        p.record = record;
        p.part = part;
        p.column = m_iCurrentStage;
        p.a = a;
        p.b = b;
        p.c = c;
        return p;
    }
};

class kwxFilterEditorRecorder : private kwxHeadlessTopWindowGuard, public TweakModuleGenfilter {
public:
    kwxFilterEditorRecorder() = default;
    ~kwxFilterEditorRecorder() override { releaseForTeardown(); }

    struct Binding {
        const GenfilterParameters* record;
        const void* sections;
        bool bDouble;
        int iCount;
        int iOptions;
    };
    std::vector<Binding> bindings;

    // Each binding is recorded and kept by the editor, so changeControl edits what was bound.
    void set(GenfilterParameters* r, kwxcGenfilter<float, 0>* s, int count, int options) override
    {
        TweakModuleGenfilter::set(r, s, count, options);
        bindings.push_back({r, s, false, count, options});
    }
    void set(GenfilterParameters* r, kwxcGenfilter<double, 1>* s, int count, int options) override
    {
        TweakModuleGenfilter::set(r, s, count, options);
        bindings.push_back({r, s, true, count, options});
    }
    void setLockOwner(Vo_miscCoreAccess* pOwner) override
    {
        TweakModuleGenfilter::setLockOwner(pOwner);
        lockOwner = pOwner;
    }
    Vo_miscCoreAccess* lockOwner = nullptr;
};
