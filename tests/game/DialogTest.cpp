// The dialogs and the lobby on both ends: the sides' default equipment from the level and from
// the restriction block, the equipment messages, the client's one-shot requests with their
// conditions, the item lists with counts that lie, and results a client should not be able to
// send.
#include "entity/ObjEntity.h"
#include "game/GameData.h"
#include "game/client/KeyActions.h"
#include "game/server/QVServer.h"
#include "support/GameTestSupport.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace gametest;

namespace
{
constexpr uint16_t kNone = 0xFFFF;

// The game data of a test, gone with it.
struct tTestGameData
{
    tTestGameData() { g_gameData = new cGameData; }
    ~tTestGameData()
    {
        delete g_gameData;
        g_gameData = nullptr;
    }
    void Weapon(const char* shortName, int type, int id)
    {
        tGameWeapon w = {};
        snprintf(w.m_shortName, sizeof w.m_shortName, "%s", shortName);
        w.m_type = type;
        w.m_id = id;
        g_gameData->m_weapons.Add(w);
    }
    void Character(int id)
    {
        tGameCharacter c = {};
        c.m_id = id;
        g_gameData->m_characters.Add(c);
    }
};

// Allows record k in mask m of the block.
void Allow(uint8_t* block, int mask, int k)
{
    uint32_t word;
    memcpy(&word, block + mask * 16 + (k / 32) * 4, 4);
    word |= 1u << (31 - k % 32);
    memcpy(block + mask * 16 + (k / 32) * 4, &word, 4);
}

std::vector<uint16_t> Slots(const ClientInfo& info)
{
    return std::vector<uint16_t>(info.m_equipment.m_slots, info.m_equipment.m_slots + 6);
}

class Dialogs : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ResetGameMsgCounters();
        ResetKeyActions();
    }
    void TearDown() override { ResetKeyActions(); }

    // A client record without a connection; its index.
    int AddRecord(cQVServer& s, int team)
    {
        const int id = s.AddBotClient();
        ClientInfo& info = tServerTestAccess::Clients(s)[id];
        info.m_team = team;
        s.ResetClientStates(id, 1, 0);
        return s.GetClientIndex(id);
    }
    ClientInfo& Record(cQVServer& s, int index)
    {
        return tServerTestAccess::Clients(s)[s.GetClientId(index)];
    }
    // Hands the client a server message and parses it.
    static int Parse(cQVClient& c, const std::vector<uint8_t>& message)
    {
        FeedClient(c, message);
        EXPECT_EQ(c.ReceiveMessage(), 1);
        return c.ParseMessage();
    }
};
} // namespace

TEST_F(Dialogs, SinglePlayerDefaultsComeFromTheLevelKeys)
{
    tTestGameData data;
    data.Weapon("rifle", 11, 10);
    data.Weapon("pistol", 12, 20);
    data.Weapon("mp", 11, 11);
    data.Weapon("nade", 14, 40);
    data.Weapon("flash", 14, 41);
    data.Weapon("smoke", 14, 42);
    data.Weapon("kit", 13, 30);
    tGameLevel level = {};
    snprintf(level.m_bsp, sizeof level.m_bsp, "%s", "m1");
    // A later kind 11 replaces an earlier one; kind 14 fills slot 4, then keeps replacing
    // slot 5; names are compared exactly.
    snprintf(level.m_defaultQVEquip, sizeof level.m_defaultQVEquip, "%s",
             "pistol,rifle,nade,Kit,flash,mp,smoke,,nosuch");
    level.m_defaultQVSkin = 5;
    snprintf(level.m_defaultTerroEquip, sizeof level.m_defaultTerroEquip, "%s", "kit");
    level.m_defaultTerroSkin = 0; // no character
    snprintf(level.m_defaultEquip, sizeof level.m_defaultEquip, "%s", "rifle");
    level.m_defaultSkin = 8;
    g_gameData->m_levels.Add(level);

    cQVServer s;
    ASSERT_EQ(s.StartListen(4, nullptr, 0), 1);
    tServerTestAccess::SetGameKind(s, 1);
    tServerTestAccess::SetMapName(s, "M1"); // the level is found whatever the letter case
    const int c = AddRecord(s, 0);
    ClientInfo& info = Record(s, c);
    info.m_equipment.m_value = 77;
    info.m_equipment.m_value2 = 0x12345;
    snprintf(info.m_equipment.m_text, sizeof info.m_equipment.m_text, "%s", "kept");

    struct
    {
        int team;
        std::vector<uint16_t> slots;
    } rows[] = {
        {0, {5, 11, 20, kNone, 40, 42}},
        {1, {kNone, kNone, kNone, 30, kNone, kNone}},
        {3, {8, 10, kNone, kNone, kNone, kNone}},
        {2, {kNone, kNone, kNone, kNone, kNone, kNone}},
    };
    for (const auto& row : rows)
    {
        s.SetDefaultTeamEquipment(c, row.team);
        EXPECT_EQ(Slots(info), row.slots) << "team " << row.team;
        EXPECT_EQ(info.m_equipment.m_value, 77);
        EXPECT_EQ(info.m_equipment.m_value2, 0x12345u);
        EXPECT_STREQ(info.m_equipment.m_text, "kept");
    }
    // No client at that index: nothing happens.
    s.SetDefaultTeamEquipment(5, 0);
    // A map with no level definition gives no character and no items.
    tServerTestAccess::SetMapName(s, "elsewhere");
    s.SetDefaultTeamEquipment(c, 0);
    EXPECT_EQ(Slots(info), std::vector<uint16_t>(6, kNone));
}

