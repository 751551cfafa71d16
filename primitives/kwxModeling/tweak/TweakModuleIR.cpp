// The impulse-response dialog of the tweak window: the module's peak-normalised level and unwrapped phase after
// an impulse, and the export of its impulse response as a float stereo wave file.
#include "TweakModuleIR.h"

#include "TweakModuleFrequencyResponse.h"
#include "Vo_miscCoreAccess.h"
#include "kwxAnalysisSettings.h"
#include "kwxFileSelector.h"
#include "kwxFrequencyResponseMeasurement.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxImpulseResponseRender.h"
#include "kwxTweakModalRun.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <memory>

// Reaches the module only through the base dialog's withModule and isModuleThere, so a module let
// go while the dialog is open ends an operation instead of being used. A refresh measures into a
// local result under that guard and draws from it afterwards. Saving runs from the button through
// the path choice to the writer, and the module's presence is checked again after each modal wait,
// because it can vanish while one is open. The graph, slider and label pointers stay null until
// the controls are built, and a refresh before that does nothing.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleIR, kwxAnalysisDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(TweakModuleIR, kwxAnalysisDialog)
    EVT_BUTTON(ID_RESPONSE_REFRESH, TweakModuleIR::OnButtonRefresh)
    EVT_BUTTON(ID_IR_SAVE, TweakModuleIR::OnButtonSave)
    EVT_COMMAND_SCROLL(ID_RESPONSE_WARP_SLIDER, TweakModuleIR::OnSliderWarp)
    EVT_CHAR_HOOK(TweakModuleIR::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

constexpr long kInformationBox = wxOK | wxICON_INFORMATION;
constexpr const char* kModuleGoneText = "The module was removed from the rack: nothing was saved.";

} // namespace

