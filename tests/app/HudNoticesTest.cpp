// The HUD's clocks, the objective flag's step and the out-of-breath sound, the sound read back
// from the real sound interface on OpenAL Soft's null device.
#include "HudTestSupport.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "game/server/QVServer.h"
#include "objects/level/Objectives.h"
#include "render/Font.h"
#include "sound/QVSoundInterface.h"
#include "sound/SoundInterface.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace hudtest;

namespace
{
class HudNotices : public cHudTest
{
};

} // namespace

TEST_F(HudNotices, ClocksAndTheirValues)
{
    std::unique_ptr<cHud> hud = MakeHud();
    hud->SetGClock(3725.0f);
    EXPECT_EQ(hud->m_gClock[0], 1);
    EXPECT_EQ(hud->m_gClock[1], 2);
    EXPECT_EQ(hud->m_gClock[2], 5);
    hud->SetGClock(0.0f);
    hud->SetGClock(-12.0f);
    EXPECT_EQ(hud->m_gClock[2], 5);
    hud->SetGClock(125.0f);
    EXPECT_EQ(hud->m_gClock[0], 0);
    EXPECT_EQ(hud->m_gClock[1], 2);
    EXPECT_EQ(hud->m_gClock[2], 5);
    hud->SetBClock(-61.0f);
    EXPECT_EQ(hud->m_nBClock[0], -1);
    EXPECT_EQ(hud->m_nBClock[1], -1);
    hud->SetBClock(59.9f);
    EXPECT_EQ(hud->m_nBClock[0], 0);
    EXPECT_EQ(hud->m_nBClock[1], 59);

    // Values that are no number of seconds leave both clocks as they were, with a log line.
    cLogLines log;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e20f,
                         -1e20f,
                         2147483648.0f};
    for (float v : bad)
    {
        hud->SetGClock(v);
        hud->SetBClock(v);
        EXPECT_EQ(hud->m_gClock[1], 2);
        EXPECT_EQ(hud->m_gClock[2], 5);
        EXPECT_EQ(hud->m_nBClock[1], 59);
    }
    EXPECT_TRUE(log.Has("HUD: B clock value"));
    EXPECT_TRUE(log.Has("HUD: G clock value"));
    hud->SetBClock(0.0f);
    EXPECT_EQ(hud->m_nBClock[0], 0);
    EXPECT_EQ(hud->m_nBClock[1], 0);
}

TEST_F(HudNotices, DrawTimeFormsAndTheSecondLine)
{
    std::unique_ptr<cHud> hud = MakeHud();
    cFont& font = *hud->m_pFont;
    auto shadowed = [&](float x, float y, const char* text)
    {
        font.m_colour = 0xFF000000;
        font.Text(x, y, text);
        font.m_colour = 0xFF45DC90;
        font.Text(x + 1.0f, y - 1.0f, text);
    };
    struct tCase
    {
        float g, b;
        const char* first;
        const char* second;
    };
    const tCase cases[] = {{3725.0f, 0.0f, "01:02:05", nullptr},
                           {125.0f, 59.9f, "02:05", "00:59"},
                           {125.0f, -61.0f, "02:05", nullptr},
                           {125.0f, 61.0f, "02:05", "01:01"}};
    for (const tCase& c : cases)
    {
        hud->SetGClock(c.g);
        hud->SetBClock(c.b);
        TakePrims(m_render);
        hud->DrawTime();
        const std::vector<tPrim> got = TakePrims(m_render);
        const std::vector<tPrim> expected = DrawnBy(
            [&]
            {
                font.m_fScaleX = font.m_fScaleY = 1.0f;
                shadowed(290.0f, 460.0f, c.first);
                if (c.second)
                    shadowed(290.0f, 440.0f, c.second);
            });
        ExpectSamePrims(got, expected, c.first);
    }
    // "%02i" keeps the sign of a negative B clock: "-1:-1" (not drawn, but so formatted).
    char text[16];
    snprintf(text, sizeof text, "%02i:%02i", -1, -1);
    EXPECT_STREQ(text, "-1:-1");
}

TEST_F(HudNotices, TheObjectiveFlagIsTakenWithTheTickItWasFirstSeen)
{
    cTicks ticks(5000);
    std::unique_ptr<cHud> hud = MakeHud();
    EXPECT_EQ(hud->m_noticeDuration, 10000u);
    g_objectiveUpdated = 0;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_nObjective, 0);
    EXPECT_EQ(hud->m_firstSeen, 0u);
    g_objectiveUpdated = 1;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_nObjective, 1);
    EXPECT_EQ(hud->m_firstSeen, 5000u);
    cTicks::Advance(700);
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_firstSeen, 5000u);
    hud->m_nBlinkPhase = 1;
    hud->m_blinkTime = 5600;
    g_objectiveUpdated = 0;
    hud->UpdateHud(0.016);
    EXPECT_EQ(hud->m_nObjective, 0);
    EXPECT_EQ(hud->m_firstSeen, 0u);
    EXPECT_EQ(hud->m_blinkTime, 0u);
    EXPECT_EQ(hud->m_nBlinkPhase, 0);
}

