// The tube constants dialog: MU, EX, KG1, KP, KVB and the grid-plate capacitance of one stage's record on six
// sliders, written into the record as they move (no cancel). Opened modally by the tube stage editor; GUI thread.
#pragma once

#include "kwxAnalysisDialog.h"

#include <functional>

struct TubeParameters;
class kwxSlider;
class wxScrollEvent;

class Tubeinternalproperties : public kwxAnalysisDialog {
public:
    static constexpr int kMuId = 10000;
    static constexpr int kKg1Id = 10001;
    static constexpr int kExId = 10002;
    static constexpr int kKpId = 10003;
    static constexpr int kKvbId = 10004;
    static constexpr int kCapacitanceId = 10005;
    static constexpr int kDoneId = 10030;
    static constexpr int kSliderCount = 6;
    // The options.ini key of the text's second line (where to read about the constants); empty: the user guide.
    static constexpr const char* kAddressKey = "tube constants address";

    // Runs one read or write of the record in the section its owner guards (the editor's engine lock); false
    // when the owner could not run it (nothing was read or written).
    using RecordSection = std::function<bool(const std::function<void()>& access)>;

    Tubeinternalproperties() = default;
    Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    // Loads the sliders from the record (each value checked, then clamped by its slider) and writes the five
    // constants' slider values back; the capacitance stays as it is until its slider moves. Every read and
    // write of the record runs in section (directly without one).
    void set(TubeParameters* pRecord, RecordSection section = {});
    TubeParameters* getRecord() const { return m_pRecord; }

    void OnClose(wxCloseEvent& event);
    // Escape (no modifiers) closes the dialog as its close box does: its "Done" is no cancel button.
    void OnCharHook(wxKeyEvent& event);
    void OnSliderConstant(wxScrollEvent& event);
    void OnSliderCapacitance(wxScrollEvent& event);
    void OnButtonDone(wxCommandEvent& event);

    // The members, in order.
    TubeParameters* m_pRecord = nullptr; // borrowed from the editor
    kwxSlider* m_pMu = nullptr;
    kwxSlider* m_pEx = nullptr;
    kwxSlider* m_pKg1 = nullptr;
    kwxSlider* m_pKp = nullptr;
    kwxSlider* m_pKvb = nullptr;
    kwxSlider* m_pCapacitance = nullptr;

    // The text under the sliders for an address (an empty one refers to the user guide).
    static wxString detailsText(const wxString& address);

protected:
    void CreateControls() override;

private:
    kwxSlider* createSlider(int iRow);
    kwxSlider* sliderOfRow(int iRow) const;
    bool inSection(const std::function<void()>& access);
    void writeConstants();

    RecordSection m_section;
    // The five constants' sliders write here (their bound variables); each change is copied into the record
    // inside the section, so the record is never written outside it.
    float m_fConstants[5] = {};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(Tubeinternalproperties);
    wxDECLARE_EVENT_TABLE();
};
