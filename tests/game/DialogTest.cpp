// The dialogs and the lobby on both ends: the sides' default equipment from the level and from
// the restriction block, the equipment messages, the client's one-shot requests with their
// conditions, the item lists with counts that lie, and results a client should not be able to
// send.
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "game/client/KeyActions.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/character/Player.h"
#include "objects/level/ObjEntityModel.h"
#include "support/EntityRegistration.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// Hand-built messages are fed to a bare client or server, and the tests look at the state each one
// leaves. A dialog result is checked against what the server last offered, so a scene first opens
// the dialog, then sends the client's answer, then reads the log of the test player class to see
// which item calls came out. The client record names its player by entity id, and the player holds
// the searched body by reference. Two tests run a whole game instead and carry the same data
// across the loopback. The game data and the key actions are global, so each test has to put them
// back.
constexpr uint16_t kNone = 0xFFFF;

// The game data of a test, gone with it.
struct tTestGameData
{
    // Only one of these may be alive at a time, because the constructor overwrites the global
    // pointer without looking at it. The tests declare it before the server, so it is destroyed
    // after the server.
    tTestGameData() { g_gameData = new cGameData; }
    ~tTestGameData()
    {
        delete g_gameData;
        g_gameData = nullptr;
    }
    // The order of the calls matters: a restriction mask names a weapon by its position in this
    // list, not by its id. The type decides the equipment slot: 11, 12 and 13 go to slots 1, 2 and
    // 3, and 14 goes to slots 4 and 5.
    void Weapon(const char* shortName, int type, int id)
    {
        tGameWeapon w = {};
        snprintf(w.m_shortName, sizeof w.m_shortName, "%s", shortName);
        w.m_type = type;
        w.m_id = id;
        g_gameData->m_weapons.Add(w);
    }
    // As with the weapons, the masks count characters by position. Id 0 stands for no character,
    // which the multiplayer test uses to get an empty slot 0.
    void Character(int id)
    {
        tGameCharacter c = {};
        c.m_id = id;
        g_gameData->m_characters.Add(c);
    }
};

// A player whose item operations record what the dialogs' results hand them.
class cDialogPlayer : public cObjPlayer
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    // Spawn and Update do nothing, so the base player's own logic does not run through them and
    // the log holds what the dialog results caused.
    void Spawn() override {}
    void Update(float) override {}
    void UpdateWeaponsInfo(const tWeaponInfo* records, int count, uint8_t key) override
    {
        Note("update", records, count, key);
    }
    void UpdateDropedInfo(const tWeaponInfo* records, int count, uint8_t key) override
    {
        Note("drop", records, count, key);
    }
    // The overload without arguments comes last in each result, so "close" in the log marks the
    // end of one complete hand-over.
    void UpdateDropedInfo() override { m_log.push_back("close"); }
    // The command is copied, since the pointer need not outlive the call.
    void SetCommand(const PlayerCommand* command) override { m_commands.push_back(*command); }
    // Writes one line per call: the key, then each record as id/type/ammunition x count. The field
    // names shift between the two structures: a message item's m_type arrives here as m_itemId and
    // its m_class as m_itemType. Item(10, 1, 3, 42, 1) with key 1 therefore reads "update 1:
    // 10/1/3x42", and an empty list leaves nothing after the colon.
    void Note(const char* what, const tWeaponInfo* records, int count, int key)
    {
        std::string line = std::string(what) + " " + std::to_string(key) + ":";
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(records[i].m_itemId) + "/" +
                    std::to_string(records[i].m_itemType) + "/" +
                    std::to_string(records[i].m_ammoType) + "x" +
                    std::to_string(records[i].m_count);
        m_log.push_back(line);
    }
    std::vector<std::string> m_log;
    std::vector<PlayerCommand> m_commands;
    static cEntityReplicator s_replicator;
};
// The script name "test_dialog_player" is the one the tests pass to CreateEntity, so the two must
// stay the same.
cEntityReplicator cDialogPlayer::s_replicator = {"cDialogPlayer",
                                                 sizeof(cDialogPlayer),
                                                 "test_dialog_player",
                                                 -1,
                                                 nullptr,
                                                 nullptr,
                                                 2,
                                                 0xFFFFFF,
                                                 "dialog player",
                                                 ""};

