// The lobby and the waiting boxes on the real skin and fonts, opened by the in-game host as the
// application opens it: the roster and counters from the game client, the kit and model choice
// under the server's restrictions, the team kept in step with the server, the chat panel and its
// input keys, and the buttons' requests. The first group reads a client filled as its messages
// leave it; the last runs a real server with four clients over UDP on this machine and checks
// what reaches the server.
#include "MenuTestSupport.h"
#include "foundation/file/FileManager.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/GameMenu.h"
#include "menu/PrjLobby.h"
#include "menu/PrjServerOptions.h"
#include "menu/PrjWaiting.h"
#include "menu/Restrictions.h"
#include "model/ModelData.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "support/GameTestSupport.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller2.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/RenderWnd.h"
#include "ui/ScrollBar.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Weapons j = 0.. : primaries 0, 3, 7; the sidearms 1 and 6 (the first one counts); armour 4;
// equipment 2, 5, 8; a flare class (15) at 9. Characters: 0, 1 and 3 are skins, 2 is not.
constexpr const char* kLobbyGameData = R"(
DefineLevel() Set("name", "Demo arena") Set("bsp", "arena") Set("shortname", "Arena") Set("singleplayer", "0") Set("gameType", "1,2,3,4")
DefineLevel() Set("name", "Yard Skirmish") Set("bsp", "skirmish") Set("shortname", "Skirmish") Set("singleplayer", "0") Set("gameType", "2,3")
DefineWeapon() Set("shortname", "Kestrel") Set("id", "2") Set("type", "11")
DefineWeapon() Set("shortname", "Pike") Set("id", "5") Set("type", "12")
DefineWeapon() Set("shortname", "Flare") Set("id", "9") Set("type", "14")
DefineWeapon() Set("shortname", "Mallet") Set("id", "12") Set("type", "11")
DefineWeapon() Set("shortname", "Vest") Set("id", "20") Set("type", "13")
DefineWeapon() Set("shortname", "Smoke") Set("id", "31") Set("type", "14")
DefineWeapon() Set("shortname", "Awl") Set("id", "33") Set("type", "12")
DefineWeapon() Set("shortname", "Wasp") Set("id", "44") Set("type", "11")
DefineWeapon() Set("shortname", "Lamp") Set("id", "46") Set("type", "14")
DefineWeapon() Set("shortname", "Torch") Set("id", "50") Set("type", "15")
DefineCharacter() Set("id", "2") Set("shortname", "Trooper") Set("modeltype", "2") Set("team", "0") Set("model", "objects/models/demo/model.model")
DefineCharacter() Set("id", "3") Set("shortname", "Raider") Set("modeltype", "2") Set("team", "1") Set("model", "objects/models/demo/model.model")
DefineCharacter() Set("id", "4") Set("shortname", "Odo") Set("modeltype", "1") Set("team", "1")
DefineCharacter() Set("id", "7") Set("shortname", "Scout") Set("modeltype", "2") Set("team", "0") Set("model", "objects/models/demo/model.model")
)";

constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kSpecOps = 0xFF3DA614u, kTango = 0xFFCE5125u, kObserver = 0xFFD6D2BEu;

void SetBit(tRestrictions& r, int mask, int n)
{
    r.masks[mask][n / 32] |= 1u << (31 - n % 32);
}

tRestrictions Block(const std::vector<int>& weapons0, const std::vector<int>& weapons1,
                    const std::vector<int>& models0, const std::vector<int>& models1)
{
    tRestrictions r{};
    for (int n : weapons0)
        SetBit(r, 0, n);
    for (int n : weapons1)
        SetBit(r, 1, n);
    for (int n : models0)
        SetBit(r, 2, n);
    for (int n : models1)
        SetBit(r, 3, n);
    return r;
}

std::vector<std::string> Items(cListBox* list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < list->GetListLines(); ++i)
        out.push_back(list->GetTextItem(i));
    return out;
}