TEST_F(Dialogs, MultiplayerDefaultsComeFromTheRestrictionMasks)
{
    tTestGameData data;
    data.Weapon("a", 14, 50);
    data.Weapon("b", 11, 51);
    data.Weapon("c", 14, 52);
    data.Weapon("d", 14, 53);
    data.Weapon("e", 11, 54);
    data.Weapon("f", 12, 55);
    data.Weapon("g", 13, 56);
    data.Character(0);
    data.Character(9);
    data.Character(12);
    uint8_t block[64] = {};
    for (int k = 0; k <= 4; ++k)
        Allow(block, 0, k);
    Allow(block, 1, 5);
    Allow(block, 1, 6);
    Allow(block, 2, 0); // id 0: no character
    Allow(block, 2, 2);
    Allow(block, 3, 1);
    Allow(block, 3, 2);

    cQVServer s;
    ASSERT_EQ(s.StartListen(4, nullptr, 0), 1);
    s.SetRestrictions(block);
    tServerTestAccess::SetGameKind(s, 3);
    const int c = AddRecord(s, 0);
    ClientInfo& info = Record(s, c);
    struct
    {
        int team;
        std::vector<uint16_t> slots;
    } rows[] = {
        // Two kind-14 items fill slots 4 and 5 in bit order; the third is not used.
        {0, {kNone, 51, kNone, kNone, 50, 52}},
        {3, {kNone, 51, kNone, kNone, 50, 52}},
        {1, {9, kNone, 55, 56, kNone, kNone}},
        {2, {kNone, kNone, kNone, kNone, kNone, kNone}},
    };
    for (const auto& row : rows)
    {
        s.SetDefaultTeamEquipment(c, row.team);
        EXPECT_EQ(Slots(info), row.slots) << "team " << row.team;
    }
}

