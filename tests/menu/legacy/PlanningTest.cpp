// The mission planning page on the test host, on a level map file written by the test: the
// agent list (only the agents, each picture carrying its character's index although a skin is
// listed first), the player's default place on the protection board, static agents dropped on
// the map and taken off again with the others renumbered, protectors, the plan stored on "Back"
// and written to the profile on "Start", the escape zone of the floor shown, saved board cells
// off the board or doubled, and profiles whose level indices name no level of the game data.
#include "LegacyMaps.h"
#include "LegacySupport.h"
#include "foundation/file/FileManager.h"
#include "menu/Menu.h"
#include "menu/legacy/Arms.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgFullStats.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/Map.h"
#include "menu/legacy/Protection.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/PicScroll.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace legacytest;

namespace
{
// Characters: 0 a skin (listed first, as the demo data does), 1 the player (id 1), 2..4 three
// agents (ids 11..13), 5 the protected person (id 6).
std::string PlanningData(int staticAgents = 3, const char* bsp = "plan",
                         const char* unavailable = "", bool pictures = false)
{
    std::string s;
    const char* weapons[5][4] = {{"M4", "11", "1", "3.4"},
                                 {"MP5", "11", "2", "2.9"},
                                 {"VEST", "13", "40", "4.2"},
                                 {"FRAG", "14", "30", "0.5"},
                                 {"FLASH", "14", "31", "0.4"}};
    for (auto& w : weapons)
    {
        s += std::string("DefineWeapon()\nSet(\"shortname\", \"") + w[0] + "\")\nSet(\"type\", \"" +
             w[1] + "\")\nSet(\"id\", \"" + w[2] + "\")\nSet(\"weight\", \"" + w[3] + "\")\n";
        // Pictures for the equipment box's grid and its details window.
        if (pictures)
            s += "Set(\"shader\", \"uitest_face0\")\nSet(\"shadertexture\", \"64\")\n"
                 "Set(\"shaderWeapon1\", \"uitest_icon0\")\nSet(\"shaderWeapon2\", "
                 "\"uitest_icon1\")\nSet(\"shaderWeapon3\", \"uitest_icon2\")\n";
    }
    const char* characters[6][4] = {
        {"Skin", "40", "2", "uitest_c20"},   {"Varro", "1", "1", "uitest_c21"},
        {"Barlow", "11", "1", "uitest_c22"}, {"Ketter", "12", "1", "uitest_c23"},
        {"Imsen", "13", "1", "uitest_c24"},  {"Amrein", "6", "3", "uitest_c25"}};
    for (auto& c : characters)
        s += std::string("DefineCharacter()\nSet(\"shortname\", \"") + c[0] +
             "\")\nSet(\"id\", \"" + c[1] + "\")\nSet(\"modeltype\", \"" + c[2] +
             "\")\nSet(\"shaderFace\", \"" + c[3] + "\")\n" +
             (pictures ? "Set(\"shaderEquip1\", \"uitest_face1\")\nSet(\"shaderEquip2\", "
                         "\"uitest_face2\")\nSet(\"shaderEquip3\", \"uitest_face3\")\n"
                       : "");
    s += "DefineLevel()\nSet(\"name\", \"Harbour Gate\")\nSet(\"bsp\", \"" + std::string(bsp) +
         "\")\nSet(\"singleplayer\", \"1\")\nSet(\"staticagents\", \"" +
         std::to_string(staticAgents) +
         "\")\nSet(\"protectagents\", \"3\")\nSet(\"protect\", \"6\")\nSet(\"unavailWeapons\", \"" +
         std::string(unavailable) + "\")\n";
    return s;
}

class Planning : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
        const std::string maps = m_dir.File("planmaps");
        std::filesystem::create_directories(maps + "/Bsp");
        const std::vector<uint8_t> bytes = MapFile(TwoStoreys());
        std::ofstream(maps + "/Bsp/plan.map", std::ios::binary)
            .write((const char*)bytes.data(), std::streamsize(bytes.size()));
        // A tower of 34 floors with an escape zone on each.
        std::vector<tMapFloor> tower(34);
        for (tMapFloor& f : tower)
            f.zones = {{500, 400}};
        const std::vector<uint8_t> tall = MapFile(tower);
        std::ofstream(maps + "/Bsp/tower.map", std::ios::binary)
            .write((const char*)tall.data(), std::streamsize(tall.size()));
        m_files->AddHomeDirectory(maps.c_str());
        std::filesystem::create_directories(m_dir.File("user/Save"));
        LoadGameData(PlanningData());
        // No details window wanted from an earlier case.
        g_detailsOpen = 0;
        g_statsOpen = 0;
    }
    void TearDown() override
    {
        g_startSinglePlayer = 0;
        LegacyFixture::TearDown();
    }
    cTestProfile& Game()
    {
        cTestProfile& saved = Saved(0);
        saved.Block(0)[2] = 0;
        return saved;
    }
    cDlgPlanning* Open()
    {
        const char* kTraceName = "Planning::Open";
        cDlgPlanning* page = SNEW cDlgPlanning(m_host);
        page->CreateDlg();
        Deliver();
        Commands();
        return page;
    }
    static int32_t* Agent(cTestProfile& saved, int character)
    {
        return saved.Block(0) + kLegacyAgentBlock + kLegacyAgentBlockInts * character;
    }
    static cPicScroll* List(cDlgPlanning* page)
    {
        return static_cast<cPicScroll*>(page->FindChildrenWithId(cDlgPlanning::kAgentListId));
    }
    static cTabControl* Tabs(cDlgPlanning* page)
    {
        return static_cast<cTabControl*>(page->FindChildrenWithId(cDlgPlanning::kTabsId));
    }
    static cWnd* OnPage(cDlgPlanning* page, int index)
    {
        return Tabs(page)->PageAt(index)->m_firstChild;
    }
    static cMap* Places(cDlgPlanning* page) { return static_cast<cMap*>(OnPage(page, 0)); }
    static cMap* Zones(cDlgPlanning* page) { return static_cast<cMap*>(OnPage(page, 1)); }
    static cProtection* Board(cDlgPlanning* page)
    {
        return static_cast<cProtection*>(OnPage(page, 2));
    }
    static std::string Assign(cDlgPlanning* page, int character)
    {
        char text[32] = {};
        List(page)->GetAssign(text, character);
        return text;
    }
    static const tPicture* Picture(cDlgPlanning* page, int character)
    {
        for (int i = 0; List(page)->PictureAt(i); ++i)
            if (List(page)->PictureAt(i)->secondId == character)
                return List(page)->PictureAt(i);
        return nullptr;
    }
    // The tab control shows the page at that place, as a click on its tab would.
    void ShowPage(cDlgPlanning* page, int index)
    {
        cTabControl* tabs = Tabs(page);
        for (int i = 0; tabs->PageAt(i); ++i)
            tabs->PageAt(i)->ShowWnd(i == index);
        tabs->m_page = tabs->PageAt(index);
    }
    // An agent of the list dropped on a place of the map's floor, as the map takes a drop.
    void DropOnPlace(cDlgPlanning* page, int agentId, int place)
    {
        ShowPage(page, 0);
        Places(page)->m_inAgentPlace = 1;
        StartDrag(agentId);
        Places(page)->DropAgent(place);
        Deliver();
    }
    void DropOnCell(cDlgPlanning* page, int agentId, int row, int col)
    {
        ShowPage(page, 2);
        Board(page)->m_hotRow = row;
        Board(page)->m_hotCol = col;
        StartDrag(agentId);
        Board(page)->DropAgent();
        Deliver();
    }
    static void StartDrag(int agentId)
    {
        g_dragDrop.active = 1;
        g_dragDrop.kind = 10;
        g_dragDrop.value = agentId;
        g_dragDrop.dropped = 0;
        g_dragDrop.icon = tImageCell{-1, 64, 64.0f, 64.0f};
    }
    std::vector<std::string> Trail(const cWnd* page)
    {
        std::vector<std::string> out;
        for (const auto& [code, target] : Posted())
            if (code != UI_CMD_BUTTON_DOWN && code != UI_CMD_BUTTON_UP && code != 900)
                out.push_back(std::to_string(code) + (target == m_host ? "@host"
                                                      : target == page ? "@page"
                                                                       : "@other"));
        return out;
    }
};
} // namespace