class Lobby : public menutest::MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        ASSERT_EQ(m_data.LoadText(kLobbyGameData, strlen(kLobbyGameData), "lobby test"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedClient = g_client;
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        tClientTestAccess::SetMaxClients(*m_client, 8);
        tClientTestAccess::SetServerGame(*m_client, 3, 0);
        tClientTestAccess::SetMapName(*m_client, "arena");
        tClientTestAccess::SetClientId(*m_client, 1);
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_client = m_savedClient;
        m_client.reset();
        g_gameData = m_savedData;
        g_menuMode = 0;
    }
    void Player(int id, const char* name, int team, int ready)
    {
        tClientTestAccess::AddPlayer(*m_client, id, name, 0, 0, 0, team);
        if (tJoinedClient* r = m_client->FindJoinedClient(id))
            r->m_ready = ready;
    }
    void SetTeam(int id, int team) { m_client->FindJoinedClient(id)->m_team = team; }
    void Restrict(const tRestrictions& r)
    {
        m_client->SetRestrictions(reinterpret_cast<const uint8_t*>(&r));
    }
    // The in-game host on the lobby's page, the lobby made on its first update.
    cPrjLobby* Open(int teamGame, int host)
    {
        delete m_menu;
        m_menu = nullptr;
        g_menuMode = teamGame ? GAME_MENU_PAGE_LOBBY_TEAMS : GAME_MENU_PAGE_LOBBY;
        auto* menu = new cGameMenu(nullptr);
        Host(menu);
        menu->m_lobbyHostFlag = host;
        MenuFrame();
        auto* lobby = menu->GetOpenCount() ? dynamic_cast<cPrjLobby*>(menu->DialogAt(0)) : nullptr;
        if (lobby)
        {
            EXPECT_EQ(menu->m_lobbyDialog, static_cast<cLobbyTextSink*>(lobby));
        }
        return lobby;
    }
    cGameMenu* GameHost() { return static_cast<cGameMenu*>(m_menu); }
    // A key held over a few frames, as a finger does: the chat line takes a release that waits
    // behind a press in the input's ring.
    // The lobby's chat line, clicked into; null when the lobby has none.
    cInputChatLine* ClickChatLine(cPrjLobby* l)
    {
        auto* line = dynamic_cast<cInputChatLine*>(l->FindChildrenWithId(cPrjLobby::ID_CHAT_INPUT));
        if (!line)
            return nullptr;
        float x = 0, y = 0;
        line->GetGlobalPos(&x, &y);
        MenuClick(int(x) + 10, int(y) + 10);
        return line;
    }
    void Press(SDL_Scancode key)
    {
        Key(key, true);
        MenuFrame();
        MenuFrame();
        Key(key, false);
        MenuPump();
    }
    // A drawn frame: the lobby reads the client as it draws, then its posted commands run.
    void Frame()
    {
        m_menu->DrawMenu();
        MenuFrame();
    }
    tRespawnEquipment Sent()
    {
        tRespawnEquipment e{};
        m_client->GetNextRespawnEquipment(&e);
        return e;
    }
    static std::vector<uint16_t> Slots(const tRespawnEquipment& e)
    {
        return std::vector<uint16_t>(e.m_slots, e.m_slots + 6);
    }
    static cComboBox* Combo(cPrjLobby* l, int id)
    {
        return dynamic_cast<cComboBox*>(l->FindChildrenWithId(id));
    }
    static std::string Text(cPrjLobby* l, int id)
    {
        auto* t = dynamic_cast<cStaticText*>(l->FindChildrenWithId(id));
        return t && t->GetText() ? t->GetText() : "(none)";
    }
    // The roster's rows: name, colour, whether a mark stands before it.
    struct tRow
    {
        std::string name;
        uint32_t colour;
        bool mark;
        float y;
        bool operator==(const tRow& o) const
        {
            return name == o.name && colour == o.colour && mark == o.mark;
        }
    };
    static std::vector<tRow> Roster(cPrjLobby* l)
    {
        std::vector<tRow> rows;
        auto* panel = dynamic_cast<cWndScroller*>(l->FindChildrenWithId(cPrjLobby::ID_ROSTER));
        bool mark = false;
        for (cWnd* c = panel ? panel->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        {
            if (c->m_type == WND_IMAGE)
            {
                EXPECT_EQ(float(c->m_x), 0.0f);
                EXPECT_FLOAT_EQ(float(c->m_width), 12.0f * g_uiScaleX);
                EXPECT_EQ(c->m_tex.cell[0][0].shader, shaderManager->GetShaderIndex("vee"));
                mark = true;
            }
            else if (auto* t = dynamic_cast<cStaticText*>(c))
            {
                EXPECT_FLOAT_EQ(float(t->m_x), 18.0f * g_uiScaleX);
                rows.push_back({t->GetText(), t->m_textColor, mark, float(t->m_y) / g_uiScaleY});
                mark = false;
            }
        }
        return rows;
    }
    std::vector<std::string> ChatLines(cPrjLobby* l, std::vector<uint32_t>* colours = nullptr)
    {
        std::vector<std::string> out;
        auto* panel = dynamic_cast<cWndScroller*>(l->FindChildrenWithId(cPrjLobby::ID_CHAT_PANEL));
        for (cWnd* c = panel ? panel->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
            if (auto* t = dynamic_cast<cStaticText*>(c))
            {
                out.push_back(t->GetText());
                if (colours)
                    colours->push_back(t->m_textColor);
            }
        return out;
    }

    // A slot whose shader is gone holds no reference.
    int Refs(int slot)
    {
        const auto* shader = m_shaders->GetShader(slot);
        return shader ? shader->m_nRefCount : 0;
    }

    cGameData m_data;
    cGameData* m_savedData = nullptr;
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
};
} // namespace

// The n-th allowed weapon of a class for a team, as the lobby and the equipment dialog read
// the block: table order, the team's mask, nothing past the table or for observers.
TEST_F(Lobby, FindIndexForSelectedWeaponReadsTheTeamsMask)
{
    Restrict(Block({0, 7, 3, 1, 120}, {3, 9}, {}, {}));
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    const struct
    {
        int team, n, weaponClass, expected;
    } cases[] = {
        {0, 0, 11, 0},   {0, 1, 11, 3}, {0, 2, 11, 7},  {0, 3, 11, -1}, {0, -1, 11, -1},
        {3, 1, 11, 3},   {1, 0, 11, 3}, {1, 1, 11, -1}, {2, 0, 11, -1}, {9, 0, 11, -1},
        {-1, 0, 11, -1}, {0, 0, 12, 1}, {1, 0, 15, 9},  {0, 0, 13, -1}, {0, 0, 99, -1},
    };
    for (const auto& c : cases)
    {
        l->m_team = c.team;
        EXPECT_EQ(l->FindIndexForSelectedWeapon(c.n, c.weaponClass), c.expected)
            << c.team << " " << c.n << " " << c.weaponClass;
    }
    l->m_team = 0;
    g_gameData = nullptr;
    EXPECT_EQ(l->FindIndexForSelectedWeapon(0, 11), -1);
    g_gameData = &m_data;
}

// The roster: sorted by team, then by name in byte order; ready rows carry the mark at x 0 and
// every name stands at x 18 in its team's colour, ready or not; a row of an unknown team keeps
// the look of the row before it. The counters count teams 0 and 3, 1 and 2.
TEST_F(Lobby, RosterIsSortedByTeamThenNameWithMarksAndTeamColours)
{
    Player(1, "Tamsin Vale", 0, 0);
    Player(2, "odo", 1, 1);
    Player(3, "Ilse Marrow", 3, 1);
    Player(4, "quill", 2, 0);
    Player(5, "Quill Hart", 0, 1);
    Player(6, "Zed", 7, 0);
    Player(7, "Abe", -1, 0);
    Player(8, "Odo Brack", 1, 0);
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    Frame();
    const std::vector<tRow> expected = {
        {"Abe", 0xFF989D69u, false, 0},
        {"Quill Hart", kSpecOps, true, 0},
        {"Tamsin Vale", kSpecOps, false, 0},
        {"Odo Brack", kTango, false, 0},
        {"odo", kTango, true, 0},
        {"quill", kObserver, false, 0},
        {"Ilse Marrow", kSpecOps, true, 0},
        {"Zed", kSpecOps, false, 0},
    };
    const std::vector<tRow> rows = Roster(l);
    EXPECT_EQ(rows, expected);
    cFont* font = l->GetFont(1);
    ASSERT_NE(font, nullptr);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_FLOAT_EQ(rows[i].y, float(i) * font->m_fCellHeight * 0.5f);
    EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_PLAYERS), "Players 8/8");
    EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_SPECOPS), "S: 3");
    EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_TANGO), "T: 2");
    EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_OBSERVERS), "O: 1");
}

// Rosters that change between frames, with names and teams shared by several players, keep the
// players of equal team and name in the server's order (the ready mark tells them apart), as a
// stable sort of the server's list gives them.
TEST_F(Lobby, RosterOrderIsAStableSortOfTheServersList)
{
    const unsigned seed = 6529;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    const char* const names[] = {"Tamsin Vale", "Odo Brack", "Ilse Marrow", "Quill Hart", "odo"};
    std::uniform_int_distribution<int> pick(0, 4), team(-1, 3), flag(0, 1);
    for (int id = 1; id <= 32; ++id)
        Player(id, "Quill Hart", 0, 0);
    tClientTestAccess::SetMaxClients(*m_client, 32);
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        struct tEntry
        {
            std::string name;
            int team;
            bool ready;
        };
        std::vector<tEntry> entries;
        for (int id = 1; id <= 32; ++id)
        {
            tJoinedClient* r = m_client->FindJoinedClient(id);
            ASSERT_NE(r, nullptr);
            const tEntry e{names[pick(rng)], team(rng), flag(rng) != 0};
            snprintf(r->m_name, sizeof r->m_name, "%s", e.name.c_str());
            r->m_team = e.team;
            r->m_ready = e.ready ? 1 : 0;
            entries.push_back(e);
        }
        Frame();
        std::stable_sort(entries.begin(), entries.end(),
                         [](const tEntry& a, const tEntry& b)
                         {
                             if (a.team != b.team)
                                 return a.team < b.team;
                             return strcmp(a.name.c_str(), b.name.c_str()) < 0;
                         });
        const std::vector<tRow> rows = Roster(l);
        ASSERT_EQ(rows.size(), entries.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].name, entries[i].name) << i;
            EXPECT_EQ(rows[i].mark, entries[i].ready) << i;
        }
    }
}