// Must run after the game's test classes are registered, because a negative class id is taken to
// mean that the game has not registered that class. Parents are set only in that case, so a
// descriptor that is already registered keeps its own chain.
void RegisterDialogPlayer()
{
    // Until the game's list registers the player and the character, their descriptors are
    // chained here so that the test class is known as a player character.
    if (cObjCharacter::s_replicator.m_classId < 0)
        cObjCharacter::s_replicator.m_parent = &cObjEntityModel::s_replicator;
    if (cObjPlayer::s_replicator.m_classId < 0)
        cObjPlayer::s_replicator.m_parent = &cObjCharacter::s_replicator;
    zrtest::RegisterTestEntityClass(&cDialogPlayer::s_replicator, &cObjPlayer::s_replicator,
                                    []() -> cObjEntity* { return new cDialogPlayer; });
}

// The amount keeps its full int, which lets the tests send -5 or 1000; the other values are cut to
// a byte.
tItemInfo Item(int type, int cls, int ammo, int amount, int side)
{
    tItemInfo item = {};
    item.m_type = uint8_t(type);
    item.m_class = uint8_t(cls);
    item.m_ammoKind = uint8_t(ammo);
    item.m_amount = amount;
    item.m_side = uint8_t(side);
    return item;
}

// A message of the type with the lists, each a count byte and its records.
std::vector<uint8_t> ListsMessage(int type, std::initializer_list<std::vector<tItemInfo>> lists)
{
    // The records go in as raw memory, so the layout of tItemInfo is the layout of the message.
    // The count is one byte, so a list must stay below 256 records for the count to be true.
    std::vector<uint8_t> bytes = {uint8_t(type)};
    for (const auto& list : lists)
    {
        bytes.push_back(uint8_t(list.size()));
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(list.data());
        bytes.insert(bytes.end(), raw, raw + list.size() * sizeof(tItemInfo));
    }
    return bytes;
}

// Allows record k in mask m of the block.
void Allow(uint8_t* block, int mask, int k)
{
    // A mask is 16 bytes, four 32-bit words, and record 0 is the highest bit of the first word.
    // For mask 2 and k = 2 the word at byte 32 gets 1 << 29, which is 0x20000000. The copy in and
    // out avoids reading a byte array through a uint32_t pointer, which might not be aligned.
    uint32_t word;
    memcpy(&word, block + mask * 16 + (k / 32) * 4, 4);
    word |= 1u << (31 - k % 32);
    memcpy(block + mask * 16 + (k / 32) * 4, &word, 4);
}

// Slot 0 holds the character, slots 1 to 5 the items, and 0xFFFF marks an empty slot.
std::vector<uint16_t> Slots(const ClientInfo& info)
{
    return std::vector<uint16_t>(info.m_equipment.m_slots, info.m_equipment.m_slots + 6);
}

class Dialogs : public testing::Test
{
protected:
    // The game's classes come before the dialog player, whose registration looks at their class
    // ids. The keys are reset both here and in TearDown, so that a key set by one test cannot
    // raise a dialog request in another.
    void SetUp() override
    {
        RegisterGameTestClasses();
        RegisterDialogPlayer();
        ResetGameMsgCounters();
        ResetKeyActions();
    }
    void TearDown() override { ResetKeyActions(); }

