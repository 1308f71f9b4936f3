// The head-up display's side of the player's team, on a squad the real server made from a
// mission plan: the protection and static agent lists, the agent command pages with their
// widths, the team panel they fill, the selection of the point, middle and rear agents, a
// command given to the selected agents with its voice line, and the three refreshes of an
// agent's strips.
//
// The agents are the test agents of the AI tests (they record the team's commands).
#include "LevelAndItemsSupport.h"
#include "ModelBuilder.h"
#include "ObjectsTestSupport.h"
#include "SoundMaker.h"
#include "app/hud/Hud.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "game/GameFlags.h"
#include "game/client/KeyActions.h"
#include "game/server/QVServer.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/Player.h"
#include "objects/level/SpawnPoint.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "sound/SoundInterface.h"
#include "support/GameTestSupport.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace objtest;

namespace
{
const char* const kPanelHall = "room 0 0 0 1024 512 8192\nno sky\nno light\nvis none\n";

// Five squad characters; Ash and Cy wear portraits the scene's shader script defines, Dee one it
// does not. A weapon whose short name is longer than a strip.
const char* const kPanelSquad = R"(
DefineWeapon() Set("class", "test_rifle") Set("shortname", "Long barrel rifle mk2") Set("type", "11") Set("id", "77")
DefineCharacter() Set("id", "1") Set("name", "Lead") Set("model", "m098")
DefineCharacter() Set("id", "20") Set("name", "Ash") Set("model", "m005") Set("shaderFace", "crate")
DefineCharacter() Set("id", "21") Set("name", "Bo") Set("model", "f002") Set("shaderFace", "wall")
DefineCharacter() Set("id", "22") Set("name", "Cy") Set("model", "m007") Set("shaderFace", "floor")
DefineCharacter() Set("id", "23") Set("name", "Dee") Set("model", "f010") Set("shaderFace", "no_face")
DefineCharacter() Set("id", "24") Set("name", "Eli") Set("model", "m005") Set("shaderFace", "glass")
DefineLevel() Set("bsp", "small") Set("protect", "99")
)";

constexpr int kHudRifle = 10, kHudPistol = 11, kHudLongRifle = 77;
const cVector3 kHudPlayerSpawn(2.5f, 0.95f, 2.0f);
const cVector3 kHudAgentSpawn(1.2f, 0.95f, 3.8f);

void AddHudSpawnPoint(cQVServer& server, int team, const cVector3& pos)
{
    static constexpr const char* kTraceName = "AddHudSpawnPoint";
    cObjSpawnPoint* point = SNEW cObjSpawnPoint;
    point->m_nTeam = team;
    point->m_pos = pos;
    EXPECT_GE(server.AddEntity(point), 0);
}

int HudNoMixer(float*)
{
    return 0;
}

// A font of known advances: glyph c is 4 + c % 5 pixels wide, a space 3, one pixel between.
cFont* MakeHudFont()
{
    static constexpr const char* kTraceName = "MakeHudFont";
    cFont* font = SNEW cFont();
    for (int c = FONT_FIRST_CHAR; c <= FONT_LAST_CHAR; ++c)
        font->m_glyphs[c - FONT_FIRST_CHAR].width = uint8_t(4 + c % 5);
    font->m_fSpaceWidth = 3.0f;
    font->m_fSpacing = 1.0f;
    font->m_fCellHeight = 16.0f;
    return font;
}

// The width of a text in that font at a scale, summed here.
float HudTextWidth(const std::string& text, float scale)
{
    float sum = 0.0f;
    for (unsigned char c : text)
        sum += (c == ' ' ? 3.0f + 1.0f : float(4 + c % 5) + 1.0f) * scale;
    return sum;
}

