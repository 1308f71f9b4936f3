// The inventory and pick-item boxes on the real in-game host, with the item lists the host holds
// for the application and the player's mouse: which record fills which cell, the load and its
// text, moving, dropping, picking up and topping up items, and the lists "Ok" leaves in the host
// (what the application sends back to the server).
#include "InGameSupport.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgInventory.h"
#include "menu/legacy/DlgPickItem.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/CheckButton.h"

#include <cmath>
#include <vector>

using namespace legacytest;

namespace
{
class ItemBoxes : public InGameFixture
{
protected:
    void TearDown() override
    {
        InGameFixture::TearDown();
        g_profile = nullptr;
    }
    cDlgInventory* Inventory(const std::vector<tItemInfo>& items)
    {
        Open(GAME_MENU_PAGE_INVENTORY, 0, items.data(), int(items.size()));
        auto* box = dynamic_cast<cDlgInventory*>(Top());
        EXPECT_NE(box, nullptr);
        return box;
    }
    cDlgPickItem* Pick(const std::vector<tItemInfo>& player, const std::vector<tItemInfo>& ground)
    {
        Open(GAME_MENU_PAGE_PICK_ITEM, 0, player.data(), int(player.size()), ground.data(),
             int(ground.size()));
        auto* box = dynamic_cast<cDlgPickItem*>(Top());
        EXPECT_NE(box, nullptr);
        return box;
    }
    // What the application reads from the host after the menu closed.
    std::string PlayerOut()
    {
        tItemInfo player[4], ground[4], equipped[8];
        int p = 0, g = 0, q = 0;
        GameHost()->GetPickItemData(player, &p, ground, &g, equipped, &q);
        return Join(player, p);
    }
    std::string GroundOut()
    {
        tItemInfo player[4], ground[4], equipped[8];
        int p = 0, g = 0, q = 0;
        GameHost()->GetPickItemData(player, &p, ground, &g, equipped, &q);
        return Join(ground, g);
    }
    std::string DroppedOut()
    {
        tItemInfo player[4], ground[4], equipped[8];
        int p = 0, g = 0, q = 0;
        GameHost()->GetPickItemData(player, &p, ground, &g, equipped, &q);
        return Join(equipped, q);
    }
    static std::string Join(const tItemInfo* items, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + Describe(items[i]);
        return s;
    }
    static std::string Cells(const tItemCell* cells, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + (cells[i].weaponId > 0 ? std::to_string(cells[i].weaponId) + ":" +
                                                               std::to_string(cells[i].bullets)
                                                         : std::string("-"));
        return s;
    }
};
} // namespace

// A weapon loses the weight of its missing rounds; an ammunition record that packs no rounds, or
// is missing, costs nothing a round. An equipment item weighs its share of a pack, or its whole
// weight when the pack count is not positive. Every load is finite.
TEST_F(ItemBoxes, TheWeightOfEachCell)
{
    struct tCase
    {
        int cell, weaponId, bullets, maxBullets;
        float weight;
    };
    const tCase cases[] = {
        {0, 1, 30, 30, 3.4f},
        {0, 1, 20, 30, 3.4f - 10 * (1.2f / 30)},
        {0, 1, 0, 30, 3.4f - 30 * (1.2f / 30)},
        {0, 1, -500, 30, 0.0f}, // below nothing counts as nothing
        {0, 1, INT32_MIN, INT32_MAX, 0.0f},
        {0, 50, 0, 30, 4.0f},  // ammunition packs 0
        {0, 51, 0, 30, 4.0f},  // ammunition packs -1
        {0, 52, 0, 30, 4.0f},  // ammunition missing
        {0, 99, 10, 30, 0.0f}, // weapon missing
        {2, 20, 3, 4, 2.0f / 4 * 3},
        {3, 20, 3, 0, 2.0f},
        {2, 70, 5, 0, 0.7f},
        {3, 71, 5, -1, 0.7f},
        {2, 71, 5, 5, 0.7f},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.weaponId) + " " + std::to_string(c.bullets));
        tItemCell cell = EmptyItemCell();
        cell.weaponId = c.weaponId;
        cell.bullets = c.bullets;
        cell.maxBullets = c.maxBullets;
        const float w = ItemCellWeight(c.cell, cell);
        EXPECT_TRUE(std::isfinite(w));
        EXPECT_NEAR(w, c.weight, 1e-5f);
    }
    EXPECT_EQ(ItemFindMaxBullets(1), 30);
    EXPECT_EQ(ItemFindMaxBullets(20), 4);
    EXPECT_EQ(ItemFindMaxBullets(99), 0);
}

