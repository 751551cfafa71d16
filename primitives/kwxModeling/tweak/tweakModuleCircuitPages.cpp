// The tweak window's openers of the output transformer, feedback loop and tonestack pages: the editor gets the
// page's record, runs, and the module prepares itself again from the edited record. GUI thread.
#include "tweakModuleDialog.h"

#include "TweakModuleNFB.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"

namespace {

constexpr long kCircuitEditorStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

wxString captionOf(const tweakPageEntry& page)
{
    return wxString::FromUTF8(page.caption != nullptr ? page.caption : "");
}

} // namespace

int tweakModuleDialog::openCircuitPage(const tweakPageEntry& page)
{
    if (page.record == nullptr)
        return -1;
    int iResult = -1;
    switch (page.kind) {
    case PAGE_TRANSFORMER: {
        TweakModuleTransformer editor(this, wxID_ANY, "Audio transformer", wxDefaultPosition, wxSize(400, 300),
                                      kCircuitEditorStyle);
        if (!attachEditor(editor) || !editor.setStruct(static_cast<TransformerParameters*>(page.record)))
            return -1;
        iResult = runPageEditor(editor);
        break;
    }
    case PAGE_FEEDBACK: {
        TweakModuleNFB editor(this, wxID_ANY, captionOf(page), wxDefaultPosition, wxSize(400, 300),
                              kCircuitEditorStyle);
        Vo_miscCoreAccess* pCore = nullptr;
        withModule([&](Vo_miscCoreAccess* p) { pCore = p; });
        if (!attachEditor(editor)
            || !editor.setStruct(&static_cast<FeedbackParameters*>(page.record)->coefficient, pCore))
            return -1;
        iResult = runPageEditor(editor);
        break;
    }
    case PAGE_TONESTACK: {
        TweakModuleTonestack editor(this, wxID_ANY, captionOf(page), wxDefaultPosition, wxSize(400, 300),
                                    kCircuitEditorStyle);
        if (!attachEditor(editor) || !editor.setStruct(static_cast<TonestackParameters*>(page.record)))
            return -1;
        iResult = runPageEditor(editor);
        break;
    }
    default:
        return -1;
    }
    // The module's blocks work from what they were prepared with: the edits are heard from here on.
    if (iResult != -1)
        rePrepareModule();
    return iResult;
}
