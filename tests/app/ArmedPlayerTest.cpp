// The player of a command-line host comes armed: the restrictions such a host hands the server,
// the head-up display fed from the client's player data every frame, and the program's own run
// showing the gun and the cross-hair.
#include "HudTestSupport.h"
#include "TexMaker.h"
#include "WorldTestSupport.h"
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "app/HostRestrictions.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Memory.h"
#include "game/SnapshotRecord.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/GameRecords.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// Weapons of each default side (ids 3; 2; 5 both) and one of neither (99); a single-player
// character, a SpecOps and a Tango multiplayer model.
const char* const kData = R"(
DefineWeapon() Set("shortname", "Tango gun") Set("type", "11") Set("id", "2")
DefineWeapon() Set("shortname", "SpecOps gun") Set("type", "11") Set("id", "3")
DefineWeapon() Set("shortname", "Common gun") Set("type", "12") Set("id", "5")
DefineWeapon() Set("shortname", "Prop") Set("type", "14") Set("id", "99")
DefineCharacter() Set("id", "1") Set("modeltype", "1") Set("team", "0")
DefineCharacter() Set("id", "2") Set("modeltype", "2") Set("team", "0")
DefineCharacter() Set("id", "3") Set("modeltype", "2") Set("team", "1")
)";

// The first word of each of the four masks.
struct tWords
{
    uint32_t m[4];
    bool operator==(const tWords&) const = default;
};
tWords FirstWords(const uint8_t* block)
{
    tWords w;
    for (int mask = 0; mask < 4; ++mask)
        memcpy(&w.m[mask], block + mask * 16, 4);
    return w;
}

class HostRestrictions : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_data.LoadText(kData, strlen(kData), "restrictions"), 1);
        ASSERT_EQ(m_data.GetWeaponCount(), 4);
        ASSERT_EQ(m_data.GetCharacterCount(), 3);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedIndex = g_mpGameTypeIndex;
        m_savedType = g_mpGameTypes[1];
    }
    void TearDown() override
    {
        g_gameData = m_savedData;
        g_mpGameTypeIndex = m_savedIndex;
        g_mpGameTypes[1] = m_savedType;
    }
    cGameData m_data;
    cGameData* m_savedData = nullptr;
    int32_t m_savedIndex = 0;
    tMPGameType m_savedType{};
};
} // namespace

TEST_F(HostRestrictions, EveryWeaponAndModelWithoutTeamsAndEachSidesOwnWithTeams)
{
    // Without teams: all four weapons (records 0-3), the two multiplayer models (1, 2); the
    // second and fourth masks keep what they held.
    uint8_t block[64];
    memset(block, 0xA5, sizeof block);
    BuildDefaultRestrictions(0, block);
    EXPECT_EQ(FirstWords(block), (tWords{{0xF0000000u, 0xA5A5A5A5u, 0x60000000u, 0xA5A5A5A5u}}));
    for (int mask : {0, 2})
        for (int word = 1; word < 4; ++word)
            EXPECT_EQ(block[mask * 16 + word * 4], 0) << mask << " " << word;

    // Teams: SpecOps the ids 3 and 5 (records 1, 2) and the model of record 1; Tango the ids 2
    // and 5 (records 0, 2) and the model of record 2.
    memset(block, 0xA5, sizeof block);
    BuildDefaultRestrictions(1, block);
    EXPECT_EQ(FirstWords(block), (tWords{{0x60000000u, 0xA0000000u, 0x40000000u, 0x20000000u}}));
}

TEST_F(HostRestrictions, TheLiveGameDefinitionChoosesTheMasks)
{
    g_mpGameTypeIndex = 1;
    const struct
    {
        int teamMode;
        tWords expected;
    } cases[] = {
        {2, {{0xF0000000u, 0, 0x60000000u, 0}}},
        {3, {{0x60000000u, 0xA0000000u, 0x40000000u, 0x20000000u}}},
        {0, {{0, 0, 0, 0}}},
    };
    for (const auto& c : cases)
    {
        g_mpGameTypes[1].m_teamMode = c.teamMode;
        uint8_t block[64];
        memset(block, 0xA5, sizeof block);
        BuildHostRestrictions(block);
        EXPECT_EQ(FirstWords(block), c.expected) << "team mode " << c.teamMode;
    }
}

