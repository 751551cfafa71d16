// The file selector stand-in.
#include "kwxFileSelector.h"

#include "kwxLog/kwxLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(kwxFileSelector, wxDialog);

namespace {
// A function-local static is built on first use, so an answer can be installed even during the
// static initialisation of another source file. No lock guards it: callers stay on the GUI thread.
std::function<void(kwxFileSelector&)>& answerHook()
{
    static std::function<void(kwxFileSelector&)> hook;
    return hook;
}
} // namespace

kwxFileSelector::kwxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style, "dialog");
}

void kwxFileSelector::setupOpen(const wxString& rootFolder, const wxString& startFolder,
                                const wxArrayString& wildcards, const wxString& title)
{
    m_rootFolder = rootFolder;
    m_lastFolder = startFolder.empty() ? rootFolder : startFolder;
    m_wildcards = wildcards;
    m_title = title;
    // Clearing matters when the dialog object is reused: with an answer installed, ShowModal
    // judges the outcome by this field alone, so a path left from the last run would count as OK.
    m_selectedPath.clear();
}

int kwxFileSelector::ShowModal()
{
    if (answerHook()) {
        answerHook()(*this);
        return m_selectedPath.empty() ? wxID_CANCEL : wxID_OK;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "The file selector is not built yet: \"%s\" cancelled",
           static_cast<const char*>(m_title.utf8_str()));
    return wxID_CANCEL;
}

void kwxSetFileSelectorAnswer(std::function<void(kwxFileSelector&)> answer)
{
    answerHook() = std::move(answer);
}