// A single-player mission on the loopback server with a squad from the plan, the sound
// interface on OpenAL Soft's null device, and a HUD of the single-player game at sx = sy = 2.
class cSquadHud : public testing::Test
{
protected:
    cSquadHud()
        : m_scene((RegisterObjectTestClasses(), kPanelHall)),
          m_savedProfile(g_profile), m_savedData(g_gameData), m_savedSingle(g_singlePlayer),
          m_savedServer(g_server)
    {
        g_world = nullptr;
        EXPECT_TRUE(m_home.WriteLevel("small", gametest::SmallLevel()));
        auto write = [&](std::string path, const std::string& bytes)
        {
            std::replace(path.begin(), path.end(), '\\', '/');
            const std::filesystem::path file = std::filesystem::path(m_home.Root()) / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        };
        for (auto files :
             {modelbuild::DemoFiles(), modelbuild::CharacterFiles(), modelbuild::WeaponFiles()})
            for (const auto& [path, bytes] : files)
                write(path, bytes);
        const std::vector<tMadeFile> cries = soundmake::CharacterSounds();
        for (const tMadeFile& made : cries)
            write(made.m_name, made.m_bytes);
        // Any short sound will do as the voice line.
        write("Sound\\Hud\\WAIT_HERE.wav", cries.front().m_bytes);
        m_home.Mount();
        CreateSoundNameList();
        const std::string text = std::string(TestGameDataText()) + kPanelSquad;
        m_data.LoadText(text.c_str(), text.size(), "squad");
        g_gameData = &m_data;
        m_profile.CreateNewGame(nullptr);
        m_game = m_profile.GetCurrentGame();
        m_game->currentLevel = 2;
        Plan().levelIndex = 0;
        g_profile = &m_profile;
        g_singlePlayer = 1;

        SetSoundMixerSource(HudNoMixer);
        m_sound = new cQVSoundInterface();
        EXPECT_EQ(m_sound->Init(nullptr), 1);
        EXPECT_EQ(m_sound->UseDriver(2, 0, 44100), 1);
        g_soundInterface = m_sound;
    }
    ~cSquadHud() override
    {
        m_hud.reset();
        g_soundInterface = nullptr;
        delete m_sound;
        SetSoundMixerSource(nullptr);
        DeleteSoundNameList();
        g_profile = m_savedProfile;
        g_gameData = m_savedData;
        g_singlePlayer = m_savedSingle;
        g_server = m_savedServer;
        ResetKeyActions();
    }

    tLevelProgress& Plan() { return m_game->levels[m_game->currentLevel]; }
    // A plan entry by the character's row in the game data.
    void Member(int row, int state, int place, std::array<int, 5> items)
    {
        tCharacterProgress& c = Plan().characters[row];
        c.teamState = state;
        c.position = place;
        std::copy(items.begin(), items.end(), c.items);
    }
    int Row(int id) const
    {
        for (int i = 0; i < m_data.GetCharacterCount(); ++i)
            if (m_data.GetCharacter(i)->m_id == id)
                return i;
        return -1;
    }

    // Starts the mission and joins the player: the server makes the team from the plan. Then an
    // extra agent of the given type joins the team by hand (the plan makes only types 4 and 5).
    cObjTeam* Start(gametest::cGameHarness& h, int extraType, int extraId, const char* extraName)
    {
        g_server = &h.m_server;
        if (!h.Listen(8, nullptr, 0) || h.m_server.StartGame("small") != 1)
            return nullptr;
        AddHudSpawnPoint(h.m_server, TEAM_GAME, kHudPlayerSpawn);
        AddHudSpawnPoint(h.m_server, TEAM_SPECOPS, kHudAgentSpawn);
        const int client = h.AddClient("Pell", nullptr);
        const ClientInfo* info = nullptr;
        h.FramesUntil(
            [&]
            {
                info = h.m_server.GetClientInfo(h.m_server.GetClientId(0));
                return h.Client(client).GetClientState() == Client_GameStarted && info &&
                       info->m_state == ClientInfo_GameStarted;
            });
        cObjTeam* team = h.m_server.GetTeam();
        if (!info || !team)
            return nullptr;
        if (extraType)
        {
            cObjEntity* e = h.m_server.CreateEntity("obj_agent", 0);
            EXPECT_GE(h.m_server.AddEntity(e), 0);
            e->Spawn();
            e->SetPos(kHudAgentSpawn);
            EXPECT_EQ(team->AddAgent(static_cast<cObjAgent*>(e), extraType, extraId, extraName), 1);
        }
        m_hud = std::make_unique<cHud>();
        m_hud->m_sx = m_hud->m_sy = 2.0f;
        m_hud->m_pFont = MakeHudFont();
        m_hud->SinglePlayerGame(1);
        return team;
    }