TEST_F(Dialogs, EquipmentTravelsToTheClientAndOpensItsDialog)
{
    cGameHome home;
    ASSERT_TRUE(home.WriteLevel("small", SmallLevel()));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(4, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("small"), 1);
    const int c = h.AddClient("Pell", nullptr);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
    cQVClient& client = h.Client(c);
    ClientInfo& info = Record(h.m_server, 0);
    const tRespawnEquipment sent = {{7, 1, 2, 3, 4, 5}, "not sent", 0xBEEF, 0xCAFE1234u};
    info.m_equipment = sent;
    h.m_server.SendPlayerEquipData(0);
    h.Frame();
    h.Frame();
    tRespawnEquipment got;
    memset(&got, 0x5A, sizeof got);
    client.GetNextRespawnEquipment(&got);
    EXPECT_EQ(std::vector<uint16_t>(got.m_slots, got.m_slots + 6),
              std::vector<uint16_t>(sent.m_slots, sent.m_slots + 6));
    EXPECT_EQ(got.m_value, 0xBEEF);
    EXPECT_EQ(got.m_value2, 0xCAFE1234u);
    EXPECT_EQ(client.GetOpenEquipDlgStatus(), 0);

    info.m_equipment.m_slots[3] = 99;
    h.m_server.SendOpenEquipDlg(0);
    h.Frame();
    h.Frame();
    EXPECT_EQ(client.GetOpenEquipDlgStatus(), 1);
    EXPECT_EQ(client.GetOpenEquipDlgStatus(), 0);
    client.GetNextRespawnEquipment(&got);
    EXPECT_EQ(got.m_slots[3], 99);

    h.m_server.SendOpenJoinDlg(0);
    h.Frame();
    h.Frame();
    EXPECT_EQ(client.GetOpenJoinDlgStatus(), 1);
    EXPECT_EQ(client.GetOpenJoinDlgStatus(), 0);
}

TEST_F(Dialogs, ShortEquipmentReadsAsNone)
{
    cQVClient c;
    // Three slots and one byte of the u16: the rest reads 0xFFFF and 0xFFFFFF.
    Parse(c, {SvMsg_EquipData, 1, 0, 2, 0, 3, 0, 9});
    tRespawnEquipment got;
    c.GetNextRespawnEquipment(&got);
    EXPECT_EQ(std::vector<uint16_t>(got.m_slots, got.m_slots + 6),
              (std::vector<uint16_t>{1, 2, 3, kNone, kNone, kNone}));
    EXPECT_EQ(got.m_value, 0xFFFF);
    EXPECT_EQ(got.m_value2, 0xFFFFFFu);
}

