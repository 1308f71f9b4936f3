// The civilian's choices: its state, its schedule by state, the three courage tables of the
// alarmed state, the stress it takes from what it perceives and how it relaxes.
//
// The courage tables are data: one row per stress band, one cell per condition column, read
// left to right; the first column whose condition is raised decides.
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjCivilian.h"
#include "platform/Crt.h"

#include <cstdlib>

namespace
{
// How a cell picks its schedule.
enum eCivilianPick
{
    PICK_NONE = 0, // no rule here: the next column decides
    PICK_ONE,      // always a
    PICK_COIN,     // a when the draw is odd, else b
    PICK_R80,      // a when r < 80, else b (r = draw * 100 / 32767)
    PICK_R60,      // a when r < 60, else b
};

struct tCourageCell
{
    int m_pick;
    int m_fail;          // the fail schedule it sets; 0 leaves it
    int m_followTimeOut; // 1: the follow time-out becomes 10 s
    int m_a;
    int m_b;
};

// The condition columns, left to right; the fifth column is "otherwise".
constexpr uint32_t kCourageColumns[4] = {COND_HEAR_WEAPON, COND_SEE_ARMED_ENEMY, COND_SEE_ENEMY,
                                         COND_SEE_ARMED_FRIEND};
constexpr int kCourageBands = 4;
constexpr int kCourageCells = 5;

using tCourageTable = tCourageCell[kCourageBands][kCourageCells];

constexpr tCourageCell One(int fail, int code)
{
    return {PICK_ONE, fail, 0, code, 0};
}
constexpr tCourageCell Coin(int fail, int a, int b, int followTimeOut = 0)
{
    return {PICK_COIN, fail, followTimeOut, a, b};
}
constexpr tCourageCell R80(int fail, int a, int b)
{
    return {PICK_R80, fail, 0, a, b};
}
constexpr tCourageCell R60(int fail, int a, int b)
{
    return {PICK_R60, fail, 0, a, b};
}
constexpr tCourageCell Follow(int fail, int code)
{
    return {PICK_ONE, fail, 1, code, 0};
}
constexpr tCourageCell kNoRule = {PICK_NONE, 0, 0, 0, 0};

// Columns: weapon heard, armed enemy seen, enemy seen, armed friend seen, otherwise.
constexpr tCourageTable kLowCourage = {
    {One(7, 23), One(7, 24), One(0, 18), R80(18, 10, 37), One(0, 18)},
    {One(7, 23), One(0, 7), One(0, 18), One(0, 7), One(0, 18)},
    {Coin(38, 41, 23), Coin(7, 43, 24), Coin(18, 36, 35, 1), Coin(7, 36, 35, 1), One(0, 18)},
    {One(38, 41), One(38, 43), Coin(18, 33, 35), Coin(18, 36, 35, 1), One(0, 7)},
};
constexpr tCourageTable kMediumCourage = {
    {One(7, 12), Coin(7, 33, 37), One(0, 18), One(18, 37), One(0, 18)},
    {One(7, 22), One(7, 22), One(18, 33), One(18, 37), One(0, 18)},
    {One(24, 22), One(7, 22), One(35, 22), One(18, 35), One(0, 18)},
    {Coin(38, 23, 22), Coin(38, 24, 43), Coin(35, 34, 35), Coin(35, 35, 34), One(0, 7)},
};
constexpr tCourageTable kHighCourage = {
    {One(0, 12), R80(10, 32, 37), One(18, 32), R80(10, 32, 37), One(0, 18)},
    {One(0, 12), R60(10, 10, 37), One(18, 32), R60(10, 10, 37), One(0, 18)},
    {One(7, 23), One(24, 33), kNoRule, One(18, 35), One(0, 18)},
    {Follow(23, 36), One(7, 24), One(7, 24), One(7, 35), One(0, 7)},
};

// The band of a stress value (each band holds its upper bound), or -1 outside 0 to 4.
int StressBand(float stress)
{
    if (stress >= 0.0f && stress <= 1.0f)
        return 0;
    if (stress > 1.0f && stress <= 2.0f)
        return 1;
    if (stress > 2.0f && stress <= 3.0f)
        return 2;
    if (stress > 3.0f && stress <= 4.0f)
        return 3;
    return -1;
}

// A uniform draw in [0, 1].
float Unit()
{
    return float(rand()) / 32767.0f;
}

// The fail schedule and code of the first raised column; the draws happen only for the cell
// that decides.
int PickCell(const tCourageCell& cell, int* fail, float* followTimeOut)
{
    *fail = cell.m_fail;
    if (cell.m_followTimeOut)
        *followTimeOut = 10.0f;
    switch (cell.m_pick)
    {
    case PICK_COIN:
        return (rand() & 1) ? cell.m_a : cell.m_b;
    case PICK_R80:
        return float(rand()) * 100.0f / 32767.0f < 80.0f ? cell.m_a : cell.m_b;
    case PICK_R60:
        return float(rand()) * 100.0f / 32767.0f < 60.0f ? cell.m_a : cell.m_b;
    default:
        return cell.m_a;
    }
}

// The idle stand-in for a stress outside the bands.
constexpr int kIdleStay = 18;
} // namespace

