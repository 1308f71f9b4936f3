// The weapon picture grid with the equipment box's set-up (five cells of 46 at 1, 14, gap 9) on
// the test host: the cells and hit tests against a brute-force walk, the drawn pictures and
// frames against the formulas written out here, picking, details, drags and double clicks with
// real input, the arrow keys at both ends, the scroll command, the positions outside the list,
// and the pictures on llvmpipe at two screen sizes.
#include "menu/legacy/Arms.h"

#include "LegacySupport.h"
#include "objects/GameData.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"
#include "ui/ScrollBar.h"

#include <cmath>
#include <string>

using namespace legacytest;

namespace
{
constexpr uint32_t kArmsFrame = 0xFF102030;
constexpr uint32_t kArmsActive = 0xFFFFF799;

// One weapon of the test's data script.
struct tArmsWeapon
{
    int type, id, available;
};

class Arms : public LegacyFixture
{
protected:
    void LoadWeapons(const std::vector<tArmsWeapon>& weapons)
    {
        std::string script;
        for (const tArmsWeapon& w : weapons)
            script += "DefineWeapon()\nSet(\"shortname\", \"W" + std::to_string(w.id) +
                      "\")\nSet(\"type\", \"" + std::to_string(w.type) + "\")\nSet(\"id\", \"" +
                      std::to_string(w.id) + "\")\nSet(\"available\", \"" +
                      std::to_string(w.available) + "\")\n";
        LoadGameData(script);
    }
    // The grid as the equipment box builds it, with one picture per weapon of the data (colour
    // shader i for weapon i).
    cArms* Grid(cDialog* d)
    {
        const char* kTraceName = "Arms::Grid";
        cArms* g = SNEW cArms(d);
        g->SetWnd(25, 353, 292, 82, 1033);
        g->SetPicPropreties(5, 46, 46, 1, 14, 9, 0);
        g->SetWndColor(kArmsFrame, 0xFF405060);
        const int n = g_gameData->GetWeaponCount();
        g->SetArmsScroll(0, n - 5 > 0 ? n - 5 : 0, 1, 1);
        g->SetArmsScrollButtons(268, 16, 6, 12, 12, 12, 2, 0);
        g->SetArmsScrollTex(m_host->GetTex(1), m_host->GetTex(2), m_host->GetTex(3));
        g->SetArmsStep(1, 5);
        g->SetSound(1, m_host->GetSound(4));
        m_shaders->BeginShadersLoad();
        for (int i = 0; i < n; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "uitest_c%02d", 1 + i % 20);
            tTexStruct t = EmptyTexStruct();
            t.cell[0][0] = tImageCell{m_shaders->LoadShader(name), 64, 64.0f, 64.0f};
            m_pictureShader.push_back(t.cell[0][0].shader);
            g->AddPic(&t, i);
        }
        m_shaders->EndShadersLoad();
        g->SetDragType(1);
        g->SetDlgParent(d);
        g->SetStaticText(0, 1, "Right click for details", 1, 0.6f, 0xFFFAFAFA);
        d->AddChild(g);
        return g;
    }
    // Independent geometry: the left and top of cell i on the screen.
    void CellRect(int i, float* left, float* top) const
    {
        const float sx = float(m_width) / 640.0f, sy = float(m_height) / 480.0f;
        *left = 25.0f * sx + 1.0f * sx + float(i) * (9.0f * sy + 46.0f * sx);
        *top = 353.0f * sy + 14.0f * sy;
    }
    void ClickCell(int i, int button = SDL_BUTTON_LEFT)
    {
        float l, t;
        CellRect(i, &l, &t);
        Click(int(l) + 10, int(t) + 10, button);
    }
    std::vector<int> m_pictureShader;
};

const std::vector<tArmsWeapon> kSevenWeapons = {{11, 1, 1}, {11, 2, 0}, {12, 3, 1}, {12, 4, 1},
                                                {13, 5, 1}, {14, 6, 1}, {14, 7, 1}};
} // namespace