TEST_F(ItemBoxes, TheLoadTextInBothUnitsAndItsColours)
{
    cProfile profile;
    g_profile = &profile;
    struct tCase
    {
        int pounds;
        float kg;
        const char* text;
        uint32_t colour;
    };
    const tCase cases[] = {
        {0, 4.99f, "5.0 kg", 0xFF45DC90u},  {0, 5.0f, "5.0 kg", 0xFFFFF799u},
        {0, 10.0f, "10.0 kg", 0xFFFF0000u}, {1, 10.0f, "22.0 lbs", 0xFFFF0000u},
        {1, 0.0f, "0.0 lbs", 0xFF45DC90u},
    };
    for (const tCase& c : cases)
    {
        profile.options.usMeasuringUnits = c.pounds;
        char text[32];
        uint32_t colour = 0;
        ItemLoadText(c.kg, text, int(sizeof text), &colour);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(colour, c.colour) << c.kg;
    }
}

// The last primary and sidearm, the first equipment, the last of the later ones; records of other
// types and empty ones are no items.
TEST_F(ItemBoxes, TheCellsTakeTheirRecords)
{
    struct tCase
    {
        std::vector<tItemInfo> records;
        std::vector<int> index;
    };
    tItemInfo empty = Item(1, 11, 0);
    empty.m_type = 0xFF;
    const tCase cases[] = {
        {{Item(3, 12, 5, 48), Item(1, 11, 7, 42), Item(20, 14, 1), Item(21, 14, 2),
          Item(1, 11, 9, 42), Item(70, 14, 3), Item(42, 13, 1)},
         {4, 0, 2, 5}},
        {{Item(20, 14, 1)}, {-1, -1, 0, -1}},
        {{Item(42, 13, 1), Item(42, 0, 1)}, {-1, -1, -1, -1}},
        {{Item(1, 11, 7, 42), empty}, {0, -1, -1, -1}},
        {{}, {-1, -1, -1, -1}},
    };
    for (const tCase& c : cases)
    {
        int index[4];
        ItemClassify(c.records.data(), int(c.records.size()), index);
        EXPECT_EQ(std::vector<int>(index, index + 4), c.index);
    }
    cDlgInventory* box =
        Inventory({Item(20, 14, 1), Item(3, 12, 5, 48), Item(1, 11, 9, 42), Item(70, 14, 3)});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Cells(box->m_playerCells, 4), "1:9 3:5 20:1 70:3");
    EXPECT_EQ(box->m_playerCells[0].maxBullets, 30);
    EXPECT_EQ(box->m_playerCells[0].ammoId, 42);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(box->m_playerCells[k].window->m_dragValue, box->m_playerCells[k].weaponId);
    EXPECT_NEAR(box->m_load, (3.4f - 21 * 0.04f) + (1.0f - 10 * 0.02f) + 0.5f + 0.7f, 1e-4f);
    EXPECT_EQ(TextWithId(box, cDlgInventory::kLoadTextId), "4.6 kg");
    EXPECT_EQ(box->m_tabCount, 2);
    // Each cell shows its picture, a reference each, all given back with the box.
    const int picture = shaderManager->GetShaderIndex("uitest_face0");
    ASSERT_GE(picture, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(box->m_playerCells[k].window->m_dragTex.cell[0][0].shader, picture);
    delete m_menu;
    m_menu = nullptr;
    EXPECT_EQ(shaderManager->GetShaderIndex("uitest_face0"), -1);
}

