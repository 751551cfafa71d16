// What a user does on a module panel besides turning its controls: the face menu and its chain edits, the
// standard buttons, MIDI learn and clear, and the module parameter files in moduleparams/.
#include "kwxModulePanel.h"

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "chooseModuleDialog.h"
#include "kwxFileSelector.h"
#include "kwxGenericGUI.h"
#include "kwxModuleCatalogue.h"
#include "kwxModulePanelLock.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxControl/kwxControl.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr int kChooserId = 10004;
constexpr int kFileSelectorId = 10000;
constexpr int kAmpsCategory = 4;
// Stands in for a chain position in the MIDI map calls of a panel built without a module, such as
// the chain header.
constexpr int kNoModuleIndex = -2;
const char* const kSplitterMerge = "utl_splitter_merge";

// An id the skin's menu does not contain is passed over. Destroy also deletes the item, so no
// pointer to it may be kept.
void removeItem(wxMenu* pMenu, const char* id)
{
    if (wxMenuItem* pItem = pMenu->FindItem(XRCID(id)))
        pMenu->Destroy(pItem);
}

// A separator left at either end or next to another one after items were removed.
void tidySeparators(wxMenu* pMenu)
{
    // Starts true so that a separator in first place counts as a doubled one and goes.
    bool bLastWasSeparator = true;
    // The index moves on only past an item that stays, because Destroy shifts the later ones down,
    // and the count is read anew each turn. Separator, A, separator, separator, B, separator
    // becomes A, separator, B, separator; the last one goes after the loop.
    for (size_t i = 0; i < pMenu->GetMenuItemCount();) {
        wxMenuItem* pItem = pMenu->FindItemByPosition(i);
        if (pItem->IsSeparator() && bLastWasSeparator) {
            pMenu->Destroy(pItem);
            continue;
        }
        bLastWasSeparator = pItem->IsSeparator();
        ++i;
    }
    // No two separators are adjacent by now, so one test of the last item is enough. The count is
    // unsigned: without this guard an empty menu would wrap at count - 1.
    if (pMenu->GetMenuItemCount() > 0) {
        wxMenuItem* pLast = pMenu->FindItemByPosition(pMenu->GetMenuItemCount() - 1);
        if (pLast->IsSeparator())
            pMenu->Destroy(pLast);
    }
}

