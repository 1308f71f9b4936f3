// The skinned slider, the skinned tab strip and the signed entry of the live dialogs on the
// recording renderer: the slider's parts and their overlap, its draw order and caption; the tab
// strip's placement with its offset and the lifted active tab from the pressed images; the
// signed entry's sign, caret and value.
#include "ControlsSupport.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/NumInputLineNeg.h"
#include "ui/Slider2.h"
#include "ui/TabControl2.h"

#include <cmath>
#include <cstring>

using namespace uitest;

namespace
{
class Live : public ControlsFixture
{
protected:
    cSlider2* Slider(cDialog* d, float x, float y)
    {
        const char* kTraceName = "Live::Slider";
        cSlider2* s = SNEW cSlider2(d);
        s->SetWnd(x, y, 200, 24, 11);
        s->SetImage(0, m_host->GetTex(4), 1);
        s->SetWndColor(0xFF000021, 0xFF000022);
        s->SetStandard("volume");
        s->SetButton(8, 2, 1, 0.5f, 0xFF00FF00);
        s->SetCommand(71, UI_EVENT_COMMAND, m_host);
        return s;
    }
    cTabControl2* Strip(cDialog* d, int horizontal, int offset)
    {
        const char* kTraceName = "Live::Strip";
        cTabControl2* t = SNEW cTabControl2(d);
        t->SetWnd(20, 20, 400, 300, 5);
        t->SetHorizontal(horizontal);
        t->SetDlgParent(d);
        d->AddChild(t);
        t->SetTabButtons(148, 32, 2, m_host->GetTex(16), 1);
        t->SetTabFont(1, 0.8f, 2, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004);
        t->SetTabTextPos(10, 15);
        t->SetDistance(4, 6, offset);
        t->AddTabButton("Host Game");
        t->AddTabButton("Join Game");
        t->SetWndColor(0xFF000101, 0xFF000102, 0xFF000103);
        return t;
    }
};
} // namespace

TEST_F(Live, TheSkinnedSlidersPartsAndLook)
{
    cDialog* d = OpenDialog();
    cSlider2* s = Slider(d, 100.5f, 100);
    EXPECT_EQ(s->m_owner, d);
    EXPECT_EQ(s->m_max, 100);
    EXPECT_EQ(s->m_sounds[2], -1); // no sound of its own
    ASSERT_NE(s->m_thumb, nullptr);
    EXPECT_EQ(s->m_thumb->m_parent, s);
    EXPECT_FLOAT_EQ(s->m_thumb->m_x, 0.0f);
    EXPECT_FLOAT_EQ(s->m_thumb->m_y, (24.0f - 21.0f) * 0.5f);
    EXPECT_EQ(s->m_thumb->m_trackLength, int(200.0f - 28.0f + 1.0f));
    EXPECT_EQ(s->m_thumb->m_tints[0], 0xFF000022u);
    EXPECT_FLOAT_EQ(s->m_height, 24.0f); // unlike the first slider it does not grow
    // The low end overlaps the track by one unit; the high end starts at its end.
    EXPECT_FLOAT_EQ(s->m_lowEnd->m_x, 1.0f - 31.0f);
    EXPECT_FLOAT_EQ(s->m_highEnd->m_x, 200.0f);
    EXPECT_FLOAT_EQ(s->m_lowEnd->m_y, (24.0f - 14.0f) * 0.5f);
    EXPECT_EQ(s->m_lowEnd->m_tints[3], 0xFFFFFFFFu);
    EXPECT_EQ(s->m_lowEnd->m_owner, s);
    EXPECT_EQ(s->m_tints[1], 0xFF000021u);
    // Drawn: own look, thumb, low end, high end (over the thumb), then the caption.
    s->SetRirar(100);
    s->PlaceThumb();
    Drawn();
    s->Draw();
    const tDrawn drawn = Drawn();
    const int thumb = m_host->m_tables[3].cell[0][0].shader;
    const int low = m_host->m_tables[1].cell[0][0].shader;
    const int high = m_host->m_tables[2].cell[0][0].shader;
    int at[3] = {-1, -1, -1}, caption = 0;
    float captionX = 1e9f;
    for (size_t i = 0; i < drawn.quads.size(); ++i)
    {
        const tQuad& q = drawn.quads[i];
        for (int k = 0; k < 3; ++k)
            if (q.shader == (k == 0 ? thumb : k == 1 ? low : high) && at[k] < 0)
                at[k] = int(i);
        if (q.colour == 0xFF00FF00u)
            ++caption, captionX = std::min(captionX, q.x0);
    }
    ASSERT_GE(at[0], 0);
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
    EXPECT_EQ(caption, 4); // "100%"
    EXPECT_NEAR(captionX, 100.5f + 200.0f + 8.0f, 2.0f);
    EXPECT_TRUE(drawn.lines.empty()); // no frame lines
    s->SetSlider(0, 50, 1);
    s->SetRirar(25);
    s->Draw();
    caption = 0;
    for (const tQuad& q : Drawn().quads)
        caption += q.colour == 0xFF00FF00u;
    EXPECT_EQ(caption, 2);
    // Dragging works as the first slider's: the end of the track is the maximum.
    s->SetSlider(0, 100, 1);
    s->SetRirar(0);
    s->PlaceThumb();
    float tx, ty;
    s->m_thumb->GetGlobalPos(&tx, &ty);
    PointerTo(int(tx) + 3, int(ty) + 3);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    PointerTo(int(tx) + 3 + 173, int(ty) + 3);
    Pump();
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(s->GetRirar(), 100);
}

