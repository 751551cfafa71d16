// The modal dialogs of the standalone program in the order their loops nest, so a close can end them innermost
// out: a loop ends only while it is the one running, and each dialog's opener runs on until its own loop is over.
// The main window keeps one; GUI thread.
#pragma once

#include <wx/modalhook.h>

#include <vector>

class kwxLiveModalStack : public wxModalDialogHook {
public:
    // Registered with the toolkit for as long as it lives.
    kwxLiveModalStack();
    ~kwxLiveModalStack() override;

    // Ends the innermost modal loop, whichever kind runs it: a toolkit dialog's loop with wxID_CANCEL, a native
    // one (message boxes, native file dialogs) with the box's refusing answer (Cancel, else No, else OK). One
    // still starting, or already ending, is left to go on. False when no modal dialog is open.
    bool endInnermost();
    int depth() const { return static_cast<int>(m_dialogs.size()); }

protected:
    int Enter(wxDialog* pDialog) override;
    void Exit(wxDialog* pDialog) override;

private:
    std::vector<wxDialog*> m_dialogs; // outermost first
};