TEST_F(HudNotices, BreathingSwellsHoldsAndFadesOnTheSoundSlot)
{
    cSoundScope sound;
    std::unique_ptr<cHud> hud = MakeHud();
    const int slot = hud->m_nBreathSound;
    ASSERT_NE(slot, -1);
    const tSoundSlot* s = sound.m_si->Slot(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_name, "Sound\\Hud\\breath.wav");
    EXPECT_EQ(s->m_priority, 255);
    EXPECT_EQ(s->m_is3D, 0);

    // Idle: nothing plays; a 0 does nothing while idle or rising.
    hud->UpdateHud(0.5);
    EXPECT_EQ(s->m_flags & SLOT_START_PENDING, 0);
    hud->SetBreathing(1);
    EXPECT_EQ(hud->m_nBreathState, 1);

    // A model of the cycle over irregular frames.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> frame(0.001, 0.09);
    float volume = 0.0f, hold = 0.0f;
    int state = 1;
    double time = 0.0, riseEnd = -1.0, fallStart = -1.0, silentAt = -1.0, passed50 = -1.0;
    bool played = false;
    while (state != 0 || !played)
    {
        const double dt = frame(rng);
        time += dt;
        if (time > 40.0)
            break;
        if (state == 1)
            hud->SetBreathing(0); // no effect while rising
        hud->UpdateHud(dt);
        if (state == 1)
        {
            played = true;
            volume = float(double(volume) + dt * 10.0);
            if (volume >= 100.0f)
            {
                volume = 100.0f;
                state = 2;
                hold = 0.0f;
                riseEnd = time;
            }
            if (passed50 < 0 && volume > 50.0f)
                passed50 = time;
        }
        else if (state == 2)
        {
            hold = float(double(hold) + dt);
            if (hold > 8.0f)
            {
                state = 3;
                fallStart = time;
            }
        }
        else if (state == 3)
        {
            volume = float(double(volume) - dt * 10.0);
            if (volume <= 0.0f)
            {
                volume = 0.0f;
                state = 0;
                silentAt = time;
            }
        }
        ASSERT_EQ(hud->m_nBreathState, state) << time;
        ASSERT_EQ(hud->m_fBreathVolume, volume) << time;
        ASSERT_EQ(s->m_loop, 1);
        ASSERT_EQ(s->m_volume, Vol2DB(int(volume))) << time;
        if (state != 0)
        {
            ASSERT_NE(s->m_flags & SLOT_START_PENDING, 0) << time;
        }
    }
    // Rises over 10 s (past 50 after 5 s), holds more than 8 s, falls to 0 10 s after the fall
    // began, stopped.
    EXPECT_NEAR(passed50, 5.0, 0.1);
    EXPECT_NEAR(riseEnd, 10.0, 0.1);
    EXPECT_NEAR(fallStart - riseEnd, 8.0, 0.1);
    EXPECT_NEAR(silentAt - fallStart, 10.0, 0.1);
    EXPECT_EQ(hud->m_bBreathing, 0);
    EXPECT_EQ(s->m_flags, 0);
    EXPECT_EQ(s->m_playing, 0);

    // A 0 during the hold starts the fall at once; the next cycle needs a new 1.
    hud->SetBreathing(1);
    hud->UpdateHud(10.0);
    EXPECT_EQ(hud->m_nBreathState, 2);
    hud->SetBreathing(1);
    hud->SetBreathing(0);
    EXPECT_EQ(hud->m_nBreathState, 3);
    hud->UpdateHud(10.0);
    EXPECT_EQ(hud->m_nBreathState, 0);
    EXPECT_EQ(s->m_volume, Vol2DB(0));

    // The HUD's end gives its slot back.
    hud.reset();
    EXPECT_EQ(sound.m_si->Slot(slot), nullptr);
}

TEST_F(HudNotices, WithoutSoundTheCycleStillRuns)
{
    std::unique_ptr<cHud> hud = MakeHud();
    EXPECT_EQ(hud->m_nBreathSound, -1);
    hud->SetBreathing(1);
    hud->UpdateHud(std::numeric_limits<double>::quiet_NaN());
    hud->UpdateHud(5.0);
    EXPECT_EQ(hud->m_nBreathState, 1);
}

