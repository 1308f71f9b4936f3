// The picture scroller with the planning screen's set-up (108 x 367, three cells, portraits of
// 41 in cells of 92 x 95): its buttons' limits, picking by click and keys with command 14 and the
// own command, drags of available pictures onto slots of the same kind with the grab offset
// scaled to the icon, the cell edges, texts cut to their fields, the drawing in detail mode and
// outside it, and random clicks, keys and drags against models of the Part.
#include "ui/PicScroll.h"

#include "ControlsSupport.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace uitest;

namespace
{
const char* kNames[5] = {"Ash", "Birch", "Cedar", "Dune", "Elm"};

class Pictures : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        m_shaders->BeginShadersLoad();
        for (int i = 0; i < 5; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "uitest_face%d", i);
            m_face[i] = m_shaders->LoadShader(name);
            snprintf(name, sizeof name, "uitest_icon%d", i);
            m_icon[i] = m_shaders->LoadShader(name);
        }
        m_shaders->EndShadersLoad();
    }
    cPicScroll* Scroller(cDialog* d, int pictures)
    {
        const char* kTraceName = "Pictures::Scroller";
        cPicScroll* s = SNEW cPicScroll(d);
        s->SetWnd(6, 60, 108, 367, 4);
        s->SetPicScroll(3, 0, 7, 3);
        s->SetPicPropreties(14, 90, 92, 95, 10, 41, 41);
        s->SetWndColor(0xFF445566, 0xFFFFFFFF, 0xFF808080);
        s->SetButtonDown(93, 19, 2, m_host->GetTex(5));
        s->SetButtonUp(93, 19, 2, m_host->GetTex(6));
        for (int i = 0; i < pictures; ++i)
        {
            tTexStruct face = EmptyTexStruct(), icon = EmptyTexStruct();
            face.cell[0][0] = tImageCell{m_face[i % 5], 64, 41, 41};
            icon.cell[0][0] = tImageCell{m_icon[i % 5], 64, 52, 52};
            s->AddPic(&face, &icon, 100 + i, 200 + i, kNames[i % 5], i % 2 ? "Rear" : "Point",
                      i % 2 ? "P-2" : "R-1", "Light");
        }
        s->SetDragIconSize(52, 52);
        s->SetDragType(1, 10);
        s->SetCommand(60, UI_EVENT_COMMAND, m_host);
        s->SetFont(1, 0.8f, 0xFFFAFAFA);
        s->SetSound(1, m_host->GetSound(4));
        s->SetToolTipText("Right click on agent to equip");
        s->SetStandard();
        return s;
    }
    // The centre of cell i.
    static void CellPoint(const cPicScroll* s, int i, int* x, int* y, float dx = 20, float dy = 20)
    {
        float gx, gy;
        s->GetGlobalPos(&gx, &gy);
        *x = int(gx + s->m_cellX + dx);
        *y = int(gy + s->m_cellY + (s->m_spacing + s->m_cellHeight) * float(i) + dy);
    }
    // The pointer back over the first cell: the scroller lets go of a button that took the keys.
    void LeaveButton(const cPicScroll* s)
    {
        int x, y;
        CellPoint(s, 0, &x, &y, 30, 40);
        PointerTo(x, y);
        Pump();
        ASSERT_EQ(s->m_selected, nullptr);
    }
    // Four drop targets in a group at (200, 60), 100 apart and 60 x 60, of the pictures' kind but
    // the last; the group posts 61.
    void Slots(cDialog* d, cRadioButton* (&slots)[4])
    {
        const char* kTraceName = "Pictures::Slots";
        cGroup* g = SNEW cGroup(d);
        g->SetWnd(200, 60, 400, 80, 8);
        g->SetStandard();
        g->SetCommand(61, UI_EVENT_COMMAND, m_host);
        for (int i = 0; i < 4; ++i)
        {
            slots[i] = SNEW cRadioButton(g);
            slots[i]->SetWnd(float(i) * 100, 0, 60, 60, 70 + i);
            slots[i]->SetStandard("");
            slots[i]->SetDragDrop(2, i == 3 ? 11 : 10, -1);
        }
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const auto& c : Posted())
            out.push_back(c.first);
        return out;
    }
    int m_face[5], m_icon[5];
};
} // namespace

