// The editor of a module's power supply record: a template list and the drain, charge speed, capacitor and
// influence sliders, written into the record under the engine lock and heard once the tweak window has prepared
// the module again. Opened by the tweak window's power supply page; GUI thread.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxModeling/kwxcPowerSupply.h"

class kwxSlider;
class wxChoice;

class TweakModulePowerSupply : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModulePowerSupply);

public:
    static constexpr int kTemplateListId = 10119;
    static constexpr int kSliders = 4; // drain, charge speed, filter tap, influence
    static constexpr int kApplied = 1; // what "Apply" ends the run with

    TweakModulePowerSupply() = default;
    TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);

    // Repairs, binds and shows the record, under the engine lock; false when the module is gone.
    bool setStruct(PowerSupplyParameters* pRecord);

    PowerSupplyParameters* record() const { return m_pRecord; }
    wxChoice* templateList() const { return m_pTemplate; }
    // 0 drain, 1 charge speed, 2 filter tap, 3 influence.
    kwxSlider* slider(int i) const { return m_pSliders[i]; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    void showRecord();
    // The sliders are bound to the editor's copy (they write it while dragged, outside the lock); this step
    // carries the four slider fields between the copy and the module's record, under the engine lock.
    void commitShown(bool bToRecord);
    void OnTemplateSelected(wxCommandEvent& event);
    void OnSliderScroll(wxScrollEvent& event);
    void OnSDoneClick(wxCommandEvent& event);

    PowerSupplyParameters* m_pRecord = nullptr; // the module's
    PowerSupplyParameters m_shown;              // the sliders' bound values
    wxChoice* m_pTemplate = nullptr;
    kwxSlider* m_pSliders[kSliders] = {};

    wxDECLARE_EVENT_TABLE();
};
