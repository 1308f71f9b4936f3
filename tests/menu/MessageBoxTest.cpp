// The live dialog pattern and the three boxes on the real menu host: the centring arithmetic
// for random sizes over parents at random places at two screen sizes, the Part's corner cases,
// and the answers through real clicks and real key releases.
#include "MenuTestSupport.h"
#include "foundation/debug/Memory.h"
#include "menu/PrjMessageBox.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace menutest;

namespace
{
// A dialog that opens boxes and records the answers it receives, with the number of dialogs
// open when each arrived.
class cAskingDialog : public cDialog
{
public:
    explicit cAskingDialog(cWnd* parent) : cDialog(parent) {}
    void HandleEvent(tEvent* e) override
    {
        cDialog::HandleEvent(e);
        if (e->type == UI_EVENT_COMMAND && e->command.code == UI_CMD_ANSWERED_YES &&
            e->command.target == this)
        {
            cMenuManager* host = dynamic_cast<cMenuManager*>(m_parent.Get());
            m_answers.push_back(host ? host->GetOpenCount() : -1);
            ClearEvent(e);
        }
    }
    std::vector<int> m_answers;
};

class Boxes : public MenuFixture
{
protected:
    void Open(int width = 640, int height = 480)
    {
        ASSERT_NO_FATAL_FAILURE(StartGround(width, height));
        Host(new cBaseMenu(nullptr));
        m_menu->SetCurrentFonts();
        m_parent = new cAskingDialog(m_menu);
        m_parent->SetWnd(0, 0, 640, 480, 1);
        m_parent->SetDlgParent(m_menu);
        m_parent->ExecuteDlg(m_parent);
        MenuFrame();
    }
    // Closes a box as its own close command does, and lets the frame take it away.
    void Close(cDialog* box)
    {
        tEvent close = tEvent();
        close.type = UI_EVENT_COMMAND;
        close.command.code = UI_CMD_CLOSE;
        close.command.target = box;
        cWnd::SetEvent(&close);
        MenuFrame();
    }
    // The top dialog's child of the command, as a screen point at its middle.
    void ButtonCentre(cDialog* box, int command, int* x, int* y)
    {
        cWnd* b = box->FindChildrenWithId(command);
        ASSERT_NE(b, nullptr);
        float gx, gy;
        b->GetGlobalPos(&gx, &gy);
        *x = int(gx + b->m_width / 2);
        *y = int(gy + b->m_height / 2);
    }
    cAskingDialog* m_parent = nullptr;
};

// Where the pattern puts a box, in global frame units.
void Centred(float width, float height, float* x, float* y)
{
    *x = float(int(640.0f - width) / 2);
    *y = float(int(480.0f - height) / 2);
}
} // namespace

TEST_F(Boxes, TheMessageBoxCornerAndItsOkButton)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    cPrjMessageBox* box = new cPrjMessageBox(m_menu);
    box->CreateDlg(500, 190, "The server has gone away");
    EXPECT_EQ(box->m_x, 70.0f);
    EXPECT_EQ(box->m_y, 145.0f);
    cWnd* ok = box->FindChildrenWithId(UI_CMD_YES);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->m_x, 183.0f);
    EXPECT_EQ(ok->m_y, 123.0f);
    EXPECT_EQ(ok->m_width, 134.0f);
    EXPECT_EQ(box->m_modal, 1);
    EXPECT_EQ(box->m_stayOnTop, 1);
    EXPECT_EQ(box->m_focus, ok);
    EXPECT_EQ(ok->m_state, 1);
    EXPECT_EQ(box->m_tabCount, 1);
    EXPECT_EQ(box->m_tints[0], m_menu->GetColor(2, -1));
    ASSERT_NE(box->m_toolTipWnd, nullptr);
    EXPECT_EQ(m_menu->GetOpenCount(), 2);
    EXPECT_EQ(m_menu->DialogAt(1), box);
}

TEST_F(Boxes, CentredOnTheScreenWhateverTheParentsPlace)
{
    // The Part's cases: a full-screen parent at (0, 0) and a parent at (100, 50).
    ASSERT_NO_FATAL_FAILURE(Open());
    cPrjConfirmation* q = new cPrjConfirmation(m_parent);
    q->CreateDlg(479, 190, "Are you sure you want to exit?");
    EXPECT_EQ(q->m_x, 80.0f); // trunc(161) / 2
    EXPECT_EQ(q->m_y, 145.0f);
    m_parent->SetWnd(100, 50, 300, 200, 1);
    cPrjConfirmation* q2 = new cPrjConfirmation(m_parent);
    q2->CreateDlg(479, 190, "Again?");
    EXPECT_EQ(q2->m_x, -20.0f);
    EXPECT_EQ(q2->m_y, 95.0f);
    float gx, gy;
    q2->GetGlobalPos(&gx, &gy);
    EXPECT_EQ(gx, 80.0f);
    EXPECT_EQ(gy, 145.0f);
}

