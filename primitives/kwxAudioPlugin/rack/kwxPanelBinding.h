// The tie between a module panel's skinned controls and its module's stock parameters, as a constant table of
// rows: value controls send their value, push buttons of a row group send their constant and light alone, and
// a refresh puts the module's values back on the controls without sending anything.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <vector>

class kwxControl;
class kwxModulePanel;

struct kwxBindingRow {
    enum class Kind { Value, IntButton, BoolButton };
    const char* xrcName;
    Kind kind;
    int stockIndex;
    int constant;   // what a button sends (an int, or 0 / 1 for a bool)
    bool bAutomate; // the host hears it: only for ids the engine lists as host-automatable
    bool bLearnable; // MIDI can drive it (the dispatch drives continuous values and switches only)
};

class kwxPanelBinding {
public:
    kwxPanelBinding(const kwxBindingRow* pRows, std::size_t count);

    // Finds every row's control in the panel, by XRC name and class; a gap is logged once and left out.
    void lookUp(kwxModulePanel* pPanel);
    // A value control's event: its row's stock index gets the control's value. False: no row has that id.
    bool onValue(kwxModulePanel* pPanel, int id);
    // A button's click: the button lights (its group goes dark) and its row's constant is sent.
    bool onButton(kwxModulePanel* pPanel, int id);
    // Reads every row's parameter and shows it, silently.
    void reflect(kwxModulePanel* pPanel);
    // The stock index learn maps for the control, -1 for a row MIDI cannot drive, kLearnByEvent for no row.
    int learnParameter(const kwxControl* pControl) const;

    kwxControl* control(const char* xrcName) const;
    // Destroys the row's control (a face that does without it) and forgets it.
    void drop(const char* xrcName);
    const kwxBindingRow* rowOf(int id) const;

private:
    void showGroup(kwxModulePanel* pPanel, const kwxBindingRow& first);

    std::vector<kwxBindingRow> m_rows;
    std::vector<int> m_ids;               // the rows' XRC ids
    std::vector<kwxControl*> m_controls;  // the rows' controls, null where the skin has none
};