// Each multiplayer game of the demo data, with the restrictions the host hands its server: every
// side's default equipment names weapons whose classes the game makes (an item without a class
// is spawned as nothing, and the server logs "Unknown entity"), and holds a firearm.
TEST_F(HostRestrictions, EachSidesDefaultEquipmentInTheDemoDataIsMadeOfTheGamesClasses)
{
    worldtest::cDataHome home(ZR_DEMO_DATA);
    cGameData demo;
    ASSERT_EQ(demo.LoadScript("Script\\Game\\gamedata.lua"), 1);
    g_gameData = &demo;
    RegisterEntityClasses();
    const auto weapon = [&demo](uint16_t id) -> const tGameWeapon*
    {
        for (int k = 0; k < demo.GetWeaponCount(); ++k)
            if (demo.GetWeapon(k)->m_id == int(id))
                return demo.GetWeapon(k);
        return nullptr;
    };
    int sides = 0;
    for (int game = 0; game < kMPGameTypeCount; ++game)
    {
        g_mpGameTypeIndex = game;
        uint8_t block[64];
        BuildHostRestrictions(block);
        cQVServer server;
        server.SetRestrictions(block);
        const int mode = g_mpGameTypes[game].m_teamMode;
        ASSERT_TRUE(mode == 2 || mode == 3) << g_mpGameTypes[game].m_type;
        for (int team :
             mode == 3 ? std::vector<int>{TEAM_SPECOPS, TEAM_TANGO} : std::vector<int>{TEAM_GAME})
        {
            ++sides;
            uint16_t slots[6];
            server.DefaultEquipmentOf(team, slots);
            int items = 0;
            for (int slot = 1; slot < 6; ++slot)
            {
                if (slots[slot] == 0xFFFF)
                    continue;
                const tGameWeapon* record = weapon(slots[slot]);
                ASSERT_NE(record, nullptr) << game << " " << team << " " << slots[slot];
                // Armour is worn, not carried: no class makes it, and its class is 1 to 3.
                if (record->m_type == 13)
                {
                    EXPECT_GE(record->m_packBullets, 1) << record->m_shortName;
                    EXPECT_LE(record->m_packBullets, 3) << record->m_shortName;
                }
                else
                    EXPECT_GE(cObjManager::GetClassIdByName(record->m_class), 0)
                        << "game " << game << ", side " << team << ": '" << record->m_class
                        << "'";
                ++items;
            }
            EXPECT_NE(slots[1], 0xFFFF) << "game " << game << ", side " << team;
            EXPECT_GE(items, 3) << "game " << game << ", side " << team;
        }
    }
    EXPECT_GE(sides, kMPGameTypeCount);
}

namespace
{
class ArmedHud : public hudtest::cHudTest
{
protected:
    void SetUp() override
    {
        m_savedHud = g_hud;
        m_savedClient = g_client;
        m_hud = hudtest::MakeHud();
        g_hud = m_hud.get();
        g_client = &m_client;
        m_app = std::make_unique<cGameApp>();
    }
    void TearDown() override
    {
        m_app.reset();
        g_hud = m_savedHud;
        g_client = m_savedClient;
    }
    // The client reads one player-data message.
    void Receive(uint8_t bits, const tClientData& data)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        WriteClientDataMsg(out, bits, data);
        gametest::FeedClient(
            m_client,
            std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength()));
        ASSERT_EQ(m_client.ReceiveMessage(), 1);
        m_client.ParseMessage();
    }
    std::unique_ptr<cHud> m_hud;
    cQVClient m_client;
    std::unique_ptr<cGameApp> m_app;
    cHud* m_savedHud = nullptr;
    cQVClient* m_savedClient = nullptr;
};
} // namespace