TEST_F(HudNotices, TheNoticeIconBlinksOnExactTickSequencesAcrossTheWrap)
{
    std::unique_ptr<cHud> hud = MakeHud();
    const float sx = 1.0f, sy = 480.0f * 0.0020833334f;
    for (uint32_t start : {10000u, 0xFFFFFE00u})
    {
        SCOPED_TRACE(start);
        cTicks ticks(start);
        g_objectiveUpdated = 0;
        hud->UpdateHud(0.0);
        g_objectiveUpdated = 1;
        hud->UpdateHud(0.0);
        ASSERT_EQ(hud->m_firstSeen, start);
        // (tick offset, drawn): the first call only starts the blink; 350 ms shown, 350 hidden,
        // each change of phase itself drawing nothing.
        const std::pair<uint32_t, bool> steps[] = {
            {0, false},   {1, true},    {200, true}, {350, true},  {351, false}, {500, false},
            {701, false}, {702, false}, {703, true}, {1052, true}, {1053, false}};
        for (const auto& [offset, drawn] : steps)
        {
            SetTicks(start + offset);
            TakePrims(m_render);
            hud->BlinkNoteBookIcon(cTicks::Now());
            const std::vector<tPrim> got = TakePrims(m_render);
            ASSERT_EQ(got.size(), drawn ? 1u : 0u) << "at +" << offset;
            if (drawn)
                ExpectSamePrims(
                    got,
                    DrawnBy(
                        [&]
                        {
                            tRenderRect rect{sx * 288.0f, sy * 388.0f, sx * 352.0f, sy * 452.0f};
                            tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
                            render->DrawSprite(rect, uv, hud->m_nNoteBookShader, 0xFFFFFFFF);
                        }),
                    "notebook icon");
        }
        // Cleared: the blink starts over.
        g_objectiveUpdated = 0;
        hud->UpdateHud(0.0);
        EXPECT_EQ(hud->m_nBlinkPhase, 0);
        EXPECT_EQ(hud->m_blinkTime, 0u);
    }
}

namespace
{
// An entity of the script class the notice looks for.
class cTestObjective : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    static cEntityReplicator s_replicator;
};
cEntityReplicator cTestObjective::s_replicator = {"cTestObjective",
                                                  sizeof(cTestObjective),
                                                  "trigger_objective",
                                                  -1,
                                                  nullptr,
                                                  nullptr,
                                                  2,
                                                  0xFF8000,
                                                  "objective",
                                                  ""};
} // namespace

TEST_F(HudNotices, TheNoticeEndsAfterTenSecondsInARunningGame)
{
    for (uint32_t start : {50000u, 0xFFFFF000u})
    {
        SCOPED_TRACE(start);
        cTicks ticks(start);
        std::unique_ptr<cHud> hud = MakeHud();
        g_objectiveUpdated = 1;
        hud->UpdateHud(0.0);
        ASSERT_EQ(hud->m_firstSeen, start);
        // Without a server, and in a server that runs no game, the notice stays (and draws
        // nothing once its time is up).
        SetTicks(start + 10001);
        TakePrims(m_render);
        hud->DrawNoteBookIcon();
        EXPECT_EQ(hud->m_nObjective, 1);
        auto server = std::make_unique<cQVServer>();
        g_server = server.get();
        hud->DrawNoteBookIcon();
        EXPECT_EQ(hud->m_nObjective, 1);
        EXPECT_TRUE(TakePrims(m_render).empty());
        // A running game without an objective trigger: the notice ends, the flag stays, and the
        // next update starts a new period.
        server->SetState(Server_GameStarted);
        SetTicks(start + 10000); // not past the duration yet: still blinking
        hud->DrawNoteBookIcon();
        EXPECT_EQ(hud->m_nObjective, 1);
        SetTicks(start + 10001);
        hud->DrawNoteBookIcon();
        EXPECT_EQ(hud->m_nObjective, 0);
        EXPECT_EQ(hud->m_firstSeen, 0u);
        EXPECT_EQ(g_objectiveUpdated, 1);
        hud->UpdateHud(0.0);
        EXPECT_EQ(hud->m_firstSeen, start + 10001);
        // With a trigger standing, the flag goes too.
        ASSERT_GE(server->AddEntity(SNEW cTestObjective()), 0);
        SetTicks(start + 20003);
        hud->DrawNoteBookIcon();
        EXPECT_EQ(hud->m_nObjective, 0);
        EXPECT_EQ(g_objectiveUpdated, 0);
        // In the HUD's frame, after an update without the flag: the icon blinks while the
        // notice is set, from the second frame on.
        hud->UpdateHud(0.0);
        g_objectiveUpdated = 1;
        hud->UpdateHud(0.0);
        hud->DrawHud();
        cTicks::Advance(1);
        TakePrims(m_render);
        hud->DrawHud();
        int icons = 0;
        for (const tPrim& p : TakePrims(m_render))
            icons += p.m_shader == hud->m_nNoteBookShader;
        EXPECT_EQ(icons, 1);
        g_server = nullptr;
        g_objectiveUpdated = 0;
    }
}