// Dropping the rifle outside the cells empties its cell and lightens the load; moving an item to
// the empty equipment cell keeps it. Ok hands back what is kept and what was dropped.
TEST_F(ItemBoxes, TheInventoryDropsAndMovesItems)
{
    cDlgInventory* box = Inventory({Item(1, 11, 20, 42), Item(3, 12, 15, 48), Item(20, 14, 3)});
    ASSERT_NE(box, nullptr);
    const float before = box->m_load;
    DragTo(box->m_playerCells[0].window, 600, 20);
    EXPECT_EQ(Cells(box->m_playerCells, 4), "- 3:15 20:3 -");
    EXPECT_LT(box->m_load, before);
    DragOnto(box->m_playerCells[2].window, box->m_playerCells[3].window);
    EXPECT_EQ(Cells(box->m_playerCells, 4), "- 3:15 - 20:3");
    // No cell stays marked after the drop.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(box->m_playerCells[k].window->m_checked, 0) << k;
    Press(box, "Ok");
    cGameMenu* host = GameHost();
    EXPECT_EQ(host->m_inventoryAccepted, 1);
    EXPECT_EQ(host->m_closeRequested, 1);
    tItemInfo player[4], dropped[8];
    int p = 0, d = 0;
    host->GetInventoryData(player, &p, dropped, &d);
    EXPECT_EQ(Join(player, p), "3/12/15/48/1 20/14/3/0/1");
    EXPECT_EQ(Join(dropped, d), "1/11/20/42/1");
}

// Two grenades of 1 and 3: the one of 1 dragged onto the other's cell takes that cell with its
// own count; the one it replaced is dropped. The counts handed back are those that came in.
TEST_F(ItemBoxes, ADropOntoAHeldCellKeepsTheMovedItemsCount)
{
    cDlgInventory* box = Inventory({Item(20, 14, 1), Item(20, 14, 3)});
    ASSERT_NE(box, nullptr);
    DragOnto(box->m_playerCells[2].window, box->m_playerCells[3].window);
    EXPECT_EQ(Cells(box->m_playerCells, 4), "- - - 20:1");
    Press(box, "Ok");
    tItemInfo player[4], dropped[8];
    int p = 0, d = 0;
    GameHost()->GetInventoryData(player, &p, dropped, &d);
    EXPECT_EQ(Join(player, p), "20/14/1/0/1");
    EXPECT_EQ(Join(dropped, d), "20/14/3/0/1");
}

TEST_F(ItemBoxes, CancelAndEscapeLeaveTheHostsLists)
{
    for (bool escape : {false, true})
    {
        cDlgInventory* box = Inventory({Item(1, 11, 20, 42)});
        ASSERT_NE(box, nullptr);
        DragTo(box->m_playerCells[0].window, 600, 20);
        if (escape)
            MenuTap(SDL_SCANCODE_ESCAPE);
        else
            Press(box, "Cancel");
        EXPECT_EQ(GameHost()->m_closeRequested, 1);
        EXPECT_EQ(GameHost()->m_inventoryAccepted, 0);
        EXPECT_EQ(PlayerOut(), "1/11/20/42/1");
    }
}

// Both ground equipment cells fill; the middle one of three is not shown; primaries stay off the
// ground row.
TEST_F(ItemBoxes, TheGroundRowTakesItsRecords)
{
    struct tCase
    {
        std::vector<tItemInfo> ground;
        const char* cells;
    };
    const tCase cases[] = {
        {{Item(3, 12, 7, 48, 0), Item(42, 14, 30, 0, 0), Item(20, 14, 1, 0, 0),
          Item(21, 14, 2, 0, 0)},
         "3:7 42:30 21:2"},
        {{Item(1, 11, 30, 42, 0), Item(42, 14, 30, 0, 0)}, "- 42:30 -"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.cells);
        cDlgPickItem* box = Pick({Item(1, 11, 20, 42)}, c.ground);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Cells(box->m_groundCells, 3), c.cells);
        EXPECT_EQ(box->m_groundCells[1].owner, 0);
        // The ground's items weigh nothing for the player.
        EXPECT_NEAR(box->m_load, 3.4f - 10 * 0.04f, 1e-4f);
        EXPECT_EQ(TextWithId(box, cDlgPickItem::kLoadTextId), "3.0 kg");
    }
}