// Never more rows than the server's places or 32, and every name fits its row; the marks' shader
// references come back when the roster is rebuilt and when the lobby goes.
TEST_F(Lobby, RosterIsBoundedAndGivesItsMarksBack)
{
    const unsigned seed = 6517;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> team(-5, 300), letter(1, 255), length(0, 300), ready(0, 1);
    for (int i = 1; i <= 40; ++i)
    {
        std::string name;
        for (int c = length(rng); c > 0; --c)
            name += char(letter(rng));
        Player(i, name.c_str(), team(rng), ready(rng));
    }
    shaderManager->BeginShadersLoad();
    const int vee = shaderManager->LoadShader("vee");
    shaderManager->EndShadersLoad();
    ASSERT_GE(vee, 0);
    const int before = Refs(vee);
    for (int most : {40, 5, -1, 0})
    {
        SCOPED_TRACE(most);
        tClientTestAccess::SetMaxClients(*m_client, most);
        cPrjLobby* l = Open(1, 0);
        ASSERT_NE(l, nullptr);
        for (int f = 0; f < 3; ++f)
            Frame();
        const int rows = std::clamp(most, 0, 32);
        EXPECT_EQ(l->m_playerCount, rows);
        EXPECT_EQ(Roster(l).size(), size_t(rows));
        int marks = 0;
        for (int i = 0; i < rows; ++i)
        {
            EXPECT_LT(strlen(l->m_players[i].name), 33u);
            marks += l->m_players[i].ready ? 1 : 0;
        }
        EXPECT_EQ(Refs(vee), before + marks);
        delete m_menu;
        m_menu = nullptr;
        EXPECT_EQ(Refs(vee), before);
    }
    shaderManager->DeleteShader(vee);
}

// A thousand drawn frames of a steady roster of 32 allocate no more than the roster's own rows
// (each row's text window and its copy, each ready row's mark) and leave the allocator as it was.
TEST_F(Lobby, SteadyRosterFramesAllocateOnlyTheRostersRows)
{
    constexpr int kRows = 32;
    tClientTestAccess::SetMaxClients(*m_client, kRows);
    int marks = 0;
    for (int i = 0; i < kRows; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Player %02d", (i * 7) % kRows);
        Player(i + 1, name, i % 3, i % 2);
        marks += i % 2;
    }
    cPrjLobby* l = Open(1, 1);
    ASSERT_NE(l, nullptr);
    Frame();
    ASSERT_EQ(Roster(l).size(), size_t(kRows));
    SetMemoryStatistics(1);
    const tMemoryStatistics s0 = GetMemoryStatistics();
    constexpr int kFrames = 1000;
    for (int f = 0; f < kFrames; ++f)
        Frame();
    const tMemoryStatistics s1 = GetMemoryStatistics();
    SetMemoryStatistics(0);
    EXPECT_LE((s1.m_smalloc + s1.m_snew) - (s0.m_smalloc + s0.m_snew),
              int64_t(kFrames) * (2 * kRows + marks));
    EXPECT_EQ(s1.m_total, s0.m_total);
    EXPECT_EQ((s1.m_smalloc + s1.m_snew - s1.m_sfree - s1.m_sdelete) -
                  (s0.m_smalloc + s0.m_snew - s0.m_sfree - s0.m_sdelete),
              0);
    EXPECT_EQ(Roster(l).size(), size_t(kRows));
}

// A roster that shrinks while scrolled to its end stays at the new end; a steady or growing one
// keeps its place.
TEST_F(Lobby, RosterKeepsItsScrollUnlessItShrankBelowIt)
{
    for (int i = 1; i <= 20; ++i)
        Player(i, ("P" + std::to_string(100 + i)).c_str(), 0, 0);
    tClientTestAccess::SetMaxClients(*m_client, 32);
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    Frame();
    auto* panel = dynamic_cast<cWndScroller*>(l->FindChildrenWithId(cPrjLobby::ID_ROSTER));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->m_vBar, nullptr);
    const int end = panel->m_vBar->m_max;
    ASSERT_GT(end, 0);
    panel->m_vBar->SetRirar(end);
    panel->m_vOffset = end;
    Frame();
    EXPECT_EQ(panel->m_vOffset, end) << "steady";
    EXPECT_FALSE(panel->m_vBar->m_visible) << "the roster shows no bar";
    Player(21, "P121", 0, 0);
    Frame();
    EXPECT_EQ(panel->m_vOffset, end) << "grown";
    tClientTestAccess::SetMaxClients(*m_client, 14);
    Frame();
    const int newEnd = panel->m_vBar->m_max;
    ASSERT_LT(newEnd, end);
    EXPECT_EQ(panel->m_vOffset, newEnd);
    EXPECT_EQ(panel->m_vBar->GetRirar(), newEnd);
    tClientTestAccess::SetMaxClients(*m_client, 2);
    Frame();
    EXPECT_EQ(panel->m_vOffset, 0);
}

// The kit and model choice of each team under the server's block: what the lists offer, what
// is selected and sent, and which combos are disabled.
TEST_F(Lobby, KitAndModelsFollowTheTeamsMasks)
{
    // SpecOps: primaries 0 and 7, armour 4, one equipment (5), the sidearm 1, skins 0 and 3.
    // Tango: no primary, no sidearm (6 is not the table's first), equipment 2, 5 and 8, skin 1.
    Restrict(Block({0, 7, 4, 5, 1, 9}, {2, 5, 8, 6, 130 % 128 + 100}, {0, 3, 2 + 100}, {1}));
    struct tCase
    {
        int team, teamGame;
        std::vector<std::string> models, primary, armour, equipment;
        std::vector<uint16_t> sent;
        bool primaryOn, armourOn, equipmentOn;
    } cases[] = {
        {0,
         1,
         {"Trooper", "Scout"},
         {"none", "Kestrel", "Wasp"},
         {"none", "Vest"},
         {"none", "Smoke"},
         {2, 2, 5, 20, 31, kNone},
         true,
         true,
         true},
        {1,
         1,
         {"Raider"},
         {"none"},
         {"none"},
         {"none", "Flare", "Smoke", "Lamp"},
         {3, kNone, kNone, kNone, 9, 31},
         false,
         false,
         true},
        {3,
         0,
         {"Trooper", "Scout"},
         {"none", "Kestrel", "Wasp"},
         {"none", "Vest"},
         {"none", "Smoke"},
         {2, 2, 5, 20, 31, kNone},
         true,
         true,
         true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.team);
        Player(1, "Tamsin Vale", c.team, 0);
        SetTeam(1, c.team);
        cPrjLobby* l = Open(c.teamGame, 1);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->m_team, c.team);
        EXPECT_EQ(Items(dynamic_cast<cListBox*>(l->FindChildrenWithId(cPrjLobby::ID_MODELS))),
                  c.models);
        EXPECT_EQ(Items(Combo(l, cPrjLobby::ID_PRIMARY)->GetList()), c.primary);
        EXPECT_EQ(Items(Combo(l, cPrjLobby::ID_ARMOUR)->GetList()), c.armour);
        EXPECT_EQ(Items(Combo(l, cPrjLobby::ID_EQUIPMENT1)->GetList()), c.equipment);
        EXPECT_EQ(Items(Combo(l, cPrjLobby::ID_EQUIPMENT2)->GetList()), c.equipment);
        EXPECT_EQ(Combo(l, cPrjLobby::ID_PRIMARY)->m_state == 3, !c.primaryOn);
        EXPECT_EQ(Combo(l, cPrjLobby::ID_ARMOUR)->m_state == 3, !c.armourOn);
        EXPECT_EQ(Combo(l, cPrjLobby::ID_EQUIPMENT2)->m_state == 3, !c.equipmentOn);
        // The combos show their choice.
        EXPECT_STREQ(Combo(l, cPrjLobby::ID_PRIMARY)->GetComboText(),
                     c.primary.size() > 1 ? c.primary[1].c_str() : "none");
        EXPECT_EQ(Slots(Sent()), c.sent);
        // The second model and the last primary.
        auto* models = dynamic_cast<cListBox*>(l->FindChildrenWithId(cPrjLobby::ID_MODELS));
        if (c.models.size() > 1)
        {
            models->SelectItem(1);
            MenuFrame();
            EXPECT_EQ(Sent().m_slots[0], 7);
            auto* view = dynamic_cast<cRenderWnd*>(l->FindChildrenWithId(cPrjLobby::ID_MODEL_VIEW));
            ASSERT_NE(view, nullptr);
            EXPECT_STREQ(view->GetModelData()->GetFileName(), "objects/models/demo/model.model");
        }
        if (c.primary.size() > 2)
        {
            Combo(l, cPrjLobby::ID_PRIMARY)->GetList()->SelectItem(2);
            MenuFrame();
            EXPECT_EQ(Sent().m_slots[1], 44);
            Combo(l, cPrjLobby::ID_PRIMARY)->GetList()->SelectItem(0);
            MenuFrame();
            EXPECT_EQ(Sent().m_slots[1], kNone);
        }
    }
}

