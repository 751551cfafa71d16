// The product editor: XRC handlers and skin (once per process), the empty-slot pictures, the window with its
// scroll bar, and the chain header.
#include "KortusGUI.h"

#include "Vo_miscNativeAccess.h"
#include "chainHeaderPanel.h"
#include "kwxModulePanel.h"
#include "wxPanelXmlHandler2.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxFilmStrip/kwxFilmStripControl.h"
#include "kwxFilmStrip/kwxFilmStripControl2.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPerspectiveButton.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTextDisplay/kwxTextDisplay.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/scrolbar.h>
#include <wx/xrc/xh_all.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <string>

namespace {

int g_iHandlerRegistrations = 0;
std::string g_loadedSkin; // the skin file the resource object holds, empty when none

void addToolkitHandlers(wxXmlResource* pResource)
{
    pResource->AddHandler(new wxBitmapXmlHandler);
    pResource->AddHandler(new wxMenuXmlHandler);
    pResource->AddHandler(new wxMenuBarXmlHandler);
    pResource->AddHandler(new wxDialogXmlHandler);
    pResource->AddHandler(new wxSizerXmlHandler);
    pResource->AddHandler(new wxStdDialogButtonSizerXmlHandler);
    pResource->AddHandler(new wxButtonXmlHandler);
    pResource->AddHandler(new wxStaticTextXmlHandler);
    pResource->AddHandler(new wxStaticBoxXmlHandler);
    pResource->AddHandler(new wxStaticBitmapXmlHandler);
    pResource->AddHandler(new wxListCtrlXmlHandler);
    pResource->AddHandler(new wxCheckListBoxXmlHandler);
    pResource->AddHandler(new wxChoiceXmlHandler);
    pResource->AddHandler(new wxSliderXmlHandler);
    pResource->AddHandler(new wxGaugeXmlHandler);
    pResource->AddHandler(new wxCheckBoxXmlHandler);
    pResource->AddHandler(new wxScrollBarXmlHandler);
    pResource->AddHandler(new wxRadioBoxXmlHandler);
    pResource->AddHandler(new wxRadioButtonXmlHandler);
    pResource->AddHandler(new wxComboBoxXmlHandler);
    pResource->AddHandler(new wxTextCtrlXmlHandler);
    pResource->AddHandler(new wxListBoxXmlHandler);
    pResource->AddHandler(new wxUnknownWidgetXmlHandler);
    pResource->AddHandler(new wxGenericDirCtrlXmlHandler);
    pResource->AddHandler(new wxFrameXmlHandler);
}

void addImageDecoders()
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
        wxImage::AddHandler(new wxJPEGHandler);
}

void addOwnHandlers(wxXmlResource* pResource)
{
    pResource->AddHandler(new kwxSliderXmlHandler);
    pResource->AddHandler(new kwxKnobXmlHandler);
    pResource->AddHandler(new kwxStaticTextXmlHandler);
    pResource->AddHandler(new kwxPushButtonXmlHandler);
    pResource->AddHandler(new kwxGraphXmlHandler);
    pResource->AddHandler(new kwxTextDisplayXmlHandler);
    pResource->AddHandler(new kwxStaticBitmapXmlHandler);
    pResource->AddHandler(new kwxSimpleProgressXmlHandler);
    pResource->AddHandler(new kwxDropDownXmlHandler);
    pResource->AddHandler(new kwxFilmStripControlXmlHandler);
    pResource->AddHandler(new kwxPerspectiveButtonXmlHandler);
    pResource->AddHandler(new kwxFilmStripControl2XmlHandler);
    pResource->AddHandler(new wxPanelXmlHandler2);
}

// Editors open often in a plug-in host: the resource object is process-wide, so its handlers go in once.
void addHandlersOnce()
{
    KWX_LOG(KWX_LOG_VERBOSE, "Adding xml handlers...");
    wxXmlResource* pResource = wxXmlResource::Get();
    if (g_iHandlerRegistrations == 0)
        addToolkitHandlers(pResource);
    addImageDecoders();
    KWX_LOG(KWX_LOG_VERBOSE, "Loading custom XML handlers...");
    if (g_iHandlerRegistrations == 0) {
        addOwnHandlers(pResource);
        ++g_iHandlerRegistrations;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Finished adding xml handlers. Loading xrc file...");
}

// The toolkit reports an unreadable file through its log (a box at idle time): we report it ourselves.
bool loadSkinFile(const std::string& path)
{
    if (!wxFileExists(wxString::FromUTF8(path)))
        return false;
    wxLogNull quiet;
    return wxXmlResource::Get()->Load(wxString::FromUTF8(path));
}

void unloadSkinFile(const std::string& path)
{
    wxLogNull quiet;
    // The toolkit names a loaded file by its URL, but turns a name into a URL only while the file exists: a
    // skin whose folder is gone is unloaded by the URL it was loaded under.
    const wxString name = wxString::FromUTF8(path);
    if (!wxXmlResource::Get()->Unload(name))
        wxXmlResource::Get()->Unload(wxFileSystem::FileNameToURL(wxFileName(name)));
}

// The skin is read once per data folder: a later editor over the same folder keeps what the first loaded.
bool loadSkinOnce()
{
    const std::string primary = kwxDataDir + "/skins/KestruneOrtus.xrc";
    const std::string fallback = kwxDataDir + "/skins/skin.xrc";
    if ((g_loadedSkin == primary || g_loadedSkin == fallback) && wxFileExists(wxString::FromUTF8(g_loadedSkin)))
        return true;
    if (!g_loadedSkin.empty())
        unloadSkinFile(g_loadedSkin);
    g_loadedSkin.clear();
    if (loadSkinFile(primary)) {
        g_loadedSkin = primary;
    } else {
        unloadSkinFile(primary);
        if (loadSkinFile(fallback))
            g_loadedSkin = fallback;
    }
    return !g_loadedSkin.empty();
}

} // namespace

