// The chain header's buttons and lists: program and bank actions through the engine and the shared preset
// manager, the user guide in the system's language, the about box and the options dialog.
#include "chainHeaderPanel.h"

#include "Vo_miscNativeAccess.h"
#include "kortusoptions.h"
#include "kwxGenericGUI.h"
#include "kwxPresetManager.h"

#include "kwxDropDown/kwxDropDown.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <mutex>
#include <string>

namespace {

const char* const kNewProgramName = "New program";
const char* const kDeleteBankQuestion =
    "Do you wish to delete the bank \"%s\" (%s) from disk?\nThis cannot be undone!";
const char* const kDeleteProgramQuestion =
    "Do you wish to delete the program \"%s\" from the bank \"%s\"?\nThis cannot be undone!";

std::mutex g_seamLock;
std::function<wxString()> g_languageSource;
std::function<bool(const wxString&)> g_guideLauncher;

wxString systemLanguage()
{
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        if (g_languageSource)
            return g_languageSource();
    }
    return wxLocale::GetLanguageCanonicalName(wxLocale::GetSystemLanguage());
}

// The viewer gets the path as its one argument: no command text from the type database, no shell.
bool launchGuide(const wxString& path)
{
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        if (g_guideLauncher)
            return g_guideLauncher(path);
    }
    return wxLaunchDefaultApplication(path);
}

} // namespace

void chainHeaderSetLanguageSource(std::function<wxString()> source)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_languageSource = std::move(source);
}

void chainHeaderSetGuideLauncher(std::function<bool(const wxString& path)> launcher)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_guideLauncher = std::move(launcher);
}

wxString chainHeaderGuidePath(const wxString& dataDir, const wxString& name, const wxString& canonicalLanguage)
{
    const wxString plain = dataDir + "/" + name;
    wxString suffix;
    if (canonicalLanguage.StartsWith("es"))
        suffix = "_esp";
    else if (canonicalLanguage.StartsWith("fr"))
        suffix = "_fr";
    if (suffix.empty())
        return plain;
    wxFileName localised(plain);
    localised.SetName(localised.GetName() + suffix);
    return localised.FileExists() ? localised.GetFullPath() : plain;
}

// ---- programs ----

void chainHeaderPanel::OnButtonSaveProgram(wxCommandEvent&)
{
    saveProgram();
}

void chainHeaderPanel::OnRenameProgram(wxCommandEvent&)
{
    saveProgram();
}

void chainHeaderPanel::OnButtonNewProgram(wxCommandEvent&)
{
    newProgram();
}

// With no program chosen, saving makes a new one: nothing stored is overwritten.
void chainHeaderPanel::saveProgram()
{
    if (m_pBanks == nullptr)
        return;
    if (m_pPrograms == nullptr || m_pPrograms->getSelectedIndex() < 0) {
        newProgram();
        return;
    }
    getEngine()->savePresetToBank(m_pBanks->getSelectedText(), m_pBanks->getSelectedValue(),
                                  m_pPrograms->getSelectedText(), m_pPrograms->getSelectedValue());
    refreshProgramAndBankLists();
}

// The rack goes to the bank's first free position, which is then offered for its name.
void chainHeaderPanel::newProgram()
{
    if (m_pBanks == nullptr)
        return;
    const int id = getEngine()->savePresetToBank(m_pBanks->getSelectedText(), m_pBanks->getSelectedValue(),
                                                 kNewProgramName, -1);
    refreshProgramAndBankLists();
    if (id < 0 || m_pPrograms == nullptr)
        return;
    m_pPrograms->selectValue(id);
    renameInPlace(m_pPrograms);
}

void chainHeaderPanel::OnButtonExportProgram(wxCommandEvent&)
{
    getEngine()->exportProgram(getEngine()->getProgramKeyPrefix());
}

void chainHeaderPanel::OnButtonImportProgram(wxCommandEvent&)
{
    const int id = getEngine()->importProgram(getEngine()->getProgramKeyPrefix());
    if (id == -1)
        return;
    refreshProgramAndBankLists();
    getEngine()->loadProgram(id);
    selectCurrentItems();
}

// A stored program is only removed after a Yes (No is the default); without one the press empties the rack as
// the clear button does.
void chainHeaderPanel::OnButtonDeleteProgram(wxCommandEvent&)
{
    if (!confirmDeleteProgram())
        return;
    getEngine()->deleteProgram(false);
    refreshProgramAndBankLists();
}