// A fresh saved game: only the four agents are listed, each picture carrying its character's
// index; the player takes cell 0 of the board as protector 1 with behaviour 23; a character lost
// earlier reads "KIA" and cannot be placed; the person stands on the board.
TEST_F(Planning, AFreshSavedGame)
{
    cTestProfile& saved = Game();
    Agent(saved, 4)[0] = 0; // Imsen was lost
    Agent(saved, 2)[2] = 1;
    Agent(saved, 2)[4] = 77; // no such armour
    cDlgPlanning* page = Open();
    EXPECT_EQ(page->m_id, 1035);
    cPicScroll* list = List(page);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->PictureAt(i)->secondId, i + 1);
    EXPECT_EQ(page->m_nCurrentAgent, 1);
    EXPECT_EQ(Assign(page, 1), "Protect 1");
    EXPECT_EQ(Picture(page, 1)->available, 0);
    EXPECT_EQ(Assign(page, 2), "Assign None");
    EXPECT_STREQ(Picture(page, 2)->primary, "M4");
    EXPECT_STREQ(Picture(page, 2)->armour, "None");
    EXPECT_EQ(Assign(page, 4), "KIA");
    EXPECT_EQ(Picture(page, 4)->available, 0);
    const int32_t* player = Agent(saved, 1);
    EXPECT_EQ(player[8], 27);
    EXPECT_EQ(player[9], 0);
    EXPECT_EQ(player[10], 0);
    EXPECT_EQ(player[7], 23);
    cProtection* board = Board(page);
    ASSERT_EQ(board->m_protectors.Count(), 1);
    EXPECT_EQ(board->m_protectors.Get(0)->agentId, 1);
    EXPECT_EQ(board->m_hasPerson, 1);
    EXPECT_EQ(Places(page)->FloorCount(), 2);
    EXPECT_EQ(Zones(page)->m_borrowedLevel, 1);
    // Picking an agent by its character index shows the picture that carries it.
    page->SetCurrentAgent(3);
    Deliver();
    EXPECT_EQ(list->m_active->secondId, 3);
    EXPECT_EQ(page->m_nCurrentAgent, 3);
}

