// The face of one rack slot: a skinned panel with one module's controls, the standard buttons, the face menu,
// drag to move and the module parameter files; the base of every module panel, the chain header and the empty
// slots. GUI thread, except reflectGUI(false) and destroyFromModule, which any thread may call.
#pragma once

#include "kwxBitmap/kwxShownBitmap.h"

#include <wx/panel.h>

#include <atomic>
#include <cstddef>
#include <string>

class Vo_miscCoreAccess;
class Vo_miscNativeAccess;
class kwxBitmap;
class kwxControl;
class kwxDragCanvas;
class kwxGenericGUI;
class kwxPushButton;
class wxDC;
class wxMenu;

// Button mask bits (getButtonMask).
enum : int {
    KWX_BUTTON_LOAD = 0x01,
    KWX_BUTTON_SAVE = 0x02,
    KWX_BUTTON_MONO_STEREO = 0x04,
    KWX_BUTTON_NONE = 0x08,
    KWX_BUTTON_TWEAK = 0x10,
    KWX_BUTTON_ENABLE = 0x20,
    KWX_BUTTON_NORMALIZE = 0x40,
    KWX_BUTTONS_STANDARD = 0x3F,
};

// A window that works on the module's records while it is open (the tweak window): told when the module lets
// the panel go, on that thread with the engine lock held. It only notes the fact and posts its own closing.
class kwxModuleLetGoListener {
public:
    virtual void onModuleLetGo() = 0;

protected:
    ~kwxModuleLetGoListener() = default;
};

class kwxModulePanel : public wxPanel {
public:
    static constexpr int kPanelWidth = 750;
    static constexpr int kEmptyHeight = 64;
    static constexpr int kDragZone = 32;      // the drag strips: x < 32 and x > 750 - 32
    static constexpr int kDeleteMargin = 10;  // dragged further sideways than this, a drop deletes
    static constexpr int kDebugToggleParameter = 260;

