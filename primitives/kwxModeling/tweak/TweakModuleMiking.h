// The editor of the microphone in front of a speaker: its model (or none), distance, place between cone and
// edge and stereo angle, written into the module's record by "Apply" and by the close box alike. Opened by the
// tweak window's microphone page; GUI thread, the record read and written under the engine lock.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxTweakRecords.h"

class kwxSlider;
class wxChoice;

class TweakModuleMiking : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleMiking);

public:
    static constexpr int kModelListId = 10025;
    static constexpr int kDistanceId = 10040;
    static constexpr int kPositionId = 10001;
    static constexpr int kAngleId = 10000;
    static constexpr int kModels = 20; // stored model 0..19 stands at list position model + 1, after "None"
    static const char* const kModelNames[kModels + 1];

    TweakModuleMiking() = default;
    TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                      const wxSize& size, long style);

    // Binds the record and shows it, each float clamped to its slider; false when the module is gone.
    bool setStruct(MicrophoneParameters* pRecord);
    // Writes the controls into the record; a model list without a selection keeps the stored model and
    // presence. Always true.
    bool apply();

    // Shown inches of a stored distance, and back.
    static float shownDistance(float stored);
    static float storedDistance(float shown);

    MicrophoneParameters* record() const { return m_pRecord; }
    wxChoice* modelList() const { return m_pModelList; }
    kwxSlider* distanceSlider() const { return m_pDistance; }
    kwxSlider* positionSlider() const { return m_pPosition; }
    kwxSlider* angleSlider() const { return m_pAngle; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    kwxSlider* makeSlider(int id, float fLog, const char* label, float minimum, float maximum, const char* format,
                          const char* tip);
    void OnSDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    MicrophoneParameters* m_pRecord = nullptr; // the module's
    wxChoice* m_pModelList = nullptr;
    kwxSlider* m_pDistance = nullptr;
    kwxSlider* m_pPosition = nullptr;
    kwxSlider* m_pAngle = nullptr;

    wxDECLARE_EVENT_TABLE();
};