    // Ash and Cy on the team, Bo waiting at his place as a static agent, all with rifles, and a
    // rear agent "Rear" (id 40) joined by hand.
    cObjTeam* StartRiflemen(gametest::cGameHarness& h)
    {
        Member(Row(20), 27, 7, {kHudRifle, -1, -1, -1, -1});
        Member(Row(21), 26, 3, {kHudRifle, -1, -1, -1, -1});
        Member(Row(22), 27, 11, {kHudRifle, -1, -1, -1, -1});
        return Start(h, AGENT_REAR, 40, "Rear");
    }

    static std::vector<std::pair<std::string, int>> Lines(const tCommandPage& page)
    {
        std::vector<std::pair<std::string, int>> lines;
        for (int i = 0; i < page.m_lineCount; ++i)
            lines.emplace_back(page.m_lines[i].m_text, page.m_lines[i].m_command);
        return lines;
    }
    static std::vector<std::pair<std::string, int>> List(const tAgentListEntry* list, int count)
    {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(list[i].m_name, list[i].m_id);
        return out;
    }
    std::vector<int> Selected() const
    {
        return std::vector<int>(m_hud->m_selected, m_hud->m_selected + m_hud->m_nSelected);
    }
    // The speaker made last, or -1.
    int NewestSpeaker() const
    {
        int newest = -1;
        for (int k = 0; k < cSoundInterface::kMaxSpeakers; ++k)
            if (m_sound->Speaker(k).m_sound != -1 &&
                (newest == -1 || m_sound->Speaker(k).m_id > m_sound->Speaker(newest).m_id))
                newest = k;
        return newest;
    }

    cScene m_scene;
    gametest::cGameHome m_home;
    cGameData m_data;
    cProfile m_profile;
    cProfileGame* m_game = nullptr;
    cQVSoundInterface* m_sound = nullptr;
    std::unique_ptr<cHud> m_hud;

private:
    cProfile* m_savedProfile;
    cGameData* m_savedData;
    int m_savedSingle;
    cQVServer* m_savedServer;
};

using tHudLines = std::vector<std::pair<std::string, int>>;
} // namespace

