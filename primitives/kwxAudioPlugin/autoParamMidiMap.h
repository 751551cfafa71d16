// STAND-IN for the MIDI map dialog of the rack editor (the editor's dialogs issue replaces this file pair and
// keeps these operations): learns one MIDI message for a parameter. The engine's openMidiMap runs it on the
// GUI thread; receiveMidiMessage is called under the engine lock from any thread.
#pragma once

#include <functional>

class Vo_miscNativeAccess;
class wxWindow;

class autoParamMidiMap {
public:
    autoParamMidiMap(wxWindow* pParent, int iId);
    virtual ~autoParamMidiMap();

    // With a module index and a stock id the dialog waits for a message at once; with -1, -1 it lists the map.
    virtual void fillList(Vo_miscNativeAccess* pEngine, int iModule, int iStockParameterIndex);
    // While waiting: keeps the message type and data 1, stops waiting, applies the mapping and answers true.
    // Otherwise false (the message is dropped). Any thread: it only stores numbers and posts.
    virtual bool receiveMidiMessage(int iStatus, int iData1, int iData2);
    // Runs until the user closes the dialog; the stand-in has no window and returns at once.
    virtual int ShowModal();

    bool isWaiting() const { return m_bWaiting; }
    int learnedStatus() const { return m_iLearnedStatus; }
    int learnedData1() const { return m_iLearnedData1; }

protected:
    // The APPLY_MIDI_MAP step: the engine's mapping of the chosen parameter (on the GUI thread).
    void applyMapping();

    Vo_miscNativeAccess* m_pEngine = nullptr;
    int m_iModule = -1;
    int m_iStockParameterIndex = -1;
    bool m_bWaiting = false;
    int m_iLearnedStatus = -1;
    int m_iLearnedData1 = -1;
};

// How the engine makes its MIDI map dialog; tests inject scripted dialogs. An empty function: the stand-in.
using autoParamMidiMapFactory = std::function<autoParamMidiMap*(wxWindow* pParent, int iId)>;
void setMidiMapFactory(autoParamMidiMapFactory factory);
autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId);
