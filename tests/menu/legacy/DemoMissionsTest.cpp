// The demo campaign as the build makes it: the game data script, the mission texts, the agents'
// faces and the demo level's map, walked from a new career on the single-player page through
// the briefing to the planning page.
#include "LegacySupport.h"
#include "TexMaker.h"
#include "foundation/file/FileManager.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/DlgPlanning.h"
#include "menu/legacy/DlgSinglePlayer.h"
#include "menu/legacy/Map.h"
#include "render/ShaderManager.h"
#include "ui/GeneralScroller.h"
#include "ui/ListBox.h"
#include "ui/PageScript.h"
#include "ui/PicScroll.h"
#include "ui/Scroller.h"
#include "ui/TabControl.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace legacytest;

namespace
{
class DemoMissions : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\legacy.script"), 1);
        ASSERT_EQ(m_shaders->ExecuteScript("Shaders\\hud.script"), 1);
        delete g_gameData;
        g_gameData = new cGameData();
        ASSERT_EQ(g_gameData->LoadScript("Script\\Game\\gamedata.lua"), 1);
    }
    static int LevelNamed(const char* name)
    {
        for (int l = 0; l < g_gameData->GetLevelCount(); ++l)
            if (std::string(g_gameData->GetLevel(l)->m_name) == name)
                return l;
        return -1;
    }
};
} // namespace

// The three missions and the squad are in the data, with texts the game can open and faces
// that load.
TEST_F(DemoMissions, TheCampaignsData)
{
    const char* kTraceName = "DemoMissions::TheCampaignsData";
    const int harbour = LevelNamed("Harbour Gate");
    const int signal = LevelNamed("Signal Hill");
    const int quarry = LevelNamed("Quarry Road");
    ASSERT_GE(harbour, 0);
    ASSERT_GE(signal, 0);
    ASSERT_GE(quarry, 0);
    EXPECT_EQ(g_gameData->GetLevel(signal)->m_noPlanning, 1);
    EXPECT_EQ(g_gameData->GetLevel(harbour)->m_protect, 6);
    EXPECT_STREQ(g_gameData->GetLevel(quarry)->m_unavailWeapons, "MP5");
    for (int l : {harbour, signal, quarry})
    {
        const tGameLevel* level = g_gameData->GetLevel(l);
        for (const char* file :
             {level->m_short, level->m_objectives, level->m_briefing, level->m_intelligence})
        {
            char* text = cPageScript::ReadFile(file);
            EXPECT_NE(text, nullptr) << file;
            if (text)
                SFREE(text);
        }
    }
    int agents = 0;
    m_shaders->BeginShadersLoad();
    for (int c = 0; c < g_gameData->GetCharacterCount(); ++c)
    {
        const tGameCharacter* ch = g_gameData->GetCharacter(c);
        agents += ch->m_modelType == 1 && ch->m_id >= 11 && ch->m_id <= 15;
        const int slot = m_shaders->LoadShader(ch->m_shaderFace);
        EXPECT_GE(slot, 0) << ch->m_shaderFace;
        if (slot >= 0)
            m_shaders->DeleteShader(slot);
    }
    EXPECT_EQ(agents, 5);
    // Every weapon with a picture: the shader loads, the grid shows it at 64 texels, and the made
    // picture carries the short name's first letter (the letter's top row, in the top left).
    const std::vector<texmake::tMadeTexture> made = texmake::LegacyTextures();
    int pictures = 0;
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        if (!weapon->m_shader[0])
            continue;
        SCOPED_TRACE(weapon->m_shortName);
        ++pictures;
        const int slot = m_shaders->LoadShader(weapon->m_shader);
        EXPECT_GE(slot, 0);
        if (slot >= 0)
            m_shaders->DeleteShader(slot);
        EXPECT_EQ(weapon->m_shaderTexture, 64);
        const std::string file = std::string("Textures\\Legacy\\") + weapon->m_shader + ".tga";
        const texmake::tMadeTexture* picture = nullptr;
        for (const auto& m : made)
            if (m.name == file)
                picture = &m;
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->image.width, 64);
        for (int col = 0; col < 3; ++col)
        {
            const bool lit = picture->image.texels[size_t(5 * 64 + 5 + col * 3)] == 0xFFFFFFFFu;
            EXPECT_EQ(lit, texmake::LegacyLetterCell(weapon->m_shortName[0], 0, col)) << col;
        }
    }
    m_shaders->EndShadersLoad();
    EXPECT_EQ(pictures, 9);
    // The demo level's map as the planning page reads it: six agent places and the entry point
    // below, two places upstairs, escape zones on both floors.
    cBspTree tree;
    ASSERT_EQ(tree.Load("Bsp\\demo.map", BSP_LOAD_MAP, 1), 1);
    ASSERT_NE(tree.m_levelMap, nullptr);
    cLevelMap* map = tree.m_levelMap;
    ASSERT_EQ(map->m_floorCount, 2);
    EXPECT_EQ(map->GetAgentsNumber(0), 6);
    EXPECT_EQ(map->GetAgentsNumber(1), 2);
    EXPECT_EQ(map->GetExitsNumber(0), 2);
    EXPECT_EQ(map->GetExitsNumber(1), 1);
    int infos = 0;
    const tMapInfoPoint* points = map->GetInfoPoints(0, 0, &infos, 0);
    std::vector<std::string> names;
    for (int i = 0; i < infos; ++i)
        names.push_back(points[i].m_text);
    EXPECT_NE(std::find(names.begin(), names.end(), "Entry point"), names.end());
    EXPECT_GE(infos, 4);
    tree.Free();
}

