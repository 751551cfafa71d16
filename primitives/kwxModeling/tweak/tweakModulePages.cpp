// The page dispatch of the tweak window: a click on a page opens that part's editor or analysis dialog over
// the window.
#include "tweakModuleDialog.h"
#include "tweakModuleTubeV2.h"

#include "kwxModeling/kwxcTube3.h"

void tweakModuleDialog::OnLeftDown(wxMouseEvent& event)
{
    const int iPage = hitTest(event.GetX(), event.GetY());
    if (iPage < 0) {
        event.Skip();
        return;
    }
    setHover(iPage);
    openPage(iPage);
}

int tweakModuleDialog::openPage(int iPage)
{
    if (iPage < 0 || iPage >= static_cast<int>(m_pages.size()) || m_bLetGo.load())
        return -1;
    const tweakPageEntry page = m_pages[iPage];
    switch (page.kind) {
    case PAGE_TUBE:
        return openTubePage(page);
    case PAGE_SIGNAL_IO:
    case PAGE_POWER_SUPPLY:
    case PAGE_LEVEL_FLOAT:
    case PAGE_LEVEL_DOUBLE:
        return openShapingPage(page);
    case PAGE_FREQUENCY_RESPONSE:
    case PAGE_IR:
        return openAnalysisPage(page.kind);
    case PAGE_THD_ANALYSIS:
    case PAGE_OSCILLOSCOPE:
    case PAGE_TRANSIENT:
        return openDistortionPage(page.kind);
    case PAGE_FILTER_FLOAT:
    case PAGE_FILTER_DOUBLE:
        return openFilterPage(page);
    default:
        return -1;
    }
}

int tweakModuleDialog::openTubePage(const tweakPageEntry& page)
{
    TweakModuleTubeV2 editor(this, wxID_ANY, page.caption != nullptr ? wxString::FromUTF8(page.caption) : wxString(),
                             wxDefaultPosition, wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    if (!attachEditor(editor))
        return -1;
    Vo_miscCoreAccess* pCore = nullptr;
    withModule([&](Vo_miscCoreAccess* p) { pCore = p; });
    editor.setStruct(static_cast<TubeParameters*>(page.record), pCore, static_cast<Vo_kwxcTube*>(page.dspObject), 1,
                     page.editorOption);
    const int iResult = runPageEditor(editor);
    rePrepareModule();
    return iResult;
}
