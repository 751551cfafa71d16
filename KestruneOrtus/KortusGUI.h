// The product's rack editor: readies the XRC skin (the toolkit's and our own control handlers, the image
// decoders, the skin file), loads the empty-slot pictures and creates the window with its scroll bar and chain
// header when the engine asks. Made and deleted by the product engine under its lock; GUI thread only.
#pragma once

#include "kwxGenericGUI.h"

class wxScrollEvent;
class wxSizeEvent;
class wxMoveEvent;

class KvoGUI : public kwxGenericGUI {
public:
    KvoGUI(Vo_miscNativeAccess* pEngine, wxWindow* pParent);
    ~KvoGUI() override;

    bool OnCreatePanel() override;
    void OnRefreshGUI() override;
    bool OnFileDropped(const wxString& path) override;
    kwxModulePanel* createChainHeaderPanel(const wxPoint& position) override;

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnScroll(wxScrollEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

// How many times the skin's XRC handlers were added to the process's resource object (once per process).
int kortusXrcHandlerRegistrations();
// Unloads the skin file the rack editors share, so that the next editor reads its data folder's skin again
// (a process that changes data folders; test programs between tests). GUI thread, with no editor open.
void kortusUnloadSkin();