TweakModuleIR::TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                             const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void TweakModuleIR::CreateControls()
{
    // Cleared before anything is built, because refresh and the warp handler test these pointers
    // to learn whether there is something to draw on.
    m_pProperties = nullptr;
    m_pGraph = nullptr;
    m_pSlider = nullptr;
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    top->Add(header, 0, wxALIGN_RIGHT, 0);
    m_pProperties = new wxStaticText(this, ID_IR_PROPERTIES, _("Audio properties"));
    header->Add(m_pProperties, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* save = new wxButton(this, ID_IR_SAVE, _("Save!"));
    // As the default button, Save also answers the Enter key.
    save->SetDefault();
    header->Add(save, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pGraph = new kwxGraph(this, ID_RESPONSE_GRAPH, wxDefaultPosition, wxSize(400, 300), wxNO_BORDER);
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->loadBitmaps();
    m_pGraph->setAlinearityX(0, 5.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    top->Add(m_pGraph, 1, wxGROW | wxALL, 5);

    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    top->Add(footer, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    footer->Add(new wxButton(this, ID_RESPONSE_REFRESH, _("Refresh")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Must be created along with the graph and the label: refresh tests only the graph pointer and
    // then uses all three.
    m_pSlider = kwxCreateWarpSlider(this);
    m_pSlider->setValue(1.0f);
    footer->Add(m_pSlider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    Layout();
}

void TweakModuleIR::set(Vo_miscCoreAccess* pCore)
{
    attachCore(pCore);
    refresh();
}

void TweakModuleIR::refresh()
{
    if (m_pGraph == nullptr)
        return;
    float fRate = 0.0f;
    bool bMeasured = false;
    kwxFrequencyResponse response;
    // Two failures part here. Without a module the graph stays as it was; with a module whose
    // measurement fails, the ranges and the warp slider are still set, but no curves are shown and
    // the label keeps its old text.
    if (!withModule("Impulse response", [&](Vo_miscCoreAccess* pCore) {
            fRate = pCore->getProcessingSampleRate();
            bMeasured = kwxMeasureFrequencyResponse(pCore, kwxResponseLevelScale::PeakAtZero, response);
        }))
        return;
    kwxPrepareResponseGraph(*m_pGraph, fRate);
    // The level is measured with its peak at zero, so this range leaves 6 above the peak and 64
    // below it.
    m_pGraph->setYRange(0, -64.0f, 6.0f);
    m_pGraph->setYRange(1, -10.0f, 10.0f);
    // The warp is a global rather than a member, so the 1.0 given at creation yields to the
    // current setting here.
    m_pSlider->setValue(g_fAnalysisFrequencyWarp);
    if (!bMeasured)
        return;
    kwxShowResponseCurves(*m_pGraph, response);
    m_pProperties->SetLabel(wxString::Format("%d Hz, Stereo, 32 bit float.", static_cast<int>(response.fRate)));
    // The new text may be wider than the placeholder, so the sizers are run again and the dialog
    // is then resized to fit them.
    Layout();
    Fit();
}

// The pointer stays null when the guarded call does not run, and the output arguments then keep
// what the caller put in them. The rate is read inside the same guarded call as the render, so it
// belongs to the samples returned.
float* TweakModuleIR::renderImpulseResponse(int* pFrames, int* pChannels, int* pRate)
{
    float* pSamples = nullptr;
    withModule("Save!", [&](Vo_miscCoreAccess* pCore) {
        pSamples = kwxRenderImpulseResponse(pCore, pFrames, pChannels);
        if (pRate != nullptr)
            *pRate = static_cast<int>(pCore->getProcessingSampleRate());
    });
    return pSamples;
}

void TweakModuleIR::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}

void TweakModuleIR::OnSliderWarp(wxScrollEvent&)
{
    if (m_pGraph != nullptr && m_pSlider != nullptr)
        kwxApplyWarpSlider(*m_pGraph, *m_pSlider);
}

void TweakModuleIR::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

bool TweakModuleIR::isModuleThereToSave()
{
    if (isModuleThere("Save!"))
        return true;
    kwxMessage(kInformationBox, "%s", kModuleGoneText);
    return false;
}

// The selector asks about the name as typed; when the extension changes it, the final name is asked about too.
wxString TweakModuleIR::choosePath()
{
    kwxFileSelector selector(this, 10000, _("File Selector"));
    wxArrayString extensions;
    extensions.Add("wav");
    selector.setupSave(wxGetHomeDir(), wxString(), extensions, "Save Impulse Response");
    selector.ShowModal();
    const wxString typed = selector.m_selectedPath;
    // An empty path is the selector's only sign of a cancel, so it ends the save without a
    // message.
    if (typed.empty())
        return wxString(); // cancelled, or ended with this dialog after a let-go
    if (!isModuleThereToSave())
        return wxString(); // let go while the name was typed
    const wxString path = kwxImpulseWavePath(typed);
    if (path.empty()) {
        kwxMessage(kInformationBox, "Please provide a filename.");
        return wxString();
    }
    // A name typed without the extension becomes a different path here, one the selector has not
    // asked about, so an existing file needs its own question. When the typed name was already
    // final the two are equal and the user is not asked twice.
    if (path != typed && wxFileExists(path) &&
        kwxMessage(wxYES_NO | wxICON_QUESTION, "Overwrite file?") != KWX_MESSAGE_YES)
        return wxString();
    return path;
}

// A module let go before the press asks for no path.
void TweakModuleIR::OnButtonSave(wxCommandEvent&)
{
    if (!isModuleThereToSave())
        return;
    const wxString path = choosePath();
    if (!path.empty())
        saveTo(path);
}

void TweakModuleIR::saveTo(const wxString& path)
{
    if (!isModuleThereToSave())
        return; // let go while the path was chosen
    int frames = 0, channels = 0, rate = 0;
    // The render hands over a new[] array, so the array form of unique_ptr is needed; it frees the
    // samples on each return below.
    const std::unique_ptr<float[]> samples(renderImpulseResponse(&frames, &channels, &rate));
    if (!samples) {
        // Null samples can mean a vanished module or a failed render, and only this test tells
        // which message applies.
        if (isModuleGone()) {
            kwxMessage(kInformationBox, "%s", kModuleGoneText); // let go just now: logged by the render
            return;
        }
        kwxMessage(kInformationBox, "Could not save file.");
        return;
    }
    switch (kwxWriteImpulseWave(path, samples.get(), frames, rate)) {
    case kwxImpulseWaveResult::Saved:
        // Only a completed write ends the dialog, with 1 as its result. The failure cases leave it
        // open so that the user can try another name. Outside a modal run EndModal does not apply,
        // so just the return code is set.
        if (IsModal())
            EndModal(1);
        else
            SetReturnCode(1);
        return;
    case kwxImpulseWaveResult::CannotCreate:
        kwxMessage(kInformationBox, "Please provide a filename.");
        return;
    case kwxImpulseWaveResult::WriteFailed:
        kwxMessage(kInformationBox, "Could not save file.");
        return;
    }
}
