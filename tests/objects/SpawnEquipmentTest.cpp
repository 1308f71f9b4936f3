// A client joining a multiplayer game on the real server: its side's default equipment from the
// host's restrictions, the body dressed in the chosen character, the chosen items given with the
// firing weapon in hand, and the client told its equipment; a body that leaves drops its flag.
// The weapons are the game's own classes and the demo game data's weapon records.
#include "LevelAndItemsSupport.h"
#include "LevelBuilder.h"
#include "ModelBuilder.h"
#include "ObjectsTestSupport.h"
#include "SoundMaker.h"
#include "foundation/debug/Memory.h"
#include "fx/GameSettings.h"
#include "game/GameFlags.h"
#include "game/SnapshotRecord.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "model/ModelData.h"
#include "objects/GameData.h"
#include "objects/GameRecords.h"
#include "objects/character/Player.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/level/SpawnPoint.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ObjItem.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
const char* const kHall = "room 0 0 0 1024 512 8192\nno sky\nno light\nvis none\n";

// The demo characters the restrictions choose from: the skin of the second record names a
// model that exists, the third one a missing file.
const char* const kCharacters = R"(
DefineCharacter() Set("id", "1") Set("name", "Lead") Set("model", "objects/models/demo/model.model")
DefineCharacter() Set("id", "2") Set("name", "Trooper") Set("model", "objects/models/demo/model.model") Set("modeltype", "2") Set("gender", "2")
DefineCharacter() Set("id", "3") Set("name", "Ghost") Set("model", "objects/models/none/model.model") Set("modeltype", "2")
)";

// The demo game data's weapon ids: the carbine, the pistol, the hand grenade, the knife (in
// ascending order).
constexpr int kCarbine = 1, kPistol = 3, kGrenade = 30, kKnife = 17;

std::string ReadSource(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets record k allowed in the mask (bit 31 - k mod 32 of word k / 32).
void Allow(uint8_t* block, int mask, int k)
{
    uint32_t word;
    memcpy(&word, block + mask * 16 + (k / 32) * 4, 4);
    word |= 1u << (31 - k % 32);
    memcpy(block + mask * 16 + (k / 32) * 4, &word, 4);
}

// The index of the weapon record with the id in the game data.
int WeaponIndex(const cGameData& data, int id)
{
    for (int k = 0; k < data.GetWeaponCount(); ++k)
        if (data.GetWeapon(k)->m_id == id)
            return k;
    return -1;
}

// The demo level as the level builder makes it from its description, without its rain.
tLevelDescription DemoLevel()
{
    const std::string text = LevelTextWithoutRain("demo.lvl");
    tLevelDescription description;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, description, error), 1) << error;
    return description;
}

