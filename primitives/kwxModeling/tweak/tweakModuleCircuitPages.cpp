// The tweak window's openers of the output transformer, feedback loop and tonestack pages: the editor gets the
// page's record and runs; the dispatch prepares the module again from the edited record. GUI thread.
#include "tweakModuleDialog.h"

#include "TweakModuleNFB.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"

namespace {

// Creates the editor of the page with the kind's title and style, attaches it, binds its record and runs it.
template <class Editor, class Bind>
int runCircuitEditor(tweakModuleDialog& window, const tweakPageEntry& page, Bind&& bind)
{
    Editor editor(&window, wxID_ANY, tweakModuleDialog::pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                  tweakModuleDialog::pageDialog(page.kind)->style);
    if (!window.attachEditor(editor) || !bind(editor))
        return -1;
    return window.runPageEditor(editor);
}

} // namespace

int tweakModuleDialog::openCircuitPage(const tweakPageEntry& page)
{
    if (page.record == nullptr)
        return -1;
    switch (page.kind) {
    case PAGE_TRANSFORMER:
        return runCircuitEditor<TweakModuleTransformer>(*this, page, [&](TweakModuleTransformer& editor) {
            return editor.setStruct(static_cast<TransformerParameters*>(page.record));
        });
    case PAGE_FEEDBACK:
        return runCircuitEditor<TweakModuleNFB>(*this, page, [&](TweakModuleNFB& editor) {
            Vo_miscCoreAccess* pCore = nullptr;
            withModule([&](Vo_miscCoreAccess* p) { pCore = p; });
            return editor.setStruct(&static_cast<FeedbackParameters*>(page.record)->coefficient, pCore);
        });
    case PAGE_TONESTACK:
        return runCircuitEditor<TweakModuleTonestack>(*this, page, [&](TweakModuleTonestack& editor) {
            return editor.setStruct(static_cast<TonestackParameters*>(page.record));
        });
    default:
        return -1;
    }
}