// The lists come from the team in team order: living agents that are not static for the
// protection list (a dead one is left out), static agents whatever their health. The pages of
// the agents are built from them and every page is measured at scale 0.7. The empty panel takes
// the protection list: portrait, character, the plan's primary weapon in upper case (cut to the
// strip, "NONE" for no weapon) and the state "NONE"; an id the game data does not know leaves
// its slot without a character.
TEST_F(cSquadHud, ListsPagesAndThePanelFollowTheTeam)
{
    Member(Row(20), 27, 7, {kHudRifle, kHudPistol, -1, -1, -1});
    Member(Row(21), 26, 3, {kHudPistol, -1, -1, -1, -1});
    Member(Row(22), 27, 11, {kHudLongRifle, -1, -1, -1, -1});
    Member(Row(23), 27, 13, {-1, -1, -1, -1, -1});
    Member(Row(24), 27, 17, {kHudPistol, -1, -1, -1, -1});
    gametest::cGameHarness h(false);
    cObjTeam* team = Start(h, 0, 0, nullptr);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 5);
    // Eli dies; Bo waits at his place, dead too: still a static agent.
    team->GetAgentById(24)->m_health = 0.0f;
    team->GetAgentById(21)->m_health = 0.0f;

    cHud& hud = *m_hud;
    hud.SinglePlayerGame(0);
    hud.InitCommands();
    EXPECT_EQ(hud.m_nPages, 0) << "a multiplayer game has no pages";
    EXPECT_EQ(hud.m_nProtection, 0);
    EXPECT_EQ(hud.m_nAgents, 0);

    hud.SinglePlayerGame(1);
    hud.InitCommands();
    EXPECT_EQ(hud.m_nPages, 8);
    EXPECT_EQ(List(hud.m_protection, hud.m_nProtection),
              (tHudLines{{"Ash", 20}, {"Cy", 22}, {"Dee", 23}}));
    EXPECT_EQ(List(hud.m_static, hud.m_nStatic), (tHudLines{{"Bo", 21}}));
    EXPECT_EQ(hud.m_protection[3].m_id, -1);
    EXPECT_EQ(hud.m_static[1].m_id, -1);
    EXPECT_EQ(Lines(hud.m_pages[2]),
              (tHudLines{{"1. Ash", 21}, {"2. Cy", 22}, {"3. Dee", 23}, {"TAB Cancel", 20}}));
    EXPECT_EQ(Lines(hud.m_pages[3]), (tHudLines{{"1. Bo", 91}, {"TAB Cancel", 90}}));
    EXPECT_EQ(Lines(hud.m_pages[0]).front(), (std::pair<std::string, int>{"1. Team", 1}));
    EXPECT_EQ(Lines(hud.m_pages[7]).back(), (std::pair<std::string, int>{"TAB Cancel", 79}));
    for (int page = 0; page < 8; ++page)
    {
        float widest = 0.0f;
        for (const auto& [text, command] : Lines(hud.m_pages[page]))
            widest = std::max(widest, HudTextWidth(text, 0.7f));
        EXPECT_FLOAT_EQ(hud.m_pages[page].m_widest, widest) << "page " << page;
    }
    for (int page = 8; page < HUD_MAX_PAGES; ++page)
        EXPECT_EQ(hud.m_pages[page].m_lineCount, 0);

    // The panel: three slots of five.
    ASSERT_EQ(hud.m_nAgents, 3);
    const struct
    {
        int row;
        const char* face;
        const char* weapon;
    } slots[] = {{Row(20), "crate", "RIFLE"},
                 {Row(22), "floor", "LONG BARREL RIF"},
                 {Row(23), nullptr, "NONE"},
                 {-1, nullptr, ""}};
    auto expectSlots = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE("slot " + std::to_string(i));
            EXPECT_EQ(hud.m_nCharacter[i], slots[i].row);
            const int face = slots[i].face ? shaderManager->GetShaderIndex(slots[i].face) : -1;
            EXPECT_EQ(hud.m_nPortrait[i], face);
            if (slots[i].face)
            {
                EXPECT_NE(face, -1);
            }
            EXPECT_STREQ(hud.m_szAgentWeapon[i], slots[i].weapon);
            EXPECT_STREQ(hud.m_szAgentState[i], slots[i].row == -1 ? "" : "NONE");
        }
        for (int i = count; i < HUD_AGENT_SLOTS; ++i)
            EXPECT_EQ(hud.m_nPortrait[i], -1);
    };
    expectSlots(3);

    // Eli comes back under an id the game data does not know, into an emptied panel: his slot
    // has no character.
    cObjAgent* eli = team->GetAgentById(24);
    eli->m_health = 100.0f;
    eli->m_nId = 40;
    hud.m_nAgents = 0;
    hud.MakeProtectionAgentsList();
    EXPECT_EQ(List(hud.m_protection, hud.m_nProtection),
              (tHudLines{{"Ash", 20}, {"Cy", 22}, {"Dee", 23}, {"Eli", 40}}));
    ASSERT_EQ(hud.m_nAgents, 4);
    expectSlots(4);

    // A filled panel stays as it is when the list is made again, even with a new weapon plan.
    Member(Row(20), 27, 7, {kHudPistol, -1, -1, -1, -1});
    hud.MakeProtectionAgentsList();
    EXPECT_STREQ(hud.m_szAgentWeapon[0], "RIFLE");
    EXPECT_EQ(hud.m_nAgents, 4);
}

