// The module chooser stand-in.
#include "chooseModuleDialog.h"

#include "kwxLog/kwxLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(chooseModuleDialog, wxDialog);

namespace {
// Built on first use, so an answer can be set even during another file's static initialisation.
std::function<void(chooseModuleDialog&)>& answerHook()
{
    static std::function<void(chooseModuleDialog&)> hook;
    return hook;
}
} // namespace

chooseModuleDialog::chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                       const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool chooseModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style)
{
    // Command events from the dialog's controls stop here instead of travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    m_iSelectedModule = -1;
    return wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
}

void chooseModuleDialog::SetModuleCores(const std::vector<MODULE_CORE_CATEGORY*>& categories,
                                        const std::vector<MODULE_CORE_INFO*>& modules, int initialCategory)
{
    // Every pointer is dereferenced, so neither list may hold a null. The order is kept, and a
    // second call replaces the earlier copies.
    m_categories.clear();
    for (const MODULE_CORE_CATEGORY* category : categories)
        m_categories.push_back(*category);
    m_modules.clear();
    for (const MODULE_CORE_INFO* module : modules)
        m_modules.push_back(*module);
    m_iInitialCategory = initialCategory;
}

int chooseModuleDialog::ShowModal()
{
    // The result is -1 on both paths, so the choice is read from m_iSelectedModule: an answer that
    // sets it to 3 still returns -1. The field is not reset here, so an earlier choice survives a
    // call that chooses nothing.
    if (answerHook()) {
        answerHook()(*this);
        return -1;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "The module chooser is not built yet: nothing chosen");
    return -1;
}

void kwxSetModuleChooserAnswer(std::function<void(chooseModuleDialog&)> answer)
{
    // One hook serves all dialogs of the process and has no lock, so it must not be replaced while
    // ShowModal runs it.
    answerHook() = std::move(answer);
}
