// The page dispatch of the tweak window: a click on a page opens that part's editor or analysis dialog over
// the window, with the kind's title and style, and the module is prepared again after the circuit kinds.
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include "kwxModeling/kwxcTube3.h"

namespace {

// Editors of a part: resizable. The tube stage editor and the analyses: a fixed border.
constexpr long kPartStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr long kFixedStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

const tweakPageDialog kPageDialogs[] = {
    {PAGE_FILTER_FLOAT, nullptr, kPartStyle, false},
    {PAGE_FILTER_DOUBLE, nullptr, kPartStyle, false},
    {PAGE_TONESTACK, nullptr, kPartStyle, true},
    {PAGE_TUBE, nullptr, kFixedStyle, true},
    {PAGE_FEEDBACK, nullptr, kPartStyle, true},
    {PAGE_LEVEL_FLOAT, nullptr, kPartStyle, false},
    {PAGE_LEVEL_DOUBLE, nullptr, kPartStyle, false},
    {PAGE_IR, "Save as IR...", kFixedStyle, false},
    {PAGE_FREQUENCY_RESPONSE, "Frequency response", kFixedStyle, false},
    {PAGE_THD_ANALYSIS, "Harmonic Distortion Analysis", kFixedStyle, false},
    {PAGE_OSCILLOSCOPE, "Oscilloscope", kFixedStyle, false},
    {PAGE_TRANSIENT, "Transient", kFixedStyle, false},
    {PAGE_CABINET_BOX, "Cabinet size", kPartStyle, true},
    {PAGE_POWER_SUPPLY, "Power supply", kPartStyle, true},
    {PAGE_SIGNAL_IO, "Input & Output shaping", kPartStyle, true},
    {PAGE_TRANSFORMER, "Audio transformer", kPartStyle, true},
    {PAGE_SPEAKERS, "Speakers", kPartStyle, true},
    {PAGE_MICROPHONE, "Microphone", kPartStyle, true},
};

} // namespace

const tweakPageDialog* tweakModuleDialog::pageDialog(int iKind)
{
    for (const tweakPageDialog& dialog : kPageDialogs)
        if (dialog.kind == iKind)
            return &dialog;
    return nullptr;
}

wxString tweakModuleDialog::pageTitle(const tweakPageEntry& page)
{
    const tweakPageDialog* pDialog = pageDialog(page.kind);
    if (pDialog != nullptr && pDialog->title != nullptr)
        return pDialog->title;
    return page.caption != nullptr ? wxString::FromUTF8(page.caption) : wxString();
}

// The hover follows the click first, so a click without a move before it opens the page under it.
void tweakModuleDialog::OnLeftDown(wxMouseEvent& event)
{
    setHover(hitTest(event.GetX(), event.GetY()));
    if (m_iHoverPage < 0) {
        event.Skip();
        return;
    }
    openPage(m_iHoverPage);
}

int tweakModuleDialog::openPage(int iPage)
{
    if (iPage < 0 || iPage >= static_cast<int>(m_pages.size()) || m_bLetGo.load())
        return -1;
    const tweakPageEntry page = m_pages[iPage];
    const tweakPageDialog* pDialog = pageDialog(page.kind);
    if (pDialog == nullptr)
        return -1; // a picture: nothing opens, nothing is prepared
    // The page's label goes before its dialog opens: the pointer moves on into the dialog without the window
    // hearing it leave, so the label would stay drawn under the dialog until the next move over the board.
    setHover(-1);
    Update();
    int iResult = -1;
    switch (page.kind) {
    case PAGE_TUBE:
        iResult = openTubePage(page);
        break;
    case PAGE_SIGNAL_IO:
    case PAGE_POWER_SUPPLY:
    case PAGE_LEVEL_FLOAT:
    case PAGE_LEVEL_DOUBLE:
        iResult = openShapingPage(page);
        break;
    case PAGE_TRANSFORMER:
    case PAGE_FEEDBACK:
    case PAGE_TONESTACK:
        iResult = openCircuitPage(page);
        break;
    case PAGE_CABINET_BOX:
        iResult = openCabinetBoxPage(page);
        break;
    case PAGE_SPEAKERS:
        iResult = openSpeakersPage(iPage);
        break;
    case PAGE_MICROPHONE:
        iResult = openMicrophonePage(iPage);
        break;
    case PAGE_FREQUENCY_RESPONSE:
    case PAGE_IR:
        iResult = openAnalysisPage(page.kind);
        break;
    case PAGE_THD_ANALYSIS:
    case PAGE_OSCILLOSCOPE:
    case PAGE_TRANSIENT:
        iResult = openDistortionPage(page.kind);
        break;
    case PAGE_FILTER_FLOAT:
    case PAGE_FILTER_DOUBLE:
        iResult = openFilterPage(page);
        break;
    default:
        return -1; // no dialog for this kind here
    }
    // The openers prepare nothing themselves: the circuit kinds are prepared again here, once, however the
    // dialog was closed and whether or not anything changed.
    if (pDialog->rePrepare)
        rePrepareModule();
    return iResult;
}

int tweakModuleDialog::openTubePage(const tweakPageEntry& page)
{
    TweakModuleTubeV2 editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                             pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return -1;
    Vo_miscCoreAccess* pCore = nullptr;
    withModule([&](Vo_miscCoreAccess* p) { pCore = p; });
    editor.setStruct(static_cast<TubeParameters*>(page.record), pCore, static_cast<Vo_kwxcTube*>(page.dspObject),
                     page.editorFlag, page.editorOption);
    return runPageEditor(editor);
}
