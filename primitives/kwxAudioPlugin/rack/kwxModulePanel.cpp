// The module panel's construction, skin set-up, button group, parameter accessors, reflects and painting.
#include "kwxModulePanel.h"

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxDragCanvas.h"
#include "kwxGenericGUI.h"
#include "kwxModulePanelLock.h"
#include "kwxRackHookSet.h"
#include "kwxcModuleCore.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxControl.h"
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPushButton/kwxPerspectiveButton.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxTextDisplay/kwxTextDisplay.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/popupwin.h>
#include <wx/thread.h>
#include <wx/xrc/xmlres.h>

namespace {

constexpr long kStyleOkError = wxOK | wxICON_ERROR;

// One row of the standard button group. The offsets count from the group's position, and each
// button has two type numbers because buildButtonGroup picks the perspective or the plain push
// button for the whole group.
struct StandardButton {
    int bit;
    const char* id;
    int dx, dy;
    int perspectiveType, pushType;
    const char* tip;
    const char* perspectiveTip; // null: the same as tip
    bool bSticky;
    bool bMidiAware;
};

// The group in the order it is made; places relative to the group position.
const StandardButton kStandardButtons[] = {
    {KWX_BUTTON_ENABLE, "IDS_ENABLE_MODULE", 0, 0, 1, 84, "Enable or bypass this module.", nullptr, true, true},
    {KWX_BUTTON_TWEAK, "IDS_TWEAK", 0, 18, 6, 85, "Tweak this module.\nMore info and more parameters.", nullptr,
     false, false},
    {KWX_BUTTON_MONO_STEREO, "IDS_BUTTON_MONO_STEREO", 0, 36, 7, 80, "Toggle between Mono or Stereo processing.",
     nullptr, true, false},
    {KWX_BUTTON_NORMALIZE, "IDS_NORMALIZE_INPUT", 18, 0, 95, 95,
     "Normalize input.\nPress this button while generating xyz", "Normalize input", false, false},
    {KWX_BUTTON_LOAD, "IDS_LOAD_PRESET", 18, 18, 8, 81, "Load module preset", nullptr, false, false},
    {KWX_BUTTON_SAVE, "IDS_SAVE_PRESET", 18, 36, 9, 82, "Save module preset", nullptr, false, false},
};

// Null means that kwxWriteModuleParams writes through kwxFile::replaceContents.
kwxModuleParamsWriter g_paramsWriter = nullptr;

// The engine reaches the panels through its rack hooks, installed wherever panels are linked in.
[[maybe_unused]] const bool g_rackHooksInstalled = (kwxInstallRackHooks(), true);

// The debug values live in the module core of either precision.
template <class T, int N>
bool findDebugValues(Vo_miscCoreAccess* pCore, bool** ppFlag, float** ppAdjust)
{
    // The cast succeeds just for the matching sample type, so the caller tries float and then
    // double. A null core also ends here with false, leaving both outputs untouched.
    auto* pTyped = dynamic_cast<kwxcModuleCore<T, N>*>(pCore);
    if (pTyped == nullptr)
        return false;
    *ppFlag = &pTyped->m_bDebugFlag;
    *ppAdjust = &pTyped->m_fDebugAdjust;
    return true;
}

} // namespace

// Replaces the writer for all panels at once; passing null brings back the plain file write.
void kwxSetModuleParamsWriter(kwxModuleParamsWriter writer)
{
    g_paramsWriter = writer;
}

bool kwxWriteModuleParams(const std::string& path, const void* pBytes, std::size_t length)
{
    return g_paramsWriter != nullptr ? g_paramsWriter(path, pBytes, length)
                                     : kwxFile::replaceContents(path, pBytes, length);
}

