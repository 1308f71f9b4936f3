// A thousand frames of the squad (tangos fighting the agents, civilians in panic, the protectee
// with its team, three formation agents on its markers and two static agents) allocate nothing
// of the squad's own. What the frames do allocate belongs to the layers below and is told apart
// call by call: a call that started an animation (the model layer's bone maps and blenders), a
// body blinking, a weapon switch (the model's light list), a path search or a grown node buffer.
// Every other call of a squad body's update, and every team update, allocates nothing.
#include "SquadFrameWorld.h"
#include "foundation/debug/Memory.h"

#include <gtest/gtest.h>

namespace
{
int64_t SquadAllocations()
{
    const tMemoryStatistics s = GetMemoryStatistics();
    return s.m_smalloc + s.m_snew;
}

// What a body's update changes when it asks the layers below for work that may allocate.
struct tSquadWorkMark
{
    int m_move = 0, m_anim = 0, m_newWeapon = 0, m_gun = 0, m_weaponAnim = -1, m_searches = 0;
    int m_nodeBuffer = 0;
    float m_start = 0.0f, m_blink = 0.0f, m_weaponStart = 0.0f;
    const void* m_weapon = nullptr;
};

tSquadWorkMark SquadWorkMark(cObjBaseAI* ai)
{
    tSquadWorkMark m;
    m.m_move = ai->m_moveState;
    if (ai->m_model)
    {
        m.m_anim = ai->m_model->GetCurrentAnim();
        m.m_start = ai->m_model->GetAnimStartTime();
    }
    m.m_blink = ai->m_blinkTimer;
    m.m_newWeapon = ai->m_newWeapon;
    m.m_gun = ai->m_gunIndex;
    cObjEntityWeapon* weapon = ai->GetHandWeapon();
    m.m_weapon = weapon;
    if (weapon && weapon->m_model)
    {
        m.m_weaponAnim = weapon->m_model->GetCurrentAnim();
        m.m_weaponStart = weapon->m_model->GetAnimStartTime();
    }
    m.m_searches = cPathGrid::GetSearchesThisFrame();
    m.m_nodeBuffer = ai->m_nPathNodeBufSize;
    return m;
}

// Whether the call between the two marks asked the layers below for such work.
bool SquadAskedBelow(const tSquadWorkMark& a, const tSquadWorkMark& b)
{
    return a.m_move != b.m_move || a.m_anim != b.m_anim || a.m_start != b.m_start ||
           b.m_blink > a.m_blink || a.m_newWeapon != b.m_newWeapon || a.m_gun != b.m_gun ||
           a.m_weapon != b.m_weapon || a.m_weaponAnim != b.m_weaponAnim ||
           a.m_weaponStart != b.m_weaponStart || b.m_searches != a.m_searches ||
           b.m_nodeBuffer > a.m_nodeBuffer;
}
} // namespace

TEST(SquadMemory, AThousandFramesAllocateNothingOfTheSquadsOwn)
{
    squadframe::cSquadFrameWorld w;
    ASSERT_TRUE(w.Ready());
    // Settled: the first meetings, weapons drawn, the node buffers grown.
    for (int frame = 0; frame < 200; ++frame)
        w.Frame();
    SetMemoryStatistics(1);
    int64_t teamAllocations = 0, unexplained = 0, clean = 0, below = 0;
    std::vector<int64_t> perBody(w.m_squad.size(), 0);
    for (int frame = 0; frame < 1000; ++frame)
    {
        w.BeginFrame();
        cPathGrid::ResetSearchBudget();
        int64_t before = SquadAllocations();
        w.m_team->Update(squadframe::kDt);
        teamAllocations += SquadAllocations() - before;
        for (size_t i = 0; i < w.m_squad.size(); ++i)
        {
            cObjBaseAI* ai = w.m_squad[i];
            const tSquadWorkMark mark = SquadWorkMark(ai);
            before = SquadAllocations();
            ai->Update(squadframe::kDt);
            const int64_t made = SquadAllocations() - before;
            if (SquadAskedBelow(mark, SquadWorkMark(ai)))
                ++below;
            else if (made)
            {
                unexplained += made;
                perBody[i] += made;
            }
            else
                ++clean;
        }
        w.BareUpdate();
        w.EndFrame();
    }
    EXPECT_EQ(teamAllocations, 0);
    EXPECT_EQ(unexplained, 0);
    for (size_t i = 0; i < w.m_squad.size(); ++i)
        EXPECT_EQ(perBody[i], 0) << i << " " << w.m_squad[i]->GetReplicator()->m_scriptName;
    // The squad was busy: most calls asked nothing below, and the tangos fought while the
    // civilians panicked.
    EXPECT_GT(clean, 18 * 1000 * 8 / 10);
    EXPECT_GT(below, 0);
    int fighting = 0, panicking = 0;
    for (cObjTango* t : w.m_tangos)
        fighting += t->m_nMonsterState == MONSTERSTATE_COMBAT;
    for (cObjCivilian* c : w.m_civilians)
        panicking += c->m_nMonsterState == MONSTERSTATE_PANIC;
    EXPECT_GT(fighting, 0);
    EXPECT_GT(panicking, 0);
}
