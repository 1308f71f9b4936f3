// The key-binding list on the real menu host and skin: random capture sequences (printed seed)
// against a model of the binding rules, the cell hit test's edges, and a capture through real SDL
// input with the blinking cursor on the replaced clock.
#include "menu/InputList.h"

#include "MenuTestSupport.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "menu/Menu.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace menutest;

namespace
{
class KeyList : public MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        g_menuMode = 0;
        Host(new cMenu(nullptr));
        ResetKeyActions();
        m_page = new cDialog(m_menu);
        m_page->SetWnd(0, 0, 640, 480, 903);
        m_page->ExecuteDlg(m_page);
        m_list = new cInputList(m_page);
        m_list->SetWnd(32, 130, 480, 140, 1077);
        m_list->SetImage(4, m_page->GetTex(-1), 1);
        m_list->SetColor(0);
        m_list->SetListColors(1, 0.5f, 0xFF989D69, 0xFFDDD151, 0xFFE6D1B1);
        m_list->SetCell(20, 2, 3);
        m_list->m_rowCount = kKeyActionCount;
        m_list->SetDlgParent(m_page);
        m_list->SetUnavailableKeys();
        m_page->AddChild(m_list);
        m_list->SetColumns(3);
        m_list->SetColumnsWidth(210, 120, 120);
        m_list->SetColumnsStyle(0, 1, 1);
        for (int j = 0; j < kKeyActionCount; ++j)
        {
            m_list->m_primaryKeysShown[j] = g_keyActions[j].m_key1;
            m_list->m_secondaryKeysShown[j] = g_keyActions[j].m_key2;
            m_list->SetColumnsText(uint32_t(-1), g_keyActions[j].m_name,
                                   Name(g_keyActions[j].m_key1), Name(g_keyActions[j].m_key2));
        }
        m_page->m_tabCount = 1;
        MenuFrame();
    }
    void TearDown() override
    {
        g_textEntry = 0;
        MenuFixture::TearDown();
        ResetKeyActions();
    }
    const char* Name(int key) { return key >= 0 ? m_input->GetKeyName(key) : "none"; }
    // The centre of a visible cell in screen pixels.
    void CellCentre(int row, int column, int* x, int* y)
    {
        float gx, gy;
        m_list->GetGlobalPos(&gx, &gy);
        const float widths[3] = {210, 120, 120};
        float left = gx + m_list->m_textLeft;
        for (int i = 0; i < column; ++i)
            left += widths[i] * g_uiScaleX;
        *x = int(left + widths[column] * g_uiScaleX / 2);
        *y = int(gy + (row + 0.5f) * m_list->m_lineHeight);
    }
    void Send(int type, int key, int x = 0, int y = 0)
    {
        tEvent e = {};
        e.type = type;
        e.input.key = key;
        e.input.x = x;
        e.input.y = y;
        m_list->HandleEvent(&e);
    }

    cDialog* m_page = nullptr;
    cInputList* m_list = nullptr;
};
} // namespace

TEST_F(KeyList, TheHitTestFindsCellsWithStrictEdges)
{
    EXPECT_EQ(m_list->m_type, 22);
    const int visible = int(m_list->m_height / m_list->m_lineHeight);
    int x = 0, y = 0;
    for (int row = 0; row < visible; ++row)
        for (int column = 0; column < 3; ++column)
        {
            CellCentre(row, column, &x, &y);
            EXPECT_EQ(m_list->MouseInCell(x, y), row * 3 + (column == 0 ? 1 : column))
                << row << " " << column;
        }
    float gx, gy;
    m_list->GetGlobalPos(&gx, &gy);
    // A row's top edge and the first column's left edge are outside; below the last whole
    // visible row nothing is found.
    CellCentre(1, 1, &x, &y);
    EXPECT_EQ(m_list->MouseInCell(x, int(gy + m_list->m_lineHeight)), -1);
    EXPECT_EQ(m_list->MouseInCell(int(gx + m_list->m_textLeft), y), -1);
    EXPECT_EQ(m_list->MouseInCell(x, int(gy + visible * m_list->m_lineHeight + 2)), -1);
    EXPECT_EQ(m_list->MouseInCell(x, int(gy) - 3), -1);
}

