// The protection board with the planning page's set-up (476 x 284 at 12, 12; 5 x 5 cells, picture
// margins 26 and 5) on the test host: its cells and lines against the formulas written out here,
// drags from a list stand-in, moves of the person and the first protector, picking protectors
// off, the refusals, the commands and sounds, the saved cells the board takes from outside
// (off the board, held, the person's), and the pictures on llvmpipe at two screen sizes.
#include "menu/legacy/Protection.h"

#include "LegacySupport.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <cmath>
#include <string>

using namespace legacytest;

namespace
{
constexpr uint32_t kBoardGrid = 0xFF203040;
constexpr uint32_t kBoardSelect = 0xFFE0C010;

class Board : public LegacyFixture
{
protected:
    void Begin(int width = 640, int height = 480, bool gl = false)
    {
        StartAt(width, height, gl);
        LoadGameData("DefineCharacter()\nSet(\"id\", \"1\")\n"
                     "DefineCharacter()\nSet(\"id\", \"6\")\n"
                     "DefineCharacter()\nSet(\"id\", \"11\")\n"
                     "DefineCharacter()\nSet(\"id\", \"12\")\n"
                     "DefineCharacter()\nSet(\"id\", \"13\")\n");
        m_shaders->BeginShadersLoad();
        for (int i = 0; i < 8; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "uitest_c%02d", 10 + i);
            m_face[i] = m_shaders->LoadShader(name);
        }
        m_shaders->EndShadersLoad();
    }
    // The board as the planning page builds it, with the person (id 6) and the first protector.
    cProtection* Make(cDialog* d, int maxAgents = 3, bool first = true)
    {
        const char* kTraceName = "Board::Make";
        cProtection* b = SNEW cProtection(d);
        b->SetWnd(12, 12, 476, 284, 1043);
        b->SetGrid(5, 5, 26.0f, 5.0f);
        b->SetDlgParent(d);
        b->SetProtective(6, m_face[0]);
        b->SetColors(kBoardGrid, kBoardSelect, 0, 0, 0);
        b->SetMaxAgents(maxAgents);
        b->SetDragDrop(3, 10, -1);
        b->SetCommand(137, UI_EVENT_COMMAND, d);
        b->SetSound(1, m_host->GetSound(4));
        b->SetSound(2, m_host->GetSound(5));
        b->SetSound(3, m_host->GetSound(7));
        d->AddChild(b);
        b->SetDragIconSize(52.0f, 48.0f);
        if (first)
            b->AddAgent(1, m_face[1], 0, 23);
        return b;
    }
    cAgentDragSource* Source(cDialog* d, int agentId)
    {
        const char* kTraceName = "Board::Source";
        cAgentDragSource* s = SNEW cAgentDragSource(d, agentId, m_face[2 + agentId % 5], 52.0f, 48.0f);
        s->SetWnd(520, 40 + 40 * float(m_sources++), 40, 30, -1);
        d->AddChild(s);
        return s;
    }
    // Independent geometry: the screen centre of a cell's picture.
    void CellPoint(int cell, int* x, int* y, float dx = 0.5f, float dy = 0.5f) const
    {
        const float sx = float(m_width) / 640.0f, sy = float(m_height) / 480.0f;
        const float cw = 476.0f * sx / 5.0f, ch = (284.0f * sy - 41.0f * sy) / 5.0f;
        const float pw = cw - 52.0f * sx, ph = ch - 10.0f * sy;
        const int r = cell / 5, c = cell % 5;
        *x = int(12.0f * sx + float(c) * cw + 26.0f * sx + dx * pw);
        *y = int(12.0f * sy + float(r) * ch + 5.0f * sy + dy * ph);
    }
    // Press on a window or cell, move to a cell (or a point), release.
    void DragTo(int fromX, int fromY, int toX, int toY)
    {
        // The tones of the last drag have ended (they hold the sound's voices while they play).
        Frame(2000);
        PointerTo(fromX, fromY);
        Pump();
        Button(SDL_BUTTON_LEFT, true);
        Pump();
        PointerTo(toX, toY);
        Pump();
        Button(SDL_BUTTON_LEFT, false);
        Pump();
    }
    void DragFromSource(const cAgentDragSource* s, int cell)
    {
        int sx, sy, x, y;
        CentreOf(s, &sx, &sy);
        CellPoint(cell, &x, &y);
        DragTo(sx, sy, x, y);
    }
    void DragCell(int from, int to)
    {
        int fx, fy, x, y;
        CellPoint(from, &fx, &fy);
        CellPoint(to, &x, &y);
        DragTo(fx, fy, x, y);
    }
    static int CellOf(const cProtection* b, int agentId)
    {
        for (int i = 0; i < b->m_protectors.Count(); ++i)
            if (b->m_protectors.Get(i)->agentId == agentId)
                return b->m_protectors.Get(i)->row * 5 + b->m_protectors.Get(i)->col;
        return -1;
    }
    // The board's invariant: each record on its own cell holding its index, the person on 111.
    static void ExpectConsistent(const cProtection* b)
    {
        int held = 0;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
            {
                const int v = b->m_cells[r][c];
                if (v == 111)
                {
                    EXPECT_EQ(r, b->m_personRow);
                    EXPECT_EQ(c, b->m_personCol);
                }
                else if (v >= 0)
                {
                    ++held;
                    ASSERT_LT(v, b->m_protectors.Count());
                    EXPECT_EQ(b->m_protectors.Get(v)->row, r);
                    EXPECT_EQ(b->m_protectors.Get(v)->col, c);
                }
            }
        EXPECT_EQ(held, b->m_protectors.Count());
    }
    int m_face[8];
    int m_sources = 0;
};
} // namespace