// ---------------------------------------------------------------------------------------------
// State.

void cObjCivilian::GetNewState()
{
    GUARD("cObjCivilian::GetNewState");
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_NONE:
        SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    case MONSTERSTATE_IDLE:
        if (m_nConditions &
            (COND_SEE_ARMED_FRIEND | COND_SEE_ARMED_ENEMY | COND_HURT | COND_HEAR_WEAPON))
            SetIdealMonsterState(MONSTERSTATE_PANIC);
        break;
    case MONSTERSTATE_PANIC:
        if (m_fStress <= 0.0f)
            SetIdealMonsterState(MONSTERSTATE_IDLE);
        break;
    default:
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Schedule choice.

const Schedule* cObjCivilian::GetSchedule()
{
    GUARD("cObjCivilian::GetSchedule");
    if (m_nConditions & COND_USED)
    {
        if (m_nMemory & MEMORY_FOLLOWING)
        {
            m_nMemory &= ~uint32_t(MEMORY_FOLLOWING);
            m_nConditions &= ~uint32_t(COND_USED);
            return GetScheduleById(1);
        }
        m_nMemory |= MEMORY_FOLLOWING;
        return GetScheduleById(9);
    }
    if (m_nMemory & MEMORY_FOLLOWING)
        return GetScheduleById(9);
    switch (m_nMonsterState)
    {
    case MONSTERSTATE_DEAD:
        m_nMemory |= MEMORY_DEATH_SCHEDULE;
        return GetScheduleById(8);
    case MONSTERSTATE_IDLE:
        if (m_nConditions & COND_GET_DOWN)
            return GetScheduleById(14);
        if (m_nConditions & COND_HURT)
            return Choose(SCHED_CIVILIAN_CROUCH_AND_WEEP, 17);
        if (m_nConditions & COND_HEAR_WEAPON)
            return Choose(SCHED_CIVILIAN_CROUCH_AND_WEEP, 23);
        if (m_nConditions & COND_SEE_ARMED_ENEMY)
            return GetScheduleById(SCHED_CIVILIAN_CROUCH_AND_WEEP);
        if (m_nConditions & COND_CONVERSATION)
            return GetScheduleById(SCHED_CIVILIAN_CONVERSATION);
        return Choose(kIdleStay, SCHED_CIVILIAN_ACTIVE_IDLE);
    case MONSTERSTATE_PANIC:
        if (m_nConditions & COND_HURT)
            return Choose(SCHED_CIVILIAN_CROUCH_AND_WEEP, 17);
        switch (m_nCourage)
        {
        case COURAGE_LOW:
            return GetScheduleLowCourage();
        case COURAGE_MEDIUM:
            return GetScheduleMediumCourage();
        case COURAGE_HIGH:
            return GetScheduleHighCourage();
        default:
            return Choose(kIdleStay, SCHED_CIVILIAN_ACTIVE_IDLE);
        }
    default:
        return Choose(kIdleStay, SCHED_CIVILIAN_ACTIVE_IDLE);
    }
    UNGUARD;
}

namespace
{
// The schedule code of a courage table for the conditions and stress, with the fail schedule
// and follow time-out it sets (unchanged when the cell sets none); firing first applies to the
// top band of the low table only.
int CourageChoice(const tCourageTable& table, bool firingFirst, uint32_t conditions, float stress,
                  int* fail, float* followTimeOut)
{
    const int band = StressBand(stress);
    if (band < 0)
        return kIdleStay;
    if (firingFirst && band == 3 && (conditions & (COND_ENEMY_FIRING | COND_FRIEND_FIRING)))
    {
        *fail = 38;
        return 42;
    }
    for (int column = 0; column < kCourageCells; ++column)
    {
        const tCourageCell& cell = table[band][column];
        if (column < kCourageCells - 1 && !(conditions & kCourageColumns[column]))
            continue;
        if (cell.m_pick == PICK_NONE)
            continue;
        return PickCell(cell, fail, followTimeOut);
    }
    return kIdleStay;
}
} // namespace

const Schedule* cObjCivilian::GetScheduleLowCourage()
{
    GUARD("cObjCivilian::GetScheduleLowCourage");
    int fail = 0;
    const int code =
        CourageChoice(kLowCourage, true, m_nConditions, m_fStress, &fail, &m_fFollowTimeOut);
    if (fail)
        m_nFailSchedule = fail;
    return GetScheduleById(code);
    UNGUARD;
}

const Schedule* cObjCivilian::GetScheduleMediumCourage()
{
    GUARD("cObjCivilian::GetScheduleMediumCourage");
    int fail = 0;
    const int code =
        CourageChoice(kMediumCourage, false, m_nConditions, m_fStress, &fail, &m_fFollowTimeOut);
    if (fail)
        m_nFailSchedule = fail;
    return GetScheduleById(code);
    UNGUARD;
}

const Schedule* cObjCivilian::GetScheduleHighCourage()
{
    GUARD("cObjCivilian::GetScheduleHighCourage");
    int fail = 0;
    const int code =
        CourageChoice(kHighCourage, false, m_nConditions, m_fStress, &fail, &m_fFollowTimeOut);
    if (fail)
        m_nFailSchedule = fail;
    return GetScheduleById(code);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Stress.

// The think's start, before this frame's look and listen: what the last frame saw and heard is
// already cleared, so the rules wait for Preschedule, which sees the frame's own conditions.
void cObjCivilian::UpdateStress() {}

void cObjCivilian::ApplyStressRules()
{
    GUARD("cObjCivilian::ApplyStressRules");
    cVector3 gun;
    GetGunPos(gun);
    const float toSound = VectorSubtract(m_vWeaponSoundPos, gun).Length();
    const bool seesArmed =
        (m_nConditions & (COND_SEE_ARMED_FRIEND | COND_SEE_ARMED_ENEMY)) && m_pSpotedTarget;
    float toSpoted = 0.0f;
    if (seesArmed)
    {
        cVector3 there;
        m_pSpotedTarget->GetGunPos(there);
        toSpoted = VectorSubtract(there, gun).Length();
    }
    switch (m_nCourage)
    {
    case COURAGE_LOW:
        if (m_nConditions & COND_HEAR_WEAPON)
            m_fStress = toSound > 25.0f ? 2.0f : (toSound > 15.0f ? 3.0f : 4.0f);
        else if (seesArmed)
            m_fStress =
                toSpoted > 25.0f ? 2.0f : (toSpoted > 15.0f ? 2.0f + Unit() : 3.0f + Unit());
        else if (m_nConditions & (COND_HURT | COND_ENEMY_FIRING | COND_FRIEND_FIRING))
            m_fStress = 4.0f;
        else if (m_nConditions & COND_SEE_DEAD)
            m_fStress = 3.0f + Unit();
        break;
    case COURAGE_MEDIUM:
        if (m_nConditions & COND_HEAR_WEAPON)
            m_fStress = toSound > 25.0f ? 2.0f : (toSound > 15.0f ? 2.0f + Unit() : 3.0f + Unit());
        else if (seesArmed)
            m_fStress = toSpoted > 20.0f ? 2.0f : 3.0f;
        else if (m_nConditions & COND_HURT)
            m_fStress = 3.0f;
        else if (m_nConditions & COND_SEE_DEAD)
            m_fStress = 3.0f;
        break;
    case COURAGE_HIGH:
        if (m_nConditions & COND_HURT)
            m_fStress = 4.0f;
        else if (m_nConditions & COND_HEAR_WEAPON)
            m_fStress = toSound > 25.0f ? 2.0f : 3.0f;
        else if (seesArmed)
            m_fStress = toSpoted > 15.0f ? 2.0f : 2.0f + Unit();
        else if (m_nConditions & COND_SEE_DEAD)
            m_fStress = 2.0f;
        break;
    default:
        break;
    }
    UNGUARD;
}

void cObjCivilian::Preschedule()
{
    GUARD("cObjCivilian::Preschedule");
    cObjBaseAI::Preschedule();
    // Once a think, on what the civilian saw and heard this frame, before the state and the
    // courage tables read the stress.
    ApplyStressRules();
    if (m_fStress > 2.0f)
    {
        const float rate = m_nCourage == COURAGE_LOW      ? 0.1f
                           : m_nCourage == COURAGE_MEDIUM ? 0.2f
                           : m_nCourage == COURAGE_HIGH   ? 0.3f
                                                          : 0.0f;
        m_fStress -= rate * m_fFrameTime;
        if (m_fStress < 0.0f)
            m_fStress = 0.0f;
    }
    if (m_pSpotedCivilian.Get() && m_pSpotedCivilian.Get()->m_bDead)
        ClearSpotedCivilian();
    if (m_pSpotedAgent.Get() && m_pSpotedAgent.Get()->m_bDead)
        ClearSpotedAgent();
    if (m_pStressedCivilian.Get() && m_pStressedCivilian.Get()->m_bDead)
        ClearStressedCivlian();
    UNGUARD;
}