TEST_F(Pictures, TheButtonsStopAtTheEndsOfTheList)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    EXPECT_EQ(s->m_owner, d);
    EXPECT_EQ(s->m_detail, 1);
    EXPECT_EQ(s->m_active, s->PictureAt(0));
    // The down button at the top, the up button at the bottom.
    EXPECT_FLOAT_EQ(s->m_down->m_y, 4.0f);
    EXPECT_FLOAT_EQ(s->m_up->m_y, 367.0f - 3.0f - 19.0f);
    float ux, uy, dx, dy;
    s->m_up->GetGlobalPos(&ux, &uy);
    s->m_down->GetGlobalPos(&dx, &dy);
    const int expected[] = {1, 2, 2};
    for (int want : expected)
    {
        Click(int(ux) + 10, int(uy) + 5);
        EXPECT_EQ(s->m_scroll, want);
    }
    const int back[] = {1, 0, 0};
    for (int want : back)
    {
        Click(int(dx) + 10, int(dy) + 5);
        EXPECT_EQ(s->m_scroll, want);
    }
    const std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 12), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 13), 3);
}

TEST_F(Pictures, KeysMoveTheCellThenTheList)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    d->m_selected = s;
    Deliver();
    Posted();
    const struct
    {
        int key, cell, scroll, active;
    } steps[] = {{UI_KEY_DOWN, 1, 0, 1}, {UI_KEY_DOWN, 2, 0, 2}, {UI_KEY_DOWN, 2, 1, 3},
                 {UI_KEY_DOWN, 2, 2, 4}, {UI_KEY_DOWN, 2, 2, 4}, {UI_KEY_UP, 1, 2, 3},
                 {UI_KEY_UP, 0, 2, 2},   {UI_KEY_UP, 0, 1, 1},   {UI_KEY_UP, 0, 0, 0},
                 {UI_KEY_UP, 0, 0, 0}};
    std::vector<int> changes;
    for (const auto& k : steps)
    {
        const int before = s->m_activeIndex;
        EXPECT_EQ(Send(d, InputEvent(UI_EVENT_RELEASE, 0, 0, k.key)).type, UI_EVENT_NONE);
        EXPECT_EQ(s->m_selectedCell, k.cell);
        EXPECT_EQ(s->m_scroll, k.scroll);
        EXPECT_EQ(s->m_active, s->PictureAt(k.active));
        Deliver();
        changes.push_back(int(Codes().size()));
        (void)before;
    }
    // Command 14 only when the active picture changed.
    EXPECT_EQ(changes, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
    // The first press does nothing; Enter posts the own command and is left unconsumed.
    EXPECT_NE(Send(d, InputEvent(UI_EVENT_PRESS, 0, 0, UI_KEY_DOWN)).type, UI_EVENT_NONE);
    EXPECT_NE(Send(s, InputEvent(UI_EVENT_RELEASE, 0, 0, UI_KEY_ENTER)).type, UI_EVENT_NONE);
    Deliver();
    EXPECT_EQ(Codes(), std::vector<int>{60});
    // Beyond the list: nothing.
    s->SetActivePicToPos(9);
    EXPECT_EQ(s->m_active, s->PictureAt(0));
}

