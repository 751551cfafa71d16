/*
 * Connects the amplifier's panel controls to the module's stock parameters, in both directions.
 * User input leaves through the event table: a scroll or click handler passes the control's value,
 * or the chosen channel, to a parameter. The way back is OnReflectGUI, which reads the parameters
 * afresh and sets the selector, knobs, captions, lights and enabling from a single channel
 * reading. OnCreatePanelAndControls must run first, since it looks up the controls that the other
 * methods use; they test those pointers before use.
 */
#include "amp_tolvekVarnok_gui.h"

#include "Vo_miscCoreAccess.h"
#include "kwxModulePanelLock.h"
#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxStaticText/kwxStaticText.h"

#include <utility>

namespace {
constexpr const char* kLayout = "IDS_AMP_TOLVEKVARNOK_GUI";
// Stock parameters of the amplifier.
constexpr int kFirstGain = 106, kSecondGain = 107, kMaster = 23, kBass = 244, kMid = 245, kTreble = 246,
              kOutputAdjust = 248, kUltra = 180, kCrunch = 181, kClean = 182;
// The selector's positions and where a reflect places it: mid-step while integer-locked, just past the step
// otherwise, so that either reads back as its whole number.
constexpr int kCleanPosition = 0, kCrunchPosition = 1, kUltraPosition = 2;
// Crunch, position 1, is placed at 1.5 when locked and at 1.00001 otherwise; both round down to 1.
constexpr float kLockedOffset = 0.5f, kUnlockedOffset = 0.00001f;

// Controls whose learn maps their own stock id.
struct LearnRow {
    const char* xrcName;
    int stockIndex;
};
// IDS_CHANNEL is absent because its stock id depends on where the selector stands;
// getLearnParameter handles it before searching these rows.
const LearnRow kLearnRows[] = {
    {"IDS_FIRST_GAIN", kFirstGain},     {"IDS_SECOND_GAIN", kSecondGain}, {"IDS_MASTER", kMaster},
    {"IDS_BASS", kBass},                {"IDS_MID", kMid},                {"IDS_TREBLE", kTreble},
    {"IDS_OUTPUT_ADJUST", kOutputAdjust}, {"IDC_SELECT_ULTRA", kUltra},   {"IDC_SELECT_CRUNCH", kCrunch},
    {"IDC_SELECT_CLEAN", kClean},
};
} // namespace

