/*
 * Ties the cabinet panel's controls to the module's stock parameters in both directions. Handlers
 * send a control's value as a parameter, and OnReflectGUI reads the parameters back and sets the
 * controls from them. The impulse list is built from the disk when the panel is created, and each
 * item carries the relative path that is sent as the impulse name. A list pick, a file selector
 * pick and a "Load" all end in sendImpulseName, which sends the relative marker and the name
 * together. Control pointers stay null when the skin panel is not loaded, so code that uses them
 * checks first.
 */
#include "convolver_gui.h"

#include "Vo_miscNativeAccess.h"
#include "kwxGenericGUI.h"
#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* kLayout = "IDS_CONVOLVER_GUI";
// Stock parameters of the cabinet module.
constexpr int kImpulseName = 116, kForceDownsampling = 117, kRelativeName = 118, kHires = 119;
// These numbers repeat the KWX_STOCK_CABINET_ values of convolver.h by hand, so a change there has
// to be made here as well.
constexpr int kBass = 150, kTreble = 152, kStressA = 173, kStressB = 174;

// Built on the first call, so it exists however early another file asks for it.
kwxImpulseFileDialogAnswer& dialogAnswer()
{
    static kwxImpulseFileDialogAnswer answer;
    return answer;
}

// Trailing slashes are stripped before the folder name is added: "/opt/x//" gives
// "/opt/x/impulses". Unlike the module's function of the same name, the result has no slash at its
// end.
wxString impulsesFolder()
{
    std::string folder = kwxInstallationDir;
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return wxString::FromUTF8(folder) + "/impulses";
}

// The name must be longer than the extension, so a file called just ".wav" does not count. The dot
// is part of the comparison: "a.ewav" ends in "ewav", not ".wav", and so is not listed a second
// time by the ".wav" pass.
bool hasExtension(const wxString& name, const wxString& extension)
{
    return name.length() > extension.length() && name.Right(extension.length()).IsSameAs(extension, false);
}

// Names that differ only in case fall back to the exact comparison, so "Cab" and "cab" keep one
// fixed order whatever order the directory delivers them in.
bool byNameIgnoringCase(const wxString& a, const wxString& b)
{
    const int order = a.CmpNoCase(b);
    return order != 0 ? order < 0 : a < b;
}

// The matching files below folder, relative to the root with "/" between names: in each folder its
// sub-folders first (depth first), then its own files; names sorted ignoring case. Unreadable folders and
// links to folders are passed over.
void collectImpulses(const fs::path& folder, const wxString& prefix, const wxString& extension,
                     std::vector<wxString>& out)
{
    std::vector<wxString> folders, files;
    std::error_code error;
    // An error on opening leaves the loop without entries; one while advancing ends it, and the
    // entries gathered so far are still listed.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const wxString name = wxString::FromUTF8(it->path().filename().string());
        // Kept apart from the loop's error: a failed query on one entry must not end the walk. An
        // entry whose kind cannot be read counts as no folder and is judged by its name alone.
        std::error_code kindError;
        if (it->is_symlink(kindError) && it->is_directory(kindError))
            continue; // a link to a folder may lead back up the tree
        if (it->is_directory(kindError))
            folders.push_back(name);
        else if (hasExtension(name, extension))
            files.push_back(name);
    }
    std::sort(folders.begin(), folders.end(), byNameIgnoringCase);
    std::sort(files.begin(), files.end(), byNameIgnoringCase);
    // The prefix grows with the depth: "Mics" inside "Cab A" is searched with the prefix "Cab
    // A/Mics/", which its files then carry.
    for (const wxString& sub : folders)
        collectImpulses(folder / fs::path(sub.utf8_string()), prefix + sub + "/", extension, out);
    for (const wxString& file : files)
        out.push_back(prefix + file);
}

// "Cab A/near.ewav" shows as "Cab A | near".
wxString displayText(const wxString& relative)
{
    wxString text = relative;
    text.Replace("/", " | ");
    text.Replace("\\", " | ");
    // Only ".ewav" is dropped, so "near.wav" beside "near.ewav" still shows as a different item.
    text.Replace(".ewav", "");
    return text;
}
} // namespace

wxString convolver_gui::s_lastLoadFolder;

// The function stays installed until the next call, so whatever it captures has to live that long.
void kwxSetImpulseFileDialogAnswer(kwxImpulseFileDialogAnswer answer)
{
    dialogAnswer() = std::move(answer);
}