TEST_F(Pictures, ClicksPickAndDragTheActivePicture)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    Deliver();
    Posted();
    Tones();
    int x, y;
    // A left click on the active picture: no change, the sound, and a drag.
    CellPoint(s, 0, &x, &y, 10, 20);
    PointerTo(x, y);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(Codes(), std::vector<int>());
    EXPECT_EQ(Tones(), std::vector<int>{4});
    EXPECT_EQ(g_dragDrop.active, 1);
    EXPECT_EQ(g_dragDrop.iconShown, 0);
    EXPECT_EQ(g_dragDrop.value, 100);
    EXPECT_EQ(g_dragDrop.kind, 10);
    EXPECT_EQ(g_dragDrop.icon.shader, m_icon[0]);
    EXPECT_FLOAT_EQ(g_dragDrop.iconWidth, 52.0f);
    EXPECT_FLOAT_EQ(g_dragDrop.grabX, 10.0f * 52.0f / 41.0f);
    EXPECT_FLOAT_EQ(g_dragDrop.grabY, 20.0f * 52.0f / 41.0f);
    EXPECT_EQ(s->m_dragValue, 100);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    EXPECT_EQ(g_dragDrop.active, 0); // dropped on nothing: the manager ends it
    // A press on the text area of the second cell picks without a drag.
    CellPoint(s, 1, &x, &y, 60, 60);
    Click(x, y);
    EXPECT_EQ(s->m_active, s->PictureAt(1));
    EXPECT_EQ(s->m_selectedCell, 1);
    EXPECT_EQ(Codes(), std::vector<int>{14});
    EXPECT_EQ(g_dragDrop.kind, -1);
    // An unavailable picture can be picked but not dragged.
    s->SetAvailable(102, 0);
    CellPoint(s, 2, &x, &y, 5, 5);
    PointerTo(x, y);
    Frame();
    Button(SDL_BUTTON_LEFT, true);
    Pump();
    EXPECT_EQ(s->m_active, s->PictureAt(2));
    EXPECT_EQ(g_dragDrop.active, 0);
    Button(SDL_BUTTON_LEFT, false);
    Pump();
    // A right click picks and posts the own command after 14.
    Codes();
    CellPoint(s, 0, &x, &y);
    Click(x, y, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Codes(), (std::vector<int>{14, 60}));
    // Presses outside the cells are consumed and change nothing.
    float gx, gy;
    s->GetGlobalPos(&gx, &gy);
    EXPECT_EQ(
        Send(d, InputEvent(UI_EVENT_PRESS, int(gx) + 2, int(gy) + 40, UI_KEY_MOUSE_LEFT)).type,
        UI_EVENT_NONE);
    EXPECT_EQ(s->m_active, s->PictureAt(0));
}

TEST_F(Pictures, CellEdgesEmptyCellsAndTexts)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 2); // fewer pictures than cells
    float fx, fy;
    s->GetGlobalPos(&fx, &fy);
    fx += 14;
    fy += 90;
    EXPECT_EQ(s->MouseInCells(int(fx), int(fy)), 0);
    EXPECT_EQ(s->MouseInCells(int(fx) - 1, int(fy)), -1);
    EXPECT_EQ(s->MouseInCells(int(fx) + 91, int(fy) + 94), 0);
    EXPECT_EQ(s->MouseInCells(int(fx) + 92, int(fy)), -1);
    EXPECT_EQ(s->MouseInCells(int(fx), int(fy) + 95), -1); // the gap between cells
    EXPECT_EQ(s->MouseInCells(int(fx), int(fy) + 105), 1);
    EXPECT_EQ(s->MouseInCells(int(fx), int(fy) + 210), 2);
    // The third cell has no picture: consumed, nothing picked.
    Deliver();
    Posted();
    EXPECT_EQ(
        Send(d, InputEvent(UI_EVENT_PRESS, int(fx) + 5, int(fy) + 215, UI_KEY_MOUSE_LEFT)).type,
        UI_EVENT_NONE);
    EXPECT_EQ(s->m_active, s->PictureAt(0));
    EXPECT_EQ(s->m_selectedCell, 0);
    // Texts longer than their fields are cut.
    s->AddPic(nullptr, nullptr, 7, 8, "Cedar-Cedar-Cedar-Cedar-Cedar-Cedar-Cedar",
              "Point-Point-Point-Point", "R-1-R-1-R-1", "Light-Light");
    const tPicture* p = s->PictureAt(2);
    EXPECT_EQ(strlen(p->name), 31u);
    EXPECT_STREQ(p->assignment, "Point-Point-Poi");
    EXPECT_STREQ(p->primary, "R-1-R-1-R");
    EXPECT_STREQ(p->armour, "Light-Lig");
    s->ChangeAssign(8, "Rear-Rear-Rear-Rear");
    char assign[16];
    s->GetAssign(assign, 8);
    EXPECT_STREQ(assign, "Rear-Rear-Rear-");
    s->ChangePrimary(8, "P-2");
    s->ChangeArmor(8, "Light");
    EXPECT_STREQ(p->primary, "P-2");
    s->ChangeArmor(99, "nothing"); // no such id: nothing
    EXPECT_STREQ(p->armour, "Light");
}