// Cells, pictures, lines and frames against the formulas, at both sizes.
TEST_F(Board, GridLinesPicturesAndFramesFollowTheFormulas)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        Begin(w, h);
        Saved();
        cProtection* b = Make(OpenRecording());
        const float sx = float(w) / 640.0f, sy = float(h) / 480.0f;
        const float ox = 12.0f * sx, oy = 12.0f * sy, gw = 476.0f * sx, gh = (284.0f - 41.0f) * sy;
        EXPECT_NEAR(b->m_cellWidth, gw / 5.0f, 1e-3f);
        EXPECT_NEAR(b->m_cellHeight, gh / 5.0f, 1e-3f);
        EXPECT_NEAR(b->m_picWidth, gw / 5.0f - 52.0f * sx, 1e-3f);
        EXPECT_NEAR(b->m_picHeight, gh / 5.0f - 10.0f * sy, 1e-3f);
        Drawn();
        b->Draw();
        const uitest::tDrawn drawn = Drawn();
        std::vector<uitest::tLine> grid, frame;
        for (const uitest::tLine& l : drawn.lines)
            (l.colour == kBoardGrid ? grid : frame).push_back(l);
        ASSERT_EQ(grid.size(), 12u);
        for (int r = 0; r <= 5; ++r)
        {
            const float y = std::ceil(oy + float(r) * gh / 5.0f);
            EXPECT_NEAR(grid[size_t(r)].x0, std::ceil(ox), 1e-3f);
            EXPECT_NEAR(grid[size_t(r)].x1, std::ceil(ox + gw), 1e-3f);
            EXPECT_NEAR(grid[size_t(r)].y0, y, 1e-3f);
        }
        for (int c = 0; c <= 5; ++c)
        {
            const uitest::tLine& l = grid[size_t(6 + c)];
            EXPECT_NEAR(l.x0, std::ceil(ox + float(c) * gw / 5.0f), 1e-3f);
            EXPECT_NEAR(l.y0, std::ceil(oy), 1e-3f);
            EXPECT_NEAR(l.y1, std::ceil(oy + gh) + 1.0f, 1e-3f);
        }
        // Agent 1 on cell 0, selected: its frame one pixel outside the picture.
        ASSERT_EQ(frame.size(), 4u);
        const float left = ox + 26.0f * sx, top = oy + 5.0f * sy;
        const float L = std::ceil(left - 1), T = std::ceil(top - 1),
                    R = std::ceil(left + b->m_picWidth), B = std::ceil(top + b->m_picHeight);
        EXPECT_EQ(frame[0].colour, kBoardSelect);
        EXPECT_NEAR(frame[0].x0, L, 1e-3f);
        EXPECT_NEAR(frame[0].y0, T, 1e-3f);
        EXPECT_NEAR(frame[0].x1, R, 1e-3f);
        EXPECT_NEAR(frame[3].y1, B + 1.0f, 1e-3f);
        bool picture = false;
        for (const uitest::tQuad& q : drawn.quads)
            if (q.shader == m_face[1])
            {
                picture = true;
                EXPECT_NEAR(q.x0, left, 1e-3f);
                EXPECT_NEAR(q.y1, top + b->m_picHeight, 1e-3f);
            }
        EXPECT_TRUE(picture);
        // The person stands in the centre cell.
        EXPECT_EQ(b->m_cells[2][2], 111);
        ASSERT_NE(b->m_personImage, nullptr);
        EXPECT_NEAR(b->m_personImage->m_x, 2.0f * gw / 5.0f + 26.0f * sx, 1e-3f);
        EXPECT_STREQ(b->m_agentsLabel->GetText(), "Agents places left < 2 >");
        TearDown();
    }
}

