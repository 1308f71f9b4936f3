// The set's boxes on the test host with real input: where a box lands whatever its parent's
// place, at two screen sizes; registration before any child; the answers of Ok, Yes, No, Escape
// and Enter as the host delivers them (the close before the answer, the parent topmost again);
// the centred texts and the detail line; the frame on llvmpipe.
#include "menu/legacy/MessageBox.h"

#include "LegacySupport.h"
#include "menu/legacy/Legacy.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <string>

using namespace legacytest;

namespace
{
class LegacyBoxes : public LegacyFixture
{
protected:
    // The children of a window in order.
    static std::vector<cWnd*> Children(const cWnd* w)
    {
        std::vector<cWnd*> out;
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            out.push_back(c);
        return out;
    }
    template <class T> static std::vector<T*> ChildrenOf(const cWnd* w, int type)
    {
        std::vector<T*> out;
        for (cWnd* c : Children(w))
            if (c->m_type == type)
                out.push_back(static_cast<T*>(c));
        return out;
    }
    static cButton* ButtonCaptioned(const cWnd* w, const char* caption)
    {
        for (cButton* b : ChildrenOf<cButton>(w, WND_BUTTON))
            if (b->m_caption && std::string(b->m_caption) == caption)
                return b;
        return nullptr;
    }
    void ClickButton(const cButton* b)
    {
        int x, y;
        CentreOf(b, &x, &y);
        Click(x, y);
    }
};

struct tSize
{
    int width, height;
};
} // namespace

// Centred placement against the formula written out here, for parents at several places and
// both screen sizes; the buttons of both boxes at their places inside.
TEST_F(LegacyBoxes, BoxesLandCentredWhateverTheParent)
{
    for (tSize screen : {tSize{640, 480}, tSize{1024, 768}})
    {
        StartAt(screen.width, screen.height);
        const float sx = float(screen.width) / 640.0f, sy = float(screen.height) / 480.0f;
        struct tCase
        {
            float parentX, parentY, w, h;
        };
        for (tCase c : {tCase{0, 0, 377, 187}, tCase{40, 25, 377, 187}, tCase{100, 60, 300, 165},
                        tCase{12, 7, 400, 187}, tCase{0, 0, 260.5f, 165}})
        {
            SCOPED_TRACE(testing::Message() << screen.width << " parent " << c.parentX << ","
                                            << c.parentY << " box " << c.w);
            cRecordingDialog* parent = OpenRecording(c.parentX, c.parentY, 500, 400);
            const char* kTraceName = "LegacyBoxes";
            cDlgConfirmation* box = SNEW cDlgConfirmation(parent);
            box->CreateDlg(c.w, c.h, "Question");
            float gx, gy;
            box->GetGlobalPos(&gx, &gy);
            // Independent: the frame position is ((int)(640 - w) / 2, (int)(480 - h) / 2).
            const int fx = int(640.0f - c.w) / 2, fy = int(480.0f - c.h) / 2;
            EXPECT_NEAR(gx, float(fx) * sx, 0.01f);
            EXPECT_NEAR(gy, float(fy) * sy, 0.01f);
            EXPECT_NEAR(box->m_width, c.w * sx, 0.01f);
            if (c.w == 377 && c.h == 187)
            {
                EXPECT_EQ(fx, 131);
                EXPECT_EQ(fy, 146);
            }
            const float cx = (c.w - 197.0f) * 0.5f;
            cButton* yes = ButtonCaptioned(box, "Yes");
            cButton* no = ButtonCaptioned(box, "No");
            ASSERT_TRUE(yes && no);
            EXPECT_NEAR(yes->m_x, cx * sx, 0.01f);
            EXPECT_NEAR(yes->m_y, 109.0f * sy, 0.01f);
            EXPECT_NEAR(no->m_x, (cx + 101.0f) * sx, 0.01f);
            EXPECT_EQ(std::string(yes->GetToolTipText()), "Do action");
            EXPECT_EQ(std::string(no->GetToolTipText()), "Cancel action");
            EXPECT_EQ(box->m_modal, 1);
            EXPECT_EQ(box->m_stayOnTop, 1);
            ASSERT_NE(box->m_toolTipWnd, nullptr);

            cMessageBox* msg = SNEW cMessageBox(parent);
            msg->CreateDlg(c.w, c.h, "Told");
            cButton* ok = ButtonCaptioned(msg, "Ok");
            ASSERT_TRUE(ok);
            const float w = msg->m_width / sx, h = msg->m_height / sy;
            EXPECT_NEAR(ok->m_x, (w - 102.0f) * 0.5f * sx, 0.01f);
            EXPECT_NEAR(ok->m_y, (h - 64.0f) * sy, 0.01f);
            if (c.w == 377 && c.h == 187)
            {
                EXPECT_NEAR(ok->m_x / sx, 137.5f, 0.01f);
                EXPECT_NEAR(ok->m_y / sy, 123.0f, 0.01f);
                EXPECT_NEAR(yes->m_x / sx, 90.0f, 0.01f);
                EXPECT_NEAR(no->m_x / sx, 191.0f, 0.01f);
            }
            // Both registered with the host before they had a child.
            ASSERT_EQ(parent->m_firstChildAtRegistration.size(), 2u);
            EXPECT_EQ(parent->m_firstChildAtRegistration[0], nullptr);
            EXPECT_EQ(parent->m_firstChildAtRegistration[1], nullptr);
            EXPECT_EQ(m_host->DialogAt(m_host->GetOpenCount() - 1), msg);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, msg);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, box);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, parent);
            Deliver();
            EXPECT_EQ(m_host->GetOpenCount(), 0);
        }
        TearDown();
    }
}