bool chainHeaderPanel::confirmDeleteProgram()
{
    kwxPresetManager* pManager = getEngine()->getPresetManager();
    const int iBank = getEngine()->getCurrentBank();
    const int iProgram = getEngine()->getCurrentProgramId();
    if (pManager == nullptr || iBank < 0 || iProgram < 0)
        return true;
    wxString bankName;
    for (const BankCacheEntry& entry : pManager->getCachedBankNames())
        if (entry.iBankID == iBank)
            bankName = entry.name;
    const wxString programName = pManager->getPresetName(iBank, iProgram);
    return kwxGenericGUI::kwxMessage(getGenericGUI(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                                     kDeleteProgramQuestion, static_cast<const char*>(programName.utf8_str()),
                                     static_cast<const char*>(bankName.utf8_str())) == KWX_MESSAGE_YES;
}

void chainHeaderPanel::OnButtonClearPreset(wxCommandEvent&)
{
    getEngine()->deleteProgram(true);
    refreshProgramAndBankLists();
}

void chainHeaderPanel::OnDropDownPrograms(wxCommandEvent&)
{
    if (m_pPrograms != nullptr && m_pPrograms->getSelectedIndex() >= 0)
        getEngine()->loadProgram(m_pPrograms->getSelectedValue());
}

// ---- banks ----

void chainHeaderPanel::OnButtonSaveBank(wxCommandEvent&)
{
    saveBank();
}

void chainHeaderPanel::OnRenameBank(wxCommandEvent&)
{
    saveBank();
}

// With no program chosen (just after a bank was chosen or made) only the bank's name is written: storing the
// rack would overwrite position 0 under an empty name.
void chainHeaderPanel::saveBank()
{
    if (m_pBanks == nullptr)
        return;
    if (m_pPrograms != nullptr && m_pPrograms->getSelectedIndex() >= 0) {
        getEngine()->savePresetToBank(m_pBanks->getSelectedText(), m_pBanks->getSelectedValue(),
                                      m_pPrograms->getSelectedText(), m_pPrograms->getSelectedValue());
    } else if (m_pBanks->getSelectedIndex() >= 0) {
        if (kwxPresetManager* pManager = getEngine()->getPresetManager())
            pManager->renameBank(m_pBanks->getSelectedValue(), std::string(m_pBanks->getSelectedText().utf8_str()));
    }
    refreshProgramAndBankLists();
}

// A bank that could not be made opens no name editor: a name typed there would go to the bank that stays
// current, and the save bank path would store the rack over its chosen program.
void chainHeaderPanel::OnButtonNewBank(wxCommandEvent&)
{
    const int id = getEngine()->newBank();
    refreshProgramAndBankLists();
    if (id >= 0 && m_pBanks != nullptr)
        renameInPlace(m_pBanks);
}

// The bank file goes with every program in it only after a Yes (No is the default, and a box closed from
// outside answers No).
void chainHeaderPanel::OnButtonDeleteBank(wxCommandEvent&)
{
    if (!confirmDeleteBank())
        return;
    getEngine()->deleteCurrentBank(0);
    refreshProgramAndBankLists();
}

bool chainHeaderPanel::confirmDeleteBank()
{
    kwxPresetManager* pManager = getEngine()->getPresetManager();
    const int iBank = getEngine()->getCurrentBank();
    if (pManager == nullptr || iBank < 0)
        return true;
    wxString bankName;
    for (const BankCacheEntry& entry : pManager->getCachedBankNames())
        if (entry.iBankID == iBank)
            bankName = entry.name;
    const int iPrograms = pManager->getPresetsInBank(iBank);
    const std::string programs = iPrograms == 0   ? std::string("no programs")
                                 : iPrograms == 1 ? std::string("1 program")
                                                  : std::to_string(iPrograms) + " programs";
    return kwxGenericGUI::kwxMessage(getGenericGUI(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, kDeleteBankQuestion,
                                     static_cast<const char*>(bankName.utf8_str()), programs.c_str()) ==
           KWX_MESSAGE_YES;
}

void chainHeaderPanel::OnButtonExportBank(wxCommandEvent&)
{
    getEngine()->exportBank();
}

void chainHeaderPanel::OnButtonImportBank(wxCommandEvent&)
{
    getEngine()->importBank();
    refreshProgramAndBankLists();
}

void chainHeaderPanel::OnDropDownBanks(wxCommandEvent&)
{
    if (m_pBanks != nullptr && m_pBanks->getSelectedIndex() >= 0)
        getEngine()->setCurrentBank(m_pBanks->getSelectedValue());
}

// A typed name comes back as the list's text event, queued while the editor closes; a refill the engine asked
// for meanwhile is queued behind it.
void chainHeaderPanel::renameInPlace(kwxDropDown* pList)
{
    pList->editSelectedItem();
    if (m_bRefreshDeferred) {
        m_bRefreshDeferred = false;
        postListRefresh();
    }
}

// ---- user guide, about, options ----

void chainHeaderPanel::OnButtonHelpFile(wxCommandEvent&)
{
    const wxString name = getEngine()->getUserGuideFile();
    const wxString language = systemLanguage();
    KWX_LOG(KWX_LOG_VERBOSE, "Canonical language code is %s", static_cast<const char*>(language.utf8_str()));
    const wxString path = chainHeaderGuidePath(wxString::FromUTF8(kwxDataDir.c_str()), name, language);
    if (!launchGuide(path))
        kwxMessage(wxOK, "Could not open the help file: %s\n\nPlease install an appropriate reader.",
                   static_cast<const char*>(name.utf8_str()));
}

void chainHeaderPanel::OnButtonAbout(wxCommandEvent&)
{
    getEngine()->OnOpenAbout(this);
}

void chainHeaderPanel::OnButtonOptions(wxCommandEvent&)
{
    KWX_TRACE_SCOPE("chainHeaderPanel::OnButtonOptions");
    Kortusoptions dialog(this, kOptionsDialogId, _("Options..."), wxDefaultPosition, wxSize(400, 300),
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.setPlugin(getEngine());
    dialog.ShowModal();
    getEngine()->readOptions();
}