// Three agents dropped on the map are Static 1, 2 and 3 with their places and floor in the
// block; the second taken off reads "Assign None" and the third becomes Static 2.
TEST_F(Planning, StaticAgentsAndTheirNumbers)
{
    cTestProfile& saved = Game();
    cDlgPlanning* page = Open();
    DropOnPlace(page, 11, 0);
    DropOnPlace(page, 12, 3);
    DropOnPlace(page, 13, 5);
    EXPECT_EQ(Assign(page, 2), "Static 1");
    EXPECT_EQ(Assign(page, 3), "Static 2");
    EXPECT_EQ(Assign(page, 4), "Static 3");
    for (int a = 2; a <= 4; ++a)
    {
        EXPECT_EQ(Agent(saved, a)[8], 26) << a;
        EXPECT_EQ(Agent(saved, a)[9], a - 2) << a;
        EXPECT_EQ(Agent(saved, a)[11], 0) << a;
        EXPECT_EQ(Picture(page, a)->available, 0) << a;
    }
    EXPECT_EQ(Agent(saved, 3)[10], 3);
    Places(page)->DragAgent(1);
    Deliver();
    EXPECT_EQ(Assign(page, 3), "Assign None");
    EXPECT_EQ(Agent(saved, 3)[8], 25);
    EXPECT_EQ(Agent(saved, 3)[9], -1);
    EXPECT_EQ(Agent(saved, 3)[10], -1);
    EXPECT_EQ(Picture(page, 3)->available, 1);
    EXPECT_EQ(Assign(page, 4), "Static 2");
    EXPECT_EQ(Agent(saved, 4)[9], 1);
    EXPECT_EQ(Assign(page, 2), "Static 1");
    // A page made again from the block puts the two back in their order.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
    Deliver();
    page = Open();
    ASSERT_EQ(Places(page)->m_agents.Count(), 2);
    EXPECT_EQ(Places(page)->m_agents.Get(0)->agentId, 11);
    EXPECT_EQ(Places(page)->m_agents.Get(1)->agentId, 13);
    EXPECT_EQ(Places(page)->m_agents.Get(1)->place, 5);
}

