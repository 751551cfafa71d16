// The editor of a module's tonestack model: every model of the table in a list, each entry carrying its id, the
// chosen id written into the record under the engine lock on Done and on the close box and heard once the tweak
// window has prepared the module again. Opened by the tweak window's tonestack page; GUI thread.
#pragma once

#include "kwxTweakEditor.h"

struct TonestackParameters;
class wxChoice;
class wxStaticText;

class TweakModuleTonestack : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleTonestack);

public:
    static constexpr int kModelListId = 10086;
    static constexpr int kListWidth = 150; // the model list's width when every name fits
    static constexpr int kDone = 0; // what Done ends the run with

    TweakModuleTonestack() = default;
    TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);

    // Fills the list and selects the record's model (none for an id no row carries), read under the engine lock;
    // false when the module is gone.
    bool setStruct(TonestackParameters* pRecord);
    // Writes the selected entry's id into the record under the engine lock; with no selection the record keeps
    // its id.
    void apply();

    // The record the editor is bound to.
    const TonestackParameters* record() const { return m_pRecord; }
    wxChoice* modelList() const { return m_pModels; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    void fitListToNames();
    void OnDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    TonestackParameters* m_pRecord = nullptr; // the module's
    wxStaticText* m_pLabel = nullptr;
    wxChoice* m_pModels = nullptr;

    wxDECLARE_EVENT_TABLE();
};