// Selecting the point, middle and rear agents takes them in team order, and a command goes to
// the selected agents only, through the team, with its voice line; the selection is empty
// afterwards. Without a team the voice still plays and nothing is sent.
TEST_F(cSquadHud, ACommandReachesTheSelectedAgentsWithItsVoice)
{
    gametest::cGameHarness h(false);
    cObjTeam* team = StartRiflemen(h);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 4);
    // The plan's agents are dynamic and static; one more of each detail type.
    team->GetAgent(0)->m_nAgentType = AGENT_MIDDLE;
    std::vector<cObjAgent*> agents;
    for (int i = 0; i < team->GetAgentCount(); ++i)
        agents.push_back(dynamic_cast<cObjAgent*>(team->GetAgent(i)));
    for (cObjAgent* a : agents)
        ASSERT_NE(a, nullptr);

    cHud& hud = *m_hud;
    hud.InitCommands();
    hud.AddSelectedFromYou(22);
    hud.SelectDetailTeam();
    EXPECT_EQ(Selected(), (std::vector<int>{20, 40})) << "cleared first, then types 1 to 3";

    for (cObjAgent* a : agents)
        ASSERT_EQ(a->m_nCommand, -1);
    hud.SendCommandToSelected(1);
    EXPECT_EQ(agents[0]->m_nCommand, cObjAgent::CMD_WAIT_HERE);
    EXPECT_EQ(agents[1]->m_nCommand, -1);
    EXPECT_EQ(agents[2]->m_nCommand, -1);
    EXPECT_EQ(agents[3]->m_nCommand, cObjAgent::CMD_WAIT_HERE);
    EXPECT_EQ(hud.m_nSelected, 0);
    for (int id : hud.m_selected)
        EXPECT_EQ(id, -1);
    const int speaker = NewestSpeaker();
    ASSERT_NE(speaker, -1);
    EXPECT_STREQ(m_sound->Speaker(speaker).m_name, "Sound\\Hud\\WAIT_HERE.wav");
    const tSoundSlot* slot = m_sound->Slot(m_sound->Speaker(speaker).m_sound);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_priority, 254);
    EXPECT_NE(slot->m_flags & SLOT_START_PENDING, 0);

    // Picked from the agent page: the static agent's page line and the protection list's.
    EXPECT_EQ(hud.AddSelectedFromStatic(91), 1);
    EXPECT_EQ(hud.AddSelectedFromProtection(22), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{21, 22}));
    for (cObjAgent* a : agents)
        a->m_nCommand = -1;
    hud.SendCommandToSelected(1);
    EXPECT_EQ(agents[1]->m_nCommand, cObjAgent::CMD_WAIT_HERE);
    EXPECT_EQ(agents[2]->m_nCommand, cObjAgent::CMD_WAIT_HERE);
    EXPECT_EQ(agents[0]->m_nCommand, -1);

    // With no team on the server the selection still goes and the voice still plays.
    const int before = m_sound->Speaker(NewestSpeaker()).m_id;
    hud.AddSelectedFromYou(20);
    g_server = nullptr;
    hud.SelectDetailTeam();
    EXPECT_EQ(hud.m_nSelected, 0);
    hud.AddSelectedFromYou(20);
    hud.SendCommandToSelected(1);
    g_server = &h.m_server;
    EXPECT_EQ(agents[0]->m_nCommand, -1);
    EXPECT_EQ(hud.m_nSelected, 0);
    EXPECT_GT(m_sound->Speaker(NewestSpeaker()).m_id, before);
}