TEST_F(Live, TheTabStripsPlacementAndTheLiftedActiveTab)
{
    cDialog* d = OpenDialog();
    cTabControl2* t = Strip(d, 1, 1);
    // Offset 1 is the base class's place.
    cTabControl base(nullptr);
    base.SetWnd(20, 20, 400, 300, 5);
    base.SetTabButtons(148, 32, 2, m_host->GetTex(16), 1);
    base.m_tabSpacing = 4;
    base.AddTabButton("Host Game");
    base.AddTabButton("Join Game");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(t->TabAt(i)->m_x, base.TabAt(i)->m_x);
        EXPECT_FLOAT_EQ(t->TabAt(i)->m_y, base.TabAt(i)->m_y);
    }
    cTabControl2* lower = Strip(d, 1, -3);
    EXPECT_FLOAT_EQ(lower->TabAt(0)->m_y, 300.0f - 32.0f - 3.0f);
    cTabControl2* down = Strip(d, 0, 1);
    EXPECT_FLOAT_EQ(down->TabAt(1)->m_y, 36.0f);

    // The active tab of a horizontal strip: cells 3 to 8 of the pressed state, in the checked
    // tint, lifted by 6; the other tab draws itself.
    cWnd* active = t->TabAt(0);
    float gx, gy;
    active->GetGlobalPos(&gx, &gy);
    Drawn();
    t->Draw();
    const tDrawn drawn = Drawn();
    const tImageCell* pressed = m_host->m_tables[16].cell[2];
    std::vector<tQuad> cells[9];
    for (const tQuad& q : drawn.quads)
        for (int n = 0; n < 9; ++n)
            if (q.shader == pressed[n].shader && q.colour == 0xFF000103u)
                cells[n].push_back(q);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(cells[n].empty()) << n; // the top row is left out
    for (int n = 3; n < 9; ++n)
        ASSERT_EQ(cells[n].size(), 1u) << n;
    const float w = active->m_width, h = active->m_height;
    EXPECT_NEAR(cells[3][0].y0, gy - 6.0f, 0.01f);
    EXPECT_NEAR(cells[3][0].y1, gy + h - pressed[6].height, 0.01f);
    EXPECT_NEAR(cells[4][0].x0, gx + active->m_tex.cell[0][3].width, 0.01f);
    EXPECT_NEAR(cells[4][0].x1, gx + w - active->m_tex.cell[0][6].width, 0.01f);
    EXPECT_NEAR(cells[8][0].x0, gx + w - pressed[8].width, 0.01f);
    EXPECT_NEAR(cells[8][0].y1, gy + h, 0.01f);
    // The inactive tab in its own look (state 0 images).
    const int inactiveCell = m_host->m_tables[16].cell[0][4].shader;
    int inactive = 0;
    for (const tQuad& q : drawn.quads)
        inactive += q.shader == inactiveCell;
    EXPECT_GE(inactive, 1);
    // A vertical strip draws every tab with its own look: all nine cells of the active tab,
    // the top row too, nothing lifted.
    down->Draw();
    int top = 0;
    float topY = 1e9f;
    for (const tQuad& q : Drawn().quads)
        for (int n = 0; n < 3; ++n)
            if (q.shader == pressed[n].shader && q.colour == 0xFF000103u)
                ++top, topY = std::min(topY, q.y0);
    EXPECT_EQ(top, 3);
    float vx, vy;
    down->TabAt(0)->GetGlobalPos(&vx, &vy);
    EXPECT_NEAR(topY, vy, 0.01f);
}

TEST_F(Live, TheSignedEntryShowsASignAndYieldsThePositiveValue)
{
    cDialog* d = OpenDialog();
    const char* kTraceName = "signed";
    cNumInputLineNeg* n = SNEW cNumInputLineNeg(d);
    n->SetWnd(100, 100, 150, 24, 12);
    n->SetInputLine(1, 0.5f, 6, 8, 0xFF00FF00);
    n->SetStandard("", "");
    EXPECT_EQ(n->m_type, WND_NUMINPUTLINE);
    n->SetActive();
    cFont* font = m_host->GetFont(1);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    const float minus = font->GetCharWidth('-');
    Drawn();
    n->Draw();
    tDrawn drawn = Drawn();
    int glyphs = 0;
    for (const tQuad& q : drawn.quads)
        glyphs += q.colour == 0xFF00FF00u;
    EXPECT_EQ(glyphs, 1); // "-"
    ASSERT_EQ(drawn.lines.size(), 2u);
    EXPECT_FLOAT_EQ(drawn.lines[0].x0, std::ceil(100.0f + 8.0f + minus));
    // Typing 2 and 5: "-25", the caret after the sign and the digits, the value 25.
    d->m_selected = n;
    Tap(SDL_SCANCODE_2);
    Tap(SDL_SCANCODE_5);
    EXPECT_STREQ(n->GetText(), "25");
    n->Draw();
    drawn = Drawn();
    glyphs = 0;
    for (const tQuad& q : drawn.quads)
        glyphs += q.colour == 0xFF00FF00u;
    EXPECT_EQ(glyphs, 3);
    if (!drawn.lines.empty())
    {
        EXPECT_FLOAT_EQ(drawn.lines[0].x0, std::ceil(100.0f + 8.0f + n->m_caretX + minus));
    }
    int value = -1;
    n->GetData(&value);
    EXPECT_EQ(value, 25);
    EXPECT_EQ(n->DataSize(), 4);
    // Disabled: the box alone.
    n->m_state = 3;
    n->Draw();
    drawn = Drawn();
    for (const tQuad& q : drawn.quads)
        EXPECT_NE(q.colour, 0xFF00FF00u);
    EXPECT_TRUE(drawn.lines.empty());
    n->m_state = 0;
    n->SetInactive();
}