// A multiplayer game of a level ("small" unless given) with the demo weapons, the character,
// weapon and explosive models and the characters' sounds; the globals it changes come back when
// it ends.
class cMultiplayerScope
{
public:
    explicit cMultiplayerScope(const char* level = "small",
                               const tLevelDescription& description = gametest::SmallLevel())
        : m_scene((RegisterObjectTestClasses(), kHall)), m_savedData(g_gameData),
          m_savedSingle(g_singlePlayer), m_savedServer(g_server), m_savedType(g_mpGameTypeIndex),
          m_savedText(g_hudTextReceiver)
    {
        g_world = nullptr;
        EXPECT_TRUE(m_home.WriteLevel(level, description));
        for (auto files : {modelbuild::DemoFiles(), modelbuild::CharacterFiles(),
                           modelbuild::WeaponFiles(), modelbuild::ExplosiveFiles()})
            for (const auto& [path, bytes] : files)
                Write(path, bytes);
        for (const tMadeFile& made : soundmake::CharacterSounds())
        {
            std::string path = made.m_name;
            std::replace(path.begin(), path.end(), '\\', '/');
            Write(path, made.m_bytes);
        }
        m_home.Mount();
        // The gun model's index in the client data is its place in the list of model files.
        BuildWorldModelList();
        CreateSoundNameList();
        const std::string text =
            ReadSource(std::string(ZR_TEST_DATA_DIR) + "/../data/Script/Game/weapons.lua") +
            kCharacters;
        EXPECT_EQ(m_data.LoadText(text.c_str(), text.size(), "weapons"), 1);
        g_gameData = &m_data;
        g_singlePlayer = 0;
        g_mpGameTypeIndex = 0; // Deathmatch: no teams, players start armed
    }
    ~cMultiplayerScope()
    {
        DeleteSoundNameList();
        g_gameData = m_savedData;
        g_singlePlayer = m_savedSingle;
        g_server = m_savedServer;
        g_mpGameTypeIndex = m_savedType;
        g_hudTextReceiver = m_savedText;
    }
    template <class Bytes> void Write(const std::string& path, const Bytes& bytes)
    {
        const std::filesystem::path file = std::filesystem::path(m_home.Root()) / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    cScene m_scene;
    gametest::cGameHome m_home;
    cGameData m_data;

private:
    cGameData* m_savedData;
    int m_savedSingle;
    cQVServer* m_savedServer;
    int32_t m_savedType;
    tClientTextReceiver m_savedText;
};

const cVector3 kSpawn(2.5f, 0.95f, 2.0f);

// The server listening with the restrictions, started on the level (on "small" with one spawn
// point of the game's team), and the client "Pell" joined: its player entity, or null.
cObjPlayer* StartAndJoin(gametest::cGameHarness& h, const uint8_t* restrictions,
                         const char* level = "small")
{
    g_server = &h.m_server;
    if (!h.Listen(8, nullptr, 0))
        return nullptr;
    h.m_server.SetRestrictions(restrictions);
    if (h.m_server.StartGame(level) != 1)
        return nullptr;
    if (strcmp(level, "small") == 0)
    {
        static constexpr const char* kTraceName = "SpawnEquipmentPoint";
        cObjSpawnPoint* point = SNEW cObjSpawnPoint;
        point->m_nTeam = TEAM_GAME;
        point->m_pos = kSpawn;
        EXPECT_GE(h.m_server.AddEntity(point), 0);
    }
    const int client = h.AddClient("Pell", nullptr);
    const ClientInfo* info = nullptr;
    h.FramesUntil(
        [&]
        {
            info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
            return h.Client(client).GetClientState() == Client_GameStarted && info &&
                   info->m_state == ClientInfo_GameStarted;
        });
    cObjEntity* body = info ? h.m_server.GetEntity(info->m_playerEntity) : nullptr;
    return body && body->IsEntityKindOf("obj_player") ? static_cast<cObjPlayer*>(body) : nullptr;
}

int HandId(cObjCharacter* c)
{
    cObjEntityItem* hand = c->GetHandItem();
    return hand ? hand->GetID() : -1;
}

// Whether the client's first-person gun shows the model the body's weapon in hand names.
bool GunShows(cQVClient& client, cObjCharacter* body)
{
    cObjEntityModel* gun = client.GetViewModelEntity();
    const char* model = body->GetGunModel();
    return gun && gun->m_model && model && *model &&
           TextEqualNoCase(gun->m_model->GetFileName(), model);
}
} // namespace