// Every pixel around the row against the cells written out here, at both sizes.
TEST_F(Arms, HitTestsMatchTheCellsEverywhere)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        StartAt(w, h);
        LoadWeapons(kSevenWeapons);
        cArms* g = Grid(OpenRecording());
        const float cw = 46.0f * float(w) / 640.0f, ch = 46.0f * float(h) / 480.0f;
        int hits = 0;
        for (int y = int(340 * h / 480); y < int(440 * h / 480); ++y)
            for (int x = 0; x < int(340 * w / 640); ++x)
            {
                int expected = -1;
                for (int i = 0; i < 5 && expected == -1; ++i)
                {
                    float l, t;
                    CellRect(i, &l, &t);
                    if (l <= float(x) && float(x) < l + cw && t <= float(y) && float(y) < t + ch)
                        expected = i;
                }
                hits += expected != -1;
                ASSERT_EQ(g->MouseInCells(x, y), expected) << x << "," << y;
            }
        EXPECT_GT(hits, 5 * 40 * 40);
        TearDown();
    }
}

// The sprites and frames of one drawing: pictures over the cells grown by the margin, frames on
// whole pixels with the right edge one longer, the active picture's frame highlighted, cells
// past the list with their frame only; the highlight goes when the active picture scrolls away.
TEST_F(Arms, DrawsPicturesAndFrames)
{
    StartAt(1024, 768);
    LoadWeapons(kSevenWeapons);
    cDialog* d = OpenRecording();
    cArms* g = Grid(d);
    g->m_frameMargin = 1.5f;
    auto frames = [&](const uitest::tDrawn& drawn)
    {
        std::vector<uitest::tLine> out;
        for (const uitest::tLine& l : drawn.lines)
            if (l.colour == kArmsFrame || l.colour == kArmsActive)
                out.push_back(l);
        return out;
    };
    auto pictures = [&](const uitest::tDrawn& drawn)
    {
        std::vector<uitest::tQuad> out;
        float l, t;
        CellRect(0, &l, &t);
        // The scroll bar's parts share the colour shaders; the pictures stand in the row.
        for (const uitest::tQuad& q : drawn.quads)
            if (std::fabs(q.y0 - (t - g->m_frameMargin)) < 0.01f)
                out.push_back(q);
        return out;
    };
    struct tCase
    {
        int first;        // first visible
        int active;       // active position
        int activeCell;   // -1: no highlighted frame
        int pictureCount; // cells with a picture
    };
    for (tCase c : {tCase{0, 0, 0, 5}, tCase{2, 4, 2, 5}, tCase{2, 0, -1, 5}, tCase{4, 6, 2, 3}})
    {
        SCOPED_TRACE(c.first);
        g->m_firstVisible = c.first;
        g->SetActivePicToPos(c.active);
        Drawn();
        g->Draw();
        const uitest::tDrawn drawn = Drawn();
        const std::vector<uitest::tLine> lines = frames(drawn);
        const std::vector<uitest::tQuad> pics = pictures(drawn);
        ASSERT_EQ(lines.size(), 20u);
        ASSERT_EQ(pics.size(), size_t(c.pictureCount));
        for (int i = 0; i < 5; ++i)
        {
            float l, t;
            CellRect(i, &l, &t);
            const float cw = 46.0f * 1.6f, m = 1.5f;
            const float L = std::ceil(l - m), T = std::ceil(t - m), R = std::ceil(l + cw + m),
                        B = std::ceil(t + cw + m);
            const uitest::tLine* f = &lines[size_t(i) * 4];
            const uint32_t colour = i == c.activeCell ? kArmsActive : kArmsFrame;
            const float expected[4][4] = {
                {L, T, R, T}, {L, T, L, B}, {L, B, R, B}, {R, T, R, B + 1}};
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(f[k].colour, colour) << i;
                EXPECT_NEAR(f[k].x0, expected[k][0], 0.01f);
                EXPECT_NEAR(f[k].y0, expected[k][1], 0.01f);
                EXPECT_NEAR(f[k].x1, expected[k][2], 0.01f);
                EXPECT_NEAR(f[k].y1, expected[k][3], 0.01f);
            }
            if (i < c.pictureCount)
            {
                EXPECT_EQ(pics[size_t(i)].shader, m_pictureShader[size_t(c.first + i)]);
                EXPECT_NEAR(pics[size_t(i)].x0, l - m, 0.01f);
                EXPECT_NEAR(pics[size_t(i)].y0, t - m, 0.01f);
                EXPECT_NEAR(pics[size_t(i)].x1, l + cw + m, 0.01f);
                EXPECT_NEAR(pics[size_t(i)].y1, t + cw + m, 0.01f);
                EXPECT_NEAR(pics[size_t(i)].uR, 1.0f, 1e-5f);
            }
        }
    }
}