    // A client record without a connection; its index.
    int AddRecord(cQVServer& s, int team)
    {
        // A client has two numbers. The id picks its record in the server's table, while the index
        // is what calls such as SetDefaultTeamEquipment take; GetClientIndex and GetClientId turn
        // one into the other. This helper returns the index.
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
        // The message has to be received before it can be parsed. The helper is static so that the
        // lambda in the one-shot test can call it without capturing the fixture.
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
    // These three fields are filled beforehand to show that choosing default equipment touches the
    // slots alone.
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
    // The rows run one after another on the same record, so each call must also empty what the
    // last one filled. Going from team 0 to team 1, the items 11, 20, 40 and 42 have to give way
    // to 0xFFFF.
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
    // Records 0 to 4 are a to e, so team 0 is allowed two items of kind 11 and three of kind 14.
    // Here the first of a kind wins: slot 1 keeps 51 and not 54, unlike the single-player list,
    // where the later name replaces the earlier.
    for (int k = 0; k <= 4; ++k)
        Allow(block, 0, k);
    // Mask 1 holds team 1's items, and masks 2 and 3 hold the characters of teams 0 and 1.
    Allow(block, 1, 5);
    Allow(block, 1, 6);
    Allow(block, 2, 0); // id 0: no character
    // The first allowed character decides. Record 0 with id 0 comes before this one, so team 0
    // ends with no character rather than 12.
    Allow(block, 2, 2);
    // Records 1 and 2 are the characters 9 and 12, and team 1 gets 9, the first of them.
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
    // The slots all differ, so a swapped or shifted slot would show in the comparison.
    const tRespawnEquipment sent = {{7, 1, 2, 3, 4, 5}, "not sent", 0xBEEF, 0xCAFE1234u};
    info.m_equipment = sent;
    h.m_server.SendPlayerEquipData(0);
    h.Frame();
    h.Frame();
    tRespawnEquipment got;
    // The pattern keeps a field that was never filled from matching by chance: an untouched slot
    // would read 0x5A5A.
    memset(&got, 0x5A, sizeof got);
    client.GetNextRespawnEquipment(&got);
    EXPECT_EQ(std::vector<uint16_t>(got.m_slots, got.m_slots + 6),
              std::vector<uint16_t>(sent.m_slots, sent.m_slots + 6));
    EXPECT_EQ(got.m_value, 0xBEEF);
    EXPECT_EQ(got.m_value2, 0xCAFE1234u);
    // Equipment data alone must not raise the request to open the dialog.
    EXPECT_EQ(client.GetOpenEquipDlgStatus(), 0);

    // Slot 3 travelled as 3 the first time. Finding 99 on the client below shows that
    // SendOpenEquipDlg carries the equipment along with the request, without a separate
    // SendPlayerEquipData.
    info.m_equipment.m_slots[3] = 99;
    h.m_server.SendOpenEquipDlg(0);
    h.Frame();
    h.Frame();
    EXPECT_EQ(client.GetOpenEquipDlgStatus(), 1);
    // Asking takes the request back, so the second question gets 0. The caller must act on the
    // first answer.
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
    // The loops at the end of the test run from PICK to NOTEBOOK, so a new request belongs between
    // them. It also needs its own case in both lambdas, since the default branch of each stands
    // for the notebook.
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
            // The debriefing and the game menu are raised by setting the client's flag directly
            // and the notebook by a call; the other five arrive as server messages.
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
    // Kind 1 is single player and kind 2 multiplayer. Rows of one request differ from its plain
    // row in the condition under test. The notebook needs more than 0.3 of level time: 0.31 opens
    // it, 0.3 exactly does not. The close-menu row shows that neither play-back nor game over
    // holds that request back.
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
        // Each row gets a new client, so a request left waiting by one row cannot answer for the
        // next.
        cQVClient c;
        // The kind must be set before the request is raised, because the lobby message is judged
        // as it arrives.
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
    // No message is sent in this part, so an answer of 1 can come only from the key. The key stays
    // down while the kind changes to single player, which shows that the kind alone turns the
    // answer to 0.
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
    // The head is still at 1.6 and the key still down, so only the join state can turn the answer
    // to 0.
    tClientTestAccess::SetJoinState(c, 0);
    EXPECT_EQ(c.GetOpenEquipDlgStatus(), 0);

    // ResetMenuBools takes back every request.
    ResetKeyActions();
    // The join key was still down from the checks above. In kind 2 it would make the join question
    // answer 1 for this client too, so the keys are reset first.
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
    // All 64 values differ and none is zero: they start 1, 8, 15, and 7 * 37 + 1 = 260 wraps to 4.
    // A moved byte would show in the comparison, and a byte missed by ClearRestrictions would show
    // as not zero.
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i * 7 + 1);
    c.SetRestrictions(block);
    c.GetRestrictions(out);
    EXPECT_EQ(memcmp(block, out, 64), 0);
    c.ClearRestrictions();
    c.GetRestrictions(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 0));
}

namespace
{
// A server with one client record in the game whose player and searched body are dialog
// players.
struct tPickScene
{
    // The constructor uses EXPECT and not ASSERT, because ASSERT returns from the function and a
    // constructor cannot hold it.
    explicit tPickScene(int gameKind)
    {
        EXPECT_EQ(s.StartListen(4, nullptr, 0), 1);
        tServerTestAccess::SetGameKind(s, gameKind);
        id = s.AddBotClient();
        ClientInfo& info = tServerTestAccess::Clients(s)[id];
        info.m_state = ClientInfo_GameStarted;
        info.m_team = 0;
        index = s.GetClientIndex(id);
        player = static_cast<cDialogPlayer*>(s.CreateEntity("test_dialog_player", 0));
        body = static_cast<cDialogPlayer*>(s.CreateEntity("test_dialog_player", 0));
        EXPECT_GE(s.AddEntity(player), 0);
        EXPECT_GE(s.AddEntity(body), 0);
        // The record refers to the player by entity id, so this is read after AddEntity has taken
        // the player in.
        info.m_playerEntity = player->m_id;
    }
    void Search()
    {
        // Both ends of the search are set: the flag on the body and the player's reference to it.
        // The tests check that a result or a cancel undoes both.
        body->m_bPicked = 1;
        player->m_characterPickedRef.Set(body);
    }
    void Send(const std::vector<uint8_t>& message)
    {
        // Feeding takes the client's id, parsing its index.
        FeedServer(s, id, message);
        s.CheckAndParseClientMessage(index);
    }
    ClientInfo& Info() { return tServerTestAccess::Clients(s)[id]; }