TEST_F(Pictures, DrawingInDetailModeAndOutsideIt)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    s->SetAvailable(101, 0);
    Drawn();
    s->Draw();
    tDrawn drawn = Drawn();
    float gx, gy;
    s->GetGlobalPos(&gx, &gy);
    ASSERT_FALSE(drawn.quads.empty());
    EXPECT_EQ(drawn.quads[0].colour, 0xAA000000u);
    EXPECT_NEAR(drawn.quads[0].x1, gx + 108.0f, 0.01f);
    // Portraits: the first at full white, the unavailable one at 0xAA alpha.
    int faces = 0;
    for (const tQuad& q : drawn.quads)
        for (int i = 0; i < 3; ++i)
            if (q.shader == m_face[i])
            {
                ++faces;
                EXPECT_EQ(q.colour, i == 1 ? 0xAAFFFFFFu : 0xFFFFFFFFu);
                EXPECT_NEAR(q.x1 - q.x0, 41.0f, 0.01f);
                EXPECT_NEAR(q.uR, 41.0f / 64.0f, 1e-5f);
            }
    EXPECT_EQ(faces, 3);
    // The active picture's frame, one frame margin around its cell.
    int active = 0;
    for (const tLine& l : drawn.lines)
        active += l.colour == 0xFFFFF799u;
    EXPECT_EQ(active, 4);
    // Outside detail mode: tinted pictures and numbers only.
    s->SetPicPropreties(14, 90, 41, 41, 10, 41, 41);
    EXPECT_EQ(s->m_detail, 0);
    s->SetInsigniaColor(1.0f, 0.5f, 0.0f, 0.3f);
    EXPECT_EQ(s->m_pictureTint, 0xFFFF7F00u);
    s->SetInsigniaColor(2.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s->m_pictureTint, 0xFFFF0000u);
    s->Draw();
    drawn = Drawn();
    int glyphs = 0, tinted = 0;
    for (const tQuad& q : drawn.quads)
    {
        tinted += q.colour == 0xFFFF0000u;
        glyphs += q.colour == 0xFFFAFAFAu;
    }
    EXPECT_EQ(tinted, 3);
    EXPECT_EQ(glyphs, 3); // "1", "2", "3"
    // Detail lines are gone: only the window frame and three cell frames.
    EXPECT_EQ(drawn.lines.size(), 4u + 3u * 4u);
}

TEST_F(Pictures, DraggingOntoSlotsOfTheSameKind)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    cRadioButton* slots[4];
    Slots(d, slots);
    Deliver();
    Posted();
    int x, y;
    CellPoint(s, 0, &x, &y);
    for (int target : {1, 3})
    {
        s_now += 300;
        PointerTo(x, y);
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        PointerTo(220 + 100 * target, 90);
        Pump();
        EXPECT_EQ(g_dragDrop.iconShown, 1);
        Button(SDL_BUTTON_LEFT, false);
        Pump();
    }
    EXPECT_EQ(slots[1]->m_carried, 1);
    EXPECT_EQ(slots[1]->m_dragValue, 100);
    EXPECT_EQ(slots[1]->m_dragTex.cell[0][0].shader, m_icon[0]);
    EXPECT_EQ(slots[3]->m_carried, 0); // another kind
    const std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 15), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 61), 1);
}