// Random double clicks, Enter, keys and buttons against the model of the binding rules.
TEST_F(KeyList, RandomCapturesFollowTheModel)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int primary[kKeyActionCount], secondary[kKeyActionCount];
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        primary[j] = g_keyActions[j].m_key1;
        secondary[j] = g_keyActions[j].m_key2;
    }
    const int unavailable[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 183, 197, 70, 69, 41};
    bool capturing = false;
    int cellRow = -1, cellColumn = -1;
    const int visible = int(m_list->m_height / m_list->m_lineHeight);
    for (int step = 0; step < 3000; ++step)
    {
        const int what = int(random() % 6);
        if (what == 0 && !capturing)
        {
            // A double click on a visible cell (the name column edits the key).
            const int row = int(random() % unsigned(visible)), column = int(random() % 3);
            int x, y;
            CellCentre(row, column, &x, &y);
            Send(UI_EVENT_DOUBLECLICK, UI_KEY_MOUSE_LEFT, x, y);
            capturing = true;
            cellRow = row + m_list->m_firstLine;
            cellColumn = column == 0 ? 1 : column;
            EXPECT_EQ(m_list->m_selectedIndex, cellRow);
        }
        else if (what == 1 && !capturing)
        {
            // Enter on a selected row: visible ones edit its key, one scrolled above starts
            // nothing.
            const int row = int(random() % unsigned(visible + 2)) - 2 + m_list->m_firstLine;
            m_list->m_selectedIndex = m_list->m_cursor = row;
            Send(UI_EVENT_RELEASE, 28);
            cellRow = m_list->m_selectedIndex;
            capturing = cellRow >= m_list->m_firstLine;
            cellColumn = 1;
        }
        else
        {
            // A key or a button, pressed or released.
            int key;
            const int pick = int(random() % 10);
            if (pick == 0)
                key = 1;
            else if (pick == 1)
                key = unavailable[random() % 15];
            else if (pick < 4)
                key = 256 + int(random() % 10);
            else
                key = int(random() % 256);
            const bool press = random() % 2 == 0;
            Send(press ? UI_EVENT_PRESS : UI_EVENT_RELEASE, key);
            const bool binding = (!press && key < 256) || (press && key >= 256);
            if (!capturing && !press && key == 28)
            {
                // Enter on the selected row while idle.
                cellRow = m_list->m_selectedIndex;
                capturing = cellRow >= m_list->m_firstLine;
                cellColumn = 1;
            }
            else if (capturing && binding)
            {
                bool refused = false;
                for (int u : unavailable)
                    refused |= u == key;
                if (key == 1)
                    capturing = false;
                else if (!refused)
                {
                    for (int j = 0; j < kKeyActionCount; ++j)
                    {
                        if (primary[j] == key)
                            primary[j] = -1;
                        if (secondary[j] == key)
                            secondary[j] = -1;
                    }
                    (cellColumn == 1 ? primary : secondary)[cellRow] = key;
                    capturing = false;
                }
            }
        }
        ASSERT_EQ(m_list->m_capturing, capturing ? 1 : 0) << "step " << step;
        ASSERT_EQ(g_textEntry, capturing ? 1 : 0) << "step " << step;
        for (int j = 0; j < kKeyActionCount; ++j)
        {
            ASSERT_EQ(m_list->m_primaryKeysShown[j], primary[j]) << "step " << step << " row " << j;
            ASSERT_EQ(m_list->m_secondaryKeysShown[j], secondary[j])
                << "step " << step << " row " << j;
            ASSERT_STREQ(m_list->GetCellText(j, 1), Name(primary[j]))
                << "step " << step << " row " << j;
            ASSERT_STREQ(m_list->GetCellText(j, 2), Name(secondary[j]))
                << "step " << step << " row " << j;
        }
    }
}

// Real input: a double click on "jump"'s alternate key, a digit that is refused, the mouse's
// right button bound on its press; Escape then ends a second capture without change.
TEST_F(KeyList, ACaptureWithRealInputAndABlinkingCursor)
{
    int x, y;
    CellCentre(6, 2, &x, &y);
    MenuClick(x, y);
    MenuFrame(50);
    MenuClick(x, y);
    MenuFrame();
    ASSERT_EQ(m_list->m_capturing, 1);
    EXPECT_EQ(m_list->m_captureCell, 6 * 3 + 2);

    // The cursor: shown for 350 ms, the flipping frame draws no lines, hidden for 150 ms.
    auto lines = [&]
    {
        m_recorder->TakeBatches();
        m_menu->DrawMenu();
        int n = 0;
        for (const uitest::tLine& l : Drawn().lines)
            n += l.colour == 0xFFFAFAFA;
        return n;
    };
    EXPECT_EQ(lines(), 2);
    MenuFrame(349);
    EXPECT_EQ(lines(), 2);
    MenuFrame(1);
    EXPECT_EQ(lines(), 0); // the phase flips
    MenuFrame(149);
    EXPECT_EQ(lines(), 0);
    MenuFrame(1);
    EXPECT_EQ(lines(), 0); // flips back, nothing this frame
    MenuFrame(10);
    EXPECT_EQ(lines(), 2);

    MenuTap(SDL_SCANCODE_1);
    EXPECT_EQ(m_list->m_capturing, 1);
    Button(SDL_BUTTON_RIGHT, true);
    MenuFrame();
    Button(SDL_BUTTON_RIGHT, false);
    MenuFrame();
    EXPECT_EQ(m_list->m_capturing, 0);
    EXPECT_EQ(m_list->m_secondaryKeysShown[6], 257);
    EXPECT_EQ(m_list->m_primaryKeysShown[14], -1); // "ready weapon" had the right button
    EXPECT_STREQ(m_list->GetCellText(14, 1), "none");

    MenuFrame(300);
    CellCentre(0, 0, &x, &y); // the name of "forward": its key
    MenuClick(x, y);
    MenuFrame(50);
    MenuClick(x, y);
    MenuFrame();
    ASSERT_EQ(m_list->m_capturing, 1);
    EXPECT_EQ(m_list->m_captureCell, 1);
    MenuTap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(m_list->m_capturing, 0);
    EXPECT_EQ(m_list->m_primaryKeysShown[0], g_keyActions[0].m_key1);
    EXPECT_EQ(m_menu->GetOpenCount(), 1); // the page is still open
}
