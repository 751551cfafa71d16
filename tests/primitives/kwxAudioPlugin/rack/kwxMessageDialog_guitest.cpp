// The skinned message box shown for real: icons and buttons by style, the box's layout from the measured text,
// lines and cutting, answers by click and by key, and the panels kept disabled while it is open.
#include "kwxBitmap/kwxFontBunch.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxMessageDialog.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTestEditor.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int kIconSide = 48;
constexpr int kBandHeight = 40; // the dark band behind the buttons, in box pixels

// Every icon opaque but for a transparent 8 x 8 corner, its colour changing over the picture.
kwxPx iconPixel(int base, int x, int y)
{
    if (x < 8 && y < 8)
        return {0, 0, 0, 0};
    return {(base + 3 * x) & 255, (base + 5 * y) & 255, (base + x + y) & 255, 255};
}

const std::map<std::string, int> kIconBases = {{"mb_exclamation", 10}, {"mb_error", 90}, {"mb_question", 170}};

class BoxFixture {
public:
    BoxFixture()
    {
        for (const auto& [name, base] : kIconBases) {
            const int b = base;
            s.write("skins/" + name + ".png",
                    kwxMakePicture(kIconSide, kIconSide, [b](int x, int y) { return iconPixel(b, x, y); }));
        }
        // Light, with a dark band along the bottom (canvas pixels: twice the box's).
        s.write("skins/mb_background.jpg", kwxMakePicture(3000, 600, [](int, int y) {
                    return y >= 600 - 2 * kBandHeight ? kwxPx{40, 40, 40, 255} : kwxPx{225, 225, 225, 255};
                }));
        editor = new kwxTestWindowEditor(wxPoint(100, 100), wxSize(900, 600));
        editor->Show();
        wxYield();
        m_logPath = s.path("Session.htm");
        kwxLogStartSession("Lintwick", m_logPath);
    }
    ~BoxFixture()
    {
        kwxLogStopSession();
        editor->Destroy();
        wxYield();
    }
    std::string log() const { return kwxReadFileText(m_logPath); }

    kwxSkinFixture s;
    kwxTestWindowEditor* editor = nullptr;

private:
    std::string m_logPath;
};

kwxMessageDialog* shownBox()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<kwxMessageDialog*>(w); box != nullptr && box->IsModal())
            return box;
    return nullptr;
}

// Shows the box; once it runs, act inspects it and answers as the user would. A box still open after five
// seconds is ended with 0, so a fault cannot hang the tests.
int runBox(kwxGenericGUI* editor, long style, const std::string& text, const std::function<void(kwxMessageDialog&)>& act)
{
    wxStopWatch watch;
    bool bActed = false;
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        kwxMessageDialog* box = shownBox();
        if (box == nullptr || ++ticks < 4) // a few turns of the loop: mapped and painted on the screen
            return;
        if (!bActed) {
            bActed = true;
            kwxPaintNow(box);
            act(*box);
        } else if (watch.Time() > 5000) {
            box->EndModal(0);
        }
    });
    timer.Start(30);
    const int answer = kwxGenericGUI::kwxMessage(editor, style, "%s", text.c_str());
    timer.Stop();
    EXPECT_TRUE(bActed);
    return answer;
}

std::vector<kwxStaticText*> buttonsOf(kwxMessageDialog& box)
{
    std::vector<kwxStaticText*> buttons;
    for (wxWindow* child : box.GetChildren())
        if (auto* label = dynamic_cast<kwxStaticText*>(child))
            buttons.push_back(label);
    std::sort(buttons.begin(), buttons.end(),
              [](kwxStaticText* a, kwxStaticText* b) { return a->GetPosition().x < b->GetPosition().x; });
    return buttons;
}

// A press on the label, as the user's click: the label posts its additional id to the box.
void press(kwxStaticText* label)
{
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    down.m_leftDown = true;
    label->GetEventHandler()->ProcessEvent(down);
    label->GetEventHandler()->ProcessEvent(up);
}

void pressKey(kwxMessageDialog& box, int key)
{
    wxKeyEvent hook(wxEVT_CHAR_HOOK);
    hook.m_keyCode = key;
    hook.SetEventObject(&box);
    box.GetEventHandler()->ProcessEvent(hook);
}

// The text's extent as the box measures it: the box's font, lines stacked.
wxSize measured(const std::string& text)
{
    kwxFontBunch fonts("");
    wxBitmap scratch(4, 4);
    wxMemoryDC dc(scratch);
    dc.SetFont(*fonts.getFont(28, false));
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(wxString::FromUTF8(text), &w, &h);
    return wxSize(w, h);
}