void kortusUnloadSkin()
{
    if (!g_loadedSkin.empty())
        unloadSkinFile(g_loadedSkin);
    g_loadedSkin.clear();
}

int kortusXrcHandlerRegistrations()
{
    return g_iHandlerRegistrations;
}

wxBEGIN_EVENT_TABLE(KvoGUI, kwxGenericGUI)
    EVT_SIZE(KvoGUI::OnSize)
    EVT_MOVE(KvoGUI::OnMove)
    EVT_SCROLL(KvoGUI::OnScroll)
wxEND_EVENT_TABLE()

KvoGUI::KvoGUI(Vo_miscNativeAccess* pEngine, wxWindow* pParent) : kwxGenericGUI(pEngine, pParent)
{
    KWX_TRACE_SCOPE("KvoGUI::KvoGUI");
    KWX_LOG(KWX_LOG_VERBOSE, "this = %p, m_pVoPlugin = %p, pParent = %p", static_cast<void*>(this),
            static_cast<void*>(pEngine), static_cast<void*>(pParent));
    addHandlersOnce();
    const bool bSkin = loadSkinOnce();
    KWX_LOG(KWX_LOG_VERBOSE, "XRC file(s) load = %s", bSkin ? "Ok" : "Failed!");
    if (!bSkin) // the faces that then fail on the missing skin join the editor's one box
        reportSkinFault("Please reinstall program.\nCould not load resource file.");
    KWX_LOG(KWX_LOG_VERBOSE, "Loading 'empty bitmaps'...");
    m_pEmptyAbove = new kwxBitmap(wxString::FromUTF8(kwxDataDir + "/skins/empty_above.jpg"), wxBITMAP_TYPE_ANY);
    m_pEmptyBelow = new kwxBitmap(wxString::FromUTF8(kwxDataDir + "/skins/empty_below.jpg"), wxBITMAP_TYPE_ANY);
    KWX_LOG(KWX_LOG_VERBOSE, "Loading 'empty bitmaps' done.");
}

// The engine forgets the editor first (under its lock), so no other thread reaches a half-destroyed window.
KvoGUI::~KvoGUI()
{
    if (m_pVoPlugin != nullptr)
        m_pVoPlugin->detachGUI();
    for (kwxModulePanel* pPanel : m_emptyPanels)
        if (pPanel != nullptr)
            pPanel->setEmptySlotImage(nullptr);
    DestroyChildren();
    delete m_pEmptyAbove;
    delete m_pEmptyBelow;
    m_pEmptyAbove = nullptr;
    m_pEmptyBelow = nullptr;
}

bool KvoGUI::OnCreatePanel()
{
    if (m_pVoPlugin == nullptr || m_pParent == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "The editor has no engine or no parent window: no window is made");
        return false;
    }
    std::int32_t size[2] = {0, 0};
    m_pVoPlugin->getEditorSize(size);
    Create(m_pParent, wxID_ANY, wxPoint(0, 0), wxSize(size[0], size[1]), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    Show();
    const int barWidth = size[0] > kStackWidth ? size[0] - kStackWidth : wxDefaultCoord;
    m_pScrollBar = new wxScrollBar(this, wxID_ANY, wxPoint(kStackWidth, 0),
                                   wxSize(barWidth, m_pVoPlugin->getUnitHeight() * kUnitPixels), wxSB_VERTICAL,
                                   wxDefaultValidator, "scrollBar");
    m_pScrollBar->SetScrollbar(0, 16, 50, 15);
    SetBackgroundColour(*wxBLACK);
    refreshModuleConfiguration(true);
    return true;
}

void KvoGUI::OnRefreshGUI()
{
    countEngineCall();
    if (GetHandle() != nullptr)
        Refresh(true);
}

bool KvoGUI::OnFileDropped(const wxString& path)
{
    KWX_LOG(KWX_LOG_STATUS, "File is being droped into us: %s", static_cast<const char*>(path.utf8_str()));
    return true;
}

kwxModulePanel* KvoGUI::createChainHeaderPanel(const wxPoint& position)
{
    return new chainHeaderPanel(this, nullptr, m_pVoPlugin, position);
}

void KvoGUI::OnSize(wxSizeEvent& event)
{
    KWX_LOG(KWX_LOG_STATUS, "KvoGUI (re)sized: %d x % d", event.GetSize().GetWidth(), event.GetSize().GetHeight());
    event.Skip();
}

void KvoGUI::OnMove(wxMoveEvent& event)
{
    KWX_LOG(KWX_LOG_STATUS, "KvoGUI moved: %d , % d. Size is %d x %d", event.GetPosition().x, event.GetPosition().y,
            GetSize().GetWidth(), GetSize().GetHeight());
    event.Skip();
}

// Scroll events of the panels' own controls bubble up here too; only the bar's move the stack.
void KvoGUI::OnScroll(wxScrollEvent& event)
{
    if (m_pScrollBar != nullptr && event.GetEventObject() == m_pScrollBar)
        setScrollPosition(-m_pScrollBar->GetThumbPosition(), true, true);
}