// The allowed carbine, pistol and grenades and the allowed character become the client's
// equipment; the body wears the character's model, carries the three items besides its knife,
// has the carbine in hand, and the client holds the same equipment and sees the gun.
TEST(SpawnEquipment, AJoiningClientSpawnsWithItsSidesEquipmentInHand)
{
    cMultiplayerScope scope;
    uint8_t block[64] = {};
    for (int id : {kCarbine, kPistol, kGrenade})
        Allow(block, 0, WeaponIndex(scope.m_data, id));
    Allow(block, 2, 1); // the trooper
    gametest::cGameHarness h(false);
    cObjPlayer* player = StartAndJoin(h, block);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(h.m_server.GetGameKind(), 2);

    const ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    EXPECT_EQ(info->m_team, TEAM_GAME);
    // The grenade is equipment: the first equipment place.
    const uint16_t expected[6] = {2, kCarbine, kPistol, 0xFFFF, kGrenade, 0xFFFF};
    EXPECT_EQ(memcmp(info->m_equipment.m_slots, expected, sizeof expected), 0);
    EXPECT_STREQ(player->m_szMultiplayerSkin, "objects/models/demo/model.model");
    EXPECT_EQ(player->m_nSex, 2);
    EXPECT_EQ(ItemIds(player), (std::vector<int>{kCarbine, kPistol, kKnife, kGrenade}));
    // The body and the carbine name the files their models came from, which the snapshots find
    // in the server's model-name list.
    const char* bodyFile = player->GetModelFileName();
    ASSERT_NE(bodyFile, nullptr);
    EXPECT_TRUE(TextEqualNoCase(bodyFile, "objects/models/demo/model.model")) << bodyFile;
    EXPECT_NE(player->GetSvModelIndex(), kNoModelIndex);
    EXPECT_EQ(player->GetSvModelIndex(), h.m_server.SvGetModelIndex(bodyFile));
    auto* carried = static_cast<cObjEntityWeapon*>(player->SearchItem("weapon_m4"));
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(carried->GetModelFileName(), nullptr);
    EXPECT_NE(carried->GetSvModelIndex(), kNoModelIndex) << carried->GetModelFileName();

    // The switch completes over the next updates; the client data then names the carbine.
    ASSERT_TRUE(h.FramesUntil([&] { return HandId(player) == kCarbine; }, 120));
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(0).GetClientData().m_weaponType == kCarbine; }, 120));
    EXPECT_NE(h.Client(0).GetClientData().m_weaponModel, kNoModelIndex);
    // The carbine came with its record's rounds: a loaded clip and the "defaultBullets" (90) in
    // reserve, of the record's ammunition kind; the client learns the clip's rounds, the clips
    // of them and the automatic fire the carbine was given.
    auto* carbine = static_cast<cObjEntityWeapon*>(player->GetHandWeapon());
    ASSERT_NE(carbine, nullptr);
    const tGameWeapon* record = scope.m_data.GetWeapon(WeaponIndex(scope.m_data, kCarbine));
    EXPECT_EQ(carbine->GetAmmoType(1), record->m_ammoType);
    const int clip = carbine->GetClipSize(1);
    ASSERT_GT(clip, 0);
    ASSERT_TRUE(h.FramesUntil([&] { return carbine->GetClipAmmo(1) == clip; }, 120));
    EXPECT_GE(carbine->GetTotalAmmo(1), record->m_defaultBullets);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Client(0).GetClientData().m_shotsLeft == clip; }, 120));
    const tClientData& data = h.Client(0).GetClientData();
    EXPECT_EQ(data.m_ammoKind, record->m_ammoType);
    EXPECT_EQ(data.m_clips, carbine->GetAmmoCount(1) / clip);
    EXPECT_GE(data.m_clips, record->m_defaultBullets / clip);
    EXPECT_EQ(carbine->GetFireMode(1), 2); // automatic
    EXPECT_EQ(data.m_fireMode, 2);
    // The client's first-person gun takes the carbine's view model and plays its animation.
    ASSERT_TRUE(h.FramesUntil([&] { return GunShows(h.Client(0), player); }, 120));
    cObjEntityModel* gun = h.Client(0).GetViewModelEntity();
    std::string file = gun->m_model->GetFileName();
    std::transform(file.begin(), file.end(), file.begin(), ::tolower);
    EXPECT_NE(file.find("/st.model"), std::string::npos) << file;
    EXPECT_GE(gun->m_model->GetCurrentAnim(), 0);
    tRespawnEquipment known = {};
    h.Client(0).GetNextRespawnEquipment(&known);
    EXPECT_EQ(memcmp(known.m_slots, expected, sizeof expected), 0);
}

// Without any allowed item (the block a fresh listen leaves) the body keeps its knife in hand;
// a missing character model leaves the skin empty; a respawn gives the items again to the new
// body only, and the old body is marked for removal; a body that leaves drops its flag.
TEST(SpawnEquipment, NothingAllowedLeavesTheKnifeAndARespawnDressesAgain)
{
    cMultiplayerScope scope;
    uint8_t block[64] = {};
    Allow(block, 2, 2); // the character whose model is missing
    gametest::cGameHarness h(false);
    cObjPlayer* player = StartAndJoin(h, block);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_szMultiplayerSkin[0], 0);
    EXPECT_EQ(ItemIds(player), (std::vector<int>{kKnife}));
    ASSERT_TRUE(h.FramesUntil([&] { return HandId(player) == kKnife; }, 120));
    ASSERT_TRUE(h.FramesUntil([&] { return GunShows(h.Client(0), player); }, 120));
    const std::string knifeView = player->GetGunModel();

    ClientInfo* info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
    info->m_equipment.m_slots[2] = kPistol;
    cObjEntity* again = h.m_server.SpawnClient(0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, player);
    EXPECT_TRUE(player->m_flags & kEntityFlagRemove);
    cObjPlayer* second = static_cast<cObjPlayer*>(again);
    EXPECT_EQ(ItemIds(second), (std::vector<int>{kPistol, kKnife}));
    EXPECT_EQ(ItemIds(player), (std::vector<int>{kKnife}));
    ASSERT_TRUE(h.FramesUntil([&] { return HandId(second) == kPistol; }, 120));
    // The gun changes with the weapon in hand.
    ASSERT_TRUE(h.FramesUntil([&] { return GunShows(h.Client(0), second); }, 120));
    EXPECT_NE(knifeView, second->GetGunModel());

    // The flag the body carries goes back into the world when the client becomes an observer.
    cObjEntity* made = h.m_server.CreateEntity("ctf_flag", 0);
    ASSERT_NE(made, nullptr);
    made->ParseKey("TEAM", "1");
    made->m_pos = kSpawn;
    ASSERT_GE(h.m_server.AddEntity(made), 0);
    made->Spawn();
    auto* flag = static_cast<cObjCTFFlag*>(made);
    second->TakeFlag(flag);
    ASSERT_EQ(second->GetFlag(), flag);
    EXPECT_EQ(flag->GetObjMgr(), nullptr);
    h.m_server.SpawnObserver(0);
    EXPECT_EQ(second->GetFlag(), nullptr);
    EXPECT_EQ(flag->m_bDropped, 1);
    EXPECT_EQ(flag->GetObjMgr(), static_cast<cObjManager*>(&h.m_server));
    EXPECT_TRUE(second->m_flags & kEntityFlagRemove);
    h.Frame();
}