// Each drop from the player's row or the ground's, and what Ok then hands back.
TEST_F(ItemBoxes, PickItemDropRules)
{
    struct tCase
    {
        const char* what;
        std::vector<tItemInfo> player, ground;
        int fromSide, fromCell; // 0 the player's row, 1 the ground's
        int toSide, toCell;     // -1: outside every cell
        const char* playerCells;
        const char* groundCells;
        const char *playerOut, *groundOut, *droppedOut;
    };
    const tItemInfo rifle = Item(1, 11, 20, 42), pistol = Item(3, 12, 15, 48),
                    grenade = Item(20, 14, 3);
    const tItemInfo pack30 = Item(42, 14, 30, 0, 0), pack5 = Item(42, 14, 5, 0, 0),
                    groundPistol = Item(3, 12, 7, 48, 0), kit = Item(21, 14, 2, 0, 0);
    const tCase cases[] = {
        {"the primary onto the ground is discarded",
         {rifle},
         {},
         0,
         0,
         1,
         0,
         "- - - -",
         "- - -",
         "",
         "",
         "1/11/20/42/1"},
        {"the sidearm onto the ground's sidearm cell",
         {rifle, pistol},
         {},
         0,
         1,
         1,
         0,
         "1:20 - - -",
         "3:15 - -",
         "1/11/20/42/1",
         "3/12/15/48/1",
         ""},
        {"equipment onto the second ground cell",
         {grenade},
         {},
         0,
         2,
         1,
         2,
         "- - - -",
         "- - 20:3",
         "",
         "20/14/3/0/1",
         ""},
        {"a pack of 30 tops a rifle of 20 up and keeps 20",
         {rifle},
         {pack30},
         1,
         1,
         0,
         0,
         "1:30 - - -",
         "- 42:20 -",
         "1/11/30/42/1",
         "42/14/20/0/0",
         ""},
        {"a pack of the largest count tops the rifle up and keeps the rest",
         {rifle},
         {Item(42, 14, INT32_MAX, 0, 0)},
         1,
         1,
         0,
         0,
         "1:30 - - -",
         "- 42:2147483637 -",
         "1/11/30/42/1",
         "42/14/2147483637/0/0",
         ""},
        {"a pack of 5 is used up",
         {rifle},
         {pack5},
         1,
         1,
         0,
         0,
         "1:25 - - -",
         "- - -",
         "1/11/25/42/1",
         "",
         "42/14/0/0/0"},
        {"a kit onto the rifle goes back",
         {rifle},
         {kit},
         1,
         1,
         0,
         0,
         "1:20 - - -",
         "- 21:2 -",
         "1/11/20/42/1",
         "21/14/2/0/0",
         ""},
        {"the ground's pistol is picked up",
         {rifle},
         {groundPistol},
         1,
         0,
         0,
         1,
         "1:20 3:7 - -",
         "- - -",
         "1/11/20/42/1 3/12/7/48/0",
         "",
         ""},
        {"a ground kit to the other ground cell",
         {},
         {kit},
         1,
         1,
         1,
         2,
         "- - - -",
         "- - 21:2",
         "",
         "21/14/2/0/0",
         ""},
        {"a ground item outside goes back",
         {},
         {kit},
         1,
         1,
         -1,
         0,
         "- - - -",
         "- 21:2 -",
         "",
         "21/14/2/0/0",
         ""},
        {"equipment moved between the player's cells",
         {grenade},
         {},
         0,
         2,
         0,
         3,
         "- - - 20:3",
         "- - -",
         "20/14/3/0/1",
         "",
         ""},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cDlgPickItem* box = Pick(c.player, c.ground);
        ASSERT_NE(box, nullptr);
        const tItemCell& from =
            c.fromSide ? box->m_groundCells[c.fromCell] : box->m_playerCells[c.fromCell];
        if (c.toSide < 0)
            DragTo(from.window, 600, 20);
        else
            DragOnto(
                from.window,
                (c.toSide ? box->m_groundCells[c.toCell] : box->m_playerCells[c.toCell]).window);
        EXPECT_EQ(Cells(box->m_playerCells, 4), c.playerCells);
        EXPECT_EQ(Cells(box->m_groundCells, 3), c.groundCells);
        EXPECT_EQ(box->m_dragSide, -1);
        EXPECT_EQ(g_dragDrop.active, 0);
        // Each cell's window shows what the cell holds.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(box->m_playerCells[k].window->m_dragValue > 0,
                      box->m_playerCells[k].weaponId > 0);
        EXPECT_NEAR(box->m_load, ItemTotalWeight(box->m_playerCells), 1e-6f);
        Press(box, "Ok");
        EXPECT_EQ(GameHost()->m_pickItemAccepted, 1);
        EXPECT_EQ(GameHost()->m_closeRequested, 1);
        EXPECT_EQ(PlayerOut(), c.playerOut);
        EXPECT_EQ(GroundOut(), c.groundOut);
        EXPECT_EQ(DroppedOut(), c.droppedOut);
        // The pictures' references went with the box, wherever the items moved.
        delete m_menu;
        m_menu = nullptr;
        EXPECT_EQ(shaderManager->GetShaderIndex("uitest_face0"), -1);
    }
}

