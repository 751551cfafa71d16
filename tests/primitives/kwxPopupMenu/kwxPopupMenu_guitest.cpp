// The self-drawn popup menu (layout, choice, sub-menus, closing) and the tip window.
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxInputState.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxControl/kwxTipWindow.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

void runEvents(int ms)
{
    wxEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

bool runUntil(const std::function<bool()>& condition, int maxMs)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 10)
        runEvents(10);
    return condition();
}

void mouse(wxWindow* w, wxEventType type, wxPoint at = wxPoint(-1, -1))
{
    wxMouseEvent e(type);
    if (at.x >= 0)
        e.SetPosition(at);
    w->GetEventHandler()->ProcessEvent(e);
}

// Closes the menu's chain and runs the event loop until the idle time has deleted the menu.
bool closedAndDeleted(kwxPopupMenu* menu)
{
    wxWeakRef<kwxPopupMenu> alive(menu);
    menu->closeChain();
    return runUntil([&alive] { return !alive; }, 20000);
}

std::vector<kwxPopupMenu*> menusOf(wxWindow* owner)
{
    std::vector<kwxPopupMenu*> found;
    for (wxWindow* w : owner->GetChildren())
        if (auto* m = dynamic_cast<kwxPopupMenu*>(w); m && m->IsShown())
            found.push_back(m);
    return found;
}

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "menus", wxPoint(40, 40), wxSize(300, 200));
        frame->Show();
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
        kwxSetPointerHook([this] { return pointer; });
        wxYield();
    }
    void TearDown() override
    {
        kwxSetPointerHook({});
        frame->Destroy();
        wxYield();
    }
    wxMenu* threeItems()
    {
        auto* menu = new wxMenu;
        menu->Append(101, "Load program");
        menu->AppendSeparator();
        menu->Append(102, "Rename");
        return menu;
    }
    wxFrame* frame = nullptr;
    wxPoint pointer{200, 150};
    std::vector<int> commands;
};

TEST_F(PopupMenuTest, LayoutOfItemsAndSeparators)
{
    kwxPopupMenu* menu = kwxPopupMenu::showMenu(frame, threeItems());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetSize().y, 54);
    ASSERT_EQ(menu->getItemRects().size(), 3u);
    EXPECT_EQ(menu->getItemRects()[1].height, 2);
    EXPECT_EQ(menu->getItemRects()[2].y, 28);
    EXPECT_EQ(menu->GetPosition(), pointer - wxPoint(2, 6));
    EXPECT_TRUE(closedAndDeleted(menu));
}