// Several ids appear under both EVT_BUTTON and EVT_MENU so that a button on the face and the menu
// entry share one handler; the tweak id has a separate handler for each.
wxBEGIN_EVENT_TABLE(kwxModulePanel, wxPanel)
    EVT_PAINT(kwxModulePanel::OnPaint)
    EVT_ERASE_BACKGROUND(kwxModulePanel::OnEraseBackground)
    EVT_LEFT_DOWN(kwxModulePanel::OnMouseDown)
    EVT_RIGHT_DOWN(kwxModulePanel::OnMouseDown)
    EVT_LEFT_UP(kwxModulePanel::OnMouseUp)
    EVT_RIGHT_UP(kwxModulePanel::OnMouseUp)
    EVT_MOTION(kwxModulePanel::OnMouseMotion)
    EVT_MOUSE_CAPTURE_LOST(kwxModulePanel::OnCaptureLost)
    EVT_MENU(XRCID("IDS_REPLACE_MODULE"), kwxModulePanel::OnReplaceModule)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_BEFORE"), kwxModulePanel::OnInsertModuleBefore)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_AFTER"), kwxModulePanel::OnInsertModuleAfter)
    EVT_MENU(XRCID("IDS_DELETE_MODULE"), kwxModulePanel::OnDeleteModule)
    EVT_MENU(XRCID("IDS_DELETE_ALL_MODULES"), kwxModulePanel::OnDeleteAllModules)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_LAST"), kwxModulePanel::OnInsertModuleLast)
    EVT_BUTTON(XRCID("IDS_INSERT_MODULE_LAST"), kwxModulePanel::OnInsertModuleLast)
    EVT_MENU(XRCID("IDS_RESET"), kwxModulePanel::OnResetPreset)
    EVT_BUTTON(XRCID("IDS_LOAD_PRESET"), kwxModulePanel::OnLoadPreset)
    EVT_MENU(XRCID("IDS_LOAD_PRESET"), kwxModulePanel::OnLoadPreset)
    EVT_BUTTON(XRCID("IDS_SAVE_PRESET"), kwxModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_SAVE_PRESET"), kwxModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_FORCE_MONO"), kwxModulePanel::OnForceMono)
    EVT_MENU(XRCID("IDS_FORCE_STEREO"), kwxModulePanel::OnForceStereo)
    EVT_BUTTON(XRCID("IDS_TWEAK"), kwxModulePanel::OnTweakButton)
    EVT_MENU(XRCID("IDS_TWEAK"), kwxModulePanel::OnTweakMenu)
    EVT_BUTTON(XRCID("IDS_ENABLE_MODULE"), kwxModulePanel::OnEnableModule)
    EVT_BUTTON(XRCID("IDS_BUTTON_MONO_STEREO"), kwxModulePanel::OnMonoStereoButton)
    EVT_SIZE(kwxModulePanel::OnSize)
    EVT_MOVE(kwxModulePanel::OnMove)
    EVT_MENU(XRCID("IDS_KWX_CONTROL_MIDI_LEARN"), kwxModulePanel::OnMidiLearn)
    EVT_MENU(XRCID("IDS_KWX_CONTROL_MIDI_CLEAR"), kwxModulePanel::OnMidiClear)
    EVT_MOUSEWHEEL(kwxModulePanel::OnMouseWheel)
    EVT_BUTTON(XRCID("IDS_DEBUG_TOGGLE"), kwxModulePanel::OnDebugToggle)
wxEND_EVENT_TABLE()

// ================= construction and life =================

kwxModulePanel::kwxModulePanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                               const wxPoint& position)
    : m_pParentWindow(parent), m_pModuleCore(core), m_pEngine(engine), m_position(position),
      m_bHadModule(core != nullptr)
{
    // No window exists yet: setUpPanel creates it, so GetHandle stays null until then.
    // m_bHadModule records whether the panel began with a module, which tells an empty slot from a
    // panel whose module has since been let go.
    KWX_TRACE_SCOPE("kwxModulePanel::kwxModulePanel");
    // Only an existing file: a missing one would log a cache failure for every panel of a broken install.
    const wxString deleteImage = wxString::FromUTF8(kwxDataDir + "/skins/deletemodule.png");
    if (wxFileExists(deleteImage))
        m_pDeleteImage = kwxBitmap::getSharedBitmap(deleteImage);
}

