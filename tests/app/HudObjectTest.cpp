// The HUD object: its resources taken and given back, its switches and drawing order, the
// overlay it owns, what it allocates while the game runs, and missing fonts and shaders.
#include "HudTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "menu/Statistics.h"
#include "objects/GameData.h"
#include "objects/level/Objectives.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace hudtest;

namespace
{
// Every loaded shader by name with its references.
std::map<std::string, int> References()
{
    // The map is sorted by name, so two snapshots compare equal whatever slots the shaders sit in.
    // Empty slots return null and are skipped.
    std::map<std::string, int> out;
    for (int i = 0; i < cShaderManager::kMaxShaders; ++i)
        if (const cShader* s = shaderManager->GetShader(i))
            out[s->m_name] = s->m_nRefCount;
    return out;
}

// Gives each test fresh game data and a recording renderer, while the recording overlay's call
// list and the objective flag are shared by the whole program and outlive the fixture, so TearDown
// resets them.
class HudObject : public testing::Test
{
protected:
    void TearDown() override
    {
        cRecordingStatistics::s_calls.clear();
        g_objectiveUpdated = 0;
    }
    cHudData m_data;
    // At 800 by 600 both scales come out at about 1.25 (800 * 0.0015625 and 600 * 0.0020833334),
    // so a coordinate left unscaled would differ from a scaled one.
    cRecorder m_render{800, 600};
};
} // namespace

TEST_F(HudObject, ConstructionInitAndTheResourcesGivenBack)
{
    // Taken before the HUD exists and compared after the inner block has run its destructor. A
    // shader still held, or one released too often, would make the two maps differ.
    const std::map<std::string, int> before = References();
    {
        cHud hud;
        // Initial values.
        EXPECT_EQ(hud.m_bVisible, 1);
        EXPECT_EQ(hud.m_bClock, 0);
        EXPECT_EQ(hud.m_bMap, 0);
        EXPECT_EQ(hud.m_bTeam, 1);
        EXPECT_EQ(hud.m_nCurrentPage, 0); // the constructor's ShowCommand (1), no page built
        EXPECT_EQ(hud.m_nPages, 0);
        EXPECT_EQ(hud.m_nSelected, 0);
        EXPECT_EQ(hud.m_selected[15], -1);
        EXPECT_EQ(hud.m_protection[0].m_id, -1);
        EXPECT_EQ(hud.m_nBreathSound, -1);
        EXPECT_EQ(hud.m_nHealth, 100);
        EXPECT_EQ(hud.m_playerPos.x, 10.0f);
        EXPECT_EQ(hud.m_playerPos.z, 10.0f);
        EXPECT_EQ(hud.GetTeamCommand(), 0);

        hud.InitHud();
        EXPECT_EQ(hud.m_sx, 800 * 0.0015625f);
        EXPECT_EQ(hud.m_sy, 600 * 0.0020833334f);
        const char* names[] = {"crosshair", "infopadicon",    "ctfspecops",
                               "ctftangos", "ctfflagcarrier", "status"};
        const int slots[] = {hud.m_nCrossHairShader, hud.m_nNoteBookShader, hud.m_nSpecOpsShader,
                             hud.m_nTangosShader,    hud.m_nCarrierShader,  hud.m_nStatusShader};
        // The slots are checked against look-ups by name. These run before the reference counts
        // are read, so the counts of 1 below also show that a look-up takes no reference.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(slots[i], shaderManager->GetShaderIndex(names[i])) << names[i];
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(hud.m_nCapsuleShaders[i],
                      shaderManager->GetShaderIndex(("hudcapsule_" + std::to_string(i)).c_str()));
        const std::map<std::string, int> loaded = References();
        // Six named shaders and nine capsules make the 15. An exact 16 also means that nothing
        // else was loaded beforehand.
        EXPECT_EQ(loaded.size(), 16u); // 15 of the HUD and the font's
        EXPECT_EQ(loaded.at("verdanafont10_16"), 1);
        EXPECT_EQ(loaded.at("hudcapsule_4"), 1);
        EXPECT_EQ(hud.m_statusRect[2], 27.0f);
        EXPECT_EQ(hud.m_nStatusSize, 64);
        EXPECT_EQ(hud.m_crossHairs[3].m_w, 12.0f);
        EXPECT_EQ(hud.m_nCharsPerLine, 40);
        EXPECT_EQ(hud.m_fadeTime, 25.0);
        EXPECT_EQ(hud.GetTeamCommand(), 0);
    }
    EXPECT_EQ(References(), before);
}

