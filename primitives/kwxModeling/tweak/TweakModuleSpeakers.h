// The editor of a cabinet's speakers: the speaker type and the number of speakers, two lists written into the
// module's record and type index by "Done" and by the close box alike. Opened by the tweak window's speakers
// page; GUI thread, the record and the index read and written under the engine lock.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxTweakRecords.h"

class wxChoice;

class TweakModuleSpeakers : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleSpeakers);

public:
    static constexpr int kTypeListId = 10081;
    static constexpr int kCountListId = 10025;
    static constexpr int kTypes = 9;  // "None" and eight speakers; the stored index is the list position
    static constexpr int kCounts = 3; // 1, 2 and 4 speakers
    static const char* const kTypeNames[kTypes];
    static const int kSpeakerCounts[kCounts];

    TweakModuleSpeakers() = default;
    TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                        const wxSize& size, long style);

    // Binds the record and the type index and selects their entries (none for a value no list holds); false
    // when the module is gone.
    bool setStruct(SpeakerParameters* pRecord, int* pSpeakerType);
    // Writes the lists' selections; a list without one keeps what is stored. Always true.
    bool apply();

    SpeakerParameters* record() const { return m_pRecord; }
    int* speakerType() const { return m_pSpeakerType; }
    wxChoice* typeList() const { return m_pTypeList; }
    wxChoice* countList() const { return m_pCountList; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    void OnSDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    SpeakerParameters* m_pRecord = nullptr; // the module's
    int* m_pSpeakerType = nullptr;          // the module's
    wxChoice* m_pTypeList = nullptr;
    wxChoice* m_pCountList = nullptr;

    wxDECLARE_EVENT_TABLE();
};