kwxModulePanel::~kwxModulePanel()
{
    KWX_TRACE_SCOPE("kwxModulePanel::~kwxModulePanel");
    if (HasCapture())
        ReleaseMouse();
    // Borrowed from whoever called setEmptySlotImage, so it is dropped and not deleted like the
    // bitmaps below.
    m_pEmptySlotImage = nullptr;
    delete m_pCanvasWindow;
    delete m_pMoveImage;
    delete m_pDragCanvas;
    delete m_pDragSnapshot;
    delete m_pBackground;
    // The child controls hold the address of this field, not of the bitmap, and are still alive
    // here; null keeps them from following a pointer to the deleted picture.
    m_pBackground = nullptr;
    // Matters when the panel goes before its module. After destroyFromModule the core pointer is
    // null and there is nothing left to detach from.
    withModule([](Vo_miscCoreAccess* pCore) {
        pCore->detachGUI();
        return true;
    });
    // Pairs with getSharedBitmap in the constructor; the picture is shared, so it must be released
    // and never deleted.
    if (m_pDeleteImage != nullptr)
        kwxBitmap::releaseSharedBitmap(m_pDeleteImage);
}

void kwxModulePanel::destroyFromModule()
{
    // The caller holds the engine lock: once this returns, no accessor reaches the module any more.
    m_pModuleCore.store(nullptr);
    // The listener is cleared before it is called, so it hears of the loss once at most, even if
    // the call leads back here.
    if (kwxModuleLetGoListener* pListener = m_pLetGoListener) {
        m_pLetGoListener = nullptr;
        pListener->onModuleLetGo();
    }
    // The window is not destroyed under the caller's engine lock: the call is queued and runs from
    // the GUI event loop.
    CallAfter(&kwxModulePanel::destroyNow);
}

void kwxModulePanel::destroyNow()
{
    // A dialog opened from one of this panel's methods runs its own event loop, which can deliver
    // this queued call while that method is still on the stack. Destroying now would return into a
    // deleted object, so the wish is noted and the last ModalScope repeats it.
    if (m_iModalDepth > 0) {
        m_bDestroyPending = true;
        return;
    }
    if (HasCapture())
        ReleaseMouse();
    Destroy();
}

// Put one on the stack around any modal loop a panel method runs; scopes may nest.
kwxModulePanel::ModalScope::ModalScope(kwxModulePanel* pPanel) : m_pPanel(pPanel)
{
    ++m_pPanel->m_iModalDepth;
}

kwxModulePanel::ModalScope::~ModalScope()
{
    // With two nested scopes the inner one brings the depth from 2 to 1 and does nothing more; the
    // outer one reaches 0. It queues destroyNow instead of calling it, because the method holding
    // the scope has yet to return.
    if (--m_pPanel->m_iModalDepth == 0 && m_pPanel->m_bDestroyPending) {
        m_pPanel->m_bDestroyPending = false;
        m_pPanel->CallAfter(&kwxModulePanel::destroyNow);
    }
}

bool kwxModulePanel::ModalScope::moduleLetGo() const
{
    // Ask this after a dialog returns and before touching the module again. An empty slot answers
    // false, as it had no module to lose.
    return m_pPanel->m_bHadModule && m_pPanel->m_pModuleCore.load() == nullptr;
}

void kwxModulePanel::movePanelToY(int y)
{
    KWX_LOG(KWX_LOG_VERBOSE, "Moving panel to y = %d", y);
    // Also resets x to 0, so panels always sit at the left edge of the rack; the size is kept.
    SetSize(0, y, GetSize().x, GetSize().y);
}

kwxGenericGUI* kwxModulePanel::getGenericGUI()
{
    return m_pEngine != nullptr ? m_pEngine->getGUI() : nullptr;
}

wxDropTarget* kwxModulePanel::GetDropTarget() const
{
    kwxGenericGUI* pEditor = m_pEngine != nullptr ? m_pEngine->getGUI() : nullptr;
    wxWindow* pWindow = pEditor != nullptr ? pEditor->getEditorWindow() : nullptr;
    // Lends the panel the editor window's drop target, so a drop over a panel is handled as one on
    // the editor. The test against this prevents endless recursion should the panel itself be that
    // window.
    return pWindow != nullptr && pWindow != this ? pWindow->GetDropTarget() : nullptr;
}