// Agents from the list onto free cells with real input, up to the maximum; the refusals (a held
// cell, the person's cell, an agent already there, a full board) each end with the fail sound.
TEST_F(Board, DropsFromTheListAndTheirRefusals)
{
    Begin();
    Saved();
    cRecordingDialog* d = OpenRecording();
    cProtection* b = Make(d, 3);
    cAgentDragSource* a11 = Source(d, 11);
    cAgentDragSource* a12 = Source(d, 12);
    cAgentDragSource* a13 = Source(d, 13);
    Commands();
    Tones();
    DragFromSource(a11, 7);
    EXPECT_EQ(Codes(), (std::vector<int>{518}));
    EXPECT_EQ(Tones(), (std::vector<int>{5}));
    EXPECT_EQ(CellOf(b, 11), 7);
    EXPECT_EQ(b->m_selectedAgent, 11);
    EXPECT_EQ(b->m_lastAgent, 11);
    EXPECT_STREQ(b->m_agentsLabel->GetText(), "Agents places left < 1 >");
    struct tRefusal
    {
        const char* name;
        cAgentDragSource* source;
        int cell;
    };
    for (tRefusal c :
         {tRefusal{"held cell", a12, 7}, tRefusal{"person's cell", a12, 12},
          tRefusal{"first protector's cell", a12, 0}, tRefusal{"already on the board", a11, 9}})
    {
        SCOPED_TRACE(c.name);
        DragFromSource(c.source, c.cell);
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(Tones(), (std::vector<int>{7}));
        EXPECT_EQ(b->m_protectors.Count(), 2);
        ExpectConsistent(b);
    }
    DragFromSource(a12, 24);
    EXPECT_EQ(Codes(), (std::vector<int>{518}));
    Tones();
    EXPECT_EQ(b->m_protectors.Count(), 3);
    EXPECT_STREQ(b->m_agentsLabel->GetText(), "Agents places left < 0 >");
    // Full: the next agent is refused; moving the person and agent 1 still works.
    DragFromSource(a13, 20);
    EXPECT_EQ(CellOf(b, 13), -1);
    EXPECT_EQ(Tones(), (std::vector<int>{7}));
    Tones();
    DragCell(12, 13);
    EXPECT_EQ(b->m_cells[2][3], 111);
    EXPECT_EQ(b->m_cells[2][2], -1);
    EXPECT_EQ(b->m_personCol, 3);
    DragCell(0, 4);
    EXPECT_EQ(CellOf(b, 1), 4);
    EXPECT_EQ(b->m_cells[0][0], -1);
    EXPECT_EQ(b->m_cells[0][4], 0);
    EXPECT_EQ(b->m_selectedAgent, 1);
    Commands();
    EXPECT_EQ(Tones(), (std::vector<int>{4, 5, 4, 5}));
    ExpectConsistent(b);
}