namespace
{
void RandomPlacements(Boxes* t, cBaseMenu* menu, cAskingDialog* parent, uint32_t seed)
{
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " scale " << g_uiScaleX);
    std::uniform_real_distribution<float> size(40.0f, 700.0f), place(-200.0f, 600.0f);
    for (int i = 0; i < 60; ++i)
    {
        const float w = std::floor(size(rng)) + (i % 3) * 0.5f;
        const float h = std::floor(size(rng) * 0.7f);
        parent->SetWnd(std::floor(place(rng)), std::floor(place(rng)), 100, 100, 1);
        cDialog* box;
        if (i % 3 == 0)
        {
            cPrjMessageBox* b = new cPrjMessageBox(parent);
            b->CreateDlg(w, h, "message");
            box = b;
        }
        else if (i % 3 == 1)
        {
            cPrjConfirmation* b = new cPrjConfirmation(parent);
            b->CreateDlg(w, h, "question");
            box = b;
        }
        else
        {
            cPrjConfirmation2* b = new cPrjConfirmation2(parent);
            b->CreateDlg(w, h, "question", "second line");
            box = b;
        }
        float cx, cy;
        Centred(w, h, &cx, &cy);
        float gx, gy;
        box->GetGlobalPos(&gx, &gy);
        // Global pixels are the centred frame position scaled, within float rounding.
        EXPECT_NEAR(gx, cx * g_uiScaleX, 0.01f * g_uiScaleX) << w << " x " << h;
        EXPECT_NEAR(gy, cy * g_uiScaleY, 0.01f * g_uiScaleY) << w << " x " << h;
        EXPECT_NEAR(box->m_width, w * g_uiScaleX, 0.01f);
        // The button row and its stripes sit on the box's bottom edge.
        cWnd* yes = box->FindChildrenWithId(UI_CMD_YES);
        ASSERT_NE(yes, nullptr);
        EXPECT_NEAR(yes->m_y, (h - 67.0f) * g_uiScaleY, 0.01f);
        const float left = i % 3 == 0 ? (w - 134.0f) / 2.0f : (w - 323.0f) / 2.0f;
        EXPECT_NEAR(yes->m_x, left * g_uiScaleX, 0.01f);
        if (i % 3 != 0)
        {
            cWnd* no = box->FindChildrenWithId(UI_CMD_NO);
            ASSERT_NE(no, nullptr);
            EXPECT_NEAR(no->m_x, (left + 189.0f) * g_uiScaleX, 0.01f);
        }
        tEvent close = tEvent();
        close.type = UI_EVENT_COMMAND;
        close.command.code = UI_CMD_CLOSE;
        close.command.target = box;
        cWnd::SetEvent(&close);
        static_cast<MenuFixture*>(t)->MenuFrameForTest();
        EXPECT_EQ(menu->GetOpenCount(), 1);
    }
}
} // namespace

TEST_F(Boxes, RandomBoxesOverRandomParentsAt640x480)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RandomPlacements(this, m_menu, m_parent, 20261215);
}

TEST_F(Boxes, RandomBoxesOverRandomParentsAt1024x768)
{
    ASSERT_NO_FATAL_FAILURE(Open(1024, 768));
    RandomPlacements(this, m_menu, m_parent, 77);
}

TEST_F(Boxes, TheMessageIsOneCentredLine)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    cFont* font = m_menu->GetFont(1);
    ASSERT_NE(font, nullptr);
    struct
    {
        const char* text;
    } const cases[] = {
        {""},
        {"Ok"},
        {"Select a mission first"},
        {"A line far too long for a box of this width, which is not wrapped at all"}};
    for (const auto& c : cases)
    {
        cPrjMessageBox* box = new cPrjMessageBox(m_menu);
        box->CreateDlg(300, 190, c.text);
        cStaticText* text = nullptr;
        for (cWnd* w = box->m_firstChild; w; w = w->m_nextSibling)
            if (auto* s = dynamic_cast<cStaticText*>(w); s && w != box->m_toolTipWnd)
                text = s;
        ASSERT_NE(text, nullptr);
        font->m_fScaleX = font->m_fScaleY = 0.7f;
        const float want = (300.0f - font->GetTextWidth(c.text)) / 2.0f;
        EXPECT_NEAR(text->m_x, want, 1e-3f) << c.text;
        EXPECT_EQ(text->m_y, 50.0f);
        EXPECT_STREQ(text->GetText(), c.text);
        EXPECT_EQ(text->m_textColor, 0xFF989D69u);
        if (!c.text[0])
        {
            EXPECT_EQ(text->m_x, 150.0f);
        }
        if (strlen(c.text) > 50)
        {
            EXPECT_LT(text->m_x, 0.0f) << "a long line starts left of its box";
        }
        Close(box);
    }
    // The second line of the two-line question sits a line of font 1 at 0.7 below 60.
    cPrjConfirmation2* q = new cPrjConfirmation2(m_menu);
    q->CreateDlg(400, 190, "Remove the profile?", "Tamsin Vale");
    int texts = 0;
    for (cWnd* w = q->m_firstChild; w; w = w->m_nextSibling)
        if (auto* s = dynamic_cast<cStaticText*>(w);
            s && w != q->m_toolTipWnd && s->GetText() && strcmp(s->GetText(), "Tamsin Vale") == 0)
        {
            ++texts;
            EXPECT_NEAR(s->m_y, 60.0f + 0.7f * font->m_fCellHeight, 1e-4f);
        }
    EXPECT_EQ(texts, 1);
}