// Ok, Yes, No, Escape and Enter through SDL input: what the host takes from its queue, in
// order, and what reaches the parent.
TEST_F(LegacyBoxes, AnswersReachTheParentAfterTheBoxHasGone)
{
    StartAt(640, 480);
    enum eAct
    {
        CLICK_FIRST,
        CLICK_SECOND,
        ESCAPE,
        ENTER
    };
    struct tCase
    {
        const char* name;
        bool question;
        eAct act;
        std::vector<int> codes; // taken from the queue
        bool answered;          // the parent received 20
        bool closed;
    };
    const tCase cases[] = {
        {"ok", false, CLICK_FIRST, {17, 19, 20}, true, true},
        {"message escape", false, ESCAPE, {17, 19, 20}, true, true},
        // No Enter command, but Enter works the focused Ok.
        {"message enter", false, ENTER, {17, 19, 20}, true, true},
        {"yes", true, CLICK_FIRST, {17, 19, 20}, true, true},
        {"no", true, CLICK_SECOND, {18, 19}, false, true},
        {"question escape", true, ESCAPE, {18, 19}, false, true},
        {"question enter", true, ENTER, {17, 19, 20}, true, true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cRecordingDialog* parent = OpenRecording(20, 20, 600, 440);
        const char* kTraceName = "LegacyBoxes";
        cDialog* box;
        if (c.question)
        {
            cDlgConfirmation* q = SNEW cDlgConfirmation(parent);
            q->CreateDlg(377, 187, "Are you sure?");
            box = q;
        }
        else
        {
            cMessageBox* m = SNEW cMessageBox(parent);
            m->CreateDlg(377, 187, "Done.");
            box = m;
        }
        Commands();
        std::vector<cButton*> buttons = ChildrenOf<cButton>(box, WND_BUTTON);
        ASSERT_EQ(buttons.size(), c.question ? 2u : 1u);
        // The first button has the focus, highlighted.
        EXPECT_EQ(box->m_focus, buttons[0]);
        EXPECT_EQ(buttons[0]->m_state, 1);
        EXPECT_EQ(box->m_tabCount, c.question ? 2 : 1);
        switch (c.act)
        {
        case CLICK_FIRST:
            ClickButton(buttons[0]);
            break;
        case CLICK_SECOND:
            ClickButton(buttons[1]);
            break;
        case ESCAPE:
            Tap(SDL_SCANCODE_ESCAPE);
            break;
        case ENTER:
            Tap(SDL_SCANCODE_RETURN);
            break;
        }
        Deliver();
        EXPECT_EQ(Codes(), c.codes);
        const bool gotAnswer = std::count(parent->m_received.begin(), parent->m_received.end(),
                                          UI_CMD_ANSWERED_YES) == 1;
        EXPECT_EQ(gotAnswer, c.answered);
        EXPECT_EQ(m_host->GetOpenCount(), c.closed ? 1 : 2);
        EXPECT_EQ(m_host->DialogAt(0), parent);
        if (!c.closed)
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, box);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, parent);
        Deliver();
        Commands();
        ASSERT_EQ(m_host->GetOpenCount(), 0);
    }
}