// The selector is a child window of the panel, so callers open a ModalScope first: the panel then
// outlives the selector even if its module goes meanwhile.
std::unique_ptr<kwxFileSelector> makeFileSelector(wxWindow* pParent)
{
    return std::make_unique<kwxFileSelector>(pParent, kFileSelectorId, _("File Selector"), wxDefaultPosition,
                                             wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
}

// The root, the extensions and the title; extension hiding and the save mode where the selector has them.
template <class S>
void setUpSelector(S& selector, bool bSave, const wxString& extension, const wxString& title)
{
    const wxString root = wxString::FromUTF8(kwxDataDir) + "/moduleparams";
    wxArrayString wildcards;
    // The callers pass the module's name as the extension, the same one saveParameterFile puts on
    // a saved file.
    wildcards.Add(extension);
    // A fresh data folder has no such folder yet; the selector lists nothing outside it.
    if (!wxFileName::DirExists(root))
        wxFileName::Mkdir(root, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Decided at compile time: for a selector type without this member the assignment is dropped.
    // That works only while this stays a template on the selector's type.
    if constexpr (requires { selector.m_bHideExtension = true; })
        selector.m_bHideExtension = true;
    // A selector type without setupSave falls through to setupOpen below, for saving too.
    if constexpr (requires { selector.setupSave(root, root, wildcards, title); }) {
        if (bSave) {
            selector.setupSave(root, wxString(), wildcards, title);
            return;
        }
    }
    selector.setupOpen(root, wxString(), wildcards, title);
}

} // namespace

// ================= mouse press and the face menu =================

void kwxModulePanel::OnMouseDown(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    int iType = KWX_MODULE_TYPE_ORDINARY;
    const wxString name = moduleName();
    KWX_LOG(KWX_LOG_VERBOSE, "Mouse click on client position  %dx%d, module %s", x, y,
            name.empty() ? "Unknown" : static_cast<const char*>(name.utf8_str()));
    // A panel without a module stops here, with neither drag nor menu. The type is copied out
    // under the engine lock, so the drag and the menu run after the lock is released.
    if (!withModule([&](Vo_miscCoreAccess* pCore) {
            iType = pCore->getModuleType();
            return true;
        }))
        return;
    // With a width of 750 the strips are x up to 31 and from 719. There the drag wins over the
    // menu, whichever button was pressed; a module of another type has no strips and opens its
    // menu across the whole face.
    if ((x < kDragZone || x > kPanelWidth - kDragZone) && iType == KWX_MODULE_TYPE_ORDINARY)
        startDrag(y);
    else if (event.RightDown())
        showFaceMenu();
}

// Copies the name under the engine lock, so the result stays usable after the module is gone.
// Empty when the panel has no module, which load and save take as their reason to stop.
wxString kwxModulePanel::moduleName()
{
    wxString name;
    withModule([&](Vo_miscCoreAccess* pCore) {
        name = wxString::FromUTF8(pCore->getModuleName());
        return true;
    });
    return name;
}

wxMenu* kwxModulePanel::buildFaceMenu()
{
    // These defaults remain when the panel has no module, so the type alone does not prove there
    // is one; hasModule is asked as well below.
    int iType = KWX_MODULE_TYPE_ORDINARY, iMode = 0;
    withModule([&](Vo_miscCoreAccess* pCore) {
        iType = pCore->getModuleType();
        iMode = pCore->getChannelMode();
        return true;
    });
    wxMenu* pMenu = wxXmlResource::Get()->LoadMenu("IDS_POPUP_ON_MODULE_FACE");
    if (pMenu == nullptr)
        return nullptr;
    // The popup draws neither disabled items nor checks: what is not to be offered goes.
    const int mask = getButtonMask();
    if (!(mask & KWX_BUTTON_TWEAK))
        removeItem(pMenu, "IDS_TWEAK");
    if (!(mask & KWX_BUTTON_LOAD))
        removeItem(pMenu, "IDS_LOAD_PRESET");
    if (!(mask & KWX_BUTTON_SAVE))
        removeItem(pMenu, "IDS_SAVE_PRESET");
    // Only an ordinary module is offered a channel mode, and of the two items the one already in
    // force goes. A mode that is neither mono nor stereo keeps both.
    if (iType != KWX_MODULE_TYPE_ORDINARY || !hasModule()) {
        removeItem(pMenu, "IDS_FORCE_MONO");
        removeItem(pMenu, "IDS_FORCE_STEREO");
    } else if (iMode == KWX_CHANNEL_MODE_MONO) {
        removeItem(pMenu, "IDS_FORCE_MONO");
    } else if (iMode == KWX_CHANNEL_MODE_STEREO) {
        removeItem(pMenu, "IDS_FORCE_STEREO");
    }
    // Runs after the last removal, since each one may leave separators side by side or at an end.
    tidySeparators(pMenu);
    return pMenu;
}

void kwxModulePanel::showFaceMenu()
{
    if (wxMenu* pMenu = buildFaceMenu())
        kwxPopupMenu::showMenu(this, pMenu);
}

// ================= chain edits =================

void kwxModulePanel::postToEditor(const char* eventName, int iCatalogueIndex)
{
    // Loaded once, so the pointer tested is the pointer sent even if another thread clears the
    // member in between. It is only carried here, never followed.
    Vo_miscCoreAccess* pCore = m_pModuleCore.load();
    if (pCore == nullptr || m_pParentWindow == nullptr)
        return;
    auto* pEvent = new wxCommandEvent(wxEVT_MENU, XRCID(eventName));
    pEvent->SetClientData(pCore);
    pEvent->SetExtraLong(iCatalogueIndex);
    pEvent->SetEventObject(this);
    // Queued, not processed at once: this handler returns before the editor changes the chain, and
    // with it perhaps this panel. The queue takes ownership of the event.
    wxQueueEvent(m_pParentWindow->GetEventHandler(), pEvent);
}

void kwxModulePanel::OnDeleteModule(wxCommandEvent&)
{
    // A deletion needs no catalogue entry; 0 merely fills the field.
    postToEditor("IDS_DELETE_MODULE_BY_MODULECORE", 0);
}

// The chooser's answer goes to the editor as the chain edit named, unless the module let the panel go meanwhile.
void kwxModulePanel::chooseAndPost(bool bOwnCategory, const char* eventName)
{
    if (!hasModule())
        return;
    // Must exist before the chooser opens, because the module can let the panel go while the
    // dialog is up.
    ModalScope scope(this);
    const int row = runModuleChooser(bOwnCategory);
    // -1 means nothing was chosen, so row 0 is a valid entry. The module is tested again because
    // the answer may come long after the first test.
    if (row != -1 && !scope.moduleLetGo())
        postToEditor(eventName, row);
}

void kwxModulePanel::OnReplaceModule(wxCommandEvent&)
{
    // True opens the chooser on the category of the module being replaced; the insert commands
    // open it on the fixed one.
    chooseAndPost(true, "IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID");
}

void kwxModulePanel::OnInsertModuleAfter(wxCommandEvent&)
{
    chooseAndPost(false, "IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID");
}

void kwxModulePanel::OnInsertModuleBefore(wxCommandEvent&)
{
    chooseAndPost(false, "IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID");
}

void kwxModulePanel::OnInsertModuleLast(wxCommandEvent&)
{
    ModalScope scope(this);
    if (scope.moduleLetGo())
        return;
    const int row = runModuleChooser(false);
    // The end of the chain needs no module as a reference point, so this goes straight to the
    // engine and works from a panel built without a module too.
    if (row != -1 && !scope.moduleLetGo() && m_pEngine != nullptr)
        m_pEngine->insertModuleLast(row);
}

void kwxModulePanel::OnDeleteAllModules(wxCommandEvent&)
{
    // Lets through a panel that never had a module, but stops one whose module has let it go.
    if (m_pEngine == nullptr || (m_bHadModule && !hasModule()))
        return;
    kwxModulePanel* pHeader = m_pEngine->getChainHeaderPanel();
    if (pHeader == nullptr)
        return;
    // Only the chain header's panel clears the chain. Any other panel queues the same command to
    // it, so the clearing does not run inside the handler of a panel that belongs to the chain; on
    // the header the test fails and the code below runs.
    if (pHeader != this) {
        wxQueueEvent(pHeader, new wxCommandEvent(wxEVT_MENU, XRCID("IDS_DELETE_ALL_MODULES")));
        return;
    }
    KWX_LOG(KWX_LOG_STATUS, "Clearing preset...");
    m_pEngine->clearPreset();
}

// Shows the chooser modally and returns the catalogue index picked, or -1 without an engine.
// Callers hold a ModalScope around it and test the module again afterwards.
int kwxModulePanel::runModuleChooser(bool bOwnCategory)
{
    if (m_pEngine == nullptr)
        return -1;
    chooseModuleDialog dialog(this, kChooserId, _("Modules"), wxDefaultPosition, wxSize(-1, 512),
                              wxDEFAULT_DIALOG_STYLE);
    // A copy: hiding an entry must not change the engine's catalogue.
    std::vector<MODULE_CORE_INFO> copies;
    for (const MODULE_CORE_INFO* pInfo : m_pEngine->getModuleCoreList())
        copies.push_back(*pInfo);
    bool bSplitter = false;
    // Any module in the chain with a type above ordinary counts as a splitter.
    for (int i = 0, n = m_pEngine->getModuleCount(); i < n; ++i)
        bSplitter = bSplitter || m_pEngine->getModuleTypeAt(i) > KWX_MODULE_TYPE_ORDINARY;
    if (bSplitter) {
        KWX_LOG(KWX_LOG_STATUS, "Chain contains a splitter - remove that from GUI in Choose Module");
        // The entry is flagged, not erased, so the other entries keep their positions and the
        // returned index still fits the engine's catalogue.
        for (MODULE_CORE_INFO& info : copies)
            if (info.name == kSplitterMerge) {
                KWX_LOG(KWX_LOG_STATUS, "Found splitter in vCores. Removing it.");
                info.bFlag = false; // the entry's shown flag
                break;
            }
    }
    // Taken only once the copies are complete: a later push_back could move the elements and leave
    // these pointers dangling.
    std::vector<MODULE_CORE_INFO*> pointers;
    for (MODULE_CORE_INFO& info : copies)
        pointers.push_back(&info);
    const wxString name = moduleName();
    // Without a name to look up, the own category falls back to the fixed one as well.
    const int category = bOwnCategory && !name.empty() ? m_pEngine->getModuleCoreCategory(name) : kAmpsCategory;
    dialog.setHelpAddress(chooseModuleDialog::readHelpAddress(m_pEngine)); // the maker's page for a missing file
    dialog.SetModuleCores(m_pEngine->getModuleCoreCategories(), pointers, category);
    dialog.ShowModal();
    return dialog.m_iSelectedModule;
}

// ================= buttons and modes =================

void kwxModulePanel::OnEnableModule(wxCommandEvent&)
{
    if (!hasModule() || m_pEnableButton == nullptr)
        return;
    // No set accessor is called here, so the index is recorded by hand; findControlParameter reads
    // it after making a control send its value event.
    m_iLastParameter = KWX_STOCK_PARAMETER_ENABLE_MODULE;
    const bool bOn = m_pEnableButton->state;
    m_pEngine->doSkipProcessing(true, false);
    m_pEngine->dontSkipProcessing();
    withModule([bOn](Vo_miscCoreAccess* pCore) {
        pCore->setEnabled(bOn);
        return true;
    });
    // Comes after setEnabled, because it reads the on switch back from the module.
    doEnableDisableAllControls();
}

void kwxModulePanel::OnMonoStereoButton(wxCommandEvent& event)
{
    int iMode = 0;
    if (!withModule([&](Vo_miscCoreAccess* pCore) {
            iMode = pCore->getChannelMode();
            return true;
        }))
        return;
    // Mono goes to stereo; every other mode goes to mono, including one that is neither.
    if (iMode == KWX_CHANNEL_MODE_MONO)
        OnForceStereo(event);
    else
        OnForceMono(event);
}

void kwxModulePanel::setChannelMode(int iMode)
{
    if (!hasModule())
        return;
    m_pEngine->doSkipProcessing(true, false);
    m_pEngine->dontSkipProcessing();
    // Asked again although hasModule was true above: the module may have gone since, and then the
    // button keeps its state.
    if (!withModule([iMode](Vo_miscCoreAccess* pCore) {
            pCore->setChannelMode(iMode);
            return true;
        }))
        return;
    // Pressed means stereo. Set from here so that the button also follows a change made in the
    // face menu.
    if (m_pMonoStereoButton != nullptr)
        m_pMonoStereoButton->setState(iMode == KWX_CHANNEL_MODE_STEREO, false);
}

void kwxModulePanel::OnForceMono(wxCommandEvent&)
{
    setChannelMode(KWX_CHANNEL_MODE_MONO);
}

void kwxModulePanel::OnForceStereo(wxCommandEvent&)
{
    setChannelMode(KWX_CHANNEL_MODE_STEREO);
}

void kwxModulePanel::OnResetPreset(wxCommandEvent&)
{
    // All three calls share one hold of the engine lock, so the audio thread, which waits for that
    // lock, never meets the module while it is unprepared.
    if (!withModule([](Vo_miscCoreAccess* pCore) {
            pCore->unprepare();
            pCore->resetPreset();
            pCore->prepare();
            return true;
        }))
        return;
    // The controls still show the old values until they are read back; done once the lock is
    // released.
    reflectGUI(true);
}

void kwxModulePanel::OnTweakMenu(wxCommandEvent&)
{
    if (!hasModule() || !(getButtonMask() & KWX_BUTTON_TWEAK))
        return;
    ModalScope scope(this);
    showTweakPressed(true);
    m_pEngine->openModuleTweak(this);
    // The button stays pressed while openModuleTweak runs. A panel let go in that time is left as
    // it is.
    if (!scope.moduleLetGo())
        showTweakPressed(false);
}

// The tweak button springs back by itself, so its state is set here without the button's own logic.
void kwxModulePanel::showTweakPressed(bool bPressed)
{
    if (m_pTweakButton == nullptr)
        return;
    m_pTweakButton->state = bPressed;
    m_pTweakButton->redraw(true);
}

void kwxModulePanel::OnTweakButton(wxCommandEvent&)
{
    // The click is posted at the press and may arrive after the release has sprung the button back: the
    // event itself is the press.
    if (!hasModule() || m_pTweakButton == nullptr)
        return;
    ModalScope scope(this);
    m_pEngine->openModuleTweak(this);
}

// ================= MIDI learn and clear =================

int kwxModulePanel::findControlParameter()
{
    // No control waiting for learn gives -1 without a message; the message below is for a control
    // that cannot be mapped.
    kwxControl* pControl = kwxControl::takeMidiLearnControl();
    if (pControl == nullptr)
        return -1;
    int p = getLearnParameter(pControl);
    if (p == kLearnByEvent) {
        // Cleared first, so a control whose handler records nothing ends as -1. Otherwise the
        // index of the control used before, say 12, would be mapped in its place.
        m_iLastParameter = -1;
        // The control's own handler runs at once and records its stock index through a set accessor.
        pControl->sendValueEvent();
        p = m_iLastParameter;
    }
    if (p == -1) {
        kwxGenericGUI::kwxMessage(getGenericGUI(), wxOK, "This control cannot be mapped to a midi event.");
        return -1;
    }
    return p;
}

int kwxModulePanel::getLearnParameter(kwxControl*)
{
    return kLearnByEvent;
}

void kwxModulePanel::OnMidiLearn(wxCommandEvent&)
{
    if (m_pEngine == nullptr || (m_bHadModule && !hasModule()))
        return;
    ModalScope scope(this);
    const int p = findControlParameter();
    // findControlParameter runs a control's handler and may show a message box, so the module is
    // tested again before its position is asked for.
    if (p == -1 || scope.moduleLetGo())
        return;
    const int index = m_bHadModule ? m_pEngine->getModuleIndex(m_pModuleCore.load()) : kNoModuleIndex;
    m_pEngine->openMidiMap(this, index, p);
}

void kwxModulePanel::OnMidiClear(wxCommandEvent&)
{
    if (m_pEngine == nullptr || (m_bHadModule && !hasModule()))
        return;
    ModalScope scope(this);
    const int p = findControlParameter();
    if (p == -1 || scope.moduleLetGo())
        return;
    const int index = m_bHadModule ? m_pEngine->getModuleIndex(m_pModuleCore.load()) : kNoModuleIndex;
    // Finds its target exactly as learn does, but writes to the engine directly without opening
    // the map; the two -1 take the place of a mapping.
    m_pEngine->setParameterMidiMapping(index, p, -1, -1);
}

// ================= module parameter files =================

void kwxModulePanel::OnLoadPreset(wxCommandEvent&)
{
    const wxString name = moduleName();
    if (name.empty())
        return;
    ModalScope scope(this);
    std::unique_ptr<kwxFileSelector> selector = makeFileSelector(this);
    setUpSelector(*selector, false, name, "Load module parameters");
    selector->ShowModal();
    const wxString path = selector->m_selectedPath;
    // Closes the selector's life before anything else may show a message box; its path was copied
    // out just before.
    selector.reset();
    if (scope.moduleLetGo())
        return;
    if (!path.empty())
        applyParameterFile(path);
    // Runs after a cancelled or failed load as well; the controls then simply read back the values
    // the module already has.
    reflectGUI(true);
}

// True only when the record reached the module. The file is a bare record whose length is the one
// thing checked. A wrong length or a short read shows a message; a file that is not regular or
// does not open fails silently.
bool kwxModulePanel::applyParameterFile(const wxString& path)
{
    const std::string file = std::string(path.utf8_str());
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) // a pipe or device would block or never end
        return false;
    kwxFile in(file.c_str(), kwxFile::KIND_READ);
    if (!in.IsOpened())
        return false;
    // Stays 0 when the module is gone. An empty file would then match, but the last withModule
    // still answers false.
    int iExpected = 0;
    withModule([&](Vo_miscCoreAccess* pCore) {
        iExpected = pCore->getPresetSize(KWX_MODULE_PRESET_TYPE_10);
        return true;
    });
    const std::int64_t length = in.Length();
    // Read before the lock: the audio thread waits for it while it is held.
    std::vector<std::uint8_t> bytes;
    // The length is compared first, so a file of the wrong size is never read: with 128 expected,
    // one of 120 or of several megabytes fails at once. The final size test catches a read that
    // came up short.
    const bool bRead = length == iExpected && in.readAll(bytes, static_cast<std::uint64_t>(iExpected)) &&
                       static_cast<std::int64_t>(bytes.size()) == length;
    if (!bRead) {
        KWX_LOG(KWX_LOG_WARNING, "File length is %d, should be %d", static_cast<int>(length), iExpected);
        kwxGenericGUI::kwxMessage(getGenericGUI(), wxOK,
                                  "Could not open file:\n%s\n\nParameter file format may have changed.",
                                  static_cast<const char*>(path.utf8_str()));
        return false;
    }
    return withModule([&](Vo_miscCoreAccess* pCore) {
        // The size is asked again under the lock: the module may have changed while the file was read.
        if (pCore->getPresetSize(KWX_MODULE_PRESET_TYPE_10) != iExpected)
            return false;
        // The record is replaced only between unprepare and prepare, as in OnResetPreset, and
        // within one hold of the lock.
        pCore->unprepare();
        pCore->setPreset(bytes.data(), iExpected, KWX_MODULE_PRESET_TYPE_10);
        pCore->prepare();
        return true;
    });
}