    cQVServer s;
    int id = -1, index = -1;
    cDialogPlayer* player = nullptr;
    cDialogPlayer* body = nullptr;
};

// Item 10 is in both lists, with 30 on the player and 12 on the body, so the offer holds 42 of it
// in all. The last value is the side: 1 for the player's records, 0 for the body's.
const std::vector<tItemInfo> kMine = {Item(10, 1, 3, 30, 1), Item(20, 2, 0, 1, 1)};
const std::vector<tItemInfo> kBody = {Item(11, 1, 4, 25, 0), Item(10, 1, 3, 12, 0)};
} // namespace

TEST_F(Dialogs, APickResultUpdatesThePlayerAndTheSearchedBody)
{
    tPickScene scene(2);
    scene.Search();
    // No client's player: nothing opens.
    EXPECT_EQ(scene.s.SendPlayerPickDialogData(scene.body, kMine.data(), 2, kBody.data(), 2), 0);
    EXPECT_EQ(scene.Info().m_dialog.m_open, DIALOG_NONE);
    EXPECT_EQ(scene.s.SendPlayerPickDialogData(scene.player, kMine.data(), 2, kBody.data(), 2), 1);
    EXPECT_EQ(scene.Info().m_dialog.m_open, DIALOG_PICK);

    // The player takes the body's rifle and both magazines' shots, and drops the knife.
    const std::vector<tItemInfo> mine = {Item(10, 1, 3, 42, 1), Item(11, 1, 4, 25, 1)};
    const std::vector<tItemInfo> dropped = {Item(20, 2, 0, 1, 1)};
    scene.Send(ListsMessage(ClMsg_PickDialogData, {mine, {}, dropped}));
    EXPECT_EQ(scene.s.m_dialogRefused, 0);
    // The player is called with key 1 and the body with key 0, each in the order update, drop,
    // close. Both are handed the dropped list, while the update carries each one's own list.
    EXPECT_EQ(scene.player->m_log, (std::vector<std::string>{"update 1: 10/1/3x42 11/1/4x25",
                                                             "drop 1: 20/2/0x1", "close"}));
    EXPECT_EQ(scene.body->m_log,
              (std::vector<std::string>{"update 0:", "drop 0: 20/2/0x1", "close"}));
    EXPECT_EQ(scene.body->m_bPicked, 0);
    EXPECT_FALSE(scene.player->m_characterPickedRef.IsSet());
    EXPECT_EQ(scene.Info().m_dialog.m_open, DIALOG_NONE);

    // Without a searched body only the player is updated.
    ASSERT_EQ(scene.s.SendPlayerPickDialogData(scene.player, kMine.data(), 2, nullptr, 0), 1);
    // The logs are emptied so that the next comparison sees only the second result.
    scene.player->m_log.clear();
    scene.body->m_log.clear();
    scene.Send(ListsMessage(ClMsg_PickDialogData, {kMine, {}, {}}));
    EXPECT_EQ(scene.player->m_log,
              (std::vector<std::string>{"update 1: 10/1/3x30 20/2/0x1", "drop 1:", "close"}));
    EXPECT_TRUE(scene.body->m_log.empty());
}

