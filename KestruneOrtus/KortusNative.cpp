// The product engine's editor, tweak window, identity texts and refresh hooks.
#include "KortusNative.h"

#include "kwxGenericGUI.h"
#include "kwxModulePanel.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include <mutex>
#include <string>

namespace {

// Guards the three callbacks below. It is held to copy or replace one, not while one runs.
std::mutex g_seamLock;
kortusEditorBuilder g_editorBuilder;
kortusTweakRunner g_tweakRunner;
std::function<int()> g_scrollBarWidth;

// Returns a copy, so the builder runs after the lock is released: std::mutex is not recursive, and
// a builder that called a setter under it would deadlock.
kortusEditorBuilder editorBuilder()
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    return g_editorBuilder;
}

kortusTweakRunner tweakRunner()
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    return g_tweakRunner;
}

int scrollBarWidth()
{
    std::function<int()> source;
    {
        // The inner block ends the lock before source() runs. An injected source wins over the
        // toolkit, on whichever thread asks.
        std::lock_guard<std::mutex> lock(g_seamLock);
        source = g_scrollBarWidth;
    }
    if (source)
        return source();
    // The toolkit answers only on the GUI thread of a GUI application (a plug-in without a display has none).
    const wxAppConsole* pApp = wxAppConsole::GetInstance();
    return pApp != nullptr && pApp->IsGUI() && wxThread::IsMain() ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) : 0;
}

template <typename T, int N>
std::string productScope(const char* method)
{
    // The label depends on N alone, so it is right just for the two instantiations at the end of
    // the file.
    return std::string(N == 1 ? "KortusNative<double, 1>::" : "KortusNative<float, 0>::") + method;
}

} // namespace

// Expands to two statements, so it needs a braced block and at most one use per block. The string
// is a named local because the trace scope gets its c_str(), which must stay valid until the block
// ends.
#define KORTUS_SCOPE(method)                                                                                 \
    const std::string kortusScopeNameHere = productScope<T, N>(method);                                      \
    KWX_TRACE_SCOPE(kortusScopeNameHere.c_str())

void kortusSetEditorBuilder(kortusEditorBuilder builder)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_editorBuilder = std::move(builder);
}

void kortusSetTweakRunner(kortusTweakRunner runner)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_tweakRunner = std::move(runner);
}

void kortusSetScrollBarWidthSource(std::function<int()> source)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_scrollBarWidth = std::move(source);
}

template <typename T, int N>
KortusNative<T, N>::KortusNative(Vo_miscHostAccess* pHost) : kwxcGenericNative<T, N>(pHost)
{
    KORTUS_SCOPE("KortusNative");
}

template <typename T, int N>
KortusNative<T, N>::~KortusNative()
{
    KORTUS_SCOPE("~KortusNative");
}

// Fills pSize, which needs room for two values, and returns the same pointer. The unit height is
// taken from the options at each call: 10 units with a 17-pixel scroll bar give 767 by 640; a bar
// width of 0 leaves 750.
template <typename T, int N>
std::int32_t* KortusNative<T, N>::getEditorSize(std::int32_t* pSize)
{
    wxCriticalSectionLocker lock(this->m_lock);
    this->readOptions();
    this->m_iUnitHeight = this->m_iUnitHeightOption;
    KWX_LOG(KWX_LOG_STATUS, "Using module height of %d modules", this->m_iUnitHeight);
    pSize[0] = 750 + scrollBarWidth();
    pSize[1] = 64 * this->m_iUnitHeight;
    return pSize;
}

template <typename T, int N>
bool KortusNative<T, N>::isModuleTweakEnabled()
{
    return true;
}

template <typename T, int N>
bool KortusNative<T, N>::openModuleTweak(kwxModulePanel* pPanel)
{
    // A second call while the runner is still at work counts as handled and opens nothing. The
    // flag drops once run() returns, so a runner has to block until its window closes.
    if (this->m_bTweakOpen)
        return true;
    KORTUS_SCOPE("openModuleTweak");
    this->m_bTweakOpen = true;
    if (kortusTweakRunner run = tweakRunner())
        run(pPanel);
    else
        KWX_LOG(KWX_LOG_IMPLEMENT, "The module tweak window is not built yet");
    this->m_bTweakOpen = false;
    return true;
}

template <typename T, int N>
wxString KortusNative<T, N>::getLibraryCredits()
{
    return wxString();
}

template <typename T, int N>
wxString KortusNative<T, N>::getThanksCredits()
{
    return wxString();
}

template <typename T, int N>
wxString KortusNative<T, N>::getUserGuideFile()
{
    return "userguide.pdf";
}

template <typename T, int N>
void KortusNative<T, N>::OnOpenAbout(wxWindow*)
{
    KORTUS_SCOPE("OnOpenAbout");
    KWX_LOG(KWX_LOG_IMPLEMENT, "The about box is not built yet");
}

template <typename T, int N>
kwxGenericGUI* KortusNative<T, N>::OnCreateGUI(wxWindow* pParent)
{
    KORTUS_SCOPE("OnCreateGUI");
    wxCriticalSectionLocker lock(this->m_lock);
    // The builder runs with m_lock held. With none set, m_pGUI stays as it is and is what the
    // caller gets.
    if (kortusEditorBuilder build = editorBuilder())
        this->m_pGUI = build(this, pParent);
    else
        KWX_LOG(KWX_LOG_IMPLEMENT, "The rack editor is not built yet");
    return this->m_pGUI;
}

template <typename T, int N>
void KortusNative<T, N>::OnDestroyGUI()
{
    KORTUS_SCOPE("OnDestroyGUI");
    wxCriticalSectionLocker lock(this->m_lock);
    if (this->m_pGUI != nullptr) {
        kwxGenericGUI* pGUI = this->m_pGUI;
        // Cleared before the delete because the editor's destructor calls back into the engine
        // through detachGUI(); by then m_pGUI no longer leads to the dying window.
        this->m_pGUI = nullptr;
        delete pGUI;
    }
}

template <typename T, int N>
void KortusNative<T, N>::OnRefreshGUI()
{
    KORTUS_SCOPE("OnRefreshGUI");
    wxCriticalSectionLocker lock(this->m_lock);
    if (this->m_pGUI != nullptr)
        this->m_pGUI->OnRefreshGUI();
}

template <typename T, int N>
void KortusNative<T, N>::refreshProgramAndBankLists()
{
    if (this->m_pGUI == nullptr)
        return;
    if (kwxModulePanel* pHeader = this->m_pGUI->getChainHeaderPanel())
        pHeader->reflectGUI(false);
}

template <typename T, int N>
void KortusNative<T, N>::OnBankChanged()
{
    refreshProgramAndBankLists();
}

template <typename T, int N>
void KortusNative<T, N>::OnProgramLoaded()
{
    {
        // The map is checked against the chain before the header is refreshed, and the block ends
        // the lock before that refresh.
        wxCriticalSectionLocker lock(this->m_lock);
        this->verifyParamMap(this->m_paramMap, this->m_chain);
    }
    refreshProgramAndBankLists();
}

template <typename T, int N>
bool KortusNative<T, N>::OnHasModuleParameterMap()
{
    return true;
}

template <typename T, int N>
void KortusNative<T, N>::LoadModuleCoreCategories()
{
}

template <typename T, int N>
void KortusNative<T, N>::LoadModuleCoreList()
{
}

// The member bodies are in this file, so other files can link just these two forms; a new one
// needs a line here.
template class KortusNative<float, 0>;
template class KortusNative<double, 1>;