// Binding goes by XRC id, so each name must match the one in the layout. EVT_COMMAND_SCROLL
// accepts every scroll event type, so a handler may run many times during one drag.
wxBEGIN_EVENT_TABLE(amp_tolvekVarnok_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_FIRST_GAIN"), amp_tolvekVarnok_gui::OnScrollFirstGain)
    EVT_COMMAND_SCROLL(XRCID("IDS_SECOND_GAIN"), amp_tolvekVarnok_gui::OnScrollSecondGain)
    EVT_COMMAND_SCROLL(XRCID("IDS_MASTER"), amp_tolvekVarnok_gui::OnScrollMaster)
    EVT_COMMAND_SCROLL(XRCID("IDS_BASS"), amp_tolvekVarnok_gui::OnScrollBass)
    EVT_COMMAND_SCROLL(XRCID("IDS_MID"), amp_tolvekVarnok_gui::OnScrollMid)
    EVT_COMMAND_SCROLL(XRCID("IDS_TREBLE"), amp_tolvekVarnok_gui::OnScrollTreble)
    EVT_BUTTON(XRCID("IDC_SELECT_ULTRA"), amp_tolvekVarnok_gui::OnSelectUltra)
    EVT_BUTTON(XRCID("IDC_SELECT_CRUNCH"), amp_tolvekVarnok_gui::OnSelectCrunch)
    EVT_BUTTON(XRCID("IDC_SELECT_CLEAN"), amp_tolvekVarnok_gui::OnSelectClean)
    EVT_COMMAND_SCROLL(XRCID("IDS_CHANNEL"), amp_tolvekVarnok_gui::OnScrollChannel)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_ADJUST"), amp_tolvekVarnok_gui::OnScrollOutputAdjust)
wxEND_EVENT_TABLE()

amp_tolvekVarnok_gui::amp_tolvekVarnok_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                           const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool amp_tolvekVarnok_gui::OnCreatePanelAndControls()
{
    // Without the skin layout the plain panel is the result, and the lookups below are skipped.
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_pOutputAdjust = kwxFindPanelControl<kwxControl>(this, "IDS_OUTPUT_ADJUST");
    m_pFirstGain = kwxFindPanelControl<kwxControl>(this, "IDS_FIRST_GAIN");
    m_pSecondGain = kwxFindPanelControl<kwxControl>(this, "IDS_SECOND_GAIN");
    m_pMaster = kwxFindPanelControl<kwxControl>(this, "IDS_MASTER");
    m_pBass = kwxFindPanelControl<kwxControl>(this, "IDS_BASS");
    m_pMid = kwxFindPanelControl<kwxControl>(this, "IDS_MID");
    m_pTreble = kwxFindPanelControl<kwxControl>(this, "IDS_TREBLE");
    m_pChannel = kwxFindPanelControl<kwxControl>(this, "IDS_CHANNEL");
    Layout();
    return true;
}

void amp_tolvekVarnok_gui::getButtonGroupPosition(int* x, int* y)
{
    *x = 674;
    *y = 58;
}

// ---- reflect ----

void amp_tolvekVarnok_gui::OnReflectGUI()
{
    // Read once and handed to each step, so that selector, captions, lights and enabling agree on
    // the same channel.
    const Channel channel = readChannel();
    placeSelector(channel);
    showKnob(kFirstGain, m_pFirstGain);
    showKnob(kSecondGain, m_pSecondGain);
    showKnob(kMaster, m_pMaster);
    showKnob(kBass, m_pBass);
    showKnob(kMid, m_pMid);
    showKnob(kTreble, m_pTreble);
    showKnob(kOutputAdjust, m_pOutputAdjust);
    showCaptions(channel);
    showChannelLights(channel);
    showEnabling(channel);
}

void amp_tolvekVarnok_gui::doEnableDisableAllControls()
{
    // The base class goes first so that showEnabling has the last word; otherwise the second
    // gain's disabled state under Clean could be overwritten.
    kwxModulePanel::doEnableDisableAllControls();
    OnReflectGUI();
}

// The module keeps one channel on; were several on, the last in the order Clean, Crunch, Ultra would show.
amp_tolvekVarnok_gui::Channel amp_tolvekVarnok_gui::readChannel()
{
    // Starting from false means that a switch the module does not report counts as off; with all
    // three off the result is Channel::None.
    bool bClean = false, bCrunch = false, bUltra = false;
    getBoolParameter(kClean, &bClean);
    getBoolParameter(kCrunch, &bCrunch);
    getBoolParameter(kUltra, &bUltra);
    return bUltra ? Channel::Ultra : bCrunch ? Channel::Crunch : bClean ? Channel::Clean : Channel::None;
}

void amp_tolvekVarnok_gui::placeSelector(Channel channel)
{
    // With no channel on there is no position to show, so the selector stays where it is.
    if (m_pChannel == nullptr || channel == Channel::None)
        return;
    const int position = channel == Channel::Clean ? kCleanPosition
                         : channel == Channel::Crunch ? kCrunchPosition
                                                      : kUltraPosition;
    m_pChannel->setValue(position + (m_pChannel->integerLocked ? kLockedOffset : kUnlockedOffset));
}

// A value the module does not give (Clean's second gain) leaves the knob as it is.
void amp_tolvekVarnok_gui::showKnob(int iStockIndex, kwxControl* pKnob)
{
    if (pKnob == nullptr)
        return;
    // Seeded with the knob's own value because the getter's outcome is not checked: if it writes
    // nothing, setValue puts back what was there.
    float fValue = pKnob->getValue();
    getFloatParameter(iStockIndex, &fValue);
    pKnob->setValue(fValue);
}

void amp_tolvekVarnok_gui::showCaptions(Channel channel)
{
    // Clean uses only the first gain knob, as its volume, so the second caption is blank to match
    // the knob that showEnabling disables. Channel::None is captioned like Crunch and Ultra.
    const bool bClean = channel == Channel::Clean;
    showCaption("IDS_FIRST_GAIN_LABEL", m_pFirstGain, bClean ? "VOLUME" : "GAIN");
    showCaption("IDS_SECOND_GAIN_LABEL", m_pSecondGain, bClean ? "" : "VOLUME");
}

// A skin with a label over the strip shows the caption there, level with the other knobs' labels; else the strip
// carries it in its own top rows.
void amp_tolvekVarnok_gui::showCaption(const char* xrcName, kwxControl* pStrip, const wxString& text)
{
    // The cast gives null both for a missing window and for one of another class, and either way
    // the strip takes the caption.
    if (auto* pLabel = dynamic_cast<kwxStaticText*>(FindWindow(wxXmlResource::GetXRCID(xrcName)))) {
        if (pLabel->text != text)
            pLabel->setLabel(text);
        // The strip's own text is cleared, or the caption would appear twice.
        auto* pCaptioned = dynamic_cast<kwxFilmStripControl*>(pStrip);
        if (pCaptioned != nullptr && !pCaptioned->labelText.empty())
            pCaptioned->setLabel("");
        return;
    }
    if (auto* pCaptioned = dynamic_cast<kwxFilmStripControl*>(pStrip))
        pCaptioned->setLabel(text);
}

// The selected channel's button stays lit; set silently, so no click and no parameter write follows.
void amp_tolvekVarnok_gui::showChannelLights(Channel channel)
{
    const std::pair<const char*, Channel> lights[] = {
        {"IDC_SELECT_ULTRA", Channel::Ultra},
        {"IDC_SELECT_CRUNCH", Channel::Crunch},
        {"IDC_SELECT_CLEAN", Channel::Clean},
    };
    // Each button found is set on or off explicitly, so the one lit before goes out in the same
    // pass; Channel::None puts them all out.
    for (const auto& [xrcName, lit] : lights)
        if (auto* pButton = dynamic_cast<kwxPushButton*>(FindWindow(wxXmlResource::GetXRCID(xrcName))))
            pButton->setState(channel == lit, false);
}

void amp_tolvekVarnok_gui::showEnabling(Channel channel)
{
    const bool bActive = isModuleActive();
    for (kwxControl* pControl : {m_pFirstGain, m_pMaster, m_pBass, m_pMid, m_pTreble, m_pOutputAdjust, m_pChannel})
        enableControl(pControl, bActive);
    // The second gain needs an active module and a channel other than Clean, so it is kept out of
    // the loop above.
    enableControl(m_pSecondGain, bActive && channel != Channel::Clean);
}

void amp_tolvekVarnok_gui::enableControl(kwxControl* pControl, bool bEnable)
{
    // IsThisEnabled reports the control's own flag, whereas IsEnabled would also be false under a
    // disabled parent and spoil the comparison.
    if (pControl != nullptr && pControl->IsThisEnabled() != bEnable)
        pControl->Enable(bEnable);
}

bool amp_tolvekVarnok_gui::isModuleActive()
{
    if (!hasModule())
        return false;
    // The core pointer is fetched and used while the lock is held, and tested again because the
    // module may have gone since hasModule answered.
    kwxEngineLock lock(getEngine());
    Vo_miscCoreAccess* pCore = getModuleCore();
    return pCore != nullptr && pCore->isActive();
}

// ---- controls ----

void amp_tolvekVarnok_gui::sendKnob(int iStockIndex, kwxControl* pKnob)
{
    if (pKnob != nullptr)
        setFloatParameter(iStockIndex, pKnob->getValue(), true);
}

// The scroll handlers ignore the event, whose position is an integer, and send the knob's float
// value.
void amp_tolvekVarnok_gui::OnScrollFirstGain(wxScrollEvent&) { sendKnob(kFirstGain, m_pFirstGain); }
void amp_tolvekVarnok_gui::OnScrollSecondGain(wxScrollEvent&) { sendKnob(kSecondGain, m_pSecondGain); }
void amp_tolvekVarnok_gui::OnScrollMaster(wxScrollEvent&) { sendKnob(kMaster, m_pMaster); }
void amp_tolvekVarnok_gui::OnScrollBass(wxScrollEvent&) { sendKnob(kBass, m_pBass); }
void amp_tolvekVarnok_gui::OnScrollMid(wxScrollEvent&) { sendKnob(kMid, m_pMid); }
void amp_tolvekVarnok_gui::OnScrollTreble(wxScrollEvent&) { sendKnob(kTreble, m_pTreble); }
void amp_tolvekVarnok_gui::OnScrollOutputAdjust(wxScrollEvent&) { sendKnob(kOutputAdjust, m_pOutputAdjust); }

// The channel switches go to the host too, and the face shows the channel's values at once.
void amp_tolvekVarnok_gui::selectChannel(int iStockIndex)
{
    // A negative index means no channel matches. Nothing is written then, but the reflect below
    // still returns the selector to the channel in use.
    if (iStockIndex >= 0)
        setBoolParameter(iStockIndex, true, true);
    // This also settles the selector: dragged to 1.7, it selects Crunch and, once the module
    // reports that channel, moves to 1.5 if locked or 1.00001 if not.
    OnReflectGUI();
}

void amp_tolvekVarnok_gui::OnSelectUltra(wxCommandEvent&) { selectChannel(kUltra); }
void amp_tolvekVarnok_gui::OnSelectCrunch(wxCommandEvent&) { selectChannel(kCrunch); }
void amp_tolvekVarnok_gui::OnSelectClean(wxCommandEvent&) { selectChannel(kClean); }

// Rounded down whether or not the selector is locked: 1.7 is Crunch.
void amp_tolvekVarnok_gui::OnScrollChannel(wxScrollEvent&)
{
    selectChannel(m_pChannel != nullptr ? channelStockIndex(m_pChannel->getIntValue()) : -1);
}

// Ids run against the positions: 0 gives 182, 1 gives 181 and 2 gives 180. Any other position
// gives -1, which selectChannel does not write.
int amp_tolvekVarnok_gui::channelStockIndex(int iPosition)
{
    switch (iPosition) {
    case kUltraPosition: return kUltra;
    case kCrunchPosition: return kCrunch;
    case kCleanPosition: return kClean;
    default: return -1;
    }
}

int amp_tolvekVarnok_gui::getLearnParameter(kwxControl* pControl)
{
    if (pControl == nullptr)
        return kLearnByEvent;
    // The selector's learn target follows its current position: standing at 1.5 it maps 181, the
    // Crunch switch.
    if (pControl == m_pChannel)
        return channelStockIndex(m_pChannel->getIntValue());
    // Comparing window ids also covers the channel buttons, which are looked up by name when
    // needed and not held in a member.
    for (const LearnRow& row : kLearnRows)
        if (pControl->GetId() == XRCID(row.xrcName))
            return row.stockIndex;
    return kLearnByEvent;
}