TEST_F(ItemBoxes, PickItemCancelHandsNothingBack)
{
    cDlgPickItem* box = Pick({Item(1, 11, 20, 42)}, {Item(42, 14, 5, 0, 0)});
    ASSERT_NE(box, nullptr);
    DragOnto(box->m_groundCells[1].window, box->m_playerCells[0].window);
    MenuTap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_pickItemAccepted, 0);
    EXPECT_EQ(PlayerOut(), "1/11/20/42/1");
    EXPECT_EQ(GroundOut(), "42/14/5/0/0");
    EXPECT_EQ(DroppedOut(), "");
}

// Each box writes the cells' counts in font 1 at 0.8 of the interface scale: the inventory on the
// cell's lower left, the pick-item box 2 pixels into its upper left, and not while the cell's item
// is being dragged.
TEST_F(ItemBoxes, TheCountsAreDrawnInTheCells)
{
    struct tPlace
    {
        float x, y;
    };
    const auto countsAt = [&](const std::vector<tPlace>& places)
    {
        cFont* font = Top()->GetFont(1);
        Drawn();
        m_menu->DrawMenu();
        const uitest::tDrawn drawn = Drawn();
        std::vector<int> found;
        for (const tPlace& p : places)
        {
            int n = 0;
            for (const uitest::tQuad& q : drawn.quads)
                n += q.shader == font->m_nShader && q.colour == 0xFFFAFAFA &&
                     std::fabs(q.x0 - p.x) < 1.5f && std::fabs(q.y0 - p.y) < 1.5f;
            found.push_back(n > 0);
        }
        return found;
    };
    cDlgInventory* inventory = Inventory({Item(1, 11, 20, 42), Item(20, 14, 3)});
    ASSERT_NE(inventory, nullptr);
    cFont* font = inventory->GetFont(1);
    ASSERT_NE(font, nullptr);
    std::vector<tPlace> bottoms;
    for (const tItemCell& c : inventory->m_playerCells)
    {
        float x, y;
        c.window->GetGlobalPos(&x, &y);
        bottoms.push_back({x + 3.0f, y + float(c.window->m_height) - 2.0f -
                                         font->m_fCellHeight * 0.8f * g_uiScaleY});
    }
    EXPECT_EQ(countsAt(bottoms), (std::vector<int>{1, 0, 1, 0}));

    cDlgPickItem* pick = Pick({Item(1, 11, 20, 42)}, {Item(42, 14, 30, 0, 0)});
    ASSERT_NE(pick, nullptr);
    std::vector<tPlace> corners;
    for (const tItemCell* c : {&pick->m_playerCells[0], &pick->m_playerCells[1],
                               &pick->m_groundCells[0], &pick->m_groundCells[1]})
    {
        float x, y;
        c->window->GetGlobalPos(&x, &y);
        corners.push_back({x + 2.0f, y + 2.0f});
    }
    EXPECT_EQ(countsAt(corners), (std::vector<int>{1, 0, 0, 1}));
    // Held by the pointer, the rifle's count goes with it.
    int x, y;
    CentreOf(pick->m_playerCells[0].window, &x, &y);
    PointerTo(x, y);
    MenuFrame();
    Button(SDL_BUTTON_LEFT, true);
    MenuFrame();
    ASSERT_EQ(pick->m_dragSide, 0);
    EXPECT_EQ(countsAt(corners), (std::vector<int>{0, 0, 0, 1}));
    Button(SDL_BUTTON_LEFT, false);
    MenuPump();
}

