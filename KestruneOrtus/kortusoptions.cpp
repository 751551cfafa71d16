// The options dialog: its layout, loading options.ini into the controls and writing them back on "Done".
#include "kortusoptions.h"
#include "kwxDialogPlacement.h"

#include "Vo_miscNativeAccess.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModeling/tweak/kwxTweakModalRun.h"
#include "kwxModuleCatalogue.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// The slider's id has no entry in the event table: its value is read when needed, as auto stretch
// is switched off and on "Done".
enum {
    ID_LOAD_DEFAULT_CABINET = 10007,
    ID_REAL_TIME = 10008,
    ID_MIX_DOWN = 10009,
    ID_LOG_ONCE = 10010,
    ID_DONE = 10134,
    ID_UNIT_HEIGHT = 10135,
    ID_AUTO_STRETCH = 10136,
    ID_ENABLE_AUTOMATION = 10141,
};

// A framed group whose controls stack vertically.
wxStaticBoxSizer* group(wxWindow* pParent, const wxString& title)
{
    return new wxStaticBoxSizer(new wxStaticBox(pParent, wxID_ANY, title), wxVERTICAL);
}

wxStaticText* centredText(wxWindow* pParent, const wxString& text)
{
    return new wxStaticText(pParent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
}

} // namespace

// Lets wxWidgets create the dialog by class name, which requires the default constructor; Create
// then has to follow.
wxIMPLEMENT_DYNAMIC_CLASS(Kortusoptions, wxDialog);

wxBEGIN_EVENT_TABLE(Kortusoptions, wxDialog)
    EVT_CLOSE(Kortusoptions::OnCloseWindow)
    EVT_CHAR_HOOK(Kortusoptions::OnCharHook)
    EVT_CHECKBOX(ID_AUTO_STRETCH, Kortusoptions::OnAutoStretchHeight)
    EVT_CHECKBOX(ID_ENABLE_AUTOMATION, Kortusoptions::OnEnableAutomation)
    EVT_CHECKBOX(ID_LOG_ONCE, Kortusoptions::OnLogOnce)
    EVT_CHECKBOX(ID_LOAD_DEFAULT_CABINET, Kortusoptions::OnLoadDefaultCabinet)
    EVT_RADIOBUTTON(ID_REAL_TIME, Kortusoptions::OnRealTimeMode)
    EVT_RADIOBUTTON(ID_MIX_DOWN, Kortusoptions::OnMixDownMode)
    EVT_BUTTON(ID_DONE, Kortusoptions::OnButtonDone)
wxEND_EVENT_TABLE()

Kortusoptions::Kortusoptions()
{
    // Nulls the control pointers, so a refreshControls call before Create returns without touching
    // anything.
    Init();
}

Kortusoptions::Kortusoptions(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    Init();
    Create(pParent, id, caption, position, size, style);
}

// Second half of the two-step construction. The controls have to exist before the dialog is sized,
// placed and tied to its editor.
bool Kortusoptions::Create(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    // Keeps command events of these controls from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(pParent, id, caption, position, size, style, "dialog"))
        return false;
    CreateControls();
    // Fits the dialog to its contents and makes that its minimum size; placing it comes after,
    // when the size is known.
    if (GetSizer() != nullptr)
        GetSizer()->SetSizeHints(this);
    kwxPlaceDialog(this);
    // Without a parent the dialog belongs to the application's top window, the rack editor while one exists.
    set(this, kwxFindEditor(pParent != nullptr ? pParent : wxTheApp->GetTopWindow()));
    return true;
}

// refreshControls tests m_pAutoStretch on behalf of all the controls, so they have to be null
// together until CreateControls fills them.
void Kortusoptions::Init()
{
    m_pAutoStretch = nullptr;
    m_pUnitHeight = nullptr;
    m_pEnableAutomation = nullptr;
    m_pLogOnce = nullptr;
    m_pLoadDefaultCabinet = nullptr;
    m_pRealTime = nullptr;
    m_pMixDown = nullptr;
}