// The weapon details window's data for every weapon with a picture: three views that load, made
// at 128 texels (the first the grid's picture at twice the size, the second its mirror, the third
// stood on end) with the short name's letter, and a description file with a few lines.
TEST_F(DemoMissions, TheWeaponDetails)
{
    const char* kTraceName = "DemoMissions::TheWeaponDetails";
    const std::vector<texmake::tMadeTexture> made = texmake::LegacyTextures();
    auto madeNamed = [&made](const std::string& shader) -> const texmake::tImage*
    {
        const std::string file = "Textures\\Legacy\\" + shader + ".tga";
        for (const auto& m : made)
            if (m.name == file)
                return &m.image;
        return nullptr;
    };
    int weapons = 0;
    m_shaders->BeginShadersLoad();
    for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(w);
        if (!weapon->m_shader[0])
            continue;
        SCOPED_TRACE(weapon->m_shortName);
        ++weapons;
        const char* views[3] = {weapon->m_shaderWeapon1, weapon->m_shaderWeapon2,
                                weapon->m_shaderWeapon3};
        const texmake::tImage* small = madeNamed(weapon->m_shader);
        ASSERT_NE(small, nullptr);
        const texmake::tImage* large[3] = {};
        for (int v = 0; v < 3; ++v)
        {
            ASSERT_NE(views[v][0], 0) << v;
            const int slot = m_shaders->LoadShader(views[v]);
            EXPECT_GE(slot, 0) << views[v];
            if (slot >= 0)
                m_shaders->DeleteShader(slot);
            large[v] = madeNamed(views[v]);
            ASSERT_NE(large[v], nullptr) << views[v];
            ASSERT_EQ(large[v]->width, 128);
            ASSERT_EQ(large[v]->height, 128);
            // The letter's top row, at twice the grid picture's size.
            for (int col = 0; col < 3; ++col)
            {
                const bool lit = large[v]->texels[size_t(10 * 128 + 10 + col * 6)] == 0xFFFFFFFFu;
                EXPECT_EQ(lit, texmake::LegacyLetterCell(weapon->m_shortName[0], 0, col)) << col;
            }
        }
        // Away from the letters: view 1 doubles the grid picture, view 2 mirrors view 1, view 3
        // turns view 1 a quarter; and the views show something.
        int shown = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                auto at = [](const texmake::tImage* i, int px, int py)
                { return i->texels[size_t(py * i->width + px)]; };
                // The letters (and the texels compared with them) lie in the top corners.
                if (y < 40 && (x < 40 || x >= 88))
                    continue;
                const uint32_t one = at(large[0], x, y);
                shown += one != 0;
                ASSERT_EQ(one, at(small, x / 2, y / 2)) << x << "," << y;
                ASSERT_EQ(at(large[1], x, y), at(large[0], 127 - x, y)) << x << "," << y;
                // View 3 at (x, y) shows the shape at (y, 63 - x / 2) in the grid picture's
                // texels, which is view 1 at (2y, 127 - x) rounded to its doubled texels.
                ASSERT_EQ(at(large[2], x, y), at(small, y / 2, 63 - x / 2)) << x << "," << y;
            }
        EXPECT_GT(shown, 500);
        ASSERT_NE(weapon->m_details[0], 0);
        char* text = cPageScript::ReadFile(weapon->m_details);
        ASSERT_NE(text, nullptr) << weapon->m_details;
        EXPECT_GE(LegacyTextLines(text).size(), 3u);
        SFREE(text);
    }
    m_shaders->EndShadersLoad();
    EXPECT_EQ(weapons, 9);
}