TEST_F(Dialogs, HostileResultsAreRefusedAndTheDialogCloses)
{
    const std::vector<tItemInfo> none;
    struct tCase
    {
        const char* what;
        int open;                    // 0 none, 49 pick, 52 inventory
        std::vector<uint8_t> result; // the client's message
    };
    // A result is measured against the offer as a whole. Item 10 may reach 30 + 12 = 42 with the
    // pick dialog open, so 43 is refused; the inventory dialog offers only the player's 30, so 31
    // is refused. The doubled item 20 adds up to 1 + 0 = 1, no more than offered, and is still
    // refused because the item was offered in one record. A result must also belong to the dialog
    // that is open.
    const tCase cases[] = {
        {"an item not offered", 49,
         ListsMessage(ClMsg_PickDialogData,
                      {{Item(10, 1, 3, 30, 1), Item(99, 1, 3, 1, 1)}, {}, {}})},
        {"another ammunition kind", 49,
         ListsMessage(ClMsg_PickDialogData, {{Item(10, 1, 9, 30, 1)}, {}, {}})},
        {"an amount raised", 49,
         ListsMessage(ClMsg_PickDialogData, {{Item(10, 1, 3, 43, 1)}, {}, {}})},
        {"an item doubled", 49,
         ListsMessage(ClMsg_PickDialogData,
                      {{Item(20, 2, 0, 1, 1), Item(20, 2, 0, 0, 1)}, {}, {}})},
        {"a negative amount", 49,
         ListsMessage(ClMsg_PickDialogData, {{Item(10, 1, 3, -5, 1)}, {}, {}})},
        {"a pick result with no dialog open", 0,
         ListsMessage(ClMsg_PickDialogData, {kMine, {}, {}})},
        {"an inventory result with the pick dialog open", 49,
         ListsMessage(ClMsg_InventoryDialogData, {kMine, {}})},
        {"an inventory result without its dialog", 0,
         ListsMessage(ClMsg_InventoryDialogData, {kMine, {}})},
        {"a pick result for the inventory dialog", 52,
         ListsMessage(ClMsg_PickDialogData, {kMine, {}, {}})},
        {"an inventory amount raised", 52,
         ListsMessage(ClMsg_InventoryDialogData, {{Item(10, 1, 3, 31, 1)}, {}})},
    };
    for (const tCase& c : cases)
    {
        // A scene per case keeps the refusal counter at exactly 1. The search is set up even where
        // no dialog opens, so the release of the body can be checked there too.
        tPickScene scene(3);
        scene.Search();
        if (c.open == 49)
            scene.s.SendPlayerPickDialogData(scene.player, kMine.data(), 2, kBody.data(), 2);
        else if (c.open == 52)
            scene.s.SendPlayerInventoryDialogData(scene.player, kMine.data(), 2);
        // Collecting starts after the dialog is opened, just before the result is sent.
        cLogLines log;
        scene.Send(c.result);
        EXPECT_EQ(scene.s.m_dialogRefused, 1) << c.what;
        EXPECT_TRUE(log.Has("dialog result refused")) << c.what;
        // A refused result is dropped whole: even when some of its records match the offer, no
        // item call reaches the player or the body.
        EXPECT_TRUE(scene.player->m_log.empty()) << c.what;
        EXPECT_TRUE(scene.body->m_log.empty()) << c.what;
        EXPECT_EQ(scene.Info().m_dialog.m_open, DIALOG_NONE) << c.what;
        // The first byte is the message type. A refused pick result still ends the search, also
        // when no dialog was open, so the body does not stay marked as searched.
        if (c.result[0] == ClMsg_PickDialogData)
        {
            EXPECT_EQ(scene.body->m_bPicked, 0) << c.what;
            EXPECT_FALSE(scene.player->m_characterPickedRef.IsSet()) << c.what;
        }
    }

    // The host's own client in single player is trusted, dialog or not.
    tPickScene single(1);
    // In kind 1 neither the open dialog nor the offer is checked: item 99 was not offered, yet it
    // goes through with its 1000.
    single.Send(ListsMessage(ClMsg_InventoryDialogData, {{Item(99, 9, 9, 1000, 1)}, {}}));
    EXPECT_EQ(single.s.m_dialogRefused, 0);
    EXPECT_EQ(single.player->m_log,
              (std::vector<std::string>{"update 1: 99/9/9x1000", "drop 1:", "close"}));
}