namespace
{
std::vector<std::string> g_texts;
void KeepText(const char* text, int)
{
    g_texts.emplace_back(text);
}

cObjEntity* FindItem(cQVServer& s, const char* script)
{
    for (int i = 0; i < s.m_nEntities; ++i)
        if (cObjEntity* e = s.GetEntity(i))
            if (strcmp(e->GetReplicator()->m_scriptName, script) == 0)
                return e;
    return nullptr;
}
} // namespace

// The armoury of the demo level on a running server: the rifle, pistol, shotgun, knife and their
// packs lie on the floor where the level puts them, each with its model and its box body; the
// player walking onto the rifle picks it up with the line on its screen, and onto the rifle's
// pack adds its rounds to the rifle's reserve.
TEST(SpawnEquipment, TheDemoArmouryItemsLieOnTheFloorAndArePickedUp)
{
    cMultiplayerScope scope("demo", DemoLevel());
    uint8_t block[64] = {};
    gametest::cGameHarness h(false);
    g_hudTextReceiver = KeepText;
    g_texts.clear();
    cObjPlayer* player = StartAndJoin(h, block, "demo");
    ASSERT_NE(player, nullptr);

    struct tPlaced
    {
        const char* script;
        float x, z; // map units
    };
    const tPlaced placed[] = {{"weapon_m4", 200, 880},   {"weapon_m9", 232, 880},
                              {"weapon_m590", 264, 880}, {"weapon_knife", 296, 880},
                              {"ammo_556X45", 200, 840}, {"ammo_9X19", 232, 840},
                              {"ammo_12G00", 264, 840}};
    for (int f = 0; f < 30; ++f)
        h.Frame();
    for (const tPlaced& p : placed)
    {
        cObjEntity* item = FindItem(h.m_server, p.script);
        ASSERT_NE(item, nullptr) << p.script;
        auto* model = static_cast<cObjEntityItem*>(item);
        EXPECT_NE(model->m_model, nullptr) << p.script;
        EXPECT_NE(model->m_physModel, nullptr) << p.script;
        EXPECT_EQ(model->m_parent, nullptr) << p.script;
        EXPECT_NEAR(item->m_pos.x, p.x / 100.0f, 0.05f) << p.script;
        EXPECT_NEAR(item->m_pos.z, p.z / 100.0f, 0.05f) << p.script;
        EXPECT_LT(item->m_pos.y, 0.3f) << p.script; // on the floor
    }

    // The pack first, approached from the south-west so that nothing else is touched: it joins
    // the inventory as loose rounds of its calibre.
    auto* rifle = static_cast<cObjEntityItem*>(FindItem(h.m_server, "weapon_m4"));
    auto* weapon = static_cast<cObjEntityWeapon*>(static_cast<cObjEntity*>(rifle));
    weapon->CalcTotalAmmo();
    const int lying = weapon->GetTotalAmmo(1);
    auto* pack = static_cast<cObjEntityItem*>(FindItem(h.m_server, "ammo_556X45"));
    player->SetPos(cVector3(1.8f, 0.9f, 8.2f));
    ASSERT_TRUE(h.FramesUntil([&] { return pack->m_parent == player; }, 120));
    EXPECT_EQ(ItemIds(player), (std::vector<int>{kKnife, 42}));

    // Then the rifle from the north: in the inventory, with the line on the player's screen, and
    // the loose rounds counted in its reserve.
    player->SetPos(cVector3(1.8f, 0.9f, 9.1f));
    ASSERT_TRUE(h.FramesUntil([&] { return rifle->m_parent == player; }, 120));
    // The loose rounds moved into the rifle's reserve: the pack is gone.
    EXPECT_EQ(ItemIds(player), (std::vector<int>{kCarbine, kKnife}));
    EXPECT_EQ(player->SearchItem("weapon_m4"), rifle);
    weapon->CalcTotalAmmo();
    EXPECT_EQ(weapon->GetTotalAmmo(1), lying + 30);
    ASSERT_TRUE(h.FramesUntil(
        [&]
        {
            return std::count(g_texts.begin(), g_texts.end(), "M4 has been picked up.") == 1 &&
                   std::count(g_texts.begin(), g_texts.end(), "ammo 5.56x45 has been picked up.") ==
                       1;
        },
        60));
}