// A new career with the first mission open: the page lists it with its objectives, " Next "
// leads to its briefing (agents given the default kit), "Next" to its planning page on the
// demo level's map with the squad.
TEST_F(DemoMissions, FromANewCareerToThePlanningPage)
{
    const int harbour = LevelNamed("Harbour Gate");
    ASSERT_GE(harbour, 0);
    std::filesystem::create_directories(m_dir.File("user/Save"));
    cProfile profile;
    profile.CreateNewProfile("Demo");
    profile.CreateNewGame("Northbay");
    g_profile = &profile;
    cProfileGame* game = profile.GetCurrentGame();
    ASSERT_NE(game, nullptr);
    game->levels[harbour].unlocked = 1;
    game->currentLevel = harbour;
    const char* kTraceName = "DemoMissions";
    cDlgSinglePlayer* page = SNEW cDlgSinglePlayer(m_host);
    page->CreateDlg();
    Deliver();
    cListBox* missions =
        static_cast<cListBox*>(page->FindChildrenWithId(cDlgSinglePlayer::kMissionListId));
    ASSERT_NE(missions, nullptr);
    // The demo level and the first mission are open; the mission is the second of the list.
    ASSERT_STREQ(missions->GetTextItem(1), "Harbour Gate");
    missions->SelectItem(1);
    Deliver();
    EXPECT_EQ(game->currentLevel, harbour);
    ASSERT_NE(page->m_details, nullptr);
    EXPECT_GT(page->m_detailsHeight, 10.0f + 2 * 15.0f);

    cWnd::PostCommand(UI_EVENT_COMMAND, 122, page);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    cDlgBriefing* briefing = dynamic_cast<cDlgBriefing*>(m_host->DialogAt(0));
    ASSERT_NE(briefing, nullptr);
    const tCharacterProgress& barlow = game->levels[harbour].characters[6];
    // The default kit by the weapons' short names: rifle, pistol, the vest in the armour place
    // and the grenade in the first equipment place.
    const char* const kit[4] = {"M4", "M9", "VEST", "FRAG"};
    for (int s = 0; s < 4; ++s)
    {
        const tGameWeapon* held = nullptr;
        for (int w = 0; w < g_gameData->GetWeaponCount(); ++w)
            if (g_gameData->GetWeapon(w)->m_id == barlow.items[s])
                held = g_gameData->GetWeapon(w);
        EXPECT_STREQ(held ? held->m_shortName : nullptr, kit[s]) << s;
    }
    cWnd::PostCommand(UI_EVENT_COMMAND, 124, briefing);
    Deliver();
    ASSERT_EQ(m_host->GetOpenCount(), 1);
    cDlgPlanning* planning = dynamic_cast<cDlgPlanning*>(m_host->DialogAt(0));
    ASSERT_NE(planning, nullptr);
    cTabControl* tabs =
        static_cast<cTabControl*>(planning->FindChildrenWithId(cDlgPlanning::kTabsId));
    cMap* map = static_cast<cMap*>(tabs->PageAt(0)->m_firstChild.Get());
    EXPECT_GE(map->FloorCount(), 2);
    cPicScroll* list =
        static_cast<cPicScroll*>(planning->FindChildrenWithId(cDlgPlanning::kAgentListId));
    EXPECT_EQ(list->m_count, 6); // the lead and the five agents
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, planning);
    Deliver();
    g_profile = nullptr;
}