// A protector dropped on the board, the person moved, an escape zone chosen: "Back" stores the
// board and the zone and returns to the briefing; "Start" writes the profile and asks the host
// to start, the page staying until the host closes.
TEST_F(Planning, BackAndStartStoreThePlan)
{
    cTestProfile& saved = Game();
    strcpy(saved.m_profile.displayName, "Planning");
    cDlgPlanning* page = Open();
    DropOnCell(page, 12, 0, 4);
    EXPECT_EQ(Assign(page, 3), "Protect 2");
    EXPECT_EQ(Agent(saved, 3)[8], 27);
    EXPECT_EQ(Agent(saved, 3)[9], 1);
    EXPECT_EQ(Agent(saved, 3)[10], 4);
    Zones(page)->m_escapeZone = 1;
    Trail(page);
    cWnd::PostCommand(UI_EVENT_COMMAND, 125, page);
    Deliver();
    EXPECT_EQ(Trail(page), (std::vector<std::string>{"125@page", "19@page", "574@host"}));
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_NE(dynamic_cast<cDlgBriefing*>(m_host->DialogAt(0)), nullptr);
    EXPECT_EQ(saved.Block(0)[kLegacyEscapeZones], 1);
    EXPECT_EQ(Agent(saved, 1)[10], 0);
    EXPECT_EQ(Agent(saved, 1)[7], -1);
    // The person's cell (the centre) goes to the person's block, not in the team.
    EXPECT_EQ(Agent(saved, 5)[10], 12);
    EXPECT_EQ(Agent(saved, 5)[8], 25);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
    Deliver();

    page = Open();
    EXPECT_EQ(Board(page)->m_protectors.Count(), 2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 138, page);
    Deliver();
    EXPECT_EQ(Trail(page), (std::vector<std::string>{"138@page", "20@page", "151@host"}));
    EXPECT_EQ(m_host->GetOpenCount(), 1);
    EXPECT_EQ(g_startSinglePlayer, 1);
    ASSERT_NE(saved.m_profile.fileName[0], 0);
    cProfile read;
    ASSERT_EQ(read.Load(saved.m_profile.fileName), 1);
    const tLevelProgress& level = read.games[0]->levels[0];
    EXPECT_EQ(level.characters[3].teamState, 27);
    EXPECT_EQ(level.characters[3].position, 4);
    EXPECT_EQ(level.characters[1].position, 0);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(&level)[kLegacyEscapeZones], 1);
}

// Saved protector cells off the board or already held go to the first free cell; every record
// keeps a cell of its own.
TEST_F(Planning, SavedCellsOffTheBoardOrDoubled)
{
    struct tCase
    {
        int cells[3]; // Barlow, Ketter, Imsen as protectors 2, 3, 4
    };
    const tCase cases[] = {{{-3, 24, 25}}, {{400, 7, 7}}, {{0, 12, 24}}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cells[0]) + "," + std::to_string(c.cells[1]) + "," +
                     std::to_string(c.cells[2]));
        cTestProfile& saved = Game();
        int32_t* player = Agent(saved, 1);
        player[8] = 27;
        player[9] = 0;
        player[10] = 0;
        for (int i = 0; i < 3; ++i)
        {
            int32_t* a = Agent(saved, 2 + i);
            a[8] = 27;
            a[9] = 1 + i;
            a[10] = c.cells[i];
            a[7] = 20;
        }
        cDlgPlanning* page = Open();
        cProtection* board = Board(page);
        std::set<int> cells;
        for (int i = 0; i < board->m_protectors.Count(); ++i)
        {
            const tProtector* p = board->m_protectors.Get(i);
            ASSERT_TRUE(p->row >= 0 && p->row < 5 && p->col >= 0 && p->col < 5);
            EXPECT_NE(board->m_cells[p->row][p->col], cProtection::kPerson);
            cells.insert(p->row * 5 + p->col);
        }
        EXPECT_EQ(int(cells.size()), board->m_protectors.Count());
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
        Deliver();
    }
}