struct StyleRow {
    const char* name;
    long style;
    const char* icon;
    std::vector<std::string> words;
    std::vector<int> answers;
};

TEST(MessageBox, IconsButtonsAndLayoutByStyle)
{
    BoxFixture f;
    const std::string text = "Delete the bank \"Crunch\"?";
    const wxSize extent = measured(text);
    const StyleRow table[] = {
        {"YES|NO", 0xA, "mb_exclamation", {"Yes", "No"}, {2, 8}},
        {"OK|error", 516, "mb_error", {"Ok"}, {4}},
        {"OK|question|error", 0x604, "mb_error", {"Ok"}, {4}},
        {"OK|question", 0x404, "mb_question", {"Ok"}, {4}},
        {"OK|YES|CANCEL|NO", 0x1E, "mb_exclamation", {"Yes", "No"}, {2, 8}},
        {"OK|CANCEL", 0x14, "mb_exclamation", {"Ok", "Cancel"}, {4, 16}},
        {"none", 0, "mb_exclamation", {"Ok"}, {4}},
    };
    for (const StyleRow& row : table)
        for (size_t pressed = 0; pressed < row.words.size(); ++pressed) {
            SCOPED_TRACE(std::string(row.name) + " pressing " + row.words[pressed]);
            const int answer = runBox(f.editor, row.style, text, [&](kwxMessageDialog& box) {
                // One line: the box is as tall as the icon above the band needs.
                const int A = kIconSide + extent.x / 2 + 80, B = 20 + kIconSide + kBandHeight;
                EXPECT_EQ(box.GetClientSize(), wxSize(A, B));
                const kwxBitmap* face = box.getBoxBitmap();
                ASSERT_NE(face, nullptr);
                ASSERT_EQ(face->width, A);
                const int base = kIconBases.at(row.icon);
                int wrong = 0;
                for (int y = 0; y < kIconSide; ++y)
                    for (int x = 0; x < kIconSide; ++x)
                        if (const kwxPx p = iconPixel(base, x, y); p[3] == 255 && kwxPixelAt(*face, 20 + x, 20 + y) != p)
                            ++wrong;
                EXPECT_EQ(wrong, 0);

                const std::vector<kwxStaticText*> buttons = buttonsOf(box);
                ASSERT_EQ(buttons.size(), row.words.size());
                const std::vector<int> lefts =
                    buttons.size() == 1 ? std::vector<int>{A / 2 - 40} : std::vector<int>{A / 2 - 90, A / 2 + 10};
                for (size_t i = 0; i < buttons.size(); ++i) {
                    EXPECT_EQ(buttons[i]->text, row.words[i]);
                    EXPECT_EQ(buttons[i]->GetRect(), wxRect(lefts[i], B - 32, 80, 22));
                }
                // Centred on the editor it belongs to.
                const wxPoint boxCentre = box.GetScreenRect().GetPosition() + wxPoint(A / 2, B / 2);
                const wxRect parent = f.editor->GetScreenRect();
                const wxPoint parentCentre = parent.GetPosition() + wxPoint(parent.width / 2, parent.height / 2);
                EXPECT_NEAR(boxCentre.x, parentCentre.x, 1);
                EXPECT_NEAR(boxCentre.y, parentCentre.y, 1);
                if (row.style == 0xA && pressed == 0) {
                    EXPECT_TRUE(kwxSaveWindowScreenshot("message-box-yes-no.png", &box));
                }
                press(buttons[pressed]);
            });
            EXPECT_EQ(answer, row.answers[pressed]);
        }
    const std::string log = f.log();
    EXPECT_NE(log.find("(User clicks NO)"), std::string::npos);
    EXPECT_NE(log.find("(User clicks CANCEL)"), std::string::npos);
    EXPECT_NE(log.find("A modal dialog is now opened."), std::string::npos);
}

// Rows of the box's face that hold dark ink between x0 and x1 (the text is black on the light face).
std::vector<int> inkRows(const kwxBitmap& face, int x0, int x1, int y0, int y1)
{
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (kwxPixelAt(face, x, y)[1] < 150) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Runs of consecutive rows: {first, last} each.
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& rows)
{
    std::vector<std::pair<int, int>> runs;
    for (int y : rows)
        if (runs.empty() || y != runs.back().second + 1)
            runs.push_back({y, y});
        else
            runs.back().second = y;
    return runs;
}