TEST_F(HudObject, SwitchesAndTheDrawingOrder)
{
    std::unique_ptr<cHud> hud = MakeHud();
    // Each of these calls gives one element something to draw, because an element with no content
    // or switched off would leave its place in the order untested.
    hud->AddNewMessage("a line", 0);
    hud->SetWeapon(1);
    hud->SetAmmo(30, 90);
    hud->ShowTime(1);
    hud->SetGClock(61.0f);
    hud->InitThrowing();
    hud->m_fCharge = 40.0f;
    // Every element in the table's order: clock, panel, cross-hair, messages, throw bar, icon.
    TakePrims(m_render);
    hud->DrawHud();
    const std::vector<tPrim> all = TakePrims(m_render);
    // The expected list comes from the same HUD's own Draw methods, called one by one. The test
    // therefore checks which elements DrawHud calls and in what order, not what each of them looks
    // like.
    const std::vector<tPrim> expected = DrawnBy(
        [&]
        {
            hud->DrawTime();
            hud->DrawWeapons();
            hud->DrawCrossHair();
            hud->DrawMessages();
            hud->DrawThrowing();
            hud->DrawPlayer();
        });
    ExpectSamePrims(all, expected, "DrawHud");

    // Hidden: nothing but an overlay that shows.
    hud->m_pStatistics = new cRecordingStatistics();
    // The overlay was put in place by hand instead of being opened with a key, so its flag has to
    // be set by hand too.
    hud->m_bStatistics = 1;
    hud->ShowHud(0);
    EXPECT_EQ(hud->m_bCrossHair + hud->m_bWeapons + hud->m_bMessages + hud->m_bPlayer, 0);
    hud->DrawHud();
    EXPECT_TRUE(TakePrims(m_render).empty());
    // The recording overlay only notes its calls and draws no primitives, which is why the
    // renderer stays empty while DrawMenu is still seen.
    EXPECT_EQ(cRecordingStatistics::s_calls, std::vector<std::string>{"DrawMenu"});
    // Shown again: the messages come back even after ShowMessages (0).
    hud->ShowMessages(0);
    // ShowHud (1) overrides an earlier ShowMessages (0), so the switches that must stay off are
    // set after it.
    hud->ShowHud(1);
    EXPECT_EQ(hud->m_bMessages, 1);
    hud->ShowTime(0);
    hud->ShowCrossHair(0);
    hud->StopThrowing();
    TakePrims(m_render);
    hud->DrawHud();
    const std::vector<tPrim> fewer = TakePrims(m_render);
    const std::vector<tPrim> expectedFewer = DrawnBy(
        [&]
        {
            hud->DrawWeapons();
            hud->DrawMessages();
            hud->DrawPlayer();
        });
    ExpectSamePrims(fewer, expectedFewer, "without clock, cross-hair and bar");
    // The end of a game: the messages, then the overlay.
    cRecordingStatistics::s_calls.clear();
    hud->DrawEndHud();
    const std::vector<tPrim> end = TakePrims(m_render);
    ExpectSamePrims(end, DrawnBy([&] { hud->DrawMessages(); }), "DrawEndHud");
    EXPECT_EQ(cRecordingStatistics::s_calls, std::vector<std::string>{"DrawMenu"});
    // DeleteStatistics ends the overlay and the game-over state.
    hud->m_bGameOver = 1;
    hud->m_bServerInfo = 1;
    // The counter is static and TearDown does not reset it, so only differences are compared: one
    // deletion by DeleteStatistics and a second by the HUD's destructor.
    const int deleted = cRecordingStatistics::s_deleted;
    hud->DeleteStatistics();
    EXPECT_EQ(cRecordingStatistics::s_deleted, deleted + 1);
    EXPECT_EQ(hud->m_pStatistics, nullptr);
    // All three flags were 1 before the call, so a sum of 0 shows that each was cleared.
    EXPECT_EQ(hud->m_bStatistics + hud->m_bServerInfo + hud->m_bGameOver, 0);
    // The HUD's end deletes an overlay that still shows.
    hud->m_pStatistics = new cRecordingStatistics();
    hud.reset();
    EXPECT_EQ(cRecordingStatistics::s_deleted, deleted + 2);
}