// Switching to observer: every weapon field none, the combos disabled, the model list empty and
// the view without a model; the model field keeps its last value. The radio click is sent once
// and is not undone by an older server value; once the server agrees, the server leads again.
TEST_F(Lobby, TeamChoiceAndTheServersTeamAgree)
{
    Restrict(Block({0, 4, 5, 1}, {2, 8}, {0}, {1}));
    Player(1, "Tamsin Vale", 0, 0);
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    Frame();
    EXPECT_EQ(Slots(Sent()), (std::vector<uint16_t>{2, 2, 5, 20, 31, kNone}));
    auto* group = dynamic_cast<cGroup*>(l->FindChildrenWithId(cPrjLobby::ID_TEAM_GROUP));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetActive()->m_id, cPrjLobby::ID_RADIO_SPECOPS);

    // The player clicks Observer.
    auto* observer =
        dynamic_cast<cCheckButton*>(group->FindChildrenWithId(cPrjLobby::ID_RADIO_OBSERVER));
    ASSERT_NE(observer, nullptr);
    float x = 0, y = 0;
    observer->GetGlobalPos(&x, &y);
    MenuClick(int(x) + 5, int(y) + 5);
    Frame();
    EXPECT_EQ(l->m_team, 2);
    EXPECT_EQ(l->m_teamChangePending, 1);
    EXPECT_EQ(Slots(Sent()), (std::vector<uint16_t>{2, kNone, kNone, kNone, kNone, kNone}));
    for (int id : {cPrjLobby::ID_PRIMARY, cPrjLobby::ID_ARMOUR, cPrjLobby::ID_EQUIPMENT1,
                   cPrjLobby::ID_EQUIPMENT2})
        EXPECT_EQ(Combo(l, id)->m_state, 3) << id;
    EXPECT_EQ(dynamic_cast<cListBox*>(l->FindChildrenWithId(cPrjLobby::ID_MODELS))->GetListLines(),
              0);
    auto* view = dynamic_cast<cRenderWnd*>(l->FindChildrenWithId(cPrjLobby::ID_MODEL_VIEW));
    EXPECT_EQ(view->GetModelData()->GetFileName(), nullptr);
    // The server still says SpecOps: the click stands.
    Frame();
    EXPECT_EQ(l->m_team, 2);
    EXPECT_EQ(group->GetActive()->m_id, cPrjLobby::ID_RADIO_OBSERVER);
    // It agrees; then it moves the player to Tango, and the lobby follows within a frame.
    SetTeam(1, 2);
    Frame();
    EXPECT_EQ(l->m_teamChangePending, 0);
    SetTeam(1, 1);
    Frame();
    EXPECT_EQ(l->m_team, 1);
    EXPECT_EQ(group->GetActive()->m_id, cPrjLobby::ID_RADIO_TANGO);
    EXPECT_EQ(observer->GetCheck(), 0);
    EXPECT_EQ(l->m_teamChangePending, 0) << "the server's move is not sent back as a choice";
    EXPECT_EQ(Slots(Sent()), (std::vector<uint16_t>{3, kNone, kNone, kNone, 9, 46}));
}

// A client already on the other side when the lobby opens: the lists are filled for that side.
TEST_F(Lobby, TheFirstRosterRefreshSetsTheTeamBeforeTheLists)
{
    Restrict(Block({0}, {7}, {0}, {1}));
    Player(1, "Odo Brack", 1, 0);
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_team, 1);
    EXPECT_EQ(Items(Combo(l, cPrjLobby::ID_PRIMARY)->GetList()),
              (std::vector<std::string>{"none", "Wasp"}));
    EXPECT_EQ(Slots(Sent()), (std::vector<uint16_t>{3, 44, kNone, kNone, kNone, kNone}));
}