// The squad menu as the player's keys drive it: the "select team" key opens page 0, the top-row
// digits pick lines and Tab cancels. The whole team, agents picked from the list one after the
// other, and a static agent each get their order, and only they; a key the menu took does not
// reach the game until it is let go; a multiplayer game has no menu.
TEST_F(cSquadHud, TheSquadMenuGivesOrdersByItsKeys)
{
    gametest::cGameHarness h(false);
    cObjTeam* team = StartRiflemen(h);
    ASSERT_NE(team, nullptr);
    cInput input;
    const zrtest::cKeep<cInput*> keep(g_input, &input);
    cHud& hud = *m_hud;
    auto agent = [&](int id) { return team->GetAgentById(id); };
    const int ids[] = {20, 21, 22, 40};
    auto commands = [&]
    {
        std::vector<int> out;
        for (int id : ids)
            out.push_back(agent(id)->m_nCommand);
        return out;
    };
    auto forget = [&]
    {
        for (int id : ids)
            agent(id)->m_nCommand = -1;
    };
    // A key pressed and let go, one menu step each.
    auto tap = [&](int key)
    {
        input.m_keyStates[key] = 1;
        hud.UpdateCommandMenu();
        input.m_keyStates[key] = 0;
        hud.UpdateCommandMenu();
    };
    auto teamKey = [&]
    {
        g_keyActions[KEYACTION_SELECT_TEAM].m_value = 1.0f;
        hud.UpdateCommandMenu();
        g_keyActions[KEYACTION_SELECT_TEAM].m_value = 0.0f;
        hud.UpdateCommandMenu();
    };
    constexpr int kKey1 = 2, kKey2 = 3, kKey3 = 4, kKey6 = 7, kKey7 = 8, kKey9 = 10, kTab = 15;
    const int wait = cObjAgent::CMD_WAIT_HERE, hold = cObjAgent::CMD_STOP_FIRE;
    for (int id : ids)
        ASSERT_NE(agent(id), nullptr) << id;
    forget();

    teamKey();
    ASSERT_EQ(hud.IsCommandMenuOpen(), 1);
    EXPECT_EQ(hud.m_nCurrentPage, 0);
    EXPECT_EQ(hud.m_nPages, 8);
    // 1. Team, 1. Wait here: the team's living agents that are not static.
    tap(kKey1);
    EXPECT_EQ(hud.m_nCurrentPage, 1);
    input.m_keyStates[kKey1] = 1;
    hud.UpdateCommandMenu();
    EXPECT_EQ(hud.IsCommandMenuOpen(), 0);
    EXPECT_EQ(commands(), (std::vector<int>{wait, -1, wait, wait}));
    EXPECT_EQ(hud.m_nSelected, 0);
    // The digit that gave the order is still down: the game does not choose a weapon with it.
    EXPECT_EQ(hud.CommandMenuHoldsKey(kKey1), 1);
    EXPECT_EQ(hud.CommandMenuHoldsKey(kKey2), 0);
    input.m_keyStates[kKey1] = 0;
    hud.UpdateCommandMenu();
    EXPECT_EQ(hud.CommandMenuHoldsKey(kKey1), 0);

    // Keys tapped one after the other from a freshly opened menu, each with the page it leads
    // to.
    auto walk = [&](std::initializer_list<std::pair<int, int>> steps)
    {
        forget();
        teamKey();
        for (const auto& [key, page] : steps)
        {
            tap(key);
            EXPECT_EQ(hud.m_nCurrentPage, page) << "after key " << key;
        }
    };
    // 2. Agent, the second on the list, 6. ...and Agent, the first, 1. Wait here.
    walk({{kKey2, 2}, {kKey2, 4}, {kKey6, 2}, {kKey1, 4}});
    EXPECT_EQ(hud.m_nSelected, 2);
    tap(kKey1);
    EXPECT_EQ(commands(), (std::vector<int>{wait, -1, wait, -1}));
    EXPECT_EQ(hud.IsCommandMenuOpen(), 0);

    // 3. Static Agent, the first, 7. Hold Fire.
    walk({{kKey3, 3}, {kKey1, 7}});
    tap(kKey7);
    EXPECT_EQ(commands(), (std::vector<int>{-1, hold, -1, -1}));

    // A digit without a line does nothing; Tab cancels; the key closes the menu too. While the
    // menu is open every digit and Tab are its own.
    forget();
    teamKey();
    tap(kKey9);
    EXPECT_EQ(hud.IsCommandMenuOpen(), 1);
    EXPECT_EQ(hud.CommandMenuHoldsKey(kTab), 1);
    tap(kKey1);
    tap(kTab);
    EXPECT_EQ(hud.IsCommandMenuOpen(), 0);
    teamKey();
    EXPECT_EQ(hud.IsCommandMenuOpen(), 1);
    teamKey();
    EXPECT_EQ(hud.IsCommandMenuOpen(), 0);
    EXPECT_EQ(commands(), (std::vector<int>{-1, -1, -1, -1}));

    // A multiplayer game: the key opens nothing.
    hud.SinglePlayerGame(0);
    teamKey();
    EXPECT_EQ(hud.IsCommandMenuOpen(), 0);
}

