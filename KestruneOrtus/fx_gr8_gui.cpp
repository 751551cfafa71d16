// The graphic equaliser's face in the rack: per band a gain fader whose tip reads the gain and the band's
// frequency, a reset button and a Tweak button that opens the band's filter editor. GUI thread.
#include "fx_gr8_gui.h"

#include "kwxPanelControls.h"

#include "TweakModuleGenfilter.h"
#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"

#include <wx/thread.h>

namespace {

constexpr const char* kLayout = "IDS_FX_GR8_GUI";

// Bands count from 0 in code and from 1 in the layout: stem "IDS_DB" with k = 0 gives "IDS_DB1".
wxString bandName(const char* stem, int k)
{
    return wxString::Format("%s%d", stem, k + 1);
}

// The engine lock, which outlives the module: what the panel shares with a module that may be going.
class EngineLock {
public:
    // Without an engine there is no lock to take, and the destructor then skips the matching
    // Leave.
    explicit EngineLock(Vo_miscNativeAccess* pEngine)
        : m_pLock(pEngine != nullptr ? pEngine->getCriticalSection() : nullptr)
    {
        if (m_pLock != nullptr)
            m_pLock->Enter();
    }
    ~EngineLock()
    {
        if (m_pLock != nullptr)
            m_pLock->Leave();
    }
    // A copy would leave the section a second time for a single Enter.
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    wxCriticalSection* m_pLock;
};

} // namespace