TEST_F(Dialogs, InventoryAndCancelAndShortLists)
{
    tPickScene scene(2);
    ASSERT_EQ(scene.s.SendPlayerInventoryDialogData(scene.player, kMine.data(), 2), 1);
    // The count says three, two records came: logged, what came is used.
    std::vector<uint8_t> message = ListsMessage(ClMsg_InventoryDialogData, {kMine, {}});
    // Byte 0 is the type and byte 1 the count of the first list.
    message[1] = 3;
    message.pop_back(); // the dropped list's count is missing: it reads 255, no records
    cLogLines log;
    scene.Send(message);
    EXPECT_TRUE(log.Has("error, while reading packet in ReceiveInventoryDialogData"));
    EXPECT_EQ(scene.player->m_log,
              (std::vector<std::string>{"update 1: 10/1/3x30 20/2/0x1", "drop 1:", "close"}));

    // A cancel lets go of the body.
    scene.Search();
    scene.s.SendPlayerPickDialogData(scene.player, kMine.data(), 2, kBody.data(), 2);
    scene.Send({ClMsg_PickDialogCancel});
    EXPECT_EQ(scene.body->m_bPicked, 0);
    EXPECT_FALSE(scene.player->m_characterPickedRef.IsSet());
    EXPECT_EQ(scene.Info().m_dialog.m_open, DIALOG_NONE);
    // A cancel closes the dialog without counting as a refused result.
    EXPECT_EQ(scene.s.m_dialogRefused, 0);

    // A pick result cut short.
    scene.Search();
    scene.s.SendPlayerPickDialogData(scene.player, kMine.data(), 2, kBody.data(), 2);
    std::vector<uint8_t> cut = ListsMessage(ClMsg_PickDialogData, {kMine, kBody, {}});
    // The cut takes the third list's count and at least part of the second list. The collector is
    // the one from the start of the test, and the check works because the pick message logs
    // another function name than the inventory message did.
    cut.resize(cut.size() - 20);
    scene.Send(cut);
    EXPECT_TRUE(log.Has("error, while reading packet in ReceivePickDialogData"));
}

TEST_F(Dialogs, EquipmentChoicesKeepToTheRestrictions)
{
    tTestGameData data;
    data.Weapon("a", 11, 51); // allowed to SpecOps
    data.Weapon("b", 11, 52); // not allowed
    data.Weapon("c", 14, 53); // allowed
    data.Weapon("d", 12, 54); // allowed to Tango only
    data.Character(9);
    data.Character(12);
    uint8_t block[64] = {};
    // The second number is a position in the weapon or character list: 0 and 2 are a and c, and 3
    // in mask 1 is d. Characters 9 and 12 are allowed to teams 0 and 1 in turn.
    Allow(block, 0, 0);
    Allow(block, 0, 2);
    Allow(block, 1, 3);
    Allow(block, 2, 0);
    Allow(block, 3, 1);

    // Builds the message low byte first: the type, six slots of two bytes, a two-byte value and a
    // four-byte value, 19 bytes in all.
    auto equipMessage = [](std::vector<uint16_t> slots, uint16_t value, uint32_t value2)
    {
        std::vector<uint8_t> bytes = {ClMsg_EquipData};
        for (uint16_t s : slots)
        {
            bytes.push_back(uint8_t(s));
            bytes.push_back(uint8_t(s >> 8));
        }
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value2 >> (8 * i)));
        return bytes;
    };
    struct
    {
        int kind, team;
        std::vector<uint16_t> sent, kept;
        // Counts the slots that were changed. In the second row 12 becomes 9, 52 becomes 51, 53 in
        // slot 2 becomes none because the side has no default of kind 12, and 51 in slot 4 becomes
        // 53. That makes four; the empty slot 3 and the 53 in slot 5 stay.
        int replaced;
    } rows[] = {
        // Allowed choices stay, also none.
        {2, 0, {9, 51, kNone, kNone, 53, kNone}, {9, 51, kNone, kNone, 53, kNone}, 0},
        // A forbidden item, an item in a slot of another kind, a forbidden character: each
        // becomes the side's default.
        {2, 0, {12, 52, 53, kNone, 51, 53}, {9, 51, kNone, kNone, 53, 53}, 4},
        {3, 1, {9, 51, 54, kNone, kNone, kNone}, {12, kNone, 54, kNone, kNone, kNone}, 2},
        // Single player is trusted.
        {1, 0, {12, 52, 53, 1, 2, 3}, {12, 52, 53, 1, 2, 3}, 0},
    };
    for (const auto& row : rows)
    {
        tPickScene scene(row.kind);
        // The restrictions and the team must be in place before the message is sent, since both
        // decide which choices are kept.
        scene.s.SetRestrictions(block);
        scene.Info().m_team = row.team;
        scene.Send(equipMessage(row.sent, 0x1234, 0xABCDEF01u));
        EXPECT_EQ(Slots(scene.Info()), row.kept) << row.kind << "/" << row.team;
        EXPECT_EQ(scene.s.m_equipmentReplaced, row.replaced);
        // The two values pass through as sent, also when slots beside them were replaced.
        EXPECT_EQ(scene.Info().m_equipment.m_value, 0x1234);
        EXPECT_EQ(scene.Info().m_equipment.m_value2, 0xABCDEF01u);
    }
}

