// The MIDI map dialog of the rack editor (MIDI learn): lists the engine's parameter map and learns the next
// MIDI message for a chosen row, or, for one parameter, waits at once, assigns and closes.
#pragma once

#include "kwxGenericGUI.h"

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <vector>

class Vo_miscNativeAccess;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

// Registered on the rack editor's modal-window stack (the parent's editor) while it exists.
class autoParamMidiMap : public wxDialog, public autoModalWindow {
public:
    // No window: the toolkit's class registry and scripted test dialogs.
    autoParamMidiMap();
    autoParamMidiMap(wxWindow* pParent, int iId, const wxString& caption = _("MIDI map"),
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(512, 300),
                     long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~autoParamMidiMap() override;

    bool Create(wxWindow* pParent, int iId, const wxString& caption = _("MIDI map"),
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(512, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // With a module index and a stock id the dialog waits for a message at once; with -1, -1 it lists the map.
    virtual void fillList(Vo_miscNativeAccess* pEngine, int iModule, int iStockParameterIndex);
    // While waiting: keeps the message type and data 1, stops waiting, posts the apply to itself and answers
    // true. Otherwise false (the message is dropped). Any thread, under the engine lock: it only writes atomics.
    virtual bool receiveMidiMessage(int iStatus, int iData1, int iData2);

    bool isWaiting() const { return m_bWaiting.load(); }
    int learnedStatus() const { return m_iLearnedStatus.load(); }
    int learnedData1() const { return m_iLearnedData1.load(); }
    int selectedRow() const { return m_iSelectedRow; }
    wxListCtrl* list() const { return m_pList; }
    wxStaticText* label() const { return m_pLabel; }
    wxButton* clearButton() const { return m_pClear; }
    wxButton* cancelButton() const { return m_pCancel; }

    // The text of an assignment in the "MIDI mapping" column.
    static wxString assignmentText(int iStatus, int iData1);
    // The id of the posted apply command.
    static int applyId();

protected:
    void OnRowSelected(wxListEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);

private:
    // What a list row stood for when the list was filled; the apply checks the map still holds it there.
    struct RowIdentity {
        int iModuleIndex;
        wxString moduleName;
        int iStockParameterIndex;
    };

    void createControls();
    void insertColumns();
    void fillRows();
    void selectRow(int iRow);
    void applyLearned(int iStatus, int iData1);
    void reset();
    void setLabelText(const wxString& text);
    int mappingColumn() const { return m_bMapNumbers ? 3 : 1; }
    bool isSingleParameterMode() const { return m_iFilterModule != -1 || m_iFilterParameter != -1; }

    Vo_miscNativeAccess* m_pEngine = nullptr;
    std::atomic<bool> m_bWaiting{false};
    std::atomic<int> m_iLearnedStatus{-1};
    std::atomic<int> m_iLearnedData1{-1};
    int m_iSelectedRow = -1;
    int m_iFilterModule = -1;
    int m_iFilterParameter = -1;
    bool m_bMapNumbers = true;
    std::vector<RowIdentity> m_rows;

    wxListCtrl* m_pList = nullptr;
    wxStaticText* m_pLabel = nullptr;
    wxButton* m_pClear = nullptr;
    wxButton* m_pCancel = nullptr;

    wxDECLARE_DYNAMIC_CLASS(autoParamMidiMap);
    wxDECLARE_EVENT_TABLE();
};

// How the engine makes its MIDI map dialog; tests inject scripted dialogs. An empty function: the dialog.
using autoParamMidiMapFactory = std::function<autoParamMidiMap*(wxWindow* pParent, int iId)>;
void setMidiMapFactory(autoParamMidiMapFactory factory);
autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId);