// WCAG relative luminance of a pixel.
double luminanceOf(unsigned char r, unsigned char g, unsigned char b)
{
    auto channel = [](unsigned char v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// The items read as enabled: the typical ink pixel of the menu's picture (the median of those that differ from
// the ground, inside the frame) stands at least 4.5:1 from the ground.
TEST_F(PopupMenuTest, ItemTextContrastsWithTheGround)
{
    kwxPopupMenu* menu = kwxPopupMenu::showMenu(frame, threeItems());
    ASSERT_NE(menu, nullptr);
    // The toolkit draws the shown window into the picture at the call: nothing to wait for.
    ASSERT_TRUE(kwxSaveWindowScreenshot("popup-menu-items.png", menu));
    wxImage shot(wxString::FromUTF8(kwxScreenshotPath("popup-menu-items.png")), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    const double ground = luminanceOf(shot.GetRed(4, 4), shot.GetGreen(4, 4), shot.GetBlue(4, 4));
    std::vector<double> ink;
    const wxRect item = wxRect(menu->getItemRects()[0]).Deflate(3);
    for (int y = item.y; y < item.GetBottom(); ++y)
        for (int x = item.x; x < item.GetRight(); ++x) {
            const double l = luminanceOf(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
            if (std::fabs(l - ground) > 0.1)
                ink.push_back(l);
        }
    ASSERT_GT(ink.size(), 20u);
    std::nth_element(ink.begin(), ink.begin() + ink.size() / 2, ink.end());
    const double typical = ink[ink.size() / 2];
    EXPECT_GE((std::max(typical, ground) + 0.05) / (std::min(typical, ground) + 0.05), 4.5);
    EXPECT_TRUE(closedAndDeleted(menu));
}

TEST_F(PopupMenuTest, OnlyAPressAndReleaseOnOneItemChooses)
{
    kwxPopupMenu* menu = kwxPopupMenu::showMenu(frame, threeItems());
    mouse(menu, wxEVT_MOTION, wxPoint(10, 10));
    mouse(menu, wxEVT_LEFT_DOWN);
    mouse(menu, wxEVT_MOTION, wxPoint(10, 40));
    mouse(menu, wxEVT_LEFT_UP);
    ASSERT_TRUE(kwxRunPastQueued(frame)); // a command would be queued for the owner before this marker
    EXPECT_TRUE(commands.empty());
    mouse(menu, wxEVT_LEFT_UP); // the release of the opening click: nothing
    mouse(menu, wxEVT_LEFT_DOWN);
    mouse(menu, wxEVT_LEFT_UP);
    runUntil([&] { return !commands.empty() && menusOf(frame).empty(); }, 3000);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 102);
    EXPECT_TRUE(menusOf(frame).empty());
}

TEST_F(PopupMenuTest, SubMenusOpenOnHoverAndCloseOnAPlainItem)
{
    auto* menu = new wxMenu;
    auto* sub = new wxMenu;
    sub->Append(201, "Mono");
    sub->Append(202, "Stereo");
    menu->AppendSubMenu(sub, "Channels");
    menu->Append(103, "Delete module");
    kwxPopupMenu* root = kwxPopupMenu::showMenu(frame, menu);
    mouse(root, wxEVT_MOTION, wxPoint(10, 10));
    ASSERT_NE(root->getChild(), nullptr);
    EXPECT_EQ(root->getChild()->GetPosition().x, root->GetScreenPosition().x + root->GetSize().x - 2);
    ASSERT_TRUE(kwxRunUntilPainted({root, root->getChild()})); // the picture is read from the screen
    {
        const wxRect both = wxRect(root->GetScreenPosition(), root->GetSize())
                                .Union(wxRect(root->getChild()->GetScreenPosition(), root->getChild()->GetSize()));
        EXPECT_TRUE(kwxSaveScreenshot("popup-menu.png", kwxReadScreen(both)));
    }
    mouse(root, wxEVT_MOTION, wxPoint(10, 10)); // the same item again: the sub-menu stays
    kwxPopupMenu* child = root->getChild();
    ASSERT_NE(child, nullptr);
    mouse(root, wxEVT_MOTION, wxPoint(10, 36));
    EXPECT_EQ(root->getChild(), nullptr);
    EXPECT_TRUE(runUntil([&] { return menusOf(frame).size() == 1u; }, 3000));

    // A pointer outside every window of the chain closes it at the next tick.
    mouse(root, wxEVT_MOTION, wxPoint(10, 10));
    ASSERT_NE(root->getChild(), nullptr);
    pointer = wxPoint(900, 900);
    EXPECT_TRUE(runUntil([&] { return menusOf(frame).empty(); }, 5000));
}

TEST_F(PopupMenuTest, ACommandForAVanishedOwnerIsNotPosted)
{
    auto* owner = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
    kwxPopupMenu* menu = kwxPopupMenu::showMenu(owner, threeItems());
    owner->Destroy(); // takes the menu window with it
    ASSERT_TRUE(kwxRunPastQueued(frame));
    EXPECT_TRUE(commands.empty());
    (void)menu;
}

TEST_F(PopupMenuTest, TheTipWindowStaysUntilItsOwnerClosesIt)
{
    auto* picture = new kwxBitmap(40, 20);
    auto* tip = new kwxTipWindow(frame, picture, wxPoint(100, 100), frame);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->GetSize(), wxSize(40, 20));
    mouse(frame, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    ASSERT_TRUE(kwxRunPastQueued(frame)); // past what the press queued
    EXPECT_TRUE(tip->IsShown());
    tip->setTip(new kwxBitmap(60, 30), wxPoint(120, 110), true, frame);
    EXPECT_EQ(tip->GetPosition(), wxPoint(120, 110));
    EXPECT_EQ(tip->GetSize(), wxSize(60, 30));
    tip->Close();
}

} // namespace