void kwxModulePanel::setEmptySlotImage(kwxBitmap* pImage)
{
    // May be called before the panel has a window, hence the handle check. Null removes the
    // picture; a panel with a loaded background does not show it in any case.
    m_pEmptySlotImage = pImage;
    if (GetHandle() != nullptr)
        Refresh(false);
}

// ================= hooks: base behaviour =================

int kwxModulePanel::getButtonMask()
{
    // The default is the full standard set; buildButtonGroup leaves out the buttons whose bits are
    // missing from the mask.
    return KWX_BUTTONS_STANDARD;
}

wxString kwxModulePanel::getBackgroundFileName()
{
    // An empty name sends setUpPanel down the empty-panel path, so a panel with a face of its own
    // has to supply one.
    return wxString();
}

bool kwxModulePanel::OnCreatePanelAndControls()
{
    // setUpPanel ignores this result and looks at the window handle instead, creating a bare
    // window if the hook made none.
    return false;
}

// Returns whether the skin's layout was loaded, but leaves a window of the fixed empty size in
// both cases, so the rack has something to place.
bool kwxModulePanel::OnCreateEmptyPanel()
{
    const bool bLoaded = loadSkinPanel("IDS_EMPTYPANEL");
    if (!bLoaded) {
        reportSkinFault("Could not load empty panel. Please check the installation.");
        // The face still needs a window to live in the rack.
        if (GetHandle() == nullptr)
            Create(m_pParentWindow, wxID_ANY, m_position, wxSize(kPanelWidth, kEmptyHeight));
    }
    Layout();
    // Comes after Layout so that the fixed size is the last word, whatever the loaded layout asked
    // for.
    SetSize(kPanelWidth, kEmptyHeight);
    return bLoaded;
}

void kwxModulePanel::OnDebugToggle(wxCommandEvent&)
{
    setBoolParameter(kDebugToggleParameter, true, false);
}

// The fallback position, in panel pixels; a placeholder window in the skin's layout overrides it
// in buildButtonGroup.
void kwxModulePanel::getButtonGroupPosition(int* x, int* y)
{
    *x = 674;
    *y = 5;
}

// Called by reflectGUI(true) after the standard buttons are updated, with or without a module, so
// a panel's own version must cope with a missing one.
void kwxModulePanel::OnReflectGUI() {}

// One box per editor for a broken skin (the editor's own, or the first panel's): a data folder without its skin
// would otherwise raise a box for every face of the rack. A face outside an editor shows its own box.
void kwxModulePanel::reportSkinFault(const wxString& text)
{
    // The parent chain is searched first and the engine's editor second, which also covers a panel
    // whose parent lies outside the editor.
    kwxGenericGUI* pEditor = kwxFindEditor(m_pParentWindow);
    if (pEditor == nullptr)
        pEditor = getGenericGUI();
    if (pEditor != nullptr) {
        pEditor->reportSkinFault(text);
        return;
    }
    kwxMessage(kStyleOkError, "%s", static_cast<const char*>(text.utf8_str()));
}

bool kwxModulePanel::loadSkinPanel(const wxString& name)
{
    // Passing this makes the resource system build the window into the present object, so it must
    // not have a window yet.
    return wxXmlResource::Get()->LoadPanel(this, m_pParentWindow, name);
}

// ================= set-up =================