// Presses, double clicks and keys through SDL: the commands to the owner and the parent, the
// selection, the drags of available pictures only, and the drop on a slot of the kind.
TEST_F(Arms, PicksDragsAndDoubleClicks)
{
    StartAt(640, 480);
    LoadWeapons(kSevenWeapons);
    cRecordingDialog* d = OpenRecording();
    cArms* g = Grid(d);
    const char* kTraceName = "Arms";
    cGroup* group = SNEW cGroup(d);
    group->SetWnd(400, 100, 200, 100, 7);
    group->SetStandard();
    cRadioButton* slot = SNEW cRadioButton(group);
    slot->SetWnd(0, 0, 80, 60, 1028);
    slot->SetStandard("");
    slot->SetDragDrop(2, 11, -1);
    Commands();

    // Left press on cell 2: selected, 93 and 533 to the owner, a drag of weapon 3 (kind 12).
    ClickCell(2);
    EXPECT_EQ(Codes(), (std::vector<int>{93, 533}));
    EXPECT_EQ(g->m_activeIndex, 2);
    EXPECT_EQ(g->m_activeCell, 2);
    EXPECT_EQ(g->m_activePic, g->PicAt(2));
    // The release over the grid ended the drag with nothing taken.
    EXPECT_EQ(g_dragDrop.active, 0);

    // Right press on the unavailable weapon 2: selected, details asked, no drag.
    ClickCell(1, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Codes(), (std::vector<int>{557, 533}));
    EXPECT_EQ(g->m_activeIndex, 1);
    // Left press on it: selected, no drag.
    float l, t;
    CellRect(1, &l, &t);
    PointerTo(int(l) + 5, int(t) + 5);
    Pump();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(g_dragDrop.active, 0);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    Codes();

    // Drag weapon 1 (kind 11) from cell 0 onto the slot.
    CellRect(0, &l, &t);
    PointerTo(int(l) + 7, int(t) + 9);
    Pump();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(g_dragDrop.active, 1);
    EXPECT_EQ(g_dragDrop.kind, 11);
    EXPECT_EQ(g_dragDrop.value, 1);
    EXPECT_NEAR(g_dragDrop.grabX, 7.0f, 1.0f);
    EXPECT_NEAR(g_dragDrop.grabY, 9.0f, 1.0f);
    EXPECT_NEAR(g_dragDrop.iconWidth, 42.0f, 0.01f);
    int sx, sy;
    CentreOf(slot, &sx, &sy);
    PointerTo(sx, sy);
    Pump();
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(slot->m_dragValue, 1);
    EXPECT_EQ(g_dragDrop.active, 0);
    Codes();

    // Double click on weapon 6, the sixth picture: scroll one first with the right arrow from the
    // last cell.
    g->m_activeCell = 4;
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(g->m_firstVisible, 1);
    EXPECT_EQ(g->m_activeIndex, 5);
    EXPECT_EQ(Codes(), (std::vector<int>{93, 533}));
    CellRect(4, &l, &t);
    s_now += 500;
    PointerTo(int(l) + 10, int(t) + 10);
    Pump();
    for (int k = 0; k < 2; ++k)
    {
        Button(SDL_BUTTON_LEFT, true);
        Frame(20);
        Button(SDL_BUTTON_LEFT, false);
        Frame(20);
    }
    Pump();
    d->m_received.clear();
    const std::vector<std::pair<int, cWnd*>> posted = Posted();
    bool to598 = false;
    for (const auto& p : posted)
        to598 |= p.first == 598 && p.second == d;
    EXPECT_TRUE(to598);
    EXPECT_EQ(g_dragDrop.kind, 14);
    EXPECT_EQ(g_dragDrop.value, 6);
    EXPECT_EQ(g_dragDrop.active, 0); // a double click fills the record without dragging
    g_dragDrop.kind = g_dragDrop.value = -1;
}