// The program's error reports can be longer than a box is wide: the wrapped box breaks them at
// spaces into lines that each fit between the stripes' ends, one line of font 1 at 0.7 below the
// other, the box taller by as much, and the words read back in order. A text that fits is the
// one-line box.
TEST_F(Boxes, AWrappedBoxKeepsALongReportInsideItself)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    cFont* font = m_menu->GetFont(1);
    ASSERT_NE(font, nullptr);
    const float lineHeight = 0.7f * font->m_fCellHeight;
    struct
    {
        const char* text;
        size_t lines;
    } const cases[] = {
        {"Connection refused", 1},
        {"CLIENT ERROR: 'Connection lost': the server at 192.168.100.200 port 7778", 2},
        {"SERVER ERROR: 'Unable to load map': no level 'a_level_with_a_long_name' in the data "
         "folders '/home/tamsin/.local/share/zr/Data', '/usr/share/games/zr/Data'",
         4},
        {"Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword then "
         "more",
         2},
    };
    for (const auto& c : cases)
    {
        cPrjMessageBox* box = new cPrjMessageBox(m_menu);
        box->CreateDlgWrapped(500, 190, c.text);
        std::vector<cStaticText*> lines;
        for (cWnd* w = box->m_firstChild; w; w = w->m_nextSibling)
            if (auto* s = dynamic_cast<cStaticText*>(w); s && w != box->m_toolTipWnd)
                lines.push_back(s);
        ASSERT_GE(lines.size(), c.lines) << c.text;
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        EXPECT_FLOAT_EQ(box->m_height, 190.0f + lineHeight * float(lines.size() - 1)) << c.text;
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            joined += (i ? " " : "") + std::string(lines[i]->GetText());
            EXPECT_NEAR(lines[i]->m_y, 50.0f + lineHeight * float(i), 1e-4f) << c.text;
            font->m_fScaleX = font->m_fScaleY = 0.7f;
            const float width = font->GetTextWidth(lines[i]->GetText());
            // Only a single word wider than the room may pass its ends.
            if (strchr(lines[i]->GetText(), ' '))
            {
                EXPECT_LE(width, 460.0f) << lines[i]->GetText();
                EXPECT_GE(lines[i]->m_x, 20.0f) << lines[i]->GetText();
            }
        }
        EXPECT_EQ(joined, c.text);
        Close(box);
    }
}

TEST_F(Boxes, AnswersByClicksAndKeys)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    enum Way
    {
        kClickYes,
        kClickNo,
        kEscape,
        kEnter
    };
    struct
    {
        bool question;
        Way way;
        bool answered;
    } const cases[] = {
        {false, kClickYes, true}, {false, kEscape, true}, {true, kClickYes, true},
        {true, kClickNo, false},  {true, kEscape, false}, {true, kEnter, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "question " << c.question << " way " << c.way);
        m_parent->m_answers.clear();
        cDialog* box;
        if (c.question)
        {
            cPrjConfirmation* q = new cPrjConfirmation(m_parent);
            q->CreateDlg(479, 190, "Are you sure you want to exit?");
            box = q;
        }
        else
        {
            cPrjMessageBox* b = new cPrjMessageBox(m_parent);
            b->CreateDlg(500, 190, "Saved");
            box = b;
        }
        MenuFrame();
        ASSERT_EQ(m_menu->GetOpenCount(), 2);
        int x = 0, y = 0;
        switch (c.way)
        {
        case kClickYes:
            ButtonCentre(box, UI_CMD_YES, &x, &y);
            MenuClick(x, y);
            break;
        case kClickNo:
            ButtonCentre(box, UI_CMD_NO, &x, &y);
            MenuClick(x, y);
            break;
        case kEscape:
            MenuTap(SDL_SCANCODE_ESCAPE);
            break;
        case kEnter:
            MenuTap(SDL_SCANCODE_RETURN);
            break;
        }
        for (int i = 0; i < 4; ++i)
            MenuFrame();
        EXPECT_EQ(m_menu->GetOpenCount(), 1);
        if (c.answered)
        {
            // Once, and after the box had gone.
            EXPECT_EQ(m_parent->m_answers, std::vector<int>{1});
        }
        else
        {
            EXPECT_TRUE(m_parent->m_answers.empty());
        }
        PointerTo(0, 0);
        MenuPump();
    }
}