// Random button clicks, right clicks on cells and key strokes against a model of the Part: the
// list position, the selected cell, the active picture and the commands in their order (14 before
// the own command, 14 only on a change), for lists shorter and longer than the three cells.
TEST_F(Pictures, RandomClicksAndKeysFollowTheModel)
{
    std::mt19937 rng(4545);
    cDialog* d = OpenDialog();
    for (int count : {2, 5, 7})
    {
        cPicScroll* s = Scroller(d, count);
        d->m_selected = s;
        Deliver();
        Posted();
        float ux, uy, dx, dy;
        s->m_up->GetGlobalPos(&ux, &uy);
        s->m_down->GetGlobalPos(&dx, &dy);
        int scroll = 0, cell = 0, active = 0;
        std::vector<int> want;
        auto activate = [&](int index)
        {
            if (index < count && index != active)
            {
                want.push_back(14);
                active = index;
            }
        };
        for (int i = 0; i < 300; ++i)
        {
            const int what = int(rng() % 6);
            if (what == 0)
            {
                Click(int(ux) + 10, int(uy) + 5);
                LeaveButton(s);
                want.push_back(12);
                if (3 + 1 + scroll <= count)
                    ++scroll;
            }
            else if (what == 1)
            {
                Click(int(dx) + 10, int(dy) + 5);
                LeaveButton(s);
                want.push_back(13);
                if (scroll > 0)
                    --scroll;
            }
            else if (what == 2)
            {
                const int c = int(rng() % 3);
                int x, y;
                CellPoint(s, c, &x, &y, 30, 40);
                Click(x, y, SDL_BUTTON_RIGHT);
                if (c + scroll < count)
                {
                    cell = c;
                    activate(c + scroll);
                    want.push_back(60);
                }
            }
            else
            {
                static const int kTypes[3] = {UI_EVENT_PRESS, UI_EVENT_REPEAT, UI_EVENT_RELEASE};
                static const int kKeys[3] = {UI_KEY_DOWN, UI_KEY_UP, UI_KEY_ENTER};
                const int type = kTypes[rng() % 3], key = kKeys[rng() % 3];
                Send(d, InputEvent(type, 0, 0, key));
                if (type != UI_EVENT_PRESS)
                {
                    if (key == UI_KEY_ENTER)
                        want.push_back(60);
                    else if (key == UI_KEY_DOWN)
                    {
                        if (cell < 2)
                            ++cell;
                        else if (3 + 1 + scroll <= count)
                            ++scroll;
                        activate(cell + scroll);
                    }
                    else
                    {
                        if (cell > 0)
                            --cell;
                        else if (scroll > 0)
                            --scroll;
                        activate(cell + scroll);
                    }
                }
                Deliver();
            }
            ASSERT_EQ(d->m_selected, s) << count << " step " << i << " " << what;
            ASSERT_EQ(s->m_selected, nullptr) << count << " step " << i << " " << what;
            ASSERT_EQ(s->m_scroll, scroll) << count << " step " << i;
            ASSERT_EQ(s->m_selectedCell, cell) << count << " step " << i;
            ASSERT_EQ(s->m_active, s->PictureAt(active)) << count << " step " << i;
            // The buttons' own press and release notes (8, 9) are not the scroller's.
            std::vector<int> codes = Codes();
            codes.erase(
                std::remove_if(codes.begin(), codes.end(), [](int c) { return c == 8 || c == 9; }),
                codes.end());
            ASSERT_EQ(codes, want) << count << " step " << i;
            want.clear();
        }
        d->RemoveChild(s);
        d->m_selected = nullptr;
        SDELETE(s);
    }
}