// Picking up record 1 of four: the later records and their cells move down, the label rises by
// one, 519 names the agent; released off the cells it is gone. The person and agent 1 released
// in the label strip go back to their cells.
TEST_F(Board, PickingUpAndPuttingBack)
{
    Begin();
    Saved();
    cRecordingDialog* d = OpenRecording();
    cProtection* b = Make(d, 4);
    b->AddAgent(11, m_face[2], 7, 20);
    b->AddAgent(12, m_face[3], 8, 21);
    b->AddAgent(13, m_face[4], 9, 22);
    EXPECT_STREQ(b->m_agentsLabel->GetText(), "Agents places left < 0 >");
    Commands();
    int x, y;
    CellPoint(7, &x, &y);
    const float sx = 1.0f, sy = 1.0f;
    DragTo(x, y, int(300 * sx), int(280 * sy)); // the label strip
    EXPECT_EQ(Codes(), (std::vector<int>{99, 519}));
    EXPECT_EQ(b->m_lastAgent, 11);
    ASSERT_EQ(b->m_protectors.Count(), 3);
    EXPECT_EQ(b->m_protectors.Get(1)->agentId, 12);
    EXPECT_EQ(b->m_protectors.Get(2)->agentId, 13);
    EXPECT_EQ(b->m_cells[1][2], -1);
    EXPECT_EQ(b->m_cells[1][3], 1);
    EXPECT_EQ(b->m_cells[1][4], 2);
    EXPECT_STREQ(b->m_agentsLabel->GetText(), "Agents places left < 1 >");
    ExpectConsistent(b);
    // The person and agent 1 dropped in the strip: back on their cells.
    CellPoint(12, &x, &y);
    DragTo(x, y, 300, 280);
    EXPECT_EQ(b->m_cells[2][2], 111);
    CellPoint(0, &x, &y);
    DragTo(x, y, 300, 280);
    EXPECT_EQ(CellOf(b, 1), 0);
    EXPECT_EQ(b->m_cells[0][0], 0);
    ExpectConsistent(b);
    // Agent 1 dropped on a held cell stays where it was.
    DragCell(0, 8);
    EXPECT_EQ(CellOf(b, 1), 0);
    ExpectConsistent(b);
}