// The layout of both kinds of game and both ends: buttons, counters, the chat line's width and
// the team radios; the game line with its padlock.
TEST_F(Lobby, LayoutOfHostAndGuestWithAndWithoutTeams)
{
    struct tCase
    {
        int teamGame, host;
        std::vector<float> buttonsX; // Back, Settings, Ready
        float chatWidth;
        std::vector<int> radios;
        std::string specOpsCounter;
        float observersX;
    } cases[] = {
        {1, 1, {89, 253, 417}, 217, {1221, 1222, 1223}, "S: 0", 552},
        {1, 0, {171, 335}, 217, {1221, 1222, 1223}, "S: 0", 552},
        {0, 1, {89, 253, 417}, 312, {1224, 1223}, "P: 0", 520},
        {0, 0, {171, 335}, 312, {1224, 1223}, "P: 0", 520},
    };
    tClientTestAccess::SetServerGame(*m_client, g_mpGameTypes[2].m_type, 1);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.teamGame * 10 + c.host);
        cPrjLobby* l = Open(c.teamGame, c.host);
        ASSERT_NE(l, nullptr);
        std::vector<float> buttons;
        std::vector<std::string> captions;
        for (cWnd* w = l->m_firstChild; w; w = w->m_nextSibling)
            if (auto* b = dynamic_cast<cButton*>(w); b && w->m_type == WND_BUTTON && b->m_caption &&
                                                     float(w->m_y) == 435.0f * g_uiScaleY)
            {
                buttons.push_back(float(w->m_x) / g_uiScaleX);
                captions.push_back(b->m_caption);
            }
        EXPECT_EQ(buttons, c.buttonsX);
        EXPECT_EQ(captions.size(), c.host ? 3u : 2u);
        EXPECT_FLOAT_EQ(float(l->FindChildrenWithId(cPrjLobby::ID_CHAT_INPUT)->m_width) /
                            g_uiScaleX,
                        c.chatWidth);
        EXPECT_EQ(l->FindChildrenWithId(cPrjLobby::ID_TEAM_CHAT) != nullptr, c.teamGame == 1);
        EXPECT_EQ(l->FindChildrenWithId(cPrjLobby::ID_COUNT_TANGO) != nullptr, c.teamGame == 1);
        EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_SPECOPS), c.specOpsCounter);
        EXPECT_FLOAT_EQ(float(l->FindChildrenWithId(cPrjLobby::ID_COUNT_OBSERVERS)->m_x) /
                            g_uiScaleX,
                        c.observersX);
        auto* group = dynamic_cast<cGroup*>(l->FindChildrenWithId(cPrjLobby::ID_TEAM_GROUP));
        std::vector<int> radios;
        for (cWnd* r = group->m_firstChild; r; r = r->m_nextSibling)
            radios.push_back(r->m_id);
        EXPECT_EQ(radios, c.radios);
        EXPECT_EQ(l->m_gameDefinition, 2);
        EXPECT_NE(l->FindChildrenWithId(cPrjLobby::ID_MODEL_VIEW), nullptr);
    }
}

// The game line names the definition and the level when both are known, else it is " "; the
// padlock stands only for a locked game and its reference goes with the lobby.
TEST_F(Lobby, GameLineAndPadlock)
{
    auto line = [](cPrjLobby* l)
    {
        for (cWnd* w = l->m_firstChild; w; w = w->m_nextSibling)
            if (auto* t = dynamic_cast<cStaticText*>(w);
                t && w->m_type == WND_STATICTEXT && float(w->m_x) == 63.0f * g_uiScaleX)
                return std::string(t->GetText());
        return std::string("(none)");
    };
    struct tCase
    {
        int type;
        const char* map;
        int flags;
        std::string expected;
        bool padlock;
    } cases[] = {
        {g_mpGameTypes[0].m_type, "arena", 1,
         std::string("[") + g_mpGameTypes[0].m_name + "]\tDemo arena\n", true},
        {g_mpGameTypes[3].m_type, "skirmish", 0,
         std::string("[") + g_mpGameTypes[3].m_name + "]\tYard Skirmish\n", false},
        {g_mpGameTypes[1].m_type, "Arena", 0, " ", false},
        {77, "arena", 1, " ", true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.expected);
        tClientTestAccess::SetServerGame(*m_client, c.type, c.flags);
        tClientTestAccess::SetMapName(*m_client, c.map);
        const int lockedBefore = shaderManager->GetShaderIndex("locked");
        const int refsBefore = lockedBefore >= 0 ? Refs(lockedBefore) : 0;
        cPrjLobby* l = Open(1, 1);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(line(l), c.expected);
        int padlocks = 0;
        for (cWnd* w = l->m_firstChild; w; w = w->m_nextSibling)
            if (w->m_type == WND_IMAGE && w->m_tex.cell[0][0].shader >= 0 &&
                w->m_tex.cell[0][0].shader == shaderManager->GetShaderIndex("locked"))
                ++padlocks;
        EXPECT_EQ(padlocks, c.padlock ? 1 : 0);
        delete m_menu;
        m_menu = nullptr;
        const int locked = shaderManager->GetShaderIndex("locked");
        EXPECT_EQ(locked >= 0 ? Refs(locked) : 0, refsBefore);
    }
}

// Server texts in the chat panel: split at spaces to the panel's width without leading spaces,
// a word wider than the panel cut where it overflows, coloured by kind, and the panel stepping
// down once a line for every line past the visible ones.
TEST_F(Lobby, ChatPanelWrapsColoursAndScrolls)
{
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    auto* panel = dynamic_cast<cWndScroller*>(l->FindChildrenWithId(cPrjLobby::ID_CHAT_PANEL));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(ChatLines(l), (std::vector<std::string>{"Chating Room"}));
    cFont* font = l->GetFont(1);
    font->m_fScaleX = 0.4f * g_uiScaleX;
    font->m_fScaleY = 0.4f * g_uiScaleY;
    const float width = panel->m_width - std::max(14.0f, 21.0f) * g_uiScaleX - panel->m_rightEdge;
    // The reference splitter: the widths the font draws the characters at (each with the letter
    // spacing after it) summed, broken at the last space before the overflow, or at the
    // overflowing character.
    auto split = [&](const std::string& text)
    {
        std::vector<std::string> out;
        size_t p = 0;
        while (true)
        {
            while (p < text.size() && text[p] == ' ')
                ++p;
            if (p >= text.size())
                break;
            float sum = 0.0f;
            size_t at = p;
            size_t lastSpace = std::string::npos;
            for (; at < text.size(); ++at)
            {
                if (text[at] == ' ')
                    lastSpace = at;
                const char one[2] = {text[at], 0};
                sum += font->GetTextWidth(one);
                if (sum > width)
                    break;
            }
            if (at >= text.size())
            {
                out.push_back(text.substr(p));
                break;
            }
            const size_t cut = lastSpace != std::string::npos ? lastSpace : at;
            if (cut == p)
                break;
            out.push_back(text.substr(p, cut - p));
            p = cut;
        }
        return out;
    };
    const std::string longText =
        "Odo Brack:   the crates by the west door hide two of them, "
        "go round by the yard and wait for my mark before you open the gate";
    const std::string word(90, 'W');
    // Longer than any text the network brings (its block holds 256 bytes).
    std::string veryLong;
    while (veryLong.size() < 1300)
        veryLong += longText + " ";
    const struct
    {
        std::string text;
        int kind;
        uint32_t colour;
    } cases[] = {
        {longText, 1, kSpecOps},      {"   " + word + " tail", 4, kTango},
        {"plain", 2, 0xFF6B6762u},    {"seen", 5, kObserver},
        {"team", 3, kSpecOps},        {"odd kind", 0x1207, 0xFF989D69u},
        {"zero", 0x100, 0xFF989D69u}, {veryLong, 3, kSpecOps},
    };
    std::vector<std::string> expected = {"Chating Room"};
    std::vector<uint32_t> expectedColours = {0xFF989D69u};
    for (const auto& c : cases)
    {
        const std::vector<std::string> lines = split(c.text);
        ASSERT_FALSE(lines.empty());
        l->AddNewMessage(c.text.c_str(), c.kind);
        expected.insert(expected.end(), lines.begin(), lines.end());
        expectedColours.insert(expectedColours.end(), lines.size(), c.colour);
    }
    EXPECT_GT(expected.size(), cases->text.size() / 40);
    l->AddNewMessage("", 1);
    l->AddNewMessage(nullptr, 1);
    std::vector<uint32_t> colours;
    EXPECT_EQ(ChatLines(l, &colours), expected);
    EXPECT_EQ(colours, expectedColours);
    EXPECT_EQ(l->m_chatLines, int(expected.size()));
    // The surface covers the widest line as the font measures it, grown line by line.
    float covered = 0.0f;
    for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        if (auto* t = dynamic_cast<cStaticText*>(c))
        {
            font->m_fScaleX = t->m_fontScaleX;
            const float right = t->m_x + font->GetTextWidth(t->GetText());
            covered = std::max(covered, right) / g_uiScaleX * g_uiScaleX;
        }
    EXPECT_EQ(panel->m_contentWidth, covered);
    // Every line past the visible ones stepped the bar by one step.
    MenuFrame();
    const int visible = int(panel->m_height / (font->m_fCellHeight * 0.4f * g_uiScaleY));
    ASSERT_LT(visible, int(expected.size()));
    const int steps = int(expected.size()) - visible;
    EXPECT_EQ(panel->m_vBar->GetRirar(),
              std::min(panel->m_vBar->m_max, steps * panel->m_vBar->m_step));
    EXPECT_EQ(panel->m_vOffset, panel->m_vBar->GetRirar());
}

