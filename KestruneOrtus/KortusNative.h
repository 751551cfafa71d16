// The product engine: the editor and its size, the module tweak window, the user guide and credits, and the
// editor refreshes after bank and program changes. Built by the edition class; the format wrapper, hosts and
// the editor call it on their threads, as the generic engine.
#pragma once

#include "kwxcGenericNative.h"

#include <functional>

class kwxModulePanel;
class wxWindow;

// How the product builds its editor and runs the tweak window. Without a builder the engine makes the product
// editor KvoGUI (given a window and a display); tests inject recording ones. An empty function restores that.
using kortusEditorBuilder = std::function<kwxGenericGUI*(Vo_miscNativeAccess* pEngine, wxWindow* pParent)>;
using kortusTweakRunner = std::function<void(kwxModulePanel* pPanel)>;
void kortusSetEditorBuilder(kortusEditorBuilder builder);
void kortusSetTweakRunner(kortusTweakRunner runner);
// The width of the system's vertical scroll bar (the toolkit's metric on the GUI thread; 0 elsewhere).
void kortusSetScrollBarWidthSource(std::function<int()> source);

template <typename T, int N>
class KortusNative : public kwxcGenericNative<T, N> {
public:
    explicit KortusNative(Vo_miscHostAccess* pHost);
    ~KortusNative() override;

    std::int32_t* getEditorSize(std::int32_t* pSize) override;
    bool isModuleTweakEnabled() override;
    bool openModuleTweak(kwxModulePanel* pPanel) override;
    wxString getLibraryCredits() override;
    wxString getThanksCredits() override;
    wxString getUserGuideFile() override;
    void OnOpenAbout(wxWindow* pParent) override;

    kwxGenericGUI* OnCreateGUI(wxWindow* pParent) override;
    void OnDestroyGUI() override;
    void OnRefreshGUI() override;
    void OnBankChanged() override;
    void OnProgramLoaded() override;
    bool OnHasModuleParameterMap() override;
    void LoadModuleCoreCategories() override;
    void LoadModuleCoreList() override;

protected:
    // The chain header's program and bank lists follow the current bank; posted, as the caller may be a host thread.
    void refreshProgramAndBankLists();
};