bool kwxModulePanel::setUpPanel()
{
    KWX_TRACE_SCOPE("kwxModulePanel::setUpPanel");
    // The rack calls this on every rebuild. Later calls return true even if the first one fell
    // back to the empty face, so only the first result tells whether the background loaded.
    if (m_bPanelSetUp)
        return true;
    // Set before the work starts: a face that fails to load is not tried again, and its fault is
    // not reported anew on the next rebuild.
    m_bPanelSetUp = true;
    const wxString name = getBackgroundFileName();
    if (name.empty()) {
        KWX_LOG(KWX_LOG_WARNING, "No bitmap");
        OnCreateEmptyPanel();
        reflectGUI(true);
        return false;
    }
    const wxString path = wxString::FromUTF8(kwxDataDir) + "/skins/" + name;
    m_pBackground = new kwxBitmap(path, wxBITMAP_TYPE_ANY);
    if (!m_pBackground->IsOk()) {
        KWX_LOG(KWX_LOG_WARNING, "Bitmap not ok");
        reportSkinFault("Could not load file:\n\"" + path + "\"");
        // Dropped before the empty panel is made, so paintPicture falls back to the slot picture
        // and reflects find no half-loaded background.
        delete m_pBackground;
        m_pBackground = nullptr;
        OnCreateEmptyPanel();
        reflectGUI(true);
        return false;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Bitmap ok");
    OnCreatePanelAndControls();
    if (GetHandle() == nullptr) // a layout that failed to load: the face still needs its window
        Create(m_pParentWindow, wxID_ANY, m_position, wxDefaultSize);
    // The background picture dictates the panel's size, and the rack stacks panels by that height.
    SetSize(0, m_position.y, m_pBackground->width, m_pBackground->height);
    int x = 0, y = 0;
    getButtonGroupPosition(&x, &y);
    buildButtonGroup(x, y);
    buildDebugControls();
    // Must follow the button group and the debug controls, since it walks the children that exist
    // now; a control added later gets neither background nor callback from here.
    bindChildren();
    if (m_pEnableButton != nullptr)
        withModule([this](Vo_miscCoreAccess* pCore) {
            m_pEnableButton->setState(pCore->isActive(), false);
            return true;
        });
    reflectGUI(true);
    Refresh(false);
    return true;
}

void kwxModulePanel::buildButtonGroup(int x, int y)
{
    if (!m_bHadModule)
        return;
    if (wxWindow* pPlaceholder = FindWindow(XRCID("IDS_BUTTON_GROUP_PLACEHOLDER"))) {
        // Read before the placeholder is destroyed. It marks the group's top left corner and has
        // no other use, so it must not stay on the face.
        const wxPoint at = pPlaceholder->GetPosition();
        x = at.x;
        y = at.y;
        pPlaceholder->Destroy();
        KWX_LOG(KWX_LOG_VERBOSE, "Overriding button group position: %dx%d", x, y);
    }
    // Buttons left out by the mask keep these nulls, which is why reflectGUI and setUpPanel test
    // the pointers before use.
    m_pEnableButton = m_pTweakButton = m_pMonoStereoButton = m_pLoadButton = m_pSaveButton = nullptr;
    // One strip picture decides for the whole group, so the two button kinds never mix on a face.
    const bool bPerspective = wxFileExists(wxString::FromUTF8(kwxDataDir + "/skins/filmstrip_100.png"));
    const int mask = getButtonMask();
    for (const StandardButton& row : kStandardButtons) {
        if (!(mask & row.bit))
            continue;
        // With the default position of 674, 5 the save button, offset 18, 36, lands at 692, 41.
        kwxPushButton* pButton = bPerspective ? new kwxPerspectiveButton(this, XRCID(row.id), wxPoint(x + row.dx, y + row.dy))
                                             : new kwxPushButton(this, XRCID(row.id), wxPoint(x + row.dx, y + row.dy));
        if (bPerspective)
            static_cast<kwxPerspectiveButton*>(pButton)->shapeId = 100;
        pButton->sticky = row.bSticky;
        pButton->midiAware = row.bMidiAware;
        pButton->setBitmapPath("skins");
        pButton->setType(bPerspective ? row.perspectiveType : row.pushType);
        // The face's measures are read after the path and the type have been set, as these choose
        // the picture.
        pButton->SetSize(wxSize(pButton->faceWidth, pButton->faceHeight));
        pButton->setToolTip(bPerspective && row.perspectiveTip ? row.perspectiveTip : row.tip, false);
        // If the mask has both the normalize and the load bit, the load row comes later in the
        // table, so the shared reference ends up on the load button.
        switch (row.bit) {
        case KWX_BUTTON_ENABLE: m_pEnableButton = pButton; break;
        case KWX_BUTTON_TWEAK: m_pTweakButton = pButton; break;
        case KWX_BUTTON_MONO_STEREO: m_pMonoStereoButton = pButton; break;
        case KWX_BUTTON_SAVE: m_pSaveButton = pButton; break;
        default: m_pLoadButton = pButton; break; // load and normalize share the reference
        }
    }
}

void kwxModulePanel::buildDebugControls()
{
    // Built only on request through the engine option, and only on a panel made for a module.
    if (!m_bHadModule || m_pEngine == nullptr || !m_pEngine->getOption("debugbuttons", false))
        return;
    bool* pFlag = nullptr;
    float* pAdjust = nullptr;
    Vo_miscCoreAccess* pCore = m_pModuleCore.load();
    // The second search runs only if the first fails. A core of neither kind has no debug values,
    // and the panel then stays without these controls.
    if (!findDebugValues<float, 0>(pCore, &pFlag, &pAdjust) && !findDebugValues<double, 1>(pCore, &pFlag, &pAdjust))
        return;
    m_pDebugButton = new kwxPushButton(this, XRCID("IDS_DEBUG_TOGGLE"), wxPoint(10, 5));
    m_pDebugButton->setBitmapPath("skins");
    m_pDebugButton->setType(84);
    m_pDebugButton->SetSize(wxSize(m_pDebugButton->faceWidth, m_pDebugButton->faceHeight));
    m_pDebugButton->setToolTip("Enable or disable some debug thing...", false);
    // The button works on the module's own flag by address, as the knob below does on its adjust
    // value.
    m_pDebugButton->setStatePointer(pFlag);
    auto* pKnob = new kwxFilmStripControl(this, wxID_ANY, wxPoint(5, 30));
    pKnob->setBitmapPath("skins");
    pKnob->setType(34);
    pKnob->SetSize(wxSize(pKnob->faceWidth, pKnob->faceHeight));
    pKnob->setToolTip("Tweak adjust: %.4f", false);
    pKnob->setLog(9.0f);
    pKnob->setMin(0.01f);
    pKnob->setMax(100.0f);
    // The default is given before the variable is bound, so this 1.0 cannot overwrite the value in
    // the module.
    pKnob->setValueAndDefault(1.0f, 1.0f);
    pKnob->bindVariable(pAdjust);
    // Moves the knob from its default to the value the module holds at present.
    pKnob->setValue(*pAdjust);
    m_pDebugKnob = pKnob;
}

// Connects the direct children to the panel. They receive the address of m_pBackground, so they
// see it when the field changes or becomes null. Without an engine, MIDI learn is off and the
// callback is null.
void kwxModulePanel::bindChildren()
{
    const bool bMidiLearn = m_pEngine != nullptr && m_pEngine->isMidiLearnEnabled();
    kwxControlCallback* pCallback = m_pEngine != nullptr ? m_pEngine->getControlCallback() : nullptr;
    for (wxWindow* pChild : GetChildren()) {
        if (auto* pControl = dynamic_cast<kwxControl*>(pChild)) {
            // Compared before the new address is stored; a control that already had this
            // background is spared the extra redraw.
            const bool bChanged = pControl->panelBackground != &m_pBackground;
            pControl->setPanelBackground(&m_pBackground);
            pControl->OnBackgroundChanged();
            if (bChanged)
                pControl->redraw(false);
            pControl->setMidiLearnEnabled(bMidiLearn);
            pControl->setControlCallback(pCallback);
        } else if (auto* pDisplay = dynamic_cast<kwxTextDisplay*>(pChild)) {
            pDisplay->setPanelBackground(&m_pBackground);
            pDisplay->Refresh(false);
        }
    }
}

// ================= reflect and enabling =================

void kwxModulePanel::reflectGUI(bool bNow)
{
    if (!bNow) {
        // The audio thread asks here (host automation, mapped controllers, tap tempo): a flag store is all it
        // may do. Release: the refresh that takes the flag sees the module's change made before it.
        m_bRefreshAsked.store(true, std::memory_order_release);
        return;
    }
    // The values are copied out inside withModule and the buttons are set after it returns, so no
    // widget work is done while the module is held.
    bool bActive = false, bStereo = false;
    const bool bModule = withModule([&](Vo_miscCoreAccess* pCore) {
        bActive = pCore->isActive();
        bStereo = pCore->getChannelMode() == KWX_CHANNEL_MODE_STEREO;
        return true;
    });
    if (bModule) {
        if (m_pEnableButton != nullptr)
            m_pEnableButton->setState(bActive, false);
        if (m_pMonoStereoButton != nullptr)
            m_pMonoStereoButton->setState(bStereo, false);
    }
    OnReflectGUI();
    // Comes last, so it has the final say over controls that OnReflectGUI may have enabled.
    // Without a module there is no active state to follow.
    if (bModule)
        doEnableDisableAllControls();
}

bool kwxModulePanel::refreshIfAsked()
{
    // Takes the flag and clears it in one step: several requests since the last look become one
    // refresh, and one arriving during the refresh sets the flag again for the next.
    if (!m_bRefreshAsked.exchange(false, std::memory_order_acq_rel))
        return false;
    // An empty slot has no module either, but it never had one, so it passes this test and is
    // refreshed.
    if (m_bHadModule && !hasModule())
        return false; // let go: its window is about to go, and there is no module to read back
    reflectGUI(true);
    return true;
}

void kwxModulePanel::doEnableDisableAllControls()
{
    bool bActive = false;
    if (!withModule([&](Vo_miscCoreAccess* pCore) {
            bActive = pCore->isActive();
            return true;
        }))
        return;
    // The enable button is left out, or a bypassed module could not be switched on again from its
    // face.
    const int enableId = XRCID("IDS_ENABLE_MODULE");
    for (wxWindow* pChild : GetChildren()) {
        // Popups (the face menu, the drag canvas) are children too but no controls of the face.
        if (dynamic_cast<wxPopupWindow*>(pChild) != nullptr)
            continue;
        // IsThisEnabled looks at the child's own state. IsEnabled would also be false while the
        // editor has the whole panel disabled for a dialog, and the comparison would then go
        // wrong.
        if (pChild->GetId() != enableId && pChild->IsThisEnabled() != bActive)
            pChild->Enable(bActive);
    }
}

// ================= parameter accessors =================

void kwxModulePanel::sendAutomation(int iStockIndex, float fValue, int iValue, bool bValue, int iKind)
{
    if (m_pEngine == nullptr)
        return;
    // The setters pass 0 for float, 1 for int and 2 for bool, and fill the value slots that do not
    // apply with zeros.
    switch (iKind) {
    case 0: m_pEngine->sendAutomationFloat(iStockIndex, fValue); break;
    case 1: m_pEngine->sendAutomationInt(iStockIndex, iValue); break;
    default: m_pEngine->sendAutomationBool(iStockIndex, bValue); break;
    }
}

void kwxModulePanel::setFloatParameter(int iStockIndex, float fValue, bool bAutomate)
{
    // Noted before the write, so it names the last parameter touched even if the module turns out
    // to be gone.
    m_iLastParameter = iStockIndex;
    if (routesToEngine()) {
        if (m_pEngine != nullptr)
            m_pEngine->setStockParameterFloat(iStockIndex, fValue);
    } else if (!withModule([&](Vo_miscCoreAccess* pCore) {
                   pCore->setStockParameterFloat(iStockIndex, fValue);
                   return true;
               })) {
        // The module was let go, so no automation is sent for a value that nothing took.
        return;
    }
    if (bAutomate)
        sendAutomation(iStockIndex, fValue, 0, false, 0);
}

void kwxModulePanel::setIntParameter(int iStockIndex, int iValue, bool bAutomate)
{
    m_iLastParameter = iStockIndex;
    // The same two routes as in setFloatParameter: to the engine when routesToEngine says so, else
    // straight to this panel's module.
    if (routesToEngine()) {
        if (m_pEngine != nullptr)
            m_pEngine->setStockParameterInt(iStockIndex, iValue);
    } else if (!withModule([&](Vo_miscCoreAccess* pCore) {
                   pCore->setStockParameterInt(iStockIndex, iValue);
                   return true;
               })) {
        return;
    }
    if (bAutomate)
        sendAutomation(iStockIndex, 0.0f, iValue, false, 1);
}

void kwxModulePanel::setBoolParameter(int iStockIndex, bool bValue, bool bAutomate)
{
    m_iLastParameter = iStockIndex;
    if (routesToEngine()) {
        if (m_pEngine != nullptr)
            m_pEngine->setStockParameterBool(iStockIndex, bValue);
    } else if (!withModule([&](Vo_miscCoreAccess* pCore) {
                   pCore->setStockParameterBool(iStockIndex, bValue);
                   return true;
               })) {
        // Leaves before the automation below, as the other setters do when there is no module.
        return;
    }
    if (bAutomate)
        sendAutomation(iStockIndex, 0.0f, 0, bValue, 2);
}

void kwxModulePanel::setTextParameter(int iStockIndex, const wxString& text, bool)
{
    m_iLastParameter = iStockIndex;
    // Keeps the UTF-8 bytes alive until withModule has returned; a pointer from a temporary would
    // dangle. Text has no engine route and no automation, so the last argument has no effect.
    const wxScopedCharBuffer bytes = text.utf8_str();
    withModule([&](Vo_miscCoreAccess* pCore) {
        pCore->setStockParameterString(iStockIndex, bytes.data());
        return true;
    });
}

bool kwxModulePanel::getFloatParameter(int iStockIndex, float* pfOut)
{
    // A false result means there is no engine or module, or that the callee refused the index.
    // Without one the output is not written, so callers must test the result before using it.
    if (routesToEngine())
        return m_pEngine != nullptr && m_pEngine->getStockParameterFloat(iStockIndex, pfOut);
    return withModule([&](Vo_miscCoreAccess* pCore) { return pCore->getStockParameterFloat(iStockIndex, *pfOut) != 0; });
}

bool kwxModulePanel::getIntParameter(int iStockIndex, int* piOut)
{
    if (routesToEngine())
        return m_pEngine != nullptr && m_pEngine->getStockParameterInt(iStockIndex, piOut);
    return withModule([&](Vo_miscCoreAccess* pCore) { return pCore->getStockParameterInt(iStockIndex, *piOut) != 0; });
}

bool kwxModulePanel::getBoolParameter(int iStockIndex, bool* pbOut)
{
    if (routesToEngine())
        return m_pEngine != nullptr && m_pEngine->getStockParameterBool(iStockIndex, pbOut);
    return withModule([&](Vo_miscCoreAccess* pCore) { return pCore->getStockParameterBool(iStockIndex, *pbOut) != 0; });
}

bool kwxModulePanel::getTextParameter(int iStockIndex, wxString* pOut)
{
    // Reads from the module alone, mirroring setTextParameter; a panel without one gets false and
    // unchanged text.
    return withModule([&](Vo_miscCoreAccess* pCore) { return pCore->getStockParameterString(iStockIndex, *pOut) != 0; });
}

// ================= painting and wheel =================

void kwxModulePanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this); // clipped to the damaged part: a display's update repaints only what lies under it
    paintPicture(dc);
}

void kwxModulePanel::paintPicture(wxDC& dc)
{
    // The panel's own background goes before the slot picture, and a picture that is not ok counts
    // as none; with neither, nothing is drawn.
    kwxBitmap* pFace = m_pBackground != nullptr && m_pBackground->IsOk() ? m_pBackground : nullptr;
    if (pFace == nullptr && m_pEmptySlotImage != nullptr && m_pEmptySlotImage->IsOk())
        pFace = m_pEmptySlotImage;
    const wxBitmap& shown = m_shownPicture.of(pFace);
    if (shown.IsOk())
        dc.DrawBitmap(shown, 0, 0, false);
}

void kwxModulePanel::OnMouseWheel(wxMouseEvent& event)
{
    KWX_LOG(KWX_LOG_STATUS, "Scroll wheel event in kwxModulePanel");
    kwxGenericGUI* pEditor = getGenericGUI();
    wxWindow* pWindow = pEditor != nullptr ? pEditor->getEditorWindow() : nullptr;
    // The wheel scrolls the rack, not the panel, so the event is handed to the editor's window.
    // The test against this keeps a panel from sending the event to itself without end.
    if (pWindow != nullptr && pWindow != this)
        pWindow->GetEventHandler()->ProcessEvent(event);
}