// The texts: centred by the font's width at 0.5 (negative for a text wider than the box), the
// detail line last, under the question by half a character height, without a tab place.
TEST_F(LegacyBoxes, TextsAreCentredAndTheDetailComesLast)
{
    StartAt(640, 480);
    cRecordingDialog* parent = OpenRecording();
    cFont* font = parent->GetFont(0);
    ASSERT_NE(font, nullptr);
    auto width = [&](const char* t)
    {
        font->m_fScaleX = font->m_fScaleY = 0.5f;
        return font->GetTextWidth(t);
    };
    const std::string wide(120, 'W');
    struct tCase
    {
        const char* question;
        const char* detail;
    };
    for (tCase c :
         {tCase{"Delete the saved game?", "Northbay"}, tCase{wide.c_str(), ""}, tCase{"", "x"}})
    {
        const char* kTraceName = "LegacyBoxes";
        cDlgConfirmation2* box = SNEW cDlgConfirmation2(parent);
        box->CreateDlg(377, 187, c.question, c.detail);
        std::vector<cWnd*> kids = Children(box);
        ASSERT_FALSE(kids.empty());
        std::vector<cStaticText*> texts = ChildrenOf<cStaticText>(box, WND_STATICTEXT);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(kids.back(), texts[1]); // the detail is the last child
        EXPECT_EQ(texts[1]->m_tabOrder, texts[0]->m_tabOrder);
        EXPECT_STREQ(texts[0]->GetText(), c.question);
        EXPECT_STREQ(texts[1]->GetText(), c.detail);
        EXPECT_NEAR(texts[0]->m_x, (377.0f - width(c.question)) * 0.5f, 0.01f);
        EXPECT_NEAR(texts[0]->m_y, 50.0f, 0.01f);
        EXPECT_NEAR(texts[1]->m_x, (377.0f - width(c.detail)) * 0.5f, 0.01f);
        EXPECT_NEAR(texts[1]->m_y, 60.0f + 0.5f * font->m_fCellHeight, 0.01f);
        if (c.question == wide.c_str())
        {
            EXPECT_LT(texts[0]->m_x, 0.0f);
        }
        EXPECT_EQ(box->m_tabCount, 2);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, box);
        Deliver();
    }
}

// The host's list: a box over a box, the lower one gets nothing while covered, and a command to a
// dialog that is not topmost reaches the topmost one, which ignores it.
TEST_F(LegacyBoxes, OnlyTheTopmostBoxTakesCommands)
{
    StartAt(640, 480);
    cRecordingDialog* parent = OpenRecording();
    const char* kTraceName = "LegacyBoxes";
    cDlgConfirmation* first = SNEW cDlgConfirmation(parent);
    first->CreateDlg(377, 187, "First?");
    cMessageBox* second = SNEW cMessageBox(first);
    second->CreateDlg(300, 165, "Second.");
    EXPECT_EQ(m_host->GetOpenCount(), 3);
    // 17 aimed at the first box is taken by the message box on top: it closes and answers its
    // own parent, the first box, which is topmost again when the 20 arrives and ignores it.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_YES, first);
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), 2);
    EXPECT_EQ(m_host->DialogAt(1), first);
    EXPECT_TRUE(parent->m_received.empty());
    Tap(SDL_SCANCODE_RETURN);
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(parent->m_received, (std::vector<int>{UI_CMD_ANSWERED_YES}));
    // A box still open over its parent when the host goes (the menu closed under it): the host
    // deletes the box before the parent it is linked to.
    cMessageBox* left = SNEW cMessageBox(parent);
    left->CreateDlg(377, 187, "Left open.");
    TearDown();
}