// Texts from the network of any bytes and length: no line is empty or longer than what was
// left of the text, and together the lines hold every character but the spaces that broke them.
TEST_F(Lobby, RandomTextsFeedTheChatSafely)
{
    const unsigned seed = 6518;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, 300), byte(1, 255), kind(-3, 600), space(0, 4);
    cPrjLobby* l = Open(0, 0);
    ASSERT_NE(l, nullptr);
    size_t lines = ChatLines(l).size();
    for (int round = 0; round < 200; ++round)
    {
        std::string text;
        for (int c = length(rng); c > 0; --c)
            text += space(rng) == 0 ? ' ' : char(byte(rng));
        l->AddNewMessage(text.c_str(), kind(rng));
        const std::vector<std::string> all = ChatLines(l);
        ASSERT_GE(all.size(), lines);
        std::string joined;
        for (size_t i = lines; i < all.size(); ++i)
        {
            EXPECT_FALSE(all[i].empty());
            EXPECT_LE(all[i].size(), text.size());
            joined += all[i];
        }
        std::string kept;
        for (char ch : text)
            if (ch != ' ')
                kept += ch;
        std::string joinedKept;
        for (char ch : joined)
            if (ch != ' ')
                joinedKept += ch;
        // A piece whose first character does not fit ends the text early; otherwise nothing
        // but spaces is lost.
        EXPECT_EQ(kept.compare(0, joinedKept.size(), joinedKept), 0);
        lines = all.size();
        MenuFrame();
    }
    EXPECT_EQ(l->m_chatLines, int(lines));
}

// Opening and closing the lobby over and over leaves the shader references and the event queue
// as they were.
TEST_F(Lobby, OpenAndCloseCyclesLeaveNothingBehind)
{
    Player(1, "Tamsin Vale", 0, 1);
    Player(2, "Odo Brack", 1, 1);
    tClientTestAccess::SetServerGame(*m_client, g_mpGameTypes[0].m_type, 1);
    Restrict(Block({0, 4, 5, 1}, {2, 8}, {0}, {1}));
    cPrjLobby* first = Open(1, 0);
    ASSERT_NE(first, nullptr);
    Frame();
    delete m_menu;
    m_menu = nullptr;
    std::vector<int> slots;
    for (const char* name : {"vee", "locked"})
        slots.push_back(shaderManager->GetShaderIndex(name));
    std::vector<int> before;
    for (int slot : slots)
        before.push_back(slot >= 0 ? Refs(slot) : 0);
    for (int cycle = 0; cycle < 40; ++cycle)
    {
        cPrjLobby* l = Open(cycle % 2, cycle % 3 == 0);
        ASSERT_NE(l, nullptr);
        Frame();
        l->AddNewMessage("Odo Brack: ready when you are", 4);
        if (cycle % 4 == 1)
        {
            cWnd::PostCommand(UI_EVENT_COMMAND, cPrjLobby::CMD_BACK, l);
            MenuFrame();
        }
        delete m_menu;
        m_menu = nullptr;
    }
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i] >= 0 ? Refs(slots[i]) : 0, before[i]) << i;
    EXPECT_EQ(g_uiEvents ? g_uiEvents->Count() : 0, 0);
}

// The chat input keys: Enter activates the idle line, a second Enter takes and empties it (an
// empty line sends nothing), Escape on the line empties it and stays; Escape elsewhere leaves
// the lobby for the multiplayer menu. The Teamchat check sets the mode.
TEST_F(Lobby, ChatKeysAndBack)
{
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    cInputChatLine* line = ClickChatLine(l);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_active, 1);
    // An empty line sends nothing; Enter keeps it active.
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(line->m_active, 1);
    Press(SDL_SCANCODE_G);
    Press(SDL_SCANCODE_O);
    EXPECT_STREQ(line->GetText(), "go");
    Press(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(line->GetText(), "");
    EXPECT_STREQ(l->m_chatText, "") << "taken and sent";
    EXPECT_EQ(l->m_chatMode, 1);
    auto* teamChat = dynamic_cast<cCheckButton*>(l->FindChildrenWithId(cPrjLobby::ID_TEAM_CHAT));
    teamChat->SetCheck(1);
    MenuFrame();
    EXPECT_EQ(l->m_chatMode, 2);
    teamChat->SetCheck(0);
    MenuFrame();
    EXPECT_EQ(l->m_chatMode, 1);
    // Escape on the focused line empties it, and the lobby stays.
    ClickChatLine(l);
    Press(SDL_SCANCODE_H);
    EXPECT_STREQ(line->GetText(), "h");
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_STREQ(line->GetText(), "");
    EXPECT_EQ(line->m_active, 0);
    EXPECT_EQ(GameHost()->m_closeRequested, 0);
    EXPECT_EQ(m_menu->GetOpenCount(), 1);
    // Escape with the pointer elsewhere and the line not focused: back.
    MenuClick(600, 20);
    l->m_selected = nullptr;
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(GameHost()->m_toMultiplayer, 1);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_lobbyDialog, nullptr);
    EXPECT_EQ(m_menu->GetOpenCount(), 0);
}

// Keys typed faster than the frames come (a loaded machine, a quick typist) reach the lobby in
// one refresh: the line still goes out on its Enter, whose release the line's typing leaves for
// the lobby, as it does a waiting Enter press.
TEST_F(Lobby, ALineTypedAndEnteredWithinOneFrameIsSent)
{
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    cInputChatLine* line = ClickChatLine(l);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->m_active, 1);
    // Each key down and up at once, as a program types them.
    for (SDL_Scancode k : {SDL_SCANCODE_G, SDL_SCANCODE_O, SDL_SCANCODE_RETURN})
        MenuTap(k);
    EXPECT_STREQ(line->GetText(), "") << "the line was not sent";
    // The same keys all within one refresh.
    for (SDL_Scancode k : {SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_RETURN})
    {
        Key(k, true);
        Key(k, false);
    }
    MenuPump();
    EXPECT_STREQ(line->GetText(), "") << "the line was not sent";
    EXPECT_EQ(line->m_active, 1);
}