TEST_F(HudObject, StatisticsMessageIsCutTo1023)
{
    std::unique_ptr<cHud> hud = MakeHud();
    const std::string text(5000, 'g');
    hud->SetStatisticsMessage(text.c_str());
    EXPECT_EQ(strlen(hud->m_szStatisticsMessage), 1023u);
    // A null text is accepted and empties the message, replacing the 1023 characters kept from the
    // 5000.
    hud->SetStatisticsMessage(nullptr);
    EXPECT_STREQ(hud->m_szStatisticsMessage, "");
}

TEST_F(HudObject, ThousandsOfFramesAllocateNothing)
{
    // The HUD is built before the first snapshot, so what its construction allocates is not
    // counted.
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SetHealtyPoints();
    char text[300];
    SetMemoryStatistics(1);
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int frame = 0; frame < 10000; ++frame)
    {
        // Every 300th frame passes 255, and the others step through weapons 1 to 5, a thousand
        // frames each. Frame 3500 gives 1 + 3 = 4.
        hud->SetWeapon(frame % 300 == 0 ? 255 : 1 + frame / 1000 % 5);
        hud->SetFireMode(frame / 50 % 4);
        hud->SetAmmo(frame % 31, 90);
        hud->SetRecul(float(frame % 7) - 3.0f);
        hud->SetHealth(float(100 - frame % 101));
        // The value changes every 2000 frames. At 0.016 s a frame that is 32 s, longer than the 10
        // s rise, 8 s hold and 10 s fall of one breathing cycle.
        hud->SetBreathing(frame / 2000 % 2);
        hud->SetBClock(float(frame));
        hud->SetGClock(float(frame));
        hud->SetArmorType(frame % 4);
        hud->SetCustom(frame % 5);
        if (frame % 37 == 0)
        {
            // The last field is a zero padded to frame % 200 digits, so message lengths vary. The
            // longest is about 254 characters, which fits the 300 of the buffer.
            snprintf(text, sizeof text, "frame %d: a message from the network of some length, %0*d",
                     frame, frame % 200, 0);
            hud->AddNewMessage(text, frame % 6);
        }
        hud->UpdateThrowing(0.016, frame % 20 < 10);
        hud->UpdateHud(0.016);
        hud->DrawHud();
        // Emptied now and then so that the recorder's own list does not grow through all 10000
        // frames.
        if (frame % 64 == 0)
            m_render.m_batches.clear();
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    SetMemoryStatistics(0);
    m_render.TakeBatches();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_snew, before.m_snew);
    EXPECT_EQ(after.m_total, before.m_total);
}

TEST_F(HudObject, MissingShadersDrawNothingOfTheirOwn)
{
    // A shader manager that knows the fonts but none of the HUD's shaders.
    cShaderManager* saved = shaderManager;
    auto* bare = new cShaderManager();
    bare->LoadTextures(0);
    // The HUD loads its shaders through this global, so the swap has to come before MakeHud.
    shaderManager = bare;
    ASSERT_EQ(bare->ExecuteScript("Shaders\\ui.script"), 1);
    {
        // The block ends the HUD while the bare manager is still the global one, so its shaders go
        // back to the manager they came from before that is deleted.
        cLogLines log;
        std::unique_ptr<cHud> hud = MakeHud();
        EXPECT_TRUE(log.Has("HUD: shader \"crosshair\" could not be loaded"));
        EXPECT_TRUE(log.Has("HUD: shader \"hudcapsule_8\" could not be loaded"));
        EXPECT_EQ(hud->m_nCrossHairShader, -1);
        // These calls give the panel, messages and throw bar content, so a sprite drawn with slot
        // -1 would show up in the check below.
        hud->SetWeapon(2);
        hud->SetAmmo(3, 4);
        hud->AddNewMessage("still shown", 0);
        hud->InitThrowing();
        TakePrims(m_render);
        hud->DrawHud();
        // Only the texts (the font's shader) and the bars (the renderer's own) remain.
        const int font = hud->m_pFont->m_nShader;
        for (const tPrim& p : TakePrims(m_render))
            EXPECT_TRUE(p.m_shader == font || p.m_shader == kTriangleShader) << Describe(p);
    }
    shaderManager = saved;
    delete bare;
}