// The three refreshes of the panel: the weapon strip from the agent's first primary weapon with
// ammunition, the state strip from its order by table index (a "DEAD" strip stays), and the
// heart-beat kind from its health, a dead agent leaving the protection list and its page.
TEST_F(cSquadHud, TheChangeOperationsRefreshTheStrips)
{
    Member(Row(20), 27, 7, {-1, -1, -1, -1, -1});
    Member(Row(21), 26, 3, {kHudRifle, -1, -1, -1, -1});
    Member(Row(22), 27, 11, {kHudRifle, kHudPistol, -1, -1, -1});
    gametest::cGameHarness h(false);
    cObjTeam* team = Start(h, 0, 0, nullptr);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetAgentCount(), 3);
    cHud& hud = *m_hud;
    hud.InitCommands();
    ASSERT_EQ(hud.m_nAgents, 2);
    EXPECT_STREQ(hud.m_szAgentWeapon[0], "NONE");
    EXPECT_STREQ(hud.m_szAgentWeapon[1], "RIFLE");

    // Ash has no primary weapon: nothing changes. Cy's rifle has rounds; then none of them.
    hud.ChangeAgentPrimary(20);
    EXPECT_STREQ(hud.m_szAgentWeapon[0], "NONE");
    snprintf(hud.m_szAgentWeapon[1], sizeof hud.m_szAgentWeapon[1], "old");
    hud.ChangeAgentPrimary(22);
    EXPECT_STREQ(hud.m_szAgentWeapon[1], "RIFLE");
    // The static agent is in no protection entry: the panel keeps its strips.
    hud.ChangeAgentPrimary(21);
    hud.ChangeAgentPrimary(99);
    EXPECT_STREQ(hud.m_szAgentWeapon[0], "NONE");
    EXPECT_STREQ(hud.m_szAgentWeapon[1], "RIFLE");

    // The order of table entry 2 (Cy) shows in Cy's slot (slot 1).
    const struct
    {
        int action;
        const char* state;
    } actions[] = {{1, "WATCH"},   {4, "COMBAT"}, {10, "MOVE"}, {2, "MOVE"}, {11, "MOVE"},
                   {13, "REPORT"}, {12, "MOVE"},  {-1, "MOVE"}, {14, "MOVE"}};
    for (const auto& [action, state] : actions)
    {
        team->GetAgent(2)->m_nCommand = action;
        hud.ChangeAgentAction(2);
        EXPECT_STREQ(hud.m_szAgentState[1], state) << action;
        EXPECT_STREQ(hud.m_szAgentState[0], "NONE") << action;
    }
    hud.ChangeAgentAction(-1);
    hud.ChangeAgentAction(7);

    // Health: 50 is healthy, below is wounded, exactly 0 is dead.
    const struct
    {
        float health;
        int kind;
    } healths[] = {{100.0f, 0}, {50.0f, 0}, {49.9f, 1}, {0.5f, 1}, {0.0f, 2}};
    cObjAgent* cy = team->GetAgentById(22);
    for (const auto& [health, kind] : healths)
    {
        cy->m_health = health;
        hud.ChangeAgentState(22);
        EXPECT_EQ(hud.m_nHeartKind[1], kind) << health;
        EXPECT_EQ(hud.m_nHeartKind[0], 0) << health;
    }
    EXPECT_STREQ(hud.m_szAgentState[1], "DEAD");
    EXPECT_EQ(List(hud.m_protection, hud.m_nProtection), (tHudLines{{"Ash", 20}}));
    EXPECT_EQ(Lines(hud.m_pages[2]), (tHudLines{{"1. Ash", 21}, {"TAB Cancel", 20}}));
    EXPECT_EQ(hud.m_nAgents, 2) << "the panel keeps its column";
    // A dead strip keeps its word.
    team->GetAgent(2)->m_nCommand = 4;
    hud.ChangeAgentAction(2);
    EXPECT_STREQ(hud.m_szAgentState[1], "DEAD");

    // Without a team on the server nothing changes.
    cObjAgent* ash = team->GetAgentById(20);
    ash->m_health = 10.0f;
    team->GetAgent(0)->m_nCommand = 1;
    g_server = nullptr;
    hud.ChangeAgentState(20);
    hud.ChangeAgentAction(0);
    hud.ChangeAgentPrimary(20);
    g_server = &h.m_server;
    EXPECT_EQ(hud.m_nHeartKind[0], 0);
    EXPECT_STREQ(hud.m_szAgentState[0], "NONE");
    hud.ChangeAgentState(20);
    hud.ChangeAgentAction(0);
    EXPECT_EQ(hud.m_nHeartKind[0], 1);
    EXPECT_STREQ(hud.m_szAgentState[0], "WATCH");
}