TEST_F(Dialogs, LobbyReadyAndTeamMessages)
{
    tPickScene scene(3);
    scene.Send({ClMsg_Ready, 1});
    EXPECT_EQ(scene.Info().m_ready, 1);
    scene.Send({ClMsg_Ready}); // short: not ready
    EXPECT_EQ(scene.Info().m_ready, 0);
    // Team 1 is set first so that the next steps can be told apart: an ignored team 7 leaves 1,
    // while the short message brings the team back to 0.
    scene.Send({ClMsg_SelectTeam, 1});
    EXPECT_EQ(scene.Info().m_team, 1);
    cLogLines log;
    scene.Send({ClMsg_SelectTeam, 7});
    EXPECT_EQ(scene.Info().m_team, 1);
    EXPECT_TRUE(log.Has("team 7 ignored"));
    scene.Send({ClMsg_SelectTeam}); // short: team 0
    EXPECT_EQ(scene.Info().m_team, 0);
}

TEST_F(Dialogs, ClientListsKeepWholeRecordsAndAtMostThirtyTwo)
{
    cQVClient c;
    std::vector<tItemInfo> many;
    // Type and amount follow the position, so record 31 must read type 31 and amount 310 if the
    // first 32 records are kept in order.
    for (int i = 0; i < 40; ++i)
        many.push_back(Item(i, 1, 2, i * 10, 1));
    cLogLines log;
    Parse(c, ListsMessage(SvMsg_PickDialog, {many, {Item(7, 7, 7, 7, 0)}}));
    EXPECT_TRUE(log.Has("error, while reading packet in ReceivePickDialogData"));
    // This counts lists and not records: eight records were left out, yet it goes up by one.
    EXPECT_EQ(c.GetDialogListsCut(), 1);
    tItemInfo list1[kClientDialogList], list2[kClientDialogList];
    // The counts start at -1, so one that GetPickData did not write would not pass for an empty
    // list.
    int count1 = -1, count2 = -1;
    c.GetPickData(list1, &count1, list2, &count2);
    ASSERT_EQ(count1, 32);
    EXPECT_EQ(list1[31].m_type, 31);
    EXPECT_EQ(list1[31].m_amount, 310);
    // The records after the cut list were read in their place.
    ASSERT_EQ(count2, 1);
    EXPECT_EQ(list2[0].m_amount, 7);
    EXPECT_EQ(c.GetOpenPickDialogStatus(), 1);

    // A count that lies: only the whole records that came.
    std::vector<uint8_t> lying =
        ListsMessage(SvMsg_InventoryDialog, {{Item(1, 1, 1, 5, 1), Item(2, 2, 2, 6, 1)}});
    lying[1] = 200;
    // Taking five bytes off breaks the second record, so one whole record is left although the
    // count says 200.
    lying.resize(lying.size() - 5);
    Parse(c, lying);
    EXPECT_TRUE(log.Has("error, while reading packet in ReceiveInventoryDialogData"));
    c.GetInventoryData(list1, &count1);
    ASSERT_EQ(count1, 1);
    EXPECT_EQ(list1[0].m_amount, 5);
    EXPECT_EQ(c.GetOpenInventoryDialogStatus(), 1);
}

