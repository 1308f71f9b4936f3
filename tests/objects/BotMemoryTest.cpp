// A thousand frames of eight bots walking the hint nodes and fighting allocate nothing of the
// bots' own beyond the objective handles each look makes and gives back (two blocks a listed
// objective, six objectives at most a look). What else a frame allocates belongs to the layers
// below and is told apart call by call: a call that started an animation (the model layer's
// bone maps and blenders: a move, a stance, a shot, a reload or the weapon's return to idle all
// start one), a body blinking, a weapon switch (the model's light list), a path search
// or a grown node buffer. Every other call of a bot's update allocates nothing, and nothing a call
// makes outlives it.
#include "BotFrameWorld.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"

#include <gtest/gtest.h>

namespace
{
struct tBotAllocations
{
    int64_t m_made = 0, m_freed = 0;
};

tBotAllocations BotAllocations()
{
    const tMemoryStatistics s = GetMemoryStatistics();
    return {s.m_smalloc + s.m_snew, s.m_sfree + s.m_sdelete};
}

// What a bot's update changes when it asks the layers below for work that may allocate.
struct tBotWorkMark
{
    int m_move = 0, m_crouch = 0, m_anim = 0, m_newWeapon = 0, m_gun = 0, m_weaponAnim = -1;
    int m_weaponState = 0, m_loaded = -1, m_searches = 0;
    int m_nodeBuffer = 0;
    float m_start = 0.0f, m_blink = 0.0f, m_weaponStart = 0.0f;
    const void* m_weapon = nullptr;
};

tBotWorkMark BotWorkMark(cObjBot* bot)
{
    tBotWorkMark m;
    m.m_move = bot->m_moveState;
    m.m_crouch = bot->m_bCrouch;
    if (bot->m_model)
    {
        m.m_anim = bot->m_model->GetCurrentAnim();
        m.m_start = bot->m_model->GetAnimStartTime();
    }
    m.m_blink = bot->m_blinkTimer;
    m.m_newWeapon = bot->m_newWeapon;
    m.m_gun = bot->m_gunIndex;
    cObjEntityWeapon* weapon = bot->GetHandWeapon();
    m.m_weapon = weapon;
    if (weapon)
    {
        m.m_weaponState = int(weapon->m_state);
        m.m_loaded = weapon->m_pri ? weapon->m_pri->m_loaded : -1;
    }
    if (weapon && weapon->m_model)
    {
        m.m_weaponAnim = weapon->m_model->GetCurrentAnim();
        m.m_weaponStart = weapon->m_model->GetAnimStartTime();
    }
    m.m_searches = cPathGrid::GetSearchesThisFrame();
    m.m_nodeBuffer = bot->m_nPathNodeBufSize;
    return m;
}

// Whether the call between the two marks asked the layers below for such work.
bool BotAskedBelow(const tBotWorkMark& a, const tBotWorkMark& b)
{
    return a.m_move != b.m_move || a.m_crouch != b.m_crouch || a.m_anim != b.m_anim ||
           a.m_start != b.m_start || b.m_blink > a.m_blink || a.m_newWeapon != b.m_newWeapon ||
           a.m_gun != b.m_gun || a.m_weapon != b.m_weapon || a.m_weaponAnim != b.m_weaponAnim ||
           a.m_weaponState != b.m_weaponState || a.m_loaded != b.m_loaded ||
           a.m_weaponStart != b.m_weaponStart || b.m_searches != a.m_searches ||
           b.m_nodeBuffer > a.m_nodeBuffer;
}
} // namespace

TEST(BotMemory, AThousandFramesAllocateNothingOfTheBotsOwn)
{
    botframe::cBotFrameWorld w(8);
    ASSERT_TRUE(w.Ready());
    // Settled: the first meetings, weapons drawn, the node buffers and tables grown.
    for (int frame = 0; frame < 300; ++frame)
        w.Frame();
    SetMemoryStatistics(1);
    int64_t unexplained = 0, kept = 0, overLook = 0, clean = 0, below = 0, looks = 0;
    int64_t lookAllocations = 0, fighting = 0, walking = 0;
    std::vector<int64_t> perBot(w.m_bots.size(), 0);
    for (int frame = 0; frame < 1000; ++frame)
    {
        w.BeginFrame();
        w.Reload();
        cPathGrid::ResetSearchBudget();
        for (size_t i = 0; i < w.m_bots.size(); ++i)
        {
            cObjBot* bot = w.m_bots[i];
            const tBotWorkMark mark = BotWorkMark(bot);
            const float sightTimer = bot->m_fSightTimer;
            const tBotAllocations before = BotAllocations();
            bot->Update(botframe::kDt);
            const tBotAllocations after = BotAllocations();
            const int64_t made = after.m_made - before.m_made;
            // A look starts the sight timer again; each look lists at most six objectives.
            const bool looked = bot->m_fSightTimer < sightTimer;
            looks += looked;
            if (BotAskedBelow(mark, BotWorkMark(bot)))
                ++below;
            else
            {
                kept += made - (after.m_freed - before.m_freed);
                if (looked)
                {
                    lookAllocations += made;
                    overLook += made > 2 * 6 ? made - 2 * 6 : 0;
                }
                else if (made)
                {
                    unexplained += made;
                    perBot[i] += made;
                }
                else
                    ++clean;
            }
            fighting += bot->m_nScheduleCode == SCHED_BOT_FOLLOW_AND_SHOOT_ENEMY;
            walking += bot->m_nScheduleCode == SCHED_BOT_FIND_ENEMY;
        }
        w.RestOfFrame();
    }
    SetMemoryStatistics(0);
    EXPECT_EQ(unexplained, 0);
    EXPECT_EQ(overLook, 0);
    EXPECT_EQ(kept, 0);
    for (size_t i = 0; i < w.m_bots.size(); ++i)
        EXPECT_EQ(perBot[i], 0) << "bot " << i;
    // The bots were busy: they looked (and their looks listed objectives), most calls asked
    // nothing below, and they both searched and fought.
    EXPECT_GT(looks, 8 * 1000 / 60);
    EXPECT_GT(lookAllocations, 0);
    EXPECT_GT(clean, 8 * 1000 * 7 / 10);
    EXPECT_GT(fighting, 0);
    EXPECT_GT(walking, 0);
}