// A click in the lobby right after a chat line was sent (the line stays active for the next one,
// and an active line takes every event) ends the typing and reaches its target: Settings opens
// the server options, and after the next line Ready starts the game.
TEST_F(Lobby, AClickAfterASentChatLineReachesItsTarget)
{
    tClientTestAccess::SetServerGame(*m_client, g_mpGameTypes[1].m_type, 0);
    cPrjLobby* l = Open(1, 1);
    ASSERT_NE(l, nullptr);
    auto* line = dynamic_cast<cInputChatLine*>(l->FindChildrenWithId(cPrjLobby::ID_CHAT_INPUT));
    ASSERT_NE(line, nullptr);
    const auto sendLine = [&]
    {
        float x = 0, y = 0;
        line->GetGlobalPos(&x, &y);
        MenuClick(int(x) + 10, int(y) + 10);
        Press(SDL_SCANCODE_G);
        Press(SDL_SCANCODE_RETURN);
        EXPECT_STREQ(line->GetText(), "");
        EXPECT_EQ(line->m_active, 1);
    };
    const auto clickAt = [&](float x, float y)
    { MenuClick(int(x * g_uiScaleX), int(y * g_uiScaleY)); };
    sendLine();
    clickAt(320, 456);
    EXPECT_EQ(line->m_active, 0);
    ASSERT_EQ(m_menu->GetOpenCount(), 2) << "the click on Settings was lost";
    auto* options = dynamic_cast<cPrjServerOptions*>(m_menu->DialogAt(1));
    ASSERT_NE(options, nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_NO, options);
    MenuFrame();
    ASSERT_EQ(m_menu->GetOpenCount(), 1);
    sendLine();
    clickAt(484, 456);
    EXPECT_EQ(GameHost()->m_lobbyStart, 1) << "the click on Ready was lost";
}

// Ready on the hosting machine closes the menu with the start request; Settings opens the
// server options of the game's definition.
TEST_F(Lobby, HostReadyStartsAndSettingsOpensTheOptions)
{
    tClientTestAccess::SetServerGame(*m_client, g_mpGameTypes[1].m_type, 0);
    cPrjLobby* l = Open(1, 1);
    ASSERT_NE(l, nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, cPrjLobby::CMD_SETTINGS, l);
    MenuFrame();
    ASSERT_EQ(m_menu->GetOpenCount(), 2);
    auto* options = dynamic_cast<cPrjServerOptions*>(m_menu->DialogAt(1));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->m_gameIndex, 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_NO, options);
    MenuFrame();
    cWnd::PostCommand(UI_EVENT_COMMAND, cPrjLobby::CMD_READY, l);
    MenuFrame();
    EXPECT_EQ(GameHost()->m_lobbyStart, 1);
    EXPECT_EQ(GameHost()->m_closeRequested, 1);
    EXPECT_EQ(GameHost()->m_toMultiplayer, 0);
}

// A guest's Ready shows the waiting box at its place over the lobby; the box goes with the host
// when the game starts, and the lobby with it.
TEST_F(Lobby, AGuestsWaitingBoxGoesWithTheHost)
{
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    cWnd::PostCommand(UI_EVENT_COMMAND, cPrjLobby::CMD_READY, l);
    MenuFrame();
    ASSERT_EQ(m_menu->GetOpenCount(), 2);
    auto* box = dynamic_cast<cPrjWaitingInLobby*>(m_menu->DialogAt(1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_parent, l);
    float x = 0, y = 0;
    box->GetGlobalPos(&x, &y);
    EXPECT_FLOAT_EQ(x / g_uiScaleX, 72.0f);
    EXPECT_FLOAT_EQ(y / g_uiScaleY, 145.0f);
    EXPECT_EQ(box->m_modal, 1);
    EXPECT_EQ(box->m_stayOnTop, 1);
    auto* cancel = dynamic_cast<cButton*>(box->FindChildrenWithId(cPrjWaitingInLobby::CMD_CANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_STREQ(cancel->m_caption, "Cancel");
    EXPECT_EQ(box->m_focus, cancel);
    EXPECT_EQ(GameHost()->m_closeRequested, 0);
    EXPECT_EQ(GameHost()->m_lobbyStart, 0);
    // The game starts: the application deletes the host with both dialogs open.
    delete m_menu;
    m_menu = nullptr;
}

// The in-game host's page 8: the question, Escape and Enter answer Yes (the menu closes, the
// player stays), No leaves for the multiplayer menu.
TEST_F(Lobby, WaitForServerQuestion)
{
    const struct
    {
        SDL_Scancode key; // 0: click No
        int toMultiplayer;
    } cases[] = {{SDL_SCANCODE_ESCAPE, 0}, {SDL_SCANCODE_RETURN, 0}, {SDL_SCANCODE_UNKNOWN, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.key));
        delete m_menu;
        g_menuMode = GAME_MENU_PAGE_WAIT_SERVER;
        auto* menu = new cGameMenu(nullptr);
        Host(menu);
        ASSERT_EQ(menu->GetOpenCount(), 1);
        auto* box = dynamic_cast<cPrjWaitServer*>(menu->DialogAt(0));
        ASSERT_NE(box, nullptr);
        float x = 0, y = 0;
        box->GetGlobalPos(&x, &y);
        EXPECT_FLOAT_EQ(x / g_uiScaleX, 80.0f);
        EXPECT_FLOAT_EQ(y / g_uiScaleY, 157.0f);
        EXPECT_EQ(menu->m_closeRequested, 0);
        if (c.key != SDL_SCANCODE_UNKNOWN)
            MenuTap(c.key);
        else
        {
            cWnd* no = box->FindChildrenWithId(cPrjWaitServer::CMD_LEAVE);
            ASSERT_NE(no, nullptr);
            float bx = 0, by = 0;
            no->GetGlobalPos(&bx, &by);
            MenuClick(int(bx) + 20, int(by) + 20);
        }
        EXPECT_EQ(menu->m_closeRequested, 1);
        EXPECT_EQ(menu->m_toMultiplayer, c.toMultiplayer);
        EXPECT_EQ(menu->m_restartMap, 0);
    }
}

// ---- over a real server ----

namespace
{
class LobbyGame : public Lobby
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Lobby::SetUp());
        m_client.reset();
        m_uiFiles = g_fileManager;
        gametest::RegisterGameTestClasses();
        m_home = std::make_unique<gametest::cGameHome>();
        ASSERT_TRUE(m_home->WriteLevel("small", gametest::SmallLevel()));
        m_ticks = std::make_unique<gametest::cTicks>();
        m_game = std::make_unique<gametest::cGameHarness>(true);
        m_game->m_stepped = true;
        m_block = Block({0, 7, 4, 5, 1}, {2, 5, 8}, {0, 3}, {1});
        // Listening starts from an empty block; the host's block comes after it.
        ASSERT_TRUE(m_game->Listen(8, nullptr, 0));
        m_game->m_server.SetRestrictions(reinterpret_cast<const uint8_t*>(&m_block));
        ASSERT_EQ(m_game->m_server.StartLoby("small"), 1);
        for (const char* name : {"Tamsin Vale", "Odo Brack", "Ilse Marrow", "Quill Hart"})
            m_game->AddClient(name, nullptr);
        ASSERT_TRUE(m_game->FramesUntil(
            [&]
            {
                for (auto& c : m_game->m_clients)
                    if (c->GetJoinedClientCount() < 4)
                        return false;
                return true;
            },
            600));
        // Everybody starts with SpecOps.
        for (auto& c : m_game->m_clients)
            m_game->m_server.SetClientTeam(c->GetClientId(), TEAM_SPECOPS);
        ASSERT_TRUE(m_game->FramesUntil(
            [&]
            {
                int team = -1;
                return m_game->Client(0).GetClientTeam(&team) && team == TEAM_SPECOPS;
            },
            100));
        // The others keep what they hear; the lobby's client hands its texts to the menu.
        for (int c = 1; c < 4; ++c)
            gametest::RecordTexts(m_game->Client(c));
        g_client = &m_game->Client(0);
        g_fileManager = m_uiFiles;
    }
    void TearDown() override
    {
        g_fileManager = m_uiFiles;
        delete m_menu;
        m_menu = nullptr;
        g_client = nullptr;
        m_game.reset();
        m_home.reset();
        m_ticks.reset();
        Lobby::TearDown();
    }
    // Game frames with the game's files, then a drawn menu frame with the menus' files.
    void Both(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_home->Mount();
            m_game->Frame();
            g_fileManager = m_uiFiles;
            if (m_menu)
                Frame();
        }
    }
    ClientInfo& Info(int client)
    {
        return *m_game->m_server.GetClientInfo(m_game->Client(client).GetClientId());
    }

    cFileManager* m_uiFiles = nullptr;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cTicks> m_ticks;
    std::unique_ptr<gametest::cGameHarness> m_game;
    tRestrictions m_block{};
};
} // namespace

