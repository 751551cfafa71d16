// PLACEHOLDERS for the catalogue's module kinds that are not built yet: each registration makes a pass-through
// module of the right name, category and channel mode, so that stored programs naming them still load. A built
// module registers from its own source instead. Created by the engine's module creation, run on the audio thread.
#pragma once

#include "kwxModuleCatalogue.h"
#include "kwxPlaceholderPanel.h"
#include "kwxcModuleCore.h"

#include <vector>

template <class T, int N>
class kwxPlaceholderModule : public kwxcModuleCore<T, N> {
public:
    kwxPlaceholderModule(Vo_miscNativeAccess* pEngine, const char* pName, int iCategory, int iChannelMode);

    const char* getModuleName() override { return m_pName; }
    int getCategory() override { return m_iCategory; }
    int getDefaultChannelMode() override { return m_iChannelMode; }
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override
    {
        return kwxCreatePlaceholderPanel(pParent, this, this->getEngine(), position);
    }
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return static_cast<int>(sizeof(m_block)); }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }

private:
    unsigned char m_block[16] = {}; // parameter block: nothing is stored yet
    const char* m_pName;
    int m_iCategory;
    int m_iChannelMode;
};