TEST(MessageBox, EmptyLineAdvancesAndPanelsStayDisabledWhileOpen)
{
    BoxFixture f;
    auto* panel = new wxPanel(f.editor, wxID_ANY, wxPoint(10, 10), wxSize(100, 50));
    f.editor->panels.push_back(panel);
    const std::string text = "Line one\n\nLine three";
    const wxSize extent = measured(text);
    bool bDisabledWhileOpen = false;
    const int answer = runBox(f.editor, 0x204, text, [&](kwxMessageDialog& box) {
        bDisabledWhileOpen = !panel->IsEnabled() && kwxIsForeignWindowFilterOn();
        const kwxBitmap* face = box.getBoxBitmap();
        EXPECT_EQ(face->height, extent.y / 2 + 70);
        const int left = kIconSide + 40;
        const auto runs = runsOf(inkRows(*face, left, face->width - 4, 4, face->height - kBandHeight));
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_NEAR(runs[1].first - runs[0].first, 28, 1);
        EXPECT_GE(runs[0].first, 20);
        EXPECT_TRUE(kwxSaveWindowScreenshot("message-box-error.png", &box));
        pressKey(box, WXK_ESCAPE); // one button: Escape answers it
    });
    EXPECT_EQ(answer, 4);
    EXPECT_TRUE(bDisabledWhileOpen);
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_FALSE(kwxIsForeignWindowFilterOn());
}

// Enter answers the default button, which the box shows as its default item; Escape the second button.
TEST(MessageBox, KeysAnswerTheSecondOrTheFirstButton)
{
    BoxFixture f;
    struct Row {
        long style;
        int key;
        int answer;
        const char* defaultButton; // the label Enter presses
    };
    // With No or Cancel made the default, Enter answers it.
    const Row table[] = {{0xA, WXK_ESCAPE, 8, "IDS_WXYES"},
                         {0xA, WXK_RETURN, 2, "IDS_WXYES"},
                         {0x14, WXK_ESCAPE, 16, "IDS_WXOK"},
                         {0x14, WXK_NUMPAD_ENTER, 4, "IDS_WXOK"},
                         {0xA | wxNO_DEFAULT, WXK_RETURN, 8, "IDS_WXNO"},
                         {0xA | wxNO_DEFAULT, WXK_ESCAPE, 8, "IDS_WXNO"},
                         {0x14 | wxCANCEL_DEFAULT, WXK_NUMPAD_ENTER, 16, "IDS_WXCANCEL"},
                         {0x204, WXK_RETURN, 4, "IDS_WXOK"}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.style * 1000 + row.key);
        EXPECT_EQ(runBox(f.editor, row.style, "Really?",
                         [&](kwxMessageDialog& box) {
                             wxWindow* pDefault = box.FindWindow(wxXmlResource::GetXRCID(row.defaultButton));
                             ASSERT_NE(pDefault, nullptr);
                             EXPECT_EQ(box.GetDefaultItem(), pDefault);
                             if (row.style == (0xA | wxNO_DEFAULT) && row.key == WXK_RETURN) {
                                 EXPECT_TRUE(kwxSaveWindowScreenshot("message-box-no-default.png", &box));
                             }
                             pressKey(box, row.key);
                         }),
                  row.answer);
    }
}

// A box ended from outside its buttons (a program closing ends every modal loop with wxID_CANCEL) answers as
// Escape does: never a code that none of its buttons gives, and never Yes.
TEST(MessageBox, EndedFromOutsideItAnswersAsEscape)
{
    BoxFixture f;
    const struct {
        long style;
        int answer;
    } table[] = {{0xA, 8}, {0xA | wxNO_DEFAULT, 8}, {0x14, 16}, {0x204, 4}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(runBox(f.editor, row.style, "Really?", [](kwxMessageDialog& box) { box.EndModal(wxID_CANCEL); }),
                  row.answer);
    }
}