// Presses: a protector is selected with 99 (and 137 on the right button); the person is selected
// (frame around his cell) without a command; an empty cell changes nothing; SetBehaviour reaches
// the selected protector only.
TEST_F(Board, PressesSelectAndRightPressesAskTheOwner)
{
    Begin();
    Saved();
    cRecordingDialog* d = OpenRecording();
    cProtection* b = Make(d, 3);
    b->AddAgent(11, m_face[2], 7, 21);
    Commands();
    int x, y;
    CellPoint(0, &x, &y);
    Click(x, y, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Codes(), (std::vector<int>{99, 137}));
    EXPECT_EQ(b->m_selectedAgent, 1);
    b->SetBehaviour(20);
    EXPECT_EQ(b->m_protectors.Get(0)->behaviour, 20);
    EXPECT_EQ(b->m_protectors.Get(1)->behaviour, 21);
    CellPoint(12, &x, &y);
    Click(x, y, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(b->m_selectedAgent, -1);
    b->SetBehaviour(22);
    EXPECT_EQ(b->m_protectors.Get(0)->behaviour, 20);
    EXPECT_EQ(b->m_protectors.Get(1)->behaviour, 21);
    CellPoint(3, &x, &y);
    Click(x, y);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(b->m_selectedAgent, -1);
    // The frame now stands around the person's cell.
    Drawn();
    b->Draw();
    int frames = 0;
    for (const uitest::tLine& l : Drawn().lines)
        if (l.colour == kBoardSelect)
        {
            ++frames;
            EXPECT_GE(l.x0, 12.0f + 2.0f * 476.0f / 5.0f);
        }
    EXPECT_EQ(frames, 4);
}

// Saved cells from the profile: off the board, held, or past the board go to the first free cell
// in row order; with none free the protector is left out and its assignment reset. The person:
// 0 and 25 or more give the centre, 7 gives row 1, column 2.
TEST_F(Board, SavedCellsFromOutsideKeepTheBoardWhole)
{
    Begin();
    struct tCase
    {
        int cell;
        int expected;
    };
    cTestProfile& saved = Saved();
    cRecordingDialog* d = OpenRecording();
    cProtection* b = Make(d, 30);
    for (tCase c :
         {tCase{-3, 1}, tCase{24, 24}, tCase{25, 2}, tCase{400, 3}, tCase{7, 7}, tCase{7, 4}})
    {
        SCOPED_TRACE(c.cell);
        const int id = 100 + b->m_protectors.Count();
        EXPECT_EQ(b->AddAgent(id, m_face[2], c.cell, 21), 1);
        EXPECT_EQ(CellOf(b, id), c.expected);
        ExpectConsistent(b);
    }
    // Fill the board (24 cells and the person's), then one more: refused, assignment reset.
    while (b->m_protectors.Count() < 24)
        ASSERT_EQ(b->AddAgent(200 + b->m_protectors.Count(), m_face[2], 0, 21), 1);
    int32_t* block = saved.Block(0);
    block[kLegacyAgentBlock + 20 * 3 + 8] = 27; // character 3 has id 12
    EXPECT_EQ(b->AddAgent(12, m_face[3], 5, 21), 0);
    EXPECT_EQ(block[kLegacyAgentBlock + 20 * 3 + 8], 25);
    EXPECT_EQ(CellOf(b, 12), -1);
    ExpectConsistent(b);

    for (tCase c :
         {tCase{0, 12}, tCase{7, 7}, tCase{24, 24}, tCase{25, 12}, tCase{-4, 12}, tCase{1000, 12}})
    {
        SCOPED_TRACE(c.cell);
        block[kLegacyAgentBlock + 20 * 1 + 10] = c.cell; // character 1 has id 6
        const char* kTraceName = "Board";
        cProtection* p = SNEW cProtection(d);
        p->SetWnd(12, 12, 476, 284, 1043);
        p->SetGrid(5, 5, 26.0f, 5.0f);
        p->SetProtective(6, m_face[0]);
        EXPECT_EQ(p->m_personRow * 5 + p->m_personCol, c.expected);
        EXPECT_EQ(p->m_cells[c.expected / 5][c.expected % 5], 111);
        SDELETE(p);
    }
    // Without a saved game: no picture.
    g_profile->currentGame = -1;
    const char* kTraceName = "Board";
    cProtection* p = SNEW cProtection(d);
    p->SetWnd(12, 12, 476, 284, 1043);
    p->SetGrid(7, 9, 26.0f, 5.0f);
    EXPECT_EQ(p->m_rows, 5);
    EXPECT_EQ(p->m_cols, 5);
    p->SetProtective(6, m_face[0]);
    EXPECT_EQ(p->m_hasPerson, 1);
    EXPECT_EQ(p->m_personImage, nullptr);
    SDELETE(p);
}

// On llvmpipe: a protector's picture colour in its cell and a grid line, at both sizes.
TEST_F(Board, PixelsOfTheBoard)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(w);
        Begin(w, h, true);
        Saved();
        cProtection* b = Make(OpenRecording(), 3);
        b->AddAgent(11, m_face[4], 18, 21);
        Frame();
        ASSERT_EQ(render->BeginFrame(0xFF000000), 1);
        m_host->DrawMenu();
        render->Flush();
        const std::vector<uint8_t> pixels = ReadPixels();
        render->EndFrame(0);
        int x, y;
        CellPoint(18, &x, &y);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, x, y), uitest::GalleryColour(14), 8))
            << std::hex << Pixel(pixels, x, y);
        CellPoint(12, &x, &y);
        EXPECT_TRUE(uitest::Near(Pixel(pixels, x, y), uitest::GalleryColour(10), 8))
            << std::hex << Pixel(pixels, x, y);
        const int lineY = int(std::ceil(12.0f * float(h) / 480.0f));
        EXPECT_TRUE(uitest::Near(Pixel(pixels, x, lineY), kBoardGrid, 8))
            << std::hex << Pixel(pixels, x, lineY);
        TearDown();
    }
}
