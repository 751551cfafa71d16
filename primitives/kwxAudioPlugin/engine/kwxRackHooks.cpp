// The headless answers of the rack hooks and the installed set.
#include "kwxRackHooks.h"

#include <atomic>

namespace {

// The slot lives inside a function, so it is built on first use and even a call made during
// another file's static initialisation finds it. It starts null, which kwxRack reads as headless.
std::atomic<kwxRackHooks*>& installedHooks()
{
    static std::atomic<kwxRackHooks*> hooks{nullptr};
    return hooks;
}

} // namespace

kwxModulePanel* kwxRackHooks::makePlaceholderPanel(wxWindow*, Vo_miscCoreAccess*, Vo_miscNativeAccess*,
                                                   const wxPoint&)
{
    return nullptr;
}

autoParamMidiMap* kwxRackHooks::makeMidiMap(wxWindow*, int)
{
    return nullptr;
}

void kwxRackHooks::releasePanel(kwxModulePanel*) {}
void kwxRackHooks::releaseMidiMap(autoParamMidiMap*) {}
void kwxRackHooks::refreshPanel(kwxModulePanel*) {}
void kwxRackHooks::refreshPanelEnables(kwxModulePanel*) {}
void kwxRackHooks::refreshEditor(kwxGenericGUI*) {}
void kwxRackHooks::refreshModuleConfiguration(kwxGenericGUI*, bool) {}
void kwxRackHooks::freezeDisplay(kwxGenericGUI*) {}
void kwxRackHooks::showCpuLoad(kwxGenericGUI*, float) {}
void kwxRackHooks::askLoadDefaultCabinet(kwxGenericGUI*, const wxString&, Vo_miscCoreAccess*) {}

kwxModulePanel* kwxRackHooks::chainHeaderPanel(kwxGenericGUI*)
{
    return nullptr;
}

wxWindow* kwxRackHooks::shownEditorWindow(kwxGenericGUI*)
{
    return nullptr;
}

void kwxRackHooks::saveDocumentation(kwxModulePanel*, int) {}

// Empty is the same answer a cancelled dialog gives, so headless callers need no case of their
// own.
std::string kwxRackHooks::chooseFile(kwxGenericGUI*, kwxFileChooserMode, const std::string&, const std::string&)
{
    return std::string();
}

void kwxRackHooks::showMidiMap(autoParamMidiMap*, Vo_miscNativeAccess*, int, int) {}

bool kwxRackHooks::passMidiToMap(autoParamMidiMap*, int, int, int)
{
    return false;
}

// Stores the pointer without taking ownership: the object must outlive every later use of the
// hooks, and null brings back the headless answers. The release order pairs with the acquire load
// in kwxRack, so a thread that sees the pointer also sees a finished object.
void kwxSetRackHooks(kwxRackHooks* pHooks)
{
    installedHooks().store(pHooks, std::memory_order_release);
}

kwxRackHooks& kwxRack()
{
    static kwxRackHooks headless;
    kwxRackHooks* pHooks = installedHooks().load(std::memory_order_acquire);
    return pHooks != nullptr ? *pHooks : headless;
}