// With the generated skin's pictures. A short text gives a box tall enough that the icon ends above the band and
// the buttons on it; the text's last line ends above the band too. A text tall enough keeps the box's height
// from the text; a long path widens the box past the background picture.
TEST(MessageBox, IconTextAndButtonsStayApartOnTheProductSkin)
{
    kwxSkinFixture s;
    std::filesystem::create_directories(s.path("skins"));
    for (const char* name : {"mb_background.jpg", "mb_exclamation.png"})
        std::filesystem::copy_file(std::string(KWX_TEST_DATA_DIR) + "/skins/" + name, s.path(std::string("skins/") + name));
    const std::string path(90, 'p');
    const struct {
        std::string text;
        const char* shot;
    } table[] = {{"Delete the bank?", "message-box-one-line.png"},
                 {"Please reinstall program.\nCould not load resource file.", "message-box-two-lines.png"},
                 {"One\nTwo\nThree\nFour", nullptr},
                 {"Could not load file:\n\"/home/" + path + "/skins/a.jpg\"", "message-box-long-path.png"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const wxSize extent = measured(row.text);
        const int lines = static_cast<int>(std::count(row.text.begin(), row.text.end(), '\n')) + 1;
        runBox(nullptr, 0xA, row.text, [&](kwxMessageDialog& box) {
            const int B = box.GetClientSize().y;
            EXPECT_EQ(B, std::max(extent.y / 2 + 70, 20 + kIconSide + kwxMessageDialog::kBandHeight));
            const int bandTop = B - kwxMessageDialog::kBandHeight;
            EXPECT_LE(20 + kIconSide, bandTop);
            const int lastLineBottom = 20 + 14 * (lines - 1) + (extent.y / lines + 1) / 2;
            EXPECT_LE(lastLineBottom, bandTop);
            for (kwxStaticText* button : buttonsOf(box)) {
                EXPECT_GE(button->GetRect().GetTop(), bandTop);
                EXPECT_LE(button->GetRect().GetBottom(), B);
                EXPECT_FALSE(button->GetRect().Intersects(wxRect(20, 20, kIconSide, kIconSide)));
            }
            if (row.shot != nullptr) {
                EXPECT_TRUE(kwxSaveWindowScreenshot(row.shot, &box));
            }
            pressKey(box, WXK_ESCAPE);
        });
    }
}

// Without the skin's pictures the box still comes up, white, and answers; with no editor it registers nowhere.
TEST(MessageBox, MissingPicturesGiveAWhiteBoxWithoutAnEditor)
{
    kwxSkinFixture s;
    const int answer = runBox(nullptr, 0xA, "No skin", [&](kwxMessageDialog& box) {
        const kwxBitmap* face = box.getBoxBitmap();
        EXPECT_EQ(face->width, measured("No skin").x / 2 + 80);
        EXPECT_EQ(kwxPixelAt(*face, 10, 10), (kwxPx{255, 255, 255, 255}));
        EXPECT_FALSE(kwxIsForeignWindowFilterOn());
        press(buttonsOf(box).at(1));
    });
    EXPECT_EQ(answer, 8);
}

class MessageBoxText : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_path);
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            m_lStyle = style;
            m_text = text;
            return wxID_NO;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxLogStopSession();
    }
    kwxTempDir m_dir;
    std::string m_path;
    long m_lStyle = 0;
    std::string m_text;
};

// The text is cut at 1022 bytes, never inside a UTF-8 character; a format that cannot be applied shows nothing.
TEST_F(MessageBoxText, CutAt1022AndFormatFailures)
{
    EXPECT_EQ(kwxGenericGUI::kwxMessage(nullptr, 0xA, "%s", std::string(2000, 'a').c_str()), 8);
    EXPECT_EQ(m_text, std::string(1022, 'a'));
    EXPECT_EQ(m_lStyle, 0xA | 0x800);
    std::string accents = "a";
    for (int i = 0; i < 1000; ++i)
        accents += "\xC3\xA9";
    kwxGenericGUI::kwxMessage(nullptr, 0x10A, "%s", accents.c_str());
    EXPECT_EQ(m_text, accents.substr(0, 1021)); // the cut at 1022 falls inside a character
    EXPECT_EQ(m_lStyle, 0x10A);

    m_text = "untouched";
    const char* noFormat = nullptr;
    EXPECT_EQ(kwxGenericGUI::kwxMessage(nullptr, 0xA, noFormat), 10);
    EXPECT_EQ(m_text, "untouched");
    const std::string log = kwxReadFileText(m_path);
    EXPECT_NE(log.find("Exception! Format specifier was: (null)"), std::string::npos);
    EXPECT_NE(log.find("(User clicks NO)"), std::string::npos);
}

// Off the GUI thread the caller gets the default answer at once and the box is posted to the GUI thread.
TEST(MessageBox, WorkerThreadsGetTheDefaultAnswerAndTheBoxIsPosted)
{
    kwxSkinFixture s;
    int answer = -1;
    std::thread([&] { answer = kwxGenericGUI::kwxMessage(nullptr, 0xA, "from %s", "a worker"); }).join();
    EXPECT_EQ(answer, 2);
    bool bShown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (kwxMessageDialog* box = shownBox()) {
            bShown = true;
            pressKey(*box, WXK_ESCAPE);
        }
    });
    timer.Start(30);
    kwxDeliverPosted(); // runs the posted box, which the timer answers
    timer.Stop();
    EXPECT_TRUE(bShown);
    EXPECT_EQ(shownBox(), nullptr);
}

} // namespace