// Builds the layout only; no option is read here. The dialog owns its child controls and, through
// SetSizer, the tree of sizers, so nothing needs deleting.
void Kortusoptions::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    pTop->Add(new wxStaticText(this, wxID_STATIC, _("Note: All options are shared among all instances.")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // The grid fills row by row in the order of the Add calls: height and automation on top, log
    // file and amp creation below.
    auto* pGrid = new wxFlexGridSizer(2, 2, 0, 0);
    pGrid->AddGrowableCol(0);
    pGrid->AddGrowableCol(1);
    pTop->Add(pGrid, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* pHeight = group(this, _("GUI height"));
    m_pAutoStretch = new wxCheckBox(this, ID_AUTO_STRETCH, _("Auto stretch height"));
    m_pAutoStretch->SetToolTip(
        _("If checked, the GUI will always expand in such a way that the most number of modules is visible on screen."));
    pHeight->Add(m_pAutoStretch, 0, wxALIGN_LEFT | wxALL, 5);
    // Its caption and value take a row above the 16 px handle: the control is as high as both.
    const wxSize sliderSize(160, 16 + kwxSlider::kLabelRow);
    m_pUnitHeight = new kwxSlider(this, ID_UNIT_HEIGHT, wxDefaultPosition, sliderSize, wxNO_BORDER,
                                  wxDefaultValidator, "control");
    m_pUnitHeight->SetMinSize(sliderSize);
    m_pUnitHeight->setBitmapPath("skins");
    m_pUnitHeight->setType(1);
    m_pUnitHeight->setMidiLearnEnabled(false);
    m_pUnitHeight->setVertical(false);
    m_pUnitHeight->setLabel(_("Module height"));
    // The range starts at 2, which leaves 0 free as the stored mark for auto stretch.
    m_pUnitHeight->setMin(2.0f);
    m_pUnitHeight->setMax(16.0f);
    // Stays in place while the stored height is 0, so the first switch away from auto stretch
    // gives 8 unless the slider was set otherwise.
    m_pUnitHeight->setValue(8.0f);
    m_pUnitHeight->setValuePrintf("%.0f");
    pHeight->Add(m_pUnitHeight, 0, wxGROW | wxALL, 5);
    pGrid->Add(pHeight, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* pAutomation = group(this, _("Automation"));
    m_pEnableAutomation = new wxCheckBox(this, ID_ENABLE_AUTOMATION, _("Enable automation"));
    m_pEnableAutomation->SetToolTip(_("If unchecked, disables automation for all plug-ins. Automatable parameters "
                                      "are always exposed, but gestures are ignored if disabled."));
    pAutomation->Add(m_pEnableAutomation, 0, wxALIGN_LEFT | wxALL, 5);
    pGrid->Add(pAutomation, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* pLog = group(this, _("One-time log file"));
    m_pLogOnce = new wxCheckBox(this, ID_LOG_ONCE, _("Create log file at next start up"));
    m_pLogOnce->SetToolTip(_("This will create a log file the next time one instance of Kestrune is created "
                             "(either in a host, or standalone)."));
    pLog->Add(m_pLogOnce, 0, wxALIGN_LEFT | wxALL, 5);
    pGrid->Add(pLog, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* pAmp = group(this, _("Amp creation"));
    m_pLoadDefaultCabinet = new wxCheckBox(this, ID_LOAD_DEFAULT_CABINET, _("Load default cabinet"));
    pAmp->Add(m_pLoadDefaultCabinet, 0, wxALIGN_LEFT | wxALL, 5);
    pGrid->Add(pAmp, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* pQuality = group(this, _("Startup quality mode"));
    // wxRB_GROUP opens a new radio group and the next button joins it without the flag, so
    // choosing one clears the other.
    m_pRealTime = new wxRadioButton(this, ID_REAL_TIME, _("Real-time (32 bit processing)"), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    pQuality->Add(m_pRealTime, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_pMixDown = new wxRadioButton(this, ID_MIX_DOWN, _("Mix down (64 bit processing, 4 x oversampling)"));
    pQuality->Add(m_pMixDown, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    pQuality->Add(centredText(this, _("The mix down mode asks for more than 4 times\nthe CPU compared to the "
                                      "real-time mode.")),
                  0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    pQuality->Add(centredText(this, _("Note: The \"Mix down mode\" forces 64 bit processing and\n4x oversampling. "
                                      "The oversampling eliminates aliasing noise,\nand the 64 bit processing "
                                      "enables crisp and clear processing.")),
                  0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    wxStaticText* pRestart = centredText(this, _("The changes will take place the\nnext time you restart the host."));
    pRestart->SetForegroundColour(wxColour(90, 29, 30));
    pQuality->Add(pRestart, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    pTop->Add(pQuality, 0, wxGROW | wxALL, 5);

    // Every box starts unchecked; refreshControls gives them their values.
    m_pRealTime->SetValue(false);
    m_pMixDown->SetValue(false);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* pDone = new wxButton(this, ID_DONE, _("Done"));
    // The Enter key now acts as "Done", which saves.
    pDone->SetDefault();
    pButtons->Add(pDone, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pTop->Add(pButtons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// Takes the engine and loads the options through it. With a null engine the members and controls
// keep their values, and assimilateOptions later writes nothing.
void Kortusoptions::setPlugin(Vo_miscNativeAccess* pEngine)
{
    KWX_LOG(KWX_LOG_STATUS, "setPlugin");
    m_pEngine = pEngine;
    if (m_pEngine == nullptr)
        return;
    kwxTextFile* pFile = m_pEngine->openOptions(false);
    // An absent key gives 0, which means auto stretch.
    m_iUnitHeight = m_pEngine->getOptionInt(pFile, "unit_height", 0);
    // An absent key counts as on, but any stored number other than 1 counts as off.
    m_bEnableAutomation = m_pEngine->getOptionInt(pFile, "enable automation", 1) == 1;
    m_bAutoSelectCabs = m_pEngine->getOptionBool(pFile, "auto select cabs", true);
    m_bQualityMode = m_pEngine->getOptionBool(pFile, "qualitymode", false);
    m_bLogOnce = m_pEngine->getOptionBool(pFile, "log once", false);
    // Every openOptions is paired with a closeOptions; here the file is done with before the
    // controls are updated.
    m_pEngine->closeOptions(pFile);
    refreshControls();
}

// The cast drops any fraction, so 7.9 would give 7.
int Kortusoptions::sliderUnits() const
{
    return static_cast<int>(m_pUnitHeight->getValue());
}

// Carries the members to the controls. SetValue on check boxes and radio buttons sends no event in
// wxWidgets, so the handlers can end with this call without setting each other off.
void Kortusoptions::refreshControls()
{
    if (m_pAutoStretch == nullptr)
        return;
    m_pAutoStretch->SetValue(m_iUnitHeight == 0);
    // At 0 the slider keeps its position, so a height of 12 comes back when auto stretch is
    // checked and then unchecked.
    if (m_iUnitHeight != 0)
        m_pUnitHeight->setValue(static_cast<float>(m_iUnitHeight));
    m_pUnitHeight->Enable(m_iUnitHeight != 0);
    const bool automationSwitch = isAutomationEnabled();
    m_pEnableAutomation->Enable(automationSwitch);
    if (!automationSwitch)
        m_pEnableAutomation->SetToolTip("Automation is disabled.");
    // With automation switched off as a whole the box shows unchecked, yet m_bEnableAutomation
    // keeps the loaded choice, and "Done" writes that choice back, not the look of the box.
    m_pEnableAutomation->SetValue(m_bEnableAutomation && automationSwitch);
    m_pLoadDefaultCabinet->SetValue(m_bAutoSelectCabs);
    m_pLogOnce->SetValue(m_bLogOnce);
    // Both buttons follow one flag, so exactly one of them is set.
    m_pRealTime->SetValue(!m_bQualityMode);
    m_pMixDown->SetValue(m_bQualityMode);
}

void Kortusoptions::OnCloseWindow(wxCloseEvent& event)
{
    // Passes the event on to the default dialog handling, which does the closing. Nothing is saved
    // on this path: the edits live in the members until "Done".
    event.Skip();
}

void Kortusoptions::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

void Kortusoptions::OnAutoStretchHeight(wxCommandEvent&)
{
    // Checked stores 0, unchecked stores the slider's units; the refresh then greys or enables the
    // slider to match.
    m_iUnitHeight = m_pAutoStretch->GetValue() ? 0 : sliderUnits();
    refreshControls();
}

void Kortusoptions::OnEnableAutomation(wxCommandEvent&)
{
    // Like the handlers below, changes only the member and redraws; the file waits for "Done".
    m_bEnableAutomation = m_pEnableAutomation->GetValue();
    refreshControls();
}

void Kortusoptions::OnLogOnce(wxCommandEvent&)
{
    m_bLogOnce = m_pLogOnce->GetValue();
    refreshControls();
}

void Kortusoptions::OnLoadDefaultCabinet(wxCommandEvent&)
{
    m_bAutoSelectCabs = m_pLoadDefaultCabinet->GetValue();
    refreshControls();
}

void Kortusoptions::OnRealTimeMode(wxCommandEvent&)
{
    KWX_LOG(KWX_LOG_STATUS, "Selecting real time mode");
    m_bQualityMode = false;
    refreshControls();
}

void Kortusoptions::OnMixDownMode(wxCommandEvent&)
{
    KWX_LOG(KWX_LOG_STATUS, "Selecting mix down mode");
    m_bQualityMode = true;
    refreshControls();
}

void Kortusoptions::OnButtonDone(wxCommandEvent&)
{
    // Saves first and shows its own message boxes, so they appear while the dialog is still open.
    // The dialog then closes whether or not the save worked.
    assimilateOptions();
    // EndModal is valid only for a dialog run with ShowModal.
    if (IsModal())
        EndModal(0);
}

// Opens the file afresh and compares it with the members. The engine must not be null;
// assimilateOptions has checked that.
bool Kortusoptions::savedAsShown()
{
    kwxTextFile* pFile = m_pEngine->openOptions(false);
    // The height's default of -1 is no value the dialog stores, and the three bool options use the
    // opposite of the expected value, so for these an absent key counts as a difference.
    const bool same = m_pEngine->getOptionInt(pFile, "unit_height", -1) == m_iUnitHeight &&
                      (m_pEngine->getOptionInt(pFile, "enable automation", -1) == 1) == m_bEnableAutomation &&
                      m_pEngine->getOptionBool(pFile, "auto select cabs", !m_bAutoSelectCabs) == m_bAutoSelectCabs &&
                      m_pEngine->getOptionBool(pFile, "qualitymode", !m_bQualityMode) == m_bQualityMode &&
                      m_pEngine->getOptionBool(pFile, "log once", !m_bLogOnce) == m_bLogOnce;
    // The result is held in a variable so that the file is closed before returning.
    m_pEngine->closeOptions(pFile);
    return same;
}

// Writes the five options, reads them back and reports the outcome.
void Kortusoptions::assimilateOptions()
{
    if (m_pEngine == nullptr)
        return;
    // Slider moves have no handler, so m_iUnitHeight may be out of date: loaded as 8 and dragged
    // to 12, it becomes 12 only here.
    m_iUnitHeight = m_pAutoStretch->GetValue() ? 0 : sliderUnits();
    kwxTextFile* pFile = m_pEngine->openOptions(true);
    m_pEngine->setOptionInt(pFile, "unit_height", m_iUnitHeight);
    m_pEngine->setOptionInt(pFile, "enable automation", m_bEnableAutomation ? 1 : 0);
    m_pEngine->setOptionBool(pFile, "auto select cabs", m_bAutoSelectCabs);
    m_pEngine->setOptionBool(pFile, "qualitymode", m_bQualityMode);
    m_pEngine->setOptionBool(pFile, "log once", m_bLogOnce);
    // Has to come before savedAsShown, which opens the options again to see what was really
    // stored.
    m_pEngine->closeOptions(pFile);

    // Every key is read back: a save that did not reach the disk is told whatever the log box says.
    if (!savedAsShown()) {
        kwxMessage(wxOK | wxICON_ERROR, "%s",
                   "Could not properly save the options.ini file!\nThis can indicate a file permission problem.\n"
                   "(Perhaps this is your actual problem?)\n\nPlease check that the data folder can be written.");
        // Stops here so that the notice below does not promise a log file after a failed save.
        return;
    }
    // Shown on each "Done" with the box checked, even if the option was already on when the dialog
    // opened.
    if (m_bLogOnce) {
        const wxString text = "The next time you start Kestrune, either by restarting your host, inserting Kestrune "
                              "in a track, or starting the standalone version, the following log file will be "
                              "created:\n\n" +
                              wxString::FromUTF8(kwxDataDir) + wxFileName::GetPathSeparator() +
                              "Session.htm\n\nPlease email this log file to Tolvek Support if you have been asked "
                              "to create it.";
        // The text goes in as an argument to "%s" because the data path may hold a percent sign.
        // The temporary from utf8_str lives until the call ends, so its pointer holds while the
        // box is open.
        kwxMessage(wxOK | wxICON_INFORMATION, "%s", static_cast<const char*>(text.utf8_str()));
    }
}