// Profiles whose indices name no level of the game data: the page opens without a map, "Back"
// and "Start" store nothing outside the saved game (ASan).
TEST_F(Planning, LevelIndicesOutsideTheGameData)
{
    struct tCase
    {
        int current, blockLevel;
    };
    const tCase cases[] = {{300, 0}, {0, 77}, {0, -5}, {5, 0}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.blockLevel));
        cTestProfile& saved = Saved(c.current);
        for (int l = 0; l < kProfileLevels; ++l)
            saved.Block(l)[2] = c.blockLevel;
        cDlgPlanning* page = Open();
        if (c.blockLevel != 0)
        {
            EXPECT_EQ(Places(page)->FloorCount(), 0);
        }
        cWnd::PostCommand(UI_EVENT_COMMAND, 138, page);
        cWnd::PostCommand(UI_EVENT_COMMAND, 125, page);
        Deliver();
        while (m_host->GetOpenCount() > 0)
        {
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_host->DialogAt(0));
            Deliver();
        }
        g_startSinglePlayer = 0;
    }
}

// The escape zone of a floor past the block's kept 32 is not stored: leaving the page from floor
// 33 leaves the next level's block as it was.
TEST_F(Planning, EscapeZonesPastTheKeptFloors)
{
    LoadGameData(PlanningData(3, "tower"));
    cTestProfile& saved = Game();
    saved.Block(1)[0] = 5;
    saved.Block(1)[1] = 6;
    cDlgPlanning* page = Open();
    ASSERT_EQ(Zones(page)->FloorCount(), 34);
    for (int floor : {31, 32, 33})
    {
        Zones(page)->m_floor = floor;
        Zones(page)->m_escapeZone = 0;
        page->SaveMissionPlanningInfo();
    }
    EXPECT_EQ(saved.Block(0)[kLegacyEscapeZones + 31], 0);
    EXPECT_EQ(saved.Block(1)[0], 5);
    EXPECT_EQ(saved.Block(1)[1], 6);
}

// Pages opened and closed again, with a drop each, give back every picture they took.
TEST_F(Planning, ShadersGoBackWithThePage)
{
    Game();
    const int before = m_shaders->GetShadersCount();
    for (int i = 0; i < 5; ++i)
    {
        cDlgPlanning* page = Open();
        EXPECT_GT(m_shaders->GetShadersCount(), before);
        DropOnPlace(page, 11 + i % 3, i);
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
        Deliver();
        EXPECT_EQ(m_shaders->GetShadersCount(), before) << i;
    }
}

namespace
{
cDlgEquipAgent* TopBox(cUiTestHost* host)
{
    return host->GetOpenCount() > 0
               ? dynamic_cast<cDlgEquipAgent*>(host->DialogAt(host->GetOpenCount() - 1))
               : nullptr;
}
int SlotItem(cDlgEquipAgent* box, int id)
{
    cRadioButton* slot = static_cast<cRadioButton*>(box->FindChildrenWithId(id));
    return slot && slot->m_carried ? slot->m_dragValue : -1;
}
std::string LoadLine(cDlgEquipAgent* box)
{
    cStaticText* t = static_cast<cStaticText*>(box->FindChildrenWithId(cDlgEquipAgent::kLoadId));
    return t && t->GetText() ? t->GetText() : "";
}
} // namespace

