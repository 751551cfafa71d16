// What the module panel tests do to a face as a user or a host would: turn a knob, click a button, choose from a
// control's right-click menu; and what they count: the value events controls send and a panel timer's ticks.
#pragma once

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "StockParameter.h"
#include "kwxControl/kwxControl.h"
#include "kwxModulePanel.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSkinTestSupport.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

inline kwxControl* kwxPanelControl(kwxModulePanel* panel, const char* id)
{
    return dynamic_cast<kwxControl*>(panel->FindWindow(XRCID(id)));
}

// A user's turn of the control to v: the control holds it and sends its value event.
inline void kwxTurn(kwxModulePanel* panel, const char* id, float v)
{
    kwxControl* c = kwxPanelControl(panel, id);
    ASSERT_NE(c, nullptr) << id;
    c->setValue(v);
    c->sendValueEvent();
}

// A user's click on a push button: pressed and released, its posted click delivered.
inline void kwxClick(kwxModulePanel* panel, const char* id)
{
    auto* b = dynamic_cast<kwxPushButton*>(panel->FindWindow(XRCID(id)));
    ASSERT_NE(b, nullptr) << id;
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    b->GetEventHandler()->ProcessEvent(down);
    b->GetEventHandler()->ProcessEvent(up);
    kwxDeliverPosted();
}

// Closes every popup menu a right click opened.
inline void kwxCloseMenus()
{
    std::vector<kwxPopupMenu*> roots;
    std::function<void(wxWindow*)> visit = [&](wxWindow* w) {
        if (auto* menu = dynamic_cast<kwxPopupMenu*>(w))
            roots.push_back(menu);
        for (wxWindow* child : w->GetChildren())
            visit(child);
    };
    for (wxWindow* top : wxTopLevelWindows)
        visit(top);
    for (kwxPopupMenu* menu : roots)
        menu->closeChain();
    kwxDeliverPosted();
}

// A right click on the control (its learn menu opens), then the menu item, as the menu would send it.
inline void kwxChooseFromControlMenu(kwxModulePanel* panel, const char* id, const char* item)
{
    kwxControl* c = kwxPanelControl(panel, id);
    ASSERT_NE(c, nullptr) << id;
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    c->GetEventHandler()->ProcessEvent(right);
    kwxCloseMenus();
    wxCommandEvent choose(wxEVT_MENU, XRCID(item));
    panel->GetEventHandler()->ProcessEvent(choose);
}

// The host parameter index the engine sends a stock parameter under, found by its long name; -1 for none.
inline int kwxHostIndexOf(Vo_miscNativeAccess& engine, const char* longName)
{
    for (int i = 0; i < engine.getAutomatableParameterCount(); ++i) {
        StockParameter* p = engine.getAutomatableParameter(i);
        if (p != nullptr && p->name != nullptr && std::strcmp(p->name, longName) == 0)
            return i;
    }
    return -1;
}

// The module's float of a stock id as its core answers it (NaN when it leaves the value alone).
inline float kwxModuleFloat(Vo_miscCoreAccess* core, int stock)
{
    float v = std::numeric_limits<float>::quiet_NaN();
    core->getStockParameterFloat(stock, v);
    return v;
}

// Counts the value events controls send (knobs name themselves, push buttons post bare clicks, drop-downs
// their choice) and records how the timer of the given id was started, each time it ticks.
class kwxPanelEventCounter : public wxEventFilter {
public:
    explicit kwxPanelEventCounter(int timerId = -1) : m_timerId(timerId) { wxEvtHandler::AddFilter(this); }
    ~kwxPanelEventCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType t = event.GetEventType();
        if ((dynamic_cast<kwxControl*>(event.GetEventObject()) != nullptr &&
             (t == wxEVT_SCROLL_THUMBTRACK || t == wxEVT_SCROLL_CHANGED)) ||
            t == wxEVT_BUTTON || t == wxEVT_COMBOBOX)
            ++controlEvents;
        if (t == wxEVT_TIMER && event.GetId() == m_timerId) {
            const wxTimer& timer = static_cast<wxTimerEvent&>(event).GetTimer();
            ticks.push_back({timer.GetInterval(), timer.IsOneShot()});
        }
        return Event_Skip;
    }
    // A tick, before its handler ran: the interval the timer was started with and whether it ticks only once.
    struct Tick {
        int intervalMs;
        bool bOneShot;
    };
    int controlEvents = 0;
    std::vector<Tick> ticks;

private:
    int m_timerId;
};