TEST_F(HudObject, MissingOrBrokenFontsLogAndDrawNoText)
{
    zrtest::TempDir home;
    std::filesystem::create_directories(home.File("Fonts"));
    zrtest::WriteFileText(home.File("Fonts/verdanafont10_16.fnt"), "SFNTbroken");
    for (int broken = 0; broken < 2; ++broken)
    {
        // A home with the broken font file, or without any.
        cFileManager files(".zip", 2, ".kelto");
        zrtest::TempDir empty;
        files.AddHomeDirectory((broken ? home : empty).Path().c_str());
        cFileManager* saved = g_fileManager;
        // The HUD must be gone before the saved file manager returns and the local one ends with
        // this pass of the loop.
        g_fileManager = &files;
        {
            cLogLines log;
            std::unique_ptr<cHud> hud = MakeHud();
            EXPECT_TRUE(log.Has("HUD: font \"Fonts\\verdanafont10_16.fnt\" could not be loaded"));
            // Without a font there is room for no lines at all, so the message added next is
            // dropped.
            EXPECT_EQ(hud->m_nMaxMessages, 0);
            hud->AddNewMessage("dropped", 0);
            hud->SetWeapon(1);
            hud->ShowTime(1);
            TakePrims(m_render);
            hud->DrawHud();
            // These are called directly, since DrawHud alone need not reach them; the map, for
            // one, starts switched off.
            hud->DrawTeam();
            hud->DrawMap();
            hud->DrawCommands();
            for (const tPrim& p : TakePrims(m_render))
                EXPECT_NE(p.m_shader, -1);
        }
        g_fileManager = saved;
    }
}

TEST_F(HudObject, TheTestTableAndTheCharactersPortraits)
{
    // The weapons as the reader keeps them: names longer than the field cut to 63 characters.
    ASSERT_EQ(g_gameData->GetWeaponCount(), int(TestWeapons().size()));
    // The counts were asserted equal first, which keeps the index inside TestWeapons(). Names of
    // 63 characters or fewer pass through substr unchanged.
    for (int i = 0; i < g_gameData->GetWeaponCount(); ++i)
    {
        const tGameWeapon& w = *g_gameData->GetWeapon(i);
        const tTestWeapon& t = TestWeapons()[size_t(i)];
        EXPECT_EQ(w.m_id, t.m_id);
        EXPECT_EQ(std::string(w.m_shortName), std::string(t.m_shortName).substr(0, 63));
        EXPECT_EQ(std::string(w.m_ammo), std::string(t.m_ammo).substr(0, 63));
        EXPECT_EQ(w.m_crosshair, t.m_crosshair);
    }
    // Every demo character's portrait is a shader of the HUD's script.
    ASSERT_EQ(g_gameData->GetCharacterCount(), 7);
    // The loads and deletions below all take place between the manager's begin and end calls.
    shaderManager->BeginShadersLoad();
    for (int i = 0; i < g_gameData->GetCharacterCount(); ++i)
    {
        const char* face = g_gameData->GetCharacter(i)->m_shaderFace;
        const int slot = shaderManager->LoadShader(face);
        // One comparison checks both directions: "no_such_face" must fail with -1, and every other
        // portrait must load.
        EXPECT_EQ(slot != -1, strcmp(face, "no_such_face") != 0) << face;
        // Only a successful load holds a reference to give back.
        if (slot != -1)
            shaderManager->DeleteShader(slot);
    }
    shaderManager->EndShadersLoad();
}
