// The modal window of a filter editor: frequency, band gain, quality, output gain and filter type of the bound
// record as number fields, each change handed to its editor at once, and a close button. GUI thread.
#pragma once

#include <wx/dialog.h>

class TweakModuleGenfilter;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class wxStaticText;
struct GenfilterParameters;

class kwxFilterEditorWindow : public wxDialog {
public:
    static constexpr int kFieldCount = 5;

    kwxFilterEditorWindow(TweakModuleGenfilter& editor, wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos, const wxSize& size, long style);

    // Loads the record's values (none: empty fields), disables and marks fields as the option bits say, lays out.
    void showRecord(const GenfilterParameters* pRecord, int iOptions);
    wxSpinCtrlDouble* field(int control) const { return m_pFields[control]; }
    wxStaticText* label(int control) const { return m_pLabels[control]; }

private:
    void buildControls();
    void OnField(wxSpinDoubleEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    TweakModuleGenfilter& m_editor;
    wxSpinCtrlDouble* m_pFields[kFieldCount] = {};
    wxStaticText* m_pLabels[kFieldCount] = {};
    wxStaticText* m_pNote = nullptr;
};
