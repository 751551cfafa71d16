// The tweak window's openers of the shaping, power supply and level pages: the editor gets the page's record and
// objects and runs; the dispatch prepares the module again where the editor changed its circuit. GUI thread.
#include "tweakModuleDialog.h"

#include "TweakModuleDB.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleSignalIO.h"

int tweakModuleDialog::openShapingPage(const tweakPageEntry& page)
{
    bool bRan = false;
    switch (page.kind) {
    case PAGE_SIGNAL_IO:
        bRan = openSignalIOPage(page);
        break;
    case PAGE_POWER_SUPPLY:
        bRan = openPowerSupplyPage(page);
        break;
    case PAGE_LEVEL_FLOAT:
    case PAGE_LEVEL_DOUBLE:
        // A level is heard as it moves: nothing is prepared afterwards.
        openLevelPage(page);
        return 0;
    default:
        return -1;
    }
    return bRan ? 0 : -1;
}

bool tweakModuleDialog::openSignalIOPage(const tweakPageEntry& page)
{
    TweakModuleSignalIO editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                               pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return false;
    editor.setStruct(static_cast<SignalIOParameters*>(page.record), static_cast<Vo_kwxcSignalIO*>(page.dspObject));
    return runPageEditor(editor) != -1;
}

bool tweakModuleDialog::openPowerSupplyPage(const tweakPageEntry& page)
{
    TweakModulePowerSupply editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                                  pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return false;
    editor.setStruct(static_cast<PowerSupplyParameters*>(page.record));
    return runPageEditor(editor) != -1;
}

bool tweakModuleDialog::openLevelPage(const tweakPageEntry& page)
{
    TweakModuleDB editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                         pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return false;
    if (page.kind == PAGE_LEVEL_FLOAT)
        editor.setStruct(static_cast<float*>(page.record), static_cast<float*>(page.dspObject),
                         static_cast<float*>(page.extraRecord), page.editorFlag);
    else
        editor.setStruct(static_cast<double*>(page.record), static_cast<double*>(page.dspObject),
                         static_cast<double*>(page.extraRecord), page.editorFlag);
    runPageEditor(editor);
    return false;
}