// Every frame the HUD takes the weapon, fire mode, ammunition, recoil, health, breathing, bomb
// clock, armour and ammunition kind of the last player data, whether or not it draws.
TEST_F(ArmedHud, TheFrameHandsThePlayersDataToTheHud)
{
    const hudtest::tTestWeapon& rifle = hudtest::TestWeapons()[1];
    tClientData data;
    data.m_weaponType = uint8_t(rifle.m_id);
    data.m_fireMode = 2;
    data.m_recoil = 4.5f;
    data.m_shotsLeft = 17;
    data.m_clips = 3;
    data.m_healthPercent = 0x80 | 40;
    data.m_bombClock = 75.0f;
    data.m_armorType = 2;
    data.m_ammoKind = 2;
    data.m_playerBits = PLDATA_SHOTS | PLDATA_AMMO_KIND | PLDATA_CLIPS | PLDATA_HEALTH |
                        PLDATA_BOMB_CLOCK | PLDATA_ARMOR;
    Receive(CLDATA_WEAPON_TYPE | CLDATA_FIRE_MODE | CLDATA_RECOIL | CLDATA_PLAYER, data);
    ASSERT_EQ(m_client.GetClientData().m_weaponType, rifle.m_id);

    m_app->DrawHud();
    EXPECT_EQ(m_hud->m_nWeapon, rifle.m_id);
    EXPECT_STREQ(m_hud->m_szWeapon, rifle.m_shortName);
    EXPECT_STREQ(m_hud->m_szFireMode, "AUTO");
    EXPECT_STREQ(m_hud->m_szAmmo, "3/17");
    EXPECT_EQ(m_hud->m_fRecoil, -4.5f);
    EXPECT_EQ(m_hud->m_nHealth, 40);
    EXPECT_EQ(m_hud->m_bBreathing, 1);
    EXPECT_EQ(m_hud->m_nBClock[0], 1);
    EXPECT_EQ(m_hud->m_nBClock[1], 15);
    EXPECT_STREQ(m_hud->m_szArmor, "MEDIUM");
    // Custom state 2 is the slug label.
    EXPECT_EQ(m_hud->m_nCustom, 2);
    EXPECT_STREQ(m_hud->m_szAmmoName, "12 GA Slug");

    // The weapon put away: the panel empties and the no-weapon cross-hair comes back.
    data.m_weaponType = 0xFF;
    Receive(CLDATA_WEAPON_TYPE, data);
    m_app->DrawHud();
    EXPECT_EQ(m_hud->m_nWeapon, 255);
    EXPECT_STREQ(m_hud->m_szWeapon, "");
    EXPECT_STREQ(m_hud->m_szAmmo, "");
    EXPECT_EQ(m_hud->m_nCrossStyle, 3);
}

namespace
{
// The cross-hair pieces' colours on the screen: each style's texels under the cross-hair tint.
bool IsCrossHairColour(uint8_t r, uint8_t g, uint8_t b)
{
    for (int style : {0, 2, 3})
        for (int piece = 0; piece < 4; ++piece)
        {
            const uint32_t texel = texmake::CrossHairPieceColour(style, piece);
            const int er = int(texel >> 16 & 0xFF) * 0x88 / 255,
                      eg = int(texel >> 8 & 0xFF) * 0xFF / 255, eb = int(texel & 0xFF) * 0x66 / 255;
            if (std::abs(r - er) <= 6 && std::abs(g - eg) <= 6 && std::abs(b - eb) <= 6)
                return true;
        }
    return false;
}
} // namespace

// The program hosting the demo level: the player's gun is the first-person model of a firearm
// (not the knife of an empty restriction block), and the cross-hair is drawn in the middle of
// the shot.
TEST(ArmedStart, TheHostedPlayerHoldsAFirearmWithTheCrossHairShown)
{
    zrtest::TempDir dir;
    std::string out;
    {
        zrtest::GamePortLock port;
        const int status = zrtest::RunCommand(
            "cd '" + dir.Path() + "' && ZR_INSTANCE_LOCK='" + dir.Path() + "' XDG_DATA_HOME='" +
                dir.File("user") + "' ZR_REGISTRY_FILE='" + dir.File("registry.ini") + "' '" +
                ZR_GAME_PROGRAM + "' +path '" + ZR_DEMO_DATA +
                "' -nointro -map demo -frames 300 -snapshot 2>&1",
            &out);
        ASSERT_EQ(status, 0) << out;
    }
    const std::string mark = "first-person gun: 'OBJECTS/WEAPONS/";
    const size_t at = out.find(mark);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string gun =
        out.substr(at + mark.size(), out.find('\'', at + mark.size()) - at - mark.size());
    EXPECT_EQ(gun.find("KNIFE"), std::string::npos) << gun;
    EXPECT_NE(gun.find("/ST.MODEL"), std::string::npos) << gun;
    // The sound mixer's and the GL driver's threads ended with the program's own shutdown: the
    // exit handlers (and the leak checker among them) run with the main thread alone.
    EXPECT_NE(out.find("Threads left at exit: 1\n"), std::string::npos) << out;

    std::string shot;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().extension() == ".tga")
            shot = e.path().string();
    ASSERT_FALSE(shot.empty()) << out;
    const std::string bytes = zrtest::ReadFileText(shot);
    ASSERT_GE(bytes.size(), 18u);
    const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8,
              height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
    ASSERT_EQ(bytes.size(), 18u + size_t(width) * size_t(height) * 4);
    // Rows run either way; the middle square is the same.
    int marked = 0;
    for (int y = height / 2 - 40; y < height / 2 + 40; ++y)
        for (int x = width / 2 - 40; x < width / 2 + 40; ++x)
        {
            const size_t i = 18 + (size_t(y) * size_t(width) + size_t(x)) * 4;
            marked +=
                IsCrossHairColour(uint8_t(bytes[i + 2]), uint8_t(bytes[i + 1]), uint8_t(bytes[i]));
        }
    EXPECT_GE(marked, 60) << "cross-hair pixels around the middle";
}
