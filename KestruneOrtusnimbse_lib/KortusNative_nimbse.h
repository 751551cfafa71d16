// STAND-IN for the product engine of the Nimbse edition (the product engine issue replaces this file pair):
// identity, the stock parameter table, the chunk id and the catalogue hooks over the generic engine; no editor.
// Built by createEngines on the thread that creates the host; then used as the generic engine is.
#pragma once

#include "kwxcGenericNative.h"

template <typename T, int N>
class KortusNative_nimbse : public kwxcGenericNative<T, N> {
public:
    explicit KortusNative_nimbse(Vo_miscHostAccess* pHost);

    std::int32_t* getEditorSize(std::int32_t* pSize) override;
    wxString getLibraryCredits() override;
    wxString getThanksCredits() override;
    wxString getUserGuideFile() override;
    void OnOpenAbout(wxWindow* pParent) override;
    wxString getProgramKeyPrefix() override;
    const char* getEffectName() override;

    kwxGenericGUI* OnCreateGUI(wxWindow* pParent) override;
    void OnDestroyGUI() override;
    void OnRefreshGUI() override;
    bool OnHasModuleParameterMap() override;
    const char* getPresetChunkId() override;
    bool isPresetChunkIdAccepted(const char* pData) override;
    void LoadModuleCoreCategories() override;
    void LoadModuleCoreList() override;

private:
    void buildStockParameterTable();
};