    // Stores the four values; the window comes into being when setUpPanel loads the skin layout.
    kwxModulePanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);
    ~kwxModulePanel() override;

    // Builds the face once: true when the background loaded (a second call answers true at once).
    bool setUpPanel();
    void movePanelToY(int y);
    kwxGenericGUI* getGenericGUI();

    // bNow true: reads the module back into the controls. false (any thread): posts one refresh to the panel;
    // further calls before it runs add nothing.
    virtual void reflectGUI(bool bNow);
    // Enables or disables every direct child but the enable button as the module's on switch says.
    virtual void doEnableDisableAllControls();
    // The module lets the panel go (any thread, engine lock held): the panel forgets it at once and reaches
    // nothing from then on; its window is destroyed on the GUI thread, after any handler that runs a dialog.
    virtual void destroyFromModule();
    // The window told when the module lets the panel go (null: none). Set and cleared under the engine lock.
    void setLetGoListener(kwxModuleLetGoListener* pListener) { m_pLetGoListener = pListener; }
    kwxModuleLetGoListener* getLetGoListener() const { return m_pLetGoListener; }

    // Hooks of the derived panels.
    virtual int getButtonMask();
    virtual wxString getBackgroundFileName();
    virtual bool OnCreatePanelAndControls();
    virtual bool OnCreateEmptyPanel();
    virtual void OnDebugToggle(wxCommandEvent& event);
    virtual void getButtonGroupPosition(int* x, int* y);
    virtual void OnReflectGUI();
    // The stock index MIDI learn and clear map for a control of the panel: kLearnByEvent (the default) lets the
    // control send its value event and takes what the handler set; -1 refuses the control.
    static constexpr int kLearnByEvent = -2;
    virtual int getLearnParameter(kwxControl* pControl);

    wxDropTarget* GetDropTarget() const override;

    // The face as the window shows it, composed now in memory: the background, then each shown child control's
    // face at its place. out must have the panel's size; false when the panel was never set up.
    bool composeFace(kwxBitmap& out);
    // Paints the face's picture (the background, else the empty-slot picture) at the DC's origin, as the window
    // does: from a toolkit copy made again only when the picture or its pixels change.
    void paintPicture(wxDC& dc);
    // Documents the module beside the installation folder (docs/skins: snapshot, logo copy and page filed under
    // iCategory; docs/registerfiles: the registration sources). Developer export: nothing is shown, each file
    // not written gives one warning; nothing at all without docs/skins. GUI thread.
    void saveDocumentation(int iCategory);

    // Parameter accessors: the module when the panel has one, else the engine; a panel whose module let it go
    // reaches neither. automate also sends the value to the host.
    void setFloatParameter(int iStockIndex, float fValue, bool bAutomate);
    void setIntParameter(int iStockIndex, int iValue, bool bAutomate);
    void setBoolParameter(int iStockIndex, bool bValue, bool bAutomate);
    void setTextParameter(int iStockIndex, const wxString& text, bool bAutomate);
    bool getFloatParameter(int iStockIndex, float* pfOut);
    bool getIntParameter(int iStockIndex, int* piOut);
    bool getBoolParameter(int iStockIndex, bool* pbOut);
    bool getTextParameter(int iStockIndex, wxString* pOut);

    // The editor hands empty slots their background (not owned).
    void setEmptySlotImage(kwxBitmap* pImage);
    kwxBitmap* getEmptySlotImage() const { return m_pEmptySlotImage; }
    // The module, null for the chain header, the empty slots and a panel its module let go. Compare only:
    // the module is reached under the engine lock.
    Vo_miscCoreAccess* getModuleCore() const { return m_pModuleCore.load(); }
    bool hasModule() const { return m_pModuleCore.load() != nullptr; }
    Vo_miscNativeAccess* getEngine() const { return m_pEngine; }
    wxPoint getSlotPosition() const { return m_position; }
    kwxBitmap* getBackground() const { return m_pBackground; }
    int getLastParameter() const { return m_iLastParameter; }
    bool isDragging() const { return m_bDragging; }
    // The drag feedback as drawn last, null between drags.
    const kwxBitmap* getDragCanvas() const { return m_pDragCanvas; }

    // Handlers of the event table (tests drive them directly).
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnReplaceModule(wxCommandEvent& event);
    void OnInsertModuleBefore(wxCommandEvent& event);
    void OnInsertModuleAfter(wxCommandEvent& event);
    void OnInsertModuleLast(wxCommandEvent& event);
    void OnDeleteModule(wxCommandEvent& event);
    void OnDeleteAllModules(wxCommandEvent& event);
    void OnResetPreset(wxCommandEvent& event);
    void OnLoadPreset(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnForceMono(wxCommandEvent& event);
    void OnForceStereo(wxCommandEvent& event);
    void OnMonoStereoButton(wxCommandEvent& event);
    void OnEnableModule(wxCommandEvent& event);
    void OnTweakMenu(wxCommandEvent& event);
    void OnTweakButton(wxCommandEvent& event);
    void OnMidiLearn(wxCommandEvent& event);
    void OnMidiClear(wxCommandEvent& event);
    void OnAsyncReflectGUI(wxCommandEvent& event);

    // The face menu as it would be shown now (items not to offer removed); the caller owns it. Null when the
    // skin has no face menu.
    wxMenu* buildFaceMenu();

protected:
    // The background name the documentation images are named after: the panel's own by default.
    virtual wxString getDocumentationBackgroundName();
    // Loads the skin's XRC panel into this object with the editor as parent (derived panels' layouts).
    bool loadSkinPanel(const wxString& name);
    // Shows the error box of a skin file that did not load, or only logs it when the editor already showed one.
    void reportSkinFault(const wxString& text);
    wxWindow* getParentWindow() const { return m_pParentWindow; }
    kwxPushButton* getEnableButton() const { return m_pEnableButton; }
    kwxPushButton* getTweakButton() const { return m_pTweakButton; }
    kwxPushButton* getMonoStereoButton() const { return m_pMonoStereoButton; }

    // Held around a handler part that may show a modal dialog: a panel let go meanwhile is destroyed after it.
    class ModalScope {
    public:
        explicit ModalScope(kwxModulePanel* pPanel);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;
        bool moduleLetGo() const;

    private:
        kwxModulePanel* m_pPanel;
    };

private:
    void paintChildFace(wxDC& dc, wxWindow* pChild);
    // Set-up steps.
    void buildButtonGroup(int x, int y);
    kwxPushButton* makeStandardButton(int bit, const char* id, int x, int y, int pushType, int perspectiveType,
                                      const wxString& tip, bool bSticky);
    void buildDebugControls();
    void bindChildren();
    void destroyNow();
    // Under the engine lock: the module's answer through f, false when the panel has none.
    template <class F>
    bool withModule(F&& f);
    bool routesToEngine() const { return !m_bHadModule; }
    void sendAutomation(int iStockIndex, float fValue, int iValue, bool bValue, int iKind);

    // Actions.
    int runModuleChooser(bool bOwnCategory);
    void chooseAndPost(bool bOwnCategory, const char* eventName);
    int findControlParameter();
    void postToEditor(const char* eventName, int iCatalogueIndex);
    void setChannelMode(int iMode);
    void showTweakPressed(bool bPressed);
    void showFaceMenu();
    wxString moduleName();
    bool applyParameterFile(const wxString& path);
    void saveParameterFile(const wxString& path, const unsigned char* pRecord, int iSize);

    // Drag to move.
    void startDrag(int y);
    void dragTo(int x, int y);
    void endDrag();
    void copyEditorPixels(int width, int height);
    void drawGhost(int mouseX, int gy, int w, int h);
    int dropIndex(kwxModulePanel* pTarget);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event) { event.Skip(); }
    void OnMove(wxMoveEvent& event) { event.Skip(); }
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    // settings: given at construction
    wxWindow* m_pParentWindow;
    std::atomic<Vo_miscCoreAccess*> m_pModuleCore; // cleared by destroyFromModule under the engine lock
    Vo_miscNativeAccess* m_pEngine;
    wxPoint m_position;
    bool m_bHadModule;

    // face
    kwxBitmap* m_pBackground = nullptr;     // owned; its address is every control's background
    kwxBitmap* m_pEmptySlotImage = nullptr; // not owned
    kwxBitmap* m_pDeleteImage = nullptr;    // shared cache
    kwxShownBitmap m_shownPicture;          // what OnPaint draws
    bool m_bPanelSetUp = false;
    kwxPushButton* m_pEnableButton = nullptr;
    kwxPushButton* m_pTweakButton = nullptr;
    kwxPushButton* m_pMonoStereoButton = nullptr;
    kwxPushButton* m_pLoadButton = nullptr;
    kwxPushButton* m_pSaveButton = nullptr;
    kwxPushButton* m_pDebugButton = nullptr;
    kwxControl* m_pDebugKnob = nullptr;
    int m_iLastParameter = -1;

    // run state
    int m_iAsyncReflectId;                     // looked up on the GUI thread: the id table is not thread-safe
    std::atomic<bool> m_bReflectQueued{false};
    int m_iModalDepth = 0;
    kwxModuleLetGoListener* m_pLetGoListener = nullptr; // under the engine lock
    bool m_bDestroyPending = false;

    // drag state: the three pictures and the canvas window exist only while a drag runs
    bool m_bDragging = false;
    int m_iGrabY = 0;
    int m_iDirtyTop = 0, m_iDirtyBottom = 0;
    kwxModulePanel* m_pDropTarget = nullptr;
    bool m_bDeleteOnDrop = false;
    kwxBitmap* m_pDragSnapshot = nullptr;
    kwxBitmap* m_pDragCanvas = nullptr;
    kwxBitmap* m_pMoveImage = nullptr;
    kwxDragCanvas* m_pCanvasWindow = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Test seam of the module parameter files: replaces the file writer (null restores kwxFile::replaceContents).
using kwxModuleParamsWriter = bool (*)(const std::string& path, const void* pBytes, std::size_t length);
void kwxSetModuleParamsWriter(kwxModuleParamsWriter writer);