wxBEGIN_EVENT_TABLE(convolver_gui, kwxModulePanel)
    EVT_BUTTON(XRCID("IDS_LOAD"), convolver_gui::OnButtonLoad)
    EVT_BUTTON(XRCID("IDS_FORCE_DOWNSAMPLING"), convolver_gui::OnButtonForceDownsampling)
    EVT_BUTTON(XRCID("IDS_HIRES"), convolver_gui::OnButtonHires)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_FILES"), convolver_gui::OnDropDownFiles)
    EVT_COMMAND_SCROLL(XRCID("IDS_BASS"), convolver_gui::OnScrollBass)
    EVT_COMMAND_SCROLL(XRCID("IDS_TREBLE"), convolver_gui::OnScrollTreble)
    EVT_COMMAND_SCROLL(XRCID("IDS_TYPE_A"), convolver_gui::OnScrollTypeA)
    EVT_COMMAND_SCROLL(XRCID("IDS_TYPE_B"), convolver_gui::OnScrollTypeB)
wxEND_EVENT_TABLE()

convolver_gui::convolver_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                             const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool convolver_gui::OnCreatePanelAndControls()
{
    // Without the skin the plain panel stands in: the control pointers stay null and no impulse
    // list is made.
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_pForceDownsampling = kwxFindPanelControl<kwxPushButton>(this, "IDS_FORCE_DOWNSAMPLING");
    m_pHires = kwxFindPanelControl<kwxPushButton>(this, "IDS_HIRES");
    m_pLoad = kwxFindPanelControl<kwxPushButton>(this, "IDS_LOAD");
    m_pFiles = kwxFindPanelControl<kwxDropDown>(this, "IDS_DROPDOWN_FILES");
    m_pBass = kwxFindPanelControl<kwxControl>(this, "IDS_BASS");
    m_pTreble = kwxFindPanelControl<kwxControl>(this, "IDS_TREBLE");
    m_pTypeA = kwxFindPanelControl<kwxControl>(this, "IDS_TYPE_A");
    m_pTypeB = kwxFindPanelControl<kwxControl>(this, "IDS_TYPE_B");
    fillImpulseList(impulsesFolder());
    if (m_pLoad != nullptr)
        m_pLoad->setPlainToolTip(loadTip(), false);
    Layout();
    return true;
}

wxString convolver_gui::loadTip() const
{
    return "Load external *.wav IR file. (Only the file name will be stored in preset.)\n"
           "Please consider copying the file(s) or directory directly into\n\n" +
           wxString::FromUTF8(kwxDataDir) + "/impulses\n\ninstead of using \"Load\".";
}

void convolver_gui::fillImpulseList(const wxString& folder)
{
    if (m_pFiles == nullptr)
        return;
    m_pFiles->setFileFolder(folder);
    std::vector<wxString> relative;
    const fs::path root(folder.utf8_string());
    collectImpulses(root, wxString(), ".ewav", relative);
    collectImpulses(root, wxString(), ".wav", relative);
    // The path goes along as the item's extra because the display text cannot be turned back into
    // a file name. OnReflectGUI finds the item by it and OnDropDownFiles sends it.
    for (const wxString& path : relative)
        m_pFiles->addItemWithExtra(displayText(path), path, 0, false);
}

void convolver_gui::OnReflectGUI()
{
    bool bHires = false, bDownsampling = false, bRelative = false;
    getBoolParameter(kHires, &bHires);
    if (m_pHires != nullptr)
        m_pHires->setState(bHires, false);
    getBoolParameter(kForceDownsampling, &bDownsampling);
    if (m_pForceDownsampling != nullptr)
        m_pForceDownsampling->setState(bDownsampling, false);
    // A complete path skips the search, since the items hold only relative names, and is shown as
    // text.
    getBoolParameter(kRelativeName, &bRelative);
    wxString name;
    getTextParameter(kImpulseName, &name);
    // A relative name no item holds (a file removed or added since the list was made) shows as text.
    if (m_pFiles != nullptr && !(bRelative && m_pFiles->selectExtra(name)))
        m_pFiles->setDisplayText(name);
    showKnob(kBass, m_pBass);
    showKnob(kTreble, m_pTreble);
    showKnob(kStressA, m_pTypeA);
    showKnob(kStressB, m_pTypeB);
}