// A right click on an agent (137) opens its equipment box with its kit and load; a double-clicked
// picture replaces the primary; " Ok " stores the kit and the list's texts, Cancel stores
// nothing; "Equip All" gives the kit to every available agent but the one lost earlier.
TEST_F(Planning, TheEquipmentBox)
{
    cTestProfile& saved = Game();
    saved.m_profile.options.usMeasuringUnits = 0; // kilograms
    Agent(saved, 2)[2] = 1;
    Agent(saved, 2)[4] = 40;
    Agent(saved, 4)[0] = 0;
    cDlgPlanning* page = Open();
    page->SetCurrentAgent(2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
    Deliver();
    cDlgEquipAgent* box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_agent, 2);
    EXPECT_EQ(SlotItem(box, 1028), 1);
    EXPECT_EQ(SlotItem(box, 1030), 40);
    EXPECT_EQ(SlotItem(box, 1029), -1);
    EXPECT_EQ(LoadLine(box), "7.6 kg");
    cArms* grid = static_cast<cArms*>(box->FindChildrenWithId(cDlgEquipAgent::kGridId));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_picCount, 5);

    // Cancel after a change: nothing stored.
    g_dragDrop = tDragDrop{};
    g_dragDrop.kind = 11;
    g_dragDrop.value = 2;
    cWnd::PostCommand(UI_EVENT_COMMAND, 598, box);
    Deliver();
    EXPECT_EQ(SlotItem(box, 1028), 2);
    EXPECT_EQ(LoadLine(box), "7.1 kg");
    cWnd::PostCommand(UI_EVENT_COMMAND, 511, box);
    Deliver();
    EXPECT_EQ(TopBox(m_host), nullptr);
    EXPECT_EQ(Agent(saved, 2)[2], 1);

    // " Ok " after the same change.
    cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
    Deliver();
    box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    g_dragDrop = tDragDrop{};
    g_dragDrop.kind = 11;
    g_dragDrop.value = 2;
    cWnd::PostCommand(UI_EVENT_COMMAND, 598, box);
    Deliver();
    cWnd::PostCommand(UI_EVENT_COMMAND, 510, box);
    Deliver();
    EXPECT_EQ(TopBox(m_host), nullptr);
    EXPECT_EQ(Agent(saved, 2)[2], 2);
    EXPECT_EQ(Agent(saved, 2)[4], 40);
    EXPECT_STREQ(Picture(page, 2)->primary, "MP5");
    EXPECT_STREQ(Picture(page, 2)->armour, "VEST");

    // Equip All: the player and Ketter take the kit, Imsen (lost) does not.
    cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
    Deliver();
    box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, 509, box);
    Deliver();
    for (int a : {1, 3})
    {
        EXPECT_EQ(Agent(saved, a)[2], 2) << a;
        EXPECT_EQ(Agent(saved, a)[4], 40) << a;
        EXPECT_STREQ(Picture(page, a)->primary, "MP5") << a;
    }
    EXPECT_EQ(Agent(saved, 4)[2], -1);
    cWnd::PostCommand(UI_EVENT_COMMAND, 511, box);
    Deliver();
}

// "Stats" beside "Equip All", clicked with the mouse: the skill sheet opens beside the box at its
// remembered place with the box still topmost; a second click opens no second sheet; after the
// box closes with the sheet, the next box's "Stats" opens one again.
TEST_F(Planning, TheEquipmentBoxStatsButton)
{
    Game();
    cDlgPlanning* page = Open();
    g_statsOpen = 0;
    g_statsPos[0] = 300.0f;
    g_statsPos[1] = 12.0f;
    auto countSheets = [&]
    {
        int n = 0;
        for (int i = 0; i < m_host->GetOpenCount(); ++i)
            n += dynamic_cast<cDlgFullStats*>(m_host->DialogAt(i)) != nullptr;
        return n;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        page->SetCurrentAgent(2);
        cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
        Deliver();
        cDlgEquipAgent* box = TopBox(m_host);
        ASSERT_NE(box, nullptr);
        cButton* stats = dynamic_cast<cButton*>(box->FindChildrenWithId(cDlgEquipAgent::kStatsId));
        ASSERT_NE(stats, nullptr);
        EXPECT_STREQ(stats->m_caption, "Stats");
        EXPECT_EQ(stats->m_tabOrder, 5);
        EXPECT_EQ(box->m_tabCount, 6);
        int x, y;
        CentreOf(stats, &x, &y);
        Click(x, y);
        Deliver();
        ASSERT_NE(box->m_statsWnd, nullptr);
        EXPECT_EQ(g_statsOpen, 1);
        EXPECT_EQ(box->m_statsWnd->m_pOwner, box);
        EXPECT_EQ(box->m_statsWnd->m_parent.Get(), page);
        EXPECT_EQ(box->m_statsWnd->m_x, 300.0f * g_uiScaleX);
        EXPECT_EQ(TopBox(m_host), box) << "the box stays topmost";
        Click(x, y);
        Deliver();
        EXPECT_EQ(countSheets(), 1);
        // " Ok " closes the box and its sheet.
        cWnd::PostCommand(UI_EVENT_COMMAND, 510, box);
        Deliver();
        Deliver();
        EXPECT_EQ(countSheets(), 0);
        EXPECT_EQ(g_statsOpen, 0);
    }
}

// The arrows step by character index although a skin is listed before the agents: from Barlow
// (character 2) the next is Ketter (3), the one before the player (1); the page opens the next box
// for that agent and shows its picture.
TEST_F(Planning, TheEquipmentBoxArrows)
{
    Game();
    cDlgPlanning* page = Open();
    page->SetCurrentAgent(2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
    Deliver();
    ASSERT_NE(TopBox(m_host), nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, 517, page);
    Deliver();
    cDlgEquipAgent* box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_agent, 3);
    EXPECT_EQ(page->m_nCurrentAgent, 3);
    EXPECT_EQ(List(page)->m_active->secondId, 3);
    EXPECT_EQ(m_host->GetOpenCount(), 2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 508, page);
    Deliver();
    cWnd::PostCommand(UI_EVENT_COMMAND, 508, page);
    Deliver();
    box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_agent, 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, 511, box);
    Deliver();
}