// The # operator turns n into text, so FX_GR8_BAND_EVENTS(3) binds "IDS_DB3", "IDS_RESET3" and
// "IDS_TWEAK3". These names have to match those that bandName builds.
#define FX_GR8_BAND_EVENTS(n)                                                                                       \
    EVT_COMMAND_SCROLL(XRCID("IDS_DB" #n), fx_gr8_gui::OnScrollGain)                                                \
    EVT_BUTTON(XRCID("IDS_RESET" #n), fx_gr8_gui::OnButtonReset)                                                    \
    EVT_BUTTON(XRCID("IDS_TWEAK" #n), fx_gr8_gui::OnButtonTweak)

// One line per band, written out by hand: a change of FX_GR8_BANDS needs a change here as well.
wxBEGIN_EVENT_TABLE(fx_gr8_gui, kwxModulePanel)
    FX_GR8_BAND_EVENTS(1)
    FX_GR8_BAND_EVENTS(2)
    FX_GR8_BAND_EVENTS(3)
    FX_GR8_BAND_EVENTS(4)
    FX_GR8_BAND_EVENTS(5)
    FX_GR8_BAND_EVENTS(6)
    FX_GR8_BAND_EVENTS(7)
    FX_GR8_BAND_EVENTS(8)
wxEND_EVENT_TABLE()

fx_gr8_gui::fx_gr8_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                       const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
    // XRCID maps a name to the same number each time, so these cached ids equal the ones in the
    // event table and bandOf can find the band from an event's id.
    for (int k = 0; k < FX_GR8_BANDS; ++k) {
        m_gainIds[k] = wxXmlResource::GetXRCID(bandName("IDS_DB", k));
        m_resetIds[k] = wxXmlResource::GetXRCID(bandName("IDS_RESET", k));
        m_tweakIds[k] = wxXmlResource::GetXRCID(bandName("IDS_TWEAK", k));
    }
}

bool fx_gr8_gui::OnCreatePanelAndControls()
{
    // On this path the control arrays stay null, which is why showBand and OnScrollGain test the
    // fader before they use it.
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        m_pGains[k] = kwxFindPanelControl<kwxControl>(this, bandName("IDS_DB", k).c_str());
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        m_pResets[k] = kwxFindPanelControl<kwxPushButton>(this, bandName("IDS_RESET", k).c_str());
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        m_pTweaks[k] = kwxFindPanelControl<kwxPushButton>(this, bandName("IDS_TWEAK", k).c_str());
    Layout();
    return true;
}

wxString fx_gr8_gui::tipText(float fGainDB, float fFrequencyHz)
{
    return wxString::Format("%.1f dB (%.0f Hz)", fGainDB, fFrequencyHz);
}

int fx_gr8_gui::bandOf(const int (&ids)[FX_GR8_BANDS], int id) const
{
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        if (ids[k] == id)
            return k;
    return -1;
}

// A reflect moves the fader and rewrites its tip without popping the tip up: that is the fader's own gesture.
void fx_gr8_gui::showBand(int k)
{
    // Zero is what the tip shows if a read leaves its variable untouched.
    float fGain = 0.0f, fFrequency = 0.0f;
    getFloatParameter(KWX_STOCK_GR8_GAIN[k], &fGain);
    getFloatParameter(KWX_STOCK_GR8_FREQUENCY[k], &fFrequency);
    if (m_pGains[k] == nullptr)
        return;
    m_pGains[k]->setValue(fGain);
    m_pGains[k]->setToolTip(tipText(fGain, fFrequency), false);
}

void fx_gr8_gui::OnReflectGUI()
{
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        showBand(k);
}

// A fader answers with its gain id and the two buttons with -1. The null tests matter because a
// control that was not found is null in the arrays and would match a null argument.
int fx_gr8_gui::getLearnParameter(kwxControl* pControl)
{
    for (int k = 0; k < FX_GR8_BANDS; ++k) {
        if (pControl != nullptr && pControl == m_pGains[k])
            return KWX_STOCK_GR8_GAIN[k];
        if (pControl != nullptr && (pControl == m_pResets[k] || pControl == m_pTweaks[k]))
            return -1;
    }
    return kLearnByEvent;
}

// The band gains are not host-automatable: they go to the module only.
void fx_gr8_gui::OnScrollGain(wxScrollEvent& event)
{
    const int k = bandOf(m_gainIds, event.GetId());
    if (k < 0 || m_pGains[k] == nullptr)
        return;
    // The value comes from the fader, not from the event, which serves only to find the band.
    const float fGain = m_pGains[k]->getValue();
    setFloatParameter(KWX_STOCK_GR8_GAIN[k], fGain, false);
    float fFrequency = 0.0f;
    getFloatParameter(KWX_STOCK_GR8_FREQUENCY[k], &fFrequency);
    m_pGains[k]->setToolTip(tipText(fGain, fFrequency), true);
}

void fx_gr8_gui::OnButtonReset(wxCommandEvent& event)
{
    const int k = bandOf(m_resetIds, event.GetId());
    if (k < 0)
        return;
    // Takes the same route as a fader move, then the reflect reads the module back, so the fader
    // and its tip show what was stored.
    setFloatParameter(KWX_STOCK_GR8_GAIN[k], 0.0f, false);
    OnReflectGUI();
}

void fx_gr8_gui::OnButtonTweak(wxCommandEvent& event)
{
    const int k = bandOf(m_tweakIds, event.GetId());
    if (k >= 0)
        openFilterEditor(k);
}

// Runs the band's editor modally. The module can go away while the dialog is open, so every
// exchange with it happens under the engine lock.
void fx_gr8_gui::openFilterEditor(int k)
{
    if (!hasModule())
        return;
    // Declared before the editor and so destroyed after it; it also tells at the end whether the
    // module let go meanwhile.
    ModalScope scope(this);
    TweakModuleGenfilter editor(this, wxID_ANY, "Tweak", wxDefaultPosition, wxSize(400, 300),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    {
        // Fetching the core, binding the editor and publishing m_pOpenEditor form one locked step,
        // so destroyFromModule finds either no editor or a fully bound one.
        EngineLock lock(getEngine());
        Vo_miscCoreAccess* pCore = getModuleCore();
        if (pCore == nullptr)
            return;
        editor.setEngineLock(getEngine() != nullptr ? getEngine()->getCriticalSection() : nullptr);
        pCore->attachFilterEditor(&editor, k);
        m_pOpenEditor = &editor;
    }
    // Runs without the lock: held here, it would block every other thread that needs it for as
    // long as the dialog is open.
    editor.ShowModal();
    {
        // The editor lives on this stack frame, so the pointer has to be cleared before the
        // function returns and destroys it.
        EngineLock lock(getEngine());
        m_pOpenEditor = nullptr;
    }
    // With the module gone there are no values left to show.
    if (!scope.moduleLetGo())
        OnReflectGUI();
}

void fx_gr8_gui::destroyFromModule()
{
    // The caller holds the engine lock; the editor's own edits take it too, so none of them writes after this.
    if (TweakModuleGenfilter* pEditor = m_pOpenEditor) {
        // Unbinding comes first because the modal loop ends only later; until then the dialog is
        // still on screen but no longer refers to the band.
        pEditor->unbind();
        pEditor->requestClose();
    }
    kwxModulePanel::destroyFromModule();
}