// Before the data comes, the inventory's load reads as the empty cells' weight in its first form.
TEST_F(ItemBoxes, TheInventorysFirstLoadText)
{
    Open(GAME_MENU_PAGE_TEAM_SELECT);
    auto* box = new cDlgInventory(m_menu);
    box->CreateDlg();
    EXPECT_EQ(TextWithId(box, cDlgInventory::kLoadTextId), "0.00 pds");
    box->SetDataFromGame(nullptr, 0);
    EXPECT_EQ(TextWithId(box, cDlgInventory::kLoadTextId), "0.0 kg");
}

// Records from the server with any ids, types and counts, then drags between any two places:
// every box keeps whole items (an item is in a cell, on the ground or dropped, never twice), and
// Ok hands back finite, bounded lists.
TEST_F(ItemBoxes, AnyRecordsAndDragsKeepTheItems)
{
    const int ids[] = {0, 1, 3, 20, 21, 42, 48, 50, 51, 52, 70, 71, 99, 255};
    const int types[] = {0, 11, 12, 13, 14, 255};
    uint32_t seed = 12345;
    const auto next = [&](int n)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<tItemInfo> player, ground;
        for (int i = next(5); i > 0; --i)
            player.push_back(Item(ids[next(14)], types[next(6)], next(90) - 10, ids[next(14)]));
        for (int i = next(5); i > 0; --i)
            ground.push_back(Item(ids[next(14)], types[next(6)], next(90) - 10, ids[next(14)], 0));
        cDlgPickItem* box = Pick(player, ground);
        ASSERT_NE(box, nullptr);
        const auto items = [&]
        {
            int n = box->m_discardCount;
            for (const tItemCell& c : box->m_playerCells)
                n += c.weaponId > 0;
            for (const tItemCell& c : box->m_groundCells)
                n += c.weaponId > 0;
            return n;
        };
        const int before = items();
        for (int d = 0; d < 4; ++d)
        {
            const tItemCell& from =
                next(2) ? box->m_playerCells[next(4)] : box->m_groundCells[next(3)];
            const int to = next(8);
            if (to == 7)
                DragTo(from.window, 600, 20);
            else
                DragOnto(from.window, to < 4 ? box->m_playerCells[to].window
                                             : box->m_groundCells[to - 4].window);
            // A used-up ground item stays counted among the dropped ones.
            EXPECT_EQ(items(), before);
            EXPECT_LE(box->m_discardCount, cDlgPickItem::kDiscardCapacity);
            EXPECT_TRUE(std::isfinite(box->m_load));
            EXPECT_EQ(g_dragDrop.active, 0);
            // Every cell's window shows what its record holds.
            for (const tItemCell* c :
                 {&box->m_playerCells[0], &box->m_playerCells[1], &box->m_playerCells[2],
                  &box->m_playerCells[3], &box->m_groundCells[0], &box->m_groundCells[1],
                  &box->m_groundCells[2]})
                EXPECT_EQ(c->weaponId > 0, c->window->m_dragValue > 0);
        }
        Press(box, "Ok");
        tItemInfo p[4], g[4], q[8];
        int np = 0, ng = 0, nq = 0;
        GameHost()->GetPickItemData(p, &np, g, &ng, q, &nq);
        EXPECT_EQ(np + ng + nq, before);
    }
}

// An item let go over a button is dropped like one let go outside, and no drag outlives the box:
// the next box's cells take nothing from it.
TEST_F(ItemBoxes, NoDragOutlivesTheBox)
{
    cDlgInventory* box = Inventory({Item(3, 12, 15, 48), Item(20, 14, 3)});
    ASSERT_NE(box, nullptr);
    DragOnto(box->m_playerCells[1].window, Captioned(box, "Cancel"));
    EXPECT_EQ(Cells(box->m_playerCells, 4), "- - 20:3 -");
    EXPECT_EQ(g_dragDrop.active, 0);
    EXPECT_EQ(g_dragDrop.kind, -1);
    // A drag left running by anyone is ended when a box opens.
    g_dragDrop.active = 1;
    g_dragDrop.kind = 12;
    g_dragDrop.value = 3;
    cDlgPickItem* pick = Pick({}, {});
    ASSERT_NE(pick, nullptr);
    int x, y;
    CentreOf(pick->m_playerCells[1].window, &x, &y);
    MenuClick(x, y);
    EXPECT_EQ(pick->m_playerCells[1].window->m_dragValue, -1);
    EXPECT_EQ(g_dragDrop.active, 0);
}