TEST_F(Dialogs, OneShotRequestsFollowTheirConditions)
{
    enum eQuery
    {
        PICK,
        INVENTORY,
        DEBRIEF,
        JOIN,
        EQUIP,
        CLOSE_MENU,
        LOBBY,
        NOTEBOOK
    };
    auto query = [](cQVClient& c, int q)
    {
        switch (q)
        {
        case PICK:
            return c.GetOpenPickDialogStatus();
        case INVENTORY:
            return c.GetOpenInventoryDialogStatus();
        case DEBRIEF:
            return c.GetOpenDebriefingDialogStatus();
        case JOIN:
            return c.GetOpenJoinDlgStatus();
        case EQUIP:
            return c.GetOpenEquipDlgStatus();
        case CLOSE_MENU:
            return c.GetCloseGameMenu();
        case LOBBY:
            return c.GetOpenLobyDialogStatus();
        default:
            return c.GetOpenNoteBookDialogStatus();
        }
    };
    // Raises the request of the query as the server or the application would.
    auto raise = [](cQVClient& c, int q)
    {
        switch (q)
        {
        case PICK:
            Parse(c, {SvMsg_PickDialog, 0, 0});
            break;
        case INVENTORY:
            Parse(c, {SvMsg_InventoryDialog, 0});
            break;
        case DEBRIEF:
            c.m_bDebriefRequest = 1;
            break;
        case JOIN:
            Parse(c, {SvMsg_OpenJoinDlg});
            break;
        case EQUIP:
            Parse(c, {SvMsg_OpenEquipDlg});
            break;
        case CLOSE_MENU:
            c.m_bCloseGameMenu = 1;
            break;
        case LOBBY:
            Parse(c, {SvMsg_OpenLobby});
            break;
        default:
            c.RequestNoteBook();
            break;
        }
    };
    struct tRow
    {
        const char* what;
        int query;
        int kind, rules, playing, gameOver;
        float levelTime;
        int expect;
    };
    const tRow rows[] = {
        {"pick", PICK, 2, 1, 0, 0, 1, 1},
        {"pick, play-back", PICK, 2, 1, 1, 0, 1, 0},
        {"pick, game over", PICK, 2, 1, 0, 1, 1, 0},
        {"inventory", INVENTORY, 1, 1, 0, 0, 1, 1},
        {"inventory, play-back", INVENTORY, 1, 1, 1, 0, 1, 0},
        {"inventory, game over", INVENTORY, 1, 1, 0, 1, 1, 0},
        {"debriefing", DEBRIEF, 1, 1, 0, 1, 1, 1},
        {"debriefing, play-back", DEBRIEF, 1, 1, 1, 0, 1, 0},
        {"join", JOIN, 2, 1, 0, 0, 1, 1},
        {"join, game over", JOIN, 2, 1, 0, 1, 1, 0},
        {"equipment", EQUIP, 2, 1, 0, 0, 1, 1},
        {"equipment, play-back", EQUIP, 2, 1, 1, 0, 1, 0},
        {"close menu, play-back", CLOSE_MENU, 1, 1, 1, 1, 1, 1},
        {"lobby", LOBBY, 2, 1, 1, 0, 1, 1},
        {"lobby, single player", LOBBY, 1, 1, 0, 0, 1, 0},
        {"notebook", NOTEBOOK, 1, 1, 0, 0, 0.31f, 1},
        {"notebook, early", NOTEBOOK, 1, 1, 0, 0, 0.3f, 0},
        {"notebook, multiplayer", NOTEBOOK, 2, 1, 0, 0, 1, 0},
        {"notebook, cut-scene", NOTEBOOK, 1, 33, 0, 0, 1, 0},
        {"notebook, game over", NOTEBOOK, 1, 1, 0, 1, 1, 0},
        {"notebook, play-back", NOTEBOOK, 1, 1, 1, 0, 1, 0},
    };
    for (const tRow& row : rows)
    {
        cQVClient c;
        tClientTestAccess::SetGameKind(c, row.kind, row.rules);
        c.m_timeSinceGameStart = row.levelTime;
        EXPECT_EQ(query(c, row.query), 0) << row.what << ": nothing asked yet";
        // The game-over flag is raised after the request: the lobby looks at it on arrival.
        raise(c, row.query);
        c.m_bGameOver = row.gameOver;
        c.SetPlaying(row.playing);
        EXPECT_EQ(query(c, row.query), row.expect) << row.what;
        EXPECT_EQ(query(c, row.query), 0) << row.what << ": once";
        c.SetPlaying(0);
    }

    // The keys: the join key outside single player; the equipment key only for a joined player
    // standing (head above 0.8).
    cQVClient c;
    tClientTestAccess::SetGameKind(c, 2, 1);
    g_keyActions[KEYACTION_SELECT_TEAM].m_value = 1.0f;
    EXPECT_EQ(c.GetOpenJoinDlgStatus(), 1);
    tClientTestAccess::SetGameKind(c, 1, 1);
    EXPECT_EQ(c.GetOpenJoinDlgStatus(), 0);
    tClientTestAccess::SetGameKind(c, 2, 1);
    g_keyActions[KEYACTION_EQUIP].m_value = 1.0f;
    tClientTestAccess::SetJoinState(c, 1);
    tClientTestAccess::SetHeadHeight(c, 0.5f);
    EXPECT_EQ(c.GetOpenEquipDlgStatus(), 0);
    tClientTestAccess::SetHeadHeight(c, 1.6f);
    EXPECT_EQ(c.GetOpenEquipDlgStatus(), 1);
    tClientTestAccess::SetJoinState(c, 0);
    EXPECT_EQ(c.GetOpenEquipDlgStatus(), 0);

    // ResetMenuBools takes back every request.
    ResetKeyActions();
    cQVClient r;
    tClientTestAccess::SetGameKind(r, 2, 1);
    for (int q = PICK; q <= NOTEBOOK; ++q)
        raise(r, q);
    r.ResetMenuBools();
    r.m_timeSinceGameStart = 5;
    for (int q = PICK; q <= NOTEBOOK; ++q)
        EXPECT_EQ(query(r, q), 0) << q;
}

TEST_F(Dialogs, RestrictionBlockIsKeptAndCleared)
{
    cQVClient c;
    uint8_t block[64], out[64];
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i * 7 + 1);
    c.SetRestrictions(block);
    c.GetRestrictions(out);
    EXPECT_EQ(memcmp(block, out, 64), 0);
    c.ClearRestrictions();
    c.GetRestrictions(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 0));
}