void convolver_gui::showKnob(int iStockIndex, kwxControl* pKnob)
{
    float fValue = 0.0f;
    getFloatParameter(iStockIndex, &fValue);
    if (pKnob != nullptr)
        pKnob->setValue(fValue);
}

void convolver_gui::sendKnob(int iStockIndex, kwxControl* pKnob)
{
    // None of the four is host-automatable: automation would only log an error per move.
    if (pKnob != nullptr)
        setFloatParameter(iStockIndex, pKnob->getValue(), false);
}

// The marker first: the module loads the impulse as soon as the name arrives, resolved with the marker it holds.
void convolver_gui::sendImpulseName(bool bRelative, const wxString& name)
{
    // In the other order, "Cab A/near.ewav" picked after a "Load" would first be resolved as a
    // complete path, outside the impulses folder.
    setBoolParameter(kRelativeName, bRelative, false);
    setTextParameter(kImpulseName, name, false);
}

void convolver_gui::OnDropDownFiles(wxCommandEvent&)
{
    if (m_pFiles == nullptr)
        return;
    const wxString extra = m_pFiles->getSelectedExtra();
    if (!extra.empty()) {
        sendImpulseName(true, extra);
        return;
    }
    // A file the list does not hold (added since it was made): the one chosen in the file selector.
    const wxString relative = m_pFiles->getChosenFile(true);
    if (relative.empty()) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "No impulse file was chosen");
        return;
    }
    // Two different answers mean the name could be shortened against the folder, so it is sent as
    // relative; two equal ones mean a complete path.
    const bool bInsideFolder = relative != m_pFiles->getChosenFile(false);
    sendImpulseName(bInsideFolder, relative);
    m_pFiles->setDisplayText(relative);
}

void convolver_gui::OnButtonLoad(wxCommandEvent&)
{
    ModalScope scope(this);
    if (s_lastLoadFolder.empty())
        s_lastLoadFolder = impulsesFolder();
    wxFileDialog dialog(this, "Load impulse files", s_lastLoadFolder, wxEmptyString, "Impulse files (*.wav)|*.wav",
                        wxFD_OPEN, wxDefaultPosition);
    autoModalWindow registration;
    registration.set(&dialog, kwxFindEditor(this));
    wxString path;
    int result;
    // An installed answer gets the same dialog object, already built and registered, and only the
    // showing is replaced.
    if (dialogAnswer()) {
        result = dialogAnswer()(dialog, &path);
    } else {
        result = dialog.ShowModal();
        path = dialog.GetPath();
    }
    // The module can be let go while the dialog is open, so this test has to come before the
    // parameters and controls are touched again.
    if (result != wxID_OK || path.empty() || scope.moduleLetGo())
        return;
    // Sent as a complete path even for a file inside the impulses folder, so a later reflect shows
    // it as text and selects no item.
    sendImpulseName(false, path);
    if (m_pFiles != nullptr)
        m_pFiles->setDisplayText(path);
    // Reached only after an accepted choice; a cancelled dialog leaves the remembered folder as it
    // was.
    s_lastLoadFolder = wxFileName(path).GetPath();
}

void convolver_gui::OnButtonForceDownsampling(wxCommandEvent&)
{
    if (m_pForceDownsampling != nullptr)
        setBoolParameter(kForceDownsampling, m_pForceDownsampling->state, false);
}

void convolver_gui::OnButtonHires(wxCommandEvent&)
{
    if (m_pHires != nullptr)
        setBoolParameter(kHires, m_pHires->state, false);
}

void convolver_gui::OnScrollBass(wxScrollEvent&) { sendKnob(kBass, m_pBass); }
void convolver_gui::OnScrollTreble(wxScrollEvent&) { sendKnob(kTreble, m_pTreble); }

void convolver_gui::OnScrollTypeA(wxScrollEvent&)
{
    // The value goes first, so that the fade starts with the new stress setting already sent.
    sendKnob(kStressA, m_pTypeA);
    fadeOutputIn();
}

void convolver_gui::OnScrollTypeB(wxScrollEvent&)
{
    sendKnob(kStressB, m_pTypeB);
    fadeOutputIn();
}

// The new speaker distortion comes in under a fade of the whole output: the skip counter goes up and down again
// and the resume fade starts over from silence, with no silent stretch first.
void convolver_gui::fadeOutputIn()
{
    // The two calls belong together: without the second the skip counter would stay raised.
    getEngine()->doSkipProcessing(false, true);
    getEngine()->dontSkipProcessing();
}