void kwxModulePanel::OnSavePreset(wxCommandEvent&)
{
    const wxString name = moduleName();
    int iSize = 0;
    std::unique_ptr<unsigned char[]> record;
    // Size and record come from the same hold of the lock, so they belong together. Taken before
    // the dialog, they keep the settings as they were when the command was given, whatever changes
    // while the user picks a name.
    withModule([&](Vo_miscCoreAccess* pCore) {
        iSize = pCore->getPresetSize(KWX_MODULE_PRESET_TYPE_10);
        // The array is owned from here on and freed with delete[].
        record.reset(pCore->getPreset(KWX_MODULE_PRESET_TYPE_10));
        return true;
    });
    // Nothing to save ends the command before a dialog appears, and keeps the later cast of the
    // size to an unsigned type from seeing a negative number.
    if (name.empty() || record == nullptr || iSize <= 0)
        return;
    ModalScope scope(this);
    std::unique_ptr<kwxFileSelector> selector = makeFileSelector(this);
    setUpSelector(*selector, true, name, "Save module parameters");
    selector->ShowModal();
    const wxString path = selector->m_selectedPath;
    selector.reset();
    if (!path.empty())
        saveParameterFile(path, record.get(), iSize);
}

void kwxModulePanel::saveParameterFile(const wxString& chosen, const unsigned char* pRecord, int iSize)
{
    // Whatever extension was typed, the file carries the module's name.
    wxFileName file(chosen);
    // Replaces what follows the last dot: for a module named foo, bass.txt becomes bass.foo, and
    // so does bass.lead.
    file.SetExt(moduleName());
    const wxString path = file.GetFullPath();
    // The message on failure names this final path, which may differ from the one picked.
    if (!kwxWriteModuleParams(std::string(path.utf8_str()), pRecord, static_cast<std::size_t>(iSize)))
        kwxGenericGUI::kwxMessage(getGenericGUI(), wxOK | wxICON_ERROR, "Could not save file:\n%s",
                                  static_cast<const char*>(path.utf8_str()));
}