// On llvmpipe: the frame of a 377 x 187 box covers its rectangle at both sizes, with the skin's
// frame corner colour at its top-left pixel and the parent's colour just outside.
TEST_F(LegacyBoxes, TheFrameIsDrawnWhereTheBoxLies)
{
    for (tSize screen : {tSize{640, 480}, tSize{1024, 768}})
    {
        SCOPED_TRACE(screen.width);
        StartAt(screen.width, screen.height, true);
        const float sx = float(screen.width) / 640.0f, sy = float(screen.height) / 480.0f;
        cRecordingDialog* parent = OpenRecording();
        const char* kTraceName = "LegacyBoxes";
        cMessageBox* box = SNEW cMessageBox(parent);
        box->CreateDlg(377, 187, "");
        Frame();
        ASSERT_EQ(render->BeginFrame(0xFF000000), 1);
        m_host->DrawMenu();
        render->Flush();
        const std::vector<uint8_t> pixels = ReadPixels();
        render->EndFrame(0);
        const int corner = m_host->m_colour[18][0][0];
        ASSERT_GE(corner, 0);
        const int left = int(std::ceil(131.0f * sx)), top = int(std::ceil(146.0f * sy));
        EXPECT_TRUE(
            uitest::Near(Pixel(pixels, left + 1, top + 1), uitest::GalleryColour(corner), 8))
            << std::hex << Pixel(pixels, left + 1, top + 1);
        EXPECT_FALSE(
            uitest::Near(Pixel(pixels, left - 3, top - 3), uitest::GalleryColour(corner), 8));
        TearDown();
    }
}

// The stripes of a message box against the rows written out here (first row ceil(y x sy), then
// every 3 pixels while ceil((y + h) x sy) is greater than the row), at scale 1 and 1.6;
// the fixed placement and the way up to the host.
TEST_F(LegacyBoxes, StripesFixedPlacesAndTheHost)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        StartAt(w, h);
        const float sy = float(h) / 480.0f;
        cRecordingDialog* parent = OpenRecording(40, 25, 500, 400);
        const char* kTraceName = "LegacyBoxes";
        cMessageBox* box = SNEW cMessageBox(parent);
        box->CreateDlg(377, 187, "Striped.");
        std::vector<float> expected;
        const float by = 187.0f - 64.0f;
        for (float y : {by - 4.0f, by + 30.0f})
            for (float r = std::ceil(y * sy); std::ceil((y + 6.0f) * sy) > r; r += 3.0f)
                expected.push_back(r);
        std::vector<float> rows;
        for (cWnd* c : Children(box))
            if (c->m_type == WND_IMAGE && c->m_height == 1.0f)
            {
                rows.push_back(c->m_y);
                EXPECT_NEAR(c->m_width, 70.0f * float(w) / 640.0f, 1e-3f);
            }
        EXPECT_EQ(rows, expected);
        // Fixed places are the frame's, whatever the parent's place; the host is the root.
        float x, y;
        LegacyFixedPos(parent, 47, 39, &x, &y);
        EXPECT_NEAR(x, 7.0f, 1e-4f);
        EXPECT_NEAR(y, 14.0f, 1e-4f);
        LegacyCentredPos(m_host, 545, 402, &x, &y);
        EXPECT_NEAR(x, 47.0f, 1e-4f);
        EXPECT_NEAR(y, 39.0f, 1e-4f);
        EXPECT_EQ(LegacyRootWindow(box), m_host);
        EXPECT_EQ(LegacyRootWindow(m_host), m_host);
        EXPECT_EQ(LegacyTextWidth(box, 7, 0.5f, "no such font"), 0.0f);
        TearDown();
    }
}