// Random drags out of the scroller onto four slots (the last of another kind), between clicks on
// its buttons, under real input against a model of the list position, the active picture, the
// drag record (taken only on the picture area of an available picture, with the grab scaled to
// the icon), what each slot carries and the commands in order.
TEST_F(Pictures, RandomDragsOntoSlotsFollowTheModel)
{
    cDialog* d = OpenDialog();
    cPicScroll* s = Scroller(d, 5);
    s->SetAvailable(102, 0);
    cRadioButton* slots[4];
    Slots(d, slots);
    Deliver();
    Posted();
    float ux, uy, dx, dy;
    s->m_up->GetGlobalPos(&ux, &uy);
    s->m_down->GetGlobalPos(&dx, &dy);
    int scroll = 0, active = 0, dropped = g_dragDrop.dropped;
    int carried[4] = {-1, -1, -1, -1}; // the picture each slot holds
    std::mt19937 rng(1145);
    for (int step = 0; step < 200; ++step)
    {
        std::vector<int> want;
        const int what = int(rng() % 4);
        std::string say = "step " + std::to_string(step);
        if (what == 0)
        {
            Click(int(ux) + 10, int(uy) + 5);
            want.push_back(12);
            if (3 + 1 + scroll <= 5)
                ++scroll;
        }
        else if (what == 1)
        {
            Click(int(dx) + 10, int(dy) + 5);
            want.push_back(13);
            if (scroll > 0)
                --scroll;
        }
        else
        {
            const int c = int(rng() % 3), target = int(rng() % 4);
            const int px = 1 + int(rng() % 60);
            int py = 1 + int(rng() % 60);
            // The lower button lies over the bottom of the last cell.
            int x, y;
            CellPoint(s, c, &x, &y, 0, 0);
            py = std::min(py, int(std::max(uy, dy)) - 1 - y);
            say += ": cell " + std::to_string(c) + " at " + std::to_string(px) + "," +
                   std::to_string(py) + " to slot " + std::to_string(target);
            const int index = c + scroll;
            bool dragging = false;
            if (index < 5)
            {
                if (index != active)
                    want.push_back(14);
                active = index;
                dragging = index != 2 && px < 41 && py < 41;
            }
            CellPoint(s, c, &x, &y, float(px), float(py));
            s_now += 300;
            PointerTo(x, y);
            Pump();
            Button(SDL_BUTTON_LEFT, true);
            Pump();
            ASSERT_EQ(g_dragDrop.active, dragging ? 1 : 0) << say;
            ASSERT_EQ(g_dragDrop.iconShown, 0) << say;
            if (dragging)
            {
                ASSERT_EQ(g_dragDrop.value, 100 + index) << say;
                ASSERT_EQ(g_dragDrop.kind, 10) << say;
                ASSERT_EQ(g_dragDrop.icon.shader, m_icon[index]) << say;
                ASSERT_FLOAT_EQ(g_dragDrop.grabX, float(px) * (52.0f / 41.0f)) << say;
                ASSERT_FLOAT_EQ(g_dragDrop.grabY, float(py) * (52.0f / 41.0f)) << say;
                dropped = 0;
            }
            PointerTo(230 + 100 * target, 90);
            Pump();
            ASSERT_EQ(g_dragDrop.iconShown, dragging ? 1 : 0) << say;
            Button(SDL_BUTTON_LEFT, false);
            Pump();
            if (dragging)
            {
                dropped = 1;
                if (target != 3)
                {
                    carried[target] = index;
                    want.push_back(15);
                    want.push_back(61);
                }
            }
            ASSERT_EQ(g_dragDrop.active, 0) << say;
            ASSERT_EQ(g_dragDrop.kind, -1) << say;
            ASSERT_EQ(g_dragDrop.dropped, dropped) << say;
        }
        Deliver();
        std::vector<int> codes = Codes();
        codes.erase(
            std::remove_if(codes.begin(), codes.end(), [](int c) { return c == 8 || c == 9; }),
            codes.end());
        ASSERT_EQ(codes, want) << say;
        ASSERT_EQ(s->m_scroll, scroll) << say;
        ASSERT_EQ(s->m_active, s->PictureAt(active)) << say;
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ(slots[i]->m_carried, carried[i] >= 0 ? 1 : 0) << say << ", slot " << i;
            if (carried[i] >= 0)
            {
                ASSERT_EQ(slots[i]->m_dragValue, 100 + carried[i]) << say << ", slot " << i;
                ASSERT_EQ(slots[i]->m_dragTex.cell[0][0].shader, m_icon[carried[i]]) << say;
                ASSERT_FLOAT_EQ(slots[i]->m_dragWidth, 52.0f) << say;
            }
        }
    }
}