// A level that excludes both equipment items: checking an equipment slot finds no picture of
// its kind past the list's end and leaves the grid as it was.
TEST_F(Planning, EquipmentSlotsWithEveryItemExcluded)
{
    LoadGameData(PlanningData(3, "plan", "FRAG,FLASH"));
    Game();
    cDlgPlanning* page = Open();
    page->SetCurrentAgent(2);
    cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
    Deliver();
    cDlgEquipAgent* box = TopBox(m_host);
    ASSERT_NE(box, nullptr);
    cArms* grid = static_cast<cArms*>(box->FindChildrenWithId(cDlgEquipAgent::kGridId));
    ASSERT_EQ(grid->m_picCount, 3);
    const int before = grid->m_activeIndex;
    for (int code : {515, 563})
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, box);
        Deliver();
        EXPECT_EQ(grid->m_activeIndex, before) << code;
    }
    cWnd::PostCommand(UI_EVENT_COMMAND, 511, box);
    Deliver();
}

// Opening the planning page 500 times, each time with a drop on the map, the equipment
// box with a new primary, its details window and the skill sheet, all closed by " Ok " and the
// page's close: the allocator and the shader counts stay as they were after the first round.
TEST_F(Planning, RepeatedOpeningsWithTheEquipmentBoxStayBalanced)
{
    LoadGameData(PlanningData(3, "plan", "", true));
    cTestProfile& saved = Game();
    auto round = [&](int r)
    {
        cDlgPlanning* page = Open();
        DropOnPlace(page, 11 + r % 3, r % 2);
        page->SetCurrentAgent(2);
        cWnd::PostCommand(UI_EVENT_COMMAND, 137, page);
        Deliver();
        cDlgEquipAgent* box = TopBox(m_host);
        ASSERT_NE(box, nullptr) << r;
        g_dragDrop = tDragDrop{};
        g_dragDrop.kind = 11;
        g_dragDrop.value = 1 + r % 2;
        cWnd::PostCommand(UI_EVENT_COMMAND, 598, box);
        cWnd::PostCommand(UI_EVENT_COMMAND, 557, box);
        cWnd::PostCommand(UI_EVENT_COMMAND, 532, box);
        cWnd::PostCommand(UI_EVENT_COMMAND, 605, box);
        Deliver();
        ASSERT_NE(box->m_detailsWnd, nullptr) << r;
        ASSERT_NE(box->m_statsWnd, nullptr) << r;
        // The box, its details and the agent's pictures hold their shaders.
        for (const char* name : {"uitest_face0", "uitest_icon0", "uitest_face1", "uitest_face3"})
            ASSERT_GE(m_shaders->GetShaderIndex(name), 0) << name;
        cWnd::PostCommand(UI_EVENT_COMMAND, 510, box);
        Deliver();
        ASSERT_EQ(Agent(saved, 2)[2], 1 + r % 2) << r;
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, page);
        Deliver();
        ASSERT_EQ(m_host->GetOpenCount(), 0) << r;
        // The companions are gone: the next round opens them afresh.
        g_detailsOpen = 0;
        g_statsOpen = 0;
    };
    SetMemoryStatistics(1);
    ASSERT_NO_FATAL_FAILURE(round(0));
    const int64_t before = GetMemoryStatistics().m_total;
    const int shaders = m_shaders->GetShadersCount();
    for (int r = 1; r < 500; ++r)
    {
        ASSERT_NO_FATAL_FAILURE(round(r));
        ASSERT_EQ(GetMemoryStatistics().m_total, before) << r;
    }
    EXPECT_EQ(m_shaders->GetShadersCount(), shaders);
    for (const char* name : {"uitest_face0", "uitest_icon0", "uitest_face1", "uitest_face3"})
        EXPECT_LT(m_shaders->GetShaderIndex(name), 0) << name;
    SetMemoryStatistics(0);
}