TEST_F(Dialogs, ResultsTravelBackFromTheClient)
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
    cQVServer& s = h.m_server;
    // The client's own body is spawned first; the dialog player then takes its place.
    ASSERT_TRUE(h.FramesUntil([&] { return Record(s, 0).m_playerEntity >= 0; }, 20));
    auto* player = static_cast<cDialogPlayer*>(s.CreateEntity("test_dialog_player", 0));
    auto* body = static_cast<cDialogPlayer*>(s.CreateEntity("test_dialog_player", 0));
    ASSERT_GE(s.AddEntity(player), 0);
    ASSERT_GE(s.AddEntity(body), 0);
    // From here on the server finds the dialog player when it looks for this client's player, for
    // the offer and for the result.
    Record(s, 0).m_playerEntity = player->m_id;
    body->m_bPicked = 1;
    player->m_characterPickedRef.Set(body);

    ASSERT_EQ(s.SendPlayerPickDialogData(player, kMine.data(), 2, kBody.data(), 2), 1);
    // The question itself takes the request back, so the wait has to stop at the first 1, and it
    // cannot be asked again afterwards.
    ASSERT_TRUE(h.FramesUntil([&] { return client.GetOpenPickDialogStatus() == 1; }, 20));
    tItemInfo mine[kClientDialogList], theirs[kClientDialogList];
    int mineCount = 0, theirCount = 0;
    client.GetPickData(mine, &mineCount, theirs, &theirCount);
    ASSERT_EQ(mineCount, 2);
    ASSERT_EQ(theirCount, 2);
    // The records are compared as raw bytes, so the side and the other fields must all come across
    // unchanged.
    EXPECT_EQ(memcmp(mine, kMine.data(), sizeof(tItemInfo) * 2), 0);
    EXPECT_EQ(memcmp(theirs, kBody.data(), sizeof(tItemInfo) * 2), 0);
    // The player leaves the knife with the body.
    tItemInfo afterMine[1] = {mine[0]};
    tItemInfo afterTheirs[3] = {theirs[0], theirs[1], mine[1]};
    // The knife came from the player's list with side 1; it gets side 0 like the body's other
    // records before it goes into their list.
    afterTheirs[2].m_side = 0;
    client.SetPickData(afterMine, 1, afterTheirs, 3, nullptr, 0);
    client.SendPickDialogData();
    ASSERT_TRUE(h.FramesUntil([&] { return !player->m_log.empty(); }, 20));
    EXPECT_EQ(player->m_log, (std::vector<std::string>{"update 1: 10/1/3x30", "drop 1:", "close"}));
    EXPECT_EQ(body->m_log, (std::vector<std::string>{"update 0: 11/1/4x25 10/1/3x12 20/2/0x1",
                                                     "drop 0:", "close"}));
    EXPECT_EQ(body->m_bPicked, 0);

    // The equipment choice and the lobby's messages.
    RecordTexts(client);
    const tRespawnEquipment choice = {{kNone, kNone, kNone, kNone, kNone, kNone}, "", 5, 6};
    client.SetNextRespawnEquipment(&choice);
    // The 9 arrives as 1, as the ready state is only yes or no. The 0x101 below arrives as team 1,
    // its low byte.
    client.SendClientReady(9);
    client.SendClientSelectTeam(0x101);
    // The team was sent last, so the test waits for it and then expects the ready state and the
    // equipment to be there as well.
    ASSERT_TRUE(h.FramesUntil([&] { return Record(s, 0).m_team == 1; }, 20));
    EXPECT_EQ(Record(s, 0).m_ready, 1);
    EXPECT_EQ(Record(s, 0).m_equipment.m_value, 5);
    EXPECT_EQ(Record(s, 0).m_equipment.m_value2, 6u);
    // Outside the lobby the player is told when the choice counts.
    const char* told = "Equipment changes will take effect on your next respawn";
    EXPECT_TRUE(h.FramesUntil(
        [&]
        {
            const auto& texts = TextsOf(client);
            return std::find(texts.begin(), texts.end(), told) != texts.end();
        },
        20));
}

TEST_F(Dialogs, CommandsReachAPlayerThroughItsOwnSetCommand)
{
    tPickScene scene(2);
    scene.Info().m_viewMode = 1;
    // Sequence 5, yaw 90 degrees, the position, the fire bit, team command 3.
    std::vector<uint8_t> full = {ClMsg_Command, 5, 0, 0, 0, 0, 0x40, 0, 0};
    const float position[3] = {1, 2, 3};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(position);
    full.insert(full.end(), raw, raw + 12);
    full.insert(full.end(), {0x00, 0x04, 0, 0, 3});
    scene.Send(full);
    // This message is a lone type byte, and the server repeats the last full command for it. Both
    // recorded commands must therefore hold the same values, sequence included.
    scene.Send({ClMsg_SameCommand});
    ASSERT_EQ(scene.player->m_commands.size(), 2u);
    for (const PlayerCommand& c : scene.player->m_commands)
    {
        // The record is packed: its fields are read by value.
        const int sequence = c.m_sequence;
        // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
        // field, so the values are copied to locals first.
        const float yaw = c.m_yaw, z = c.m_position.z;
        const uint32_t buttons = c.m_buttons;
        EXPECT_EQ(sequence, 5);
        EXPECT_EQ(yaw, 90.0f);
        EXPECT_EQ(z, 3.0f);
        EXPECT_EQ(buttons, 0x400u);
        EXPECT_EQ(int(c.m_teamCommand), 3);
    }
}