// The arrow keys at both ends of the list, always posting; command 6 with the bar's value; a
// press past the list; and the positions outside the list that a level excluding every item of a
// kind produces (answered -1, ignored).
TEST_F(Arms, KeysScrollAndPositionsOutsideTheList)
{
    StartAt(640, 480);
    LoadWeapons(kSevenWeapons);
    cRecordingDialog* d = OpenRecording();
    cArms* g = Grid(d);
    Commands();
    // Left at the start: nothing moves, still 93 and 533.
    Tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Codes(), (std::vector<int>{93, 533}));
    EXPECT_EQ(g->m_activeIndex, 0);
    // Right eight times: four cells, then two scrolls, then it stops at the end.
    for (int i = 0; i < 8; ++i)
        Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(g->m_activeCell, 4);
    EXPECT_EQ(g->m_firstVisible, 2);
    EXPECT_EQ(g->m_activeIndex, 6);
    EXPECT_EQ(g->m_activePic, g->PicAt(6));
    EXPECT_EQ(Codes().size(), 16u);
    // Command 6 from the bar: the first visible follows the value, capped at count - cells.
    struct tScroll
    {
        int value, first;
    };
    for (tScroll c : {tScroll{0, 0}, tScroll{1, 1}, tScroll{2, 2}})
    {
        g->m_scrollBar->SetRirar(c.value);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_HSCROLL_CHANGED, g);
        Deliver();
        EXPECT_EQ(g->m_firstVisible, c.first) << c.value;
    }
    g->m_scrollBar->m_max = 9;
    g->m_scrollBar->SetRirar(9);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_HSCROLL_CHANGED, g);
    Deliver();
    EXPECT_EQ(g->m_firstVisible, 2);
    Commands();

    // The item counts by kind and the first picture of each kind.
    EXPECT_EQ(g->m_kindCount[0], 2);
    EXPECT_EQ(g->m_kindCount[1], 2);
    EXPECT_EQ(g->m_kindCount[2], 1);
    EXPECT_EQ(g->m_kindCount[3], 2);
    EXPECT_EQ(g->GetIdFromIndex(2, 12), 3);
    EXPECT_EQ(g->GetIdFromIndex(2, 11), -1);
    EXPECT_EQ(g->GetIdFromIndex(7, 14), -1);
    EXPECT_EQ(g->GetIdFromIndex(-1, 11), -1);
    tArmsPic* before = g->m_activePic;
    g->SetActivePicToPos(7);
    EXPECT_EQ(g->m_activePic, before);
    g->SetIdAsCrtPicture(4);
    EXPECT_EQ(g->m_activeIndex, 3);
    g->SetIdAsCrtPicture(99);
    EXPECT_EQ(g->m_activeIndex, 3);
    g->ChangeWeaponAvail(3, 0);
    EXPECT_EQ(g->PicAt(2)->available, 0);
}

// A grid of two pictures: a press on a cell past the list selects nothing and posts nothing.
TEST_F(Arms, CellsPastTheListTakeNothing)
{
    StartAt(640, 480);
    LoadWeapons({{11, 1, 1}, {12, 2, 1}});
    cRecordingDialog* d = OpenRecording();
    cArms* g = Grid(d);
    Commands();
    ClickCell(3);
    ClickCell(4, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(g->m_activeIndex, 0);
    EXPECT_EQ(g_dragDrop.active, 0);
}

// On llvmpipe: the picture's colour inside its cell and the highlight on the active frame's
// top edge, at both sizes.
TEST_F(Arms, PixelsOfThePicturesAndTheHighlight)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        StartAt(w, h, true);
        LoadWeapons(kSevenWeapons);
        cArms* g = Grid(OpenRecording());
        g->SetActivePicToPos(1);
        Frame();
        ASSERT_EQ(render->BeginFrame(0xFF000000), 1);
        m_host->DrawMenu();
        render->Flush();
        const std::vector<uint8_t> pixels = ReadPixels();
        render->EndFrame(0);
        for (int i = 0; i < 5; ++i)
        {
            float l, t;
            CellRect(i, &l, &t);
            EXPECT_TRUE(uitest::Near(Pixel(pixels, int(l) + 20, int(t) + 20),
                                     uitest::GalleryColour(1 + i), 8))
                << i << " " << std::hex << Pixel(pixels, int(l) + 20, int(t) + 20);
        }
        float l, t;
        CellRect(1, &l, &t);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, int(l) + 20, int(std::ceil(t))), kArmsActive, 8))
            << std::hex << Pixel(pixels, int(l) + 20, int(std::ceil(t)));
        CellRect(2, &l, &t);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, int(l) + 20, int(std::ceil(t))), kArmsFrame, 8))
            << std::hex << Pixel(pixels, int(l) + 20, int(std::ceil(t)));
        TearDown();
    }
}