// A guest's lobby over a real server: the roster of the four players, the kit the server's
// block allows reaching the server unchanged, the team click, Ready and the waiting box whose
// Escape withdraws it, and chat to everybody.
TEST_F(LobbyGame, AGuestsChoicesReachTheServer)
{
    cPrjLobby* l = Open(1, 0);
    ASSERT_NE(l, nullptr);
    Both(10);
    std::vector<std::string> names;
    for (int i = 0; i < l->m_playerCount; ++i)
        names.push_back(l->m_players[i].name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Ilse Marrow", "Odo Brack", "Quill Hart", "Tamsin Vale"}));
    EXPECT_EQ(Text(l, cPrjLobby::ID_COUNT_PLAYERS), "Players 4/8");
    const int replacedBefore = m_game->m_server.m_equipmentReplaced;
    int clientTeam = -7;
    m_game->Client(0).GetClientTeam(&clientTeam);
    ASSERT_TRUE(m_game->FramesUntil([&] { return Info(0).m_equipment.m_slots[4] == 31; }, 60))
        << "lobby team " << l->m_team << " client's team " << clientTeam << " server's "
        << Info(0).m_team << " slots " << Info(0).m_equipment.m_slots[0] << " "
        << Info(0).m_equipment.m_slots[1] << " " << Info(0).m_equipment.m_slots[4] << " lobby "
        << l->m_equipment.m_slots[0] << " " << l->m_equipment.m_slots[4] << " mask "
        << l->m_restrictions.masks[0][0];
    EXPECT_EQ(Slots(Info(0).m_equipment), (std::vector<uint16_t>{2, 2, 5, 20, 31, kNone}));
    EXPECT_EQ(m_game->m_server.m_equipmentReplaced, replacedBefore) << "nothing was refused";

    // Tango by the radio: the server takes the team and the Tango kit.
    auto* group = dynamic_cast<cGroup*>(l->FindChildrenWithId(cPrjLobby::ID_TEAM_GROUP));
    cWnd* tango = group->FindChildrenWithId(cPrjLobby::ID_RADIO_TANGO);
    float x = 0, y = 0;
    tango->GetGlobalPos(&x, &y);
    MenuClick(int(x) + 5, int(y) + 5);
    Both(10);
    EXPECT_EQ(Info(0).m_team, 1);
    EXPECT_EQ(l->m_team, 1);
    EXPECT_EQ(l->m_teamChangePending, 0);
    EXPECT_EQ(Slots(Info(0).m_equipment), (std::vector<uint16_t>{3, kNone, kNone, kNone, 9, 31}));
    EXPECT_EQ(m_game->m_server.m_equipmentReplaced, replacedBefore);

    // Ready, then Escape in the waiting box: ready and withdrawn, the lobby stays.
    cWnd::PostCommand(UI_EVENT_COMMAND, cPrjLobby::CMD_READY, l);
    Both(6);
    EXPECT_EQ(Info(0).m_ready, 1);
    ASSERT_EQ(m_menu->GetOpenCount(), 2);
    EXPECT_NE(dynamic_cast<cPrjWaitingInLobby*>(m_menu->DialogAt(1)), nullptr);
    MenuTap(SDL_SCANCODE_ESCAPE);
    Both(6);
    EXPECT_EQ(Info(0).m_ready, 0);
    EXPECT_EQ(m_menu->GetOpenCount(), 1);
    EXPECT_EQ(GameHost()->m_closeRequested, 0);

    // Typed chat: Enter activates the line, the second Enter sends it to everybody.
    auto* line = dynamic_cast<cInputChatLine*>(l->FindChildrenWithId(cPrjLobby::ID_CHAT_INPUT));
    ASSERT_NE(line, nullptr);
    line->GetGlobalPos(&x, &y);
    MenuClick(int(x) + 10, int(y) + 10);
    for (SDL_Scancode key : {SDL_SCANCODE_G, SDL_SCANCODE_A, SDL_SCANCODE_T, SDL_SCANCODE_E})
        Press(key);
    Press(SDL_SCANCODE_RETURN);
    Both(10);
    int heard = 0;
    for (int c = 1; c < 4; ++c)
        for (const std::string& t : gametest::TextsOf(m_game->Client(c)))
            heard += t.find("gate") != std::string::npos ? 1 : 0;
    EXPECT_EQ(heard, 3) << "every other player got it once";
    // The team switch: the next text goes to the own team only (nobody else is on Tango).
    auto* teamChat = dynamic_cast<cCheckButton*>(l->FindChildrenWithId(cPrjLobby::ID_TEAM_CHAT));
    teamChat->SetCheck(1);
    MenuFrame();
    for (SDL_Scancode key : {SDL_SCANCODE_Z, SDL_SCANCODE_Z})
        Press(key);
    Press(SDL_SCANCODE_RETURN);
    Both(10);
    for (int c = 1; c < 4; ++c)
        for (const std::string& t : gametest::TextsOf(m_game->Client(c)))
            EXPECT_EQ(t.find("zz"), std::string::npos) << t;
    // What another player says shows in this lobby's panel.
    m_game->Client(1).SendChat("hello from odo", 1);
    Both(10);
    std::string panel;
    for (const std::string& line : ChatLines(l))
        panel += line + "|";
    EXPECT_NE(panel.find("hello from odo"), std::string::npos) << panel;
}
