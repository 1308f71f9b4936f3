// The agent's commands, its use and its hurt.
#include "foundation/debug/Guard.h"
#include "objects/ai/ObjAgent.h"
#include "objects/weapon/EntityWeapon.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"

namespace
{
// Agents, civilians and the protectee take a use at most this often.
constexpr uint32_t kUseDebounceMs = 2000;
// What blocks the agent's view of a watched point.
constexpr int kWatchMask = 51;
} // namespace

// A refused command: the "can't comply" voice and the reason on the radio.
#define REFUSE(text)                                                                               \
    do                                                                                             \
    {                                                                                              \
        PlaySound(RADIO_CANT_COMPLY);                                                              \
        Report(text);                                                                              \
    } while (0)

void cObjAgent::SetPerson(cObjEntity* person)
{
    m_pPerson.Set(person);
}

void cObjAgent::ClearPerson()
{
    m_pPerson.Clear();
}

// Drops the standing command first, then tests the view, so a refusal leaves MEMORY_COMMAND clear,
// m_nCommand as it was and no COND_NEW_COMMAND. Returns 1 when taken and 0 when refused.
int cObjAgent::WatchDirection(const cVector3& point)
{
    GUARD("cObjAgent::WatchDirection");
    m_nMemory &= ~MEMORY_COMMAND;
    cVector3 gun;
    GetGunPos(gun);
    // With no world loaded the test fails and the command is refused, the same as for a blocked
    // view.
    if (g_world && g_world->Point2Point(point, gun, kWatchMask) == 1)
    {
        m_nCommand = CMD_WATCH_DIRECTION;
        m_nConditions |= COND_NEW_COMMAND;
        m_nMemory |= MEMORY_COMMAND;
        m_vPoint = point;
        PlaySound(RADIO_ROGER);
        return 1;
    }
    REFUSE("Cannot comply");
    return 0;
    UNGUARD;
}

// MEMORY_COMMAND marks a command that stands. This one sets it, as do Snipe, FollowPerson,
// WaitHere and an accepted WatchDirection; ShadowPerson and UseSensor leave the bit as the command
// before them left it.
int cObjAgent::WatchPerson(cObjEntity* person)
{
    GUARD("cObjAgent::WatchPerson");
    m_nCommand = CMD_WATCH_PERSON;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory |= MEMORY_COMMAND;
    SetPerson(person);
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

// Gives no radio answer and makes no view test, unlike WatchDirection: the point is stored as
// given.
int cObjAgent::Snipe(const cVector3& point)
{
    m_nCommand = CMD_SNIPE;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory |= MEMORY_COMMAND;
    m_vPoint = point;
    return 1;
}

// Returns 1 for a refusal too, so a caller learns the outcome from the radio or from
// COND_NEW_COMMAND, not from the result.
int cObjAgent::AttackPerson(cObjEntity* person)
{
    GUARD("cObjAgent::AttackPerson");
    m_nMemory &= ~MEMORY_COMMAND;
    // The null test must stay first, since the tests after it use the pointer. Dead characters,
    // civilians and other agents are refused, as is anything that is not a character.
    if (!person || person->m_bDead || person->IsEntityKindOf("obj_civilian") ||
        person->IsEntityKindOf("obj_agent") || !person->IsEntityKindOf("obj_character"))
    {
        REFUSE("Cannot comply");
        return 1;
    }
    m_nCommand = CMD_ATTACK_PERSON;
    m_nConditions |= COND_NEW_COMMAND;
    SetPerson(person);
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

int cObjAgent::StopFire()
{
    GUARD("cObjAgent::StopFire");
    m_nCommand = CMD_STOP_FIRE;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory &= ~MEMORY_COMMAND;
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

int cObjAgent::JoinTeam()
{
    m_nCommand = CMD_JOIN_TEAM;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory &= ~MEMORY_COMMAND;
    return 1;
}

int cObjAgent::CarryOn()
{
    m_nCommand = CMD_CARRY_ON;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory &= ~MEMORY_COMMAND;
    return 1;
}

int cObjAgent::TakeCover()
{
    m_nCommand = CMD_TAKE_COVER;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory &= ~MEMORY_COMMAND;
    return 1;
}

int cObjAgent::ShadowPerson(cObjEntity* person)
{
    GUARD("cObjAgent::ShadowPerson");
    m_nCommand = CMD_SHADOW_PERSON;
    m_nConditions |= COND_NEW_COMMAND;
    SetPerson(person);
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

// The point is not tested for a way to it: the roger only says that the command was taken.
int cObjAgent::GoToPoint(const cVector3& point)
{
    GUARD("cObjAgent::GoToPoint");
    m_vPoint = point;
    m_nCommand = CMD_GO_TO_POINT;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory &= ~MEMORY_COMMAND;
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

// Accepts a dead character, unlike AttackPerson, and returns 1 on a refusal as well. Use starts
// following through this method.
int cObjAgent::FollowPerson(cObjEntity* person)
{
    GUARD("cObjAgent::FollowPerson");
    // Cleared before the test and set again after it, so a refused follow also ends the command
    // that stood before.
    m_nMemory &= ~MEMORY_COMMAND;
    if (!person || !person->IsEntityKindOf("obj_character"))
    {
        REFUSE("Cannot comply");
        return 1;
    }
    m_nMemory |= MEMORY_COMMAND;
    m_nCommand = CMD_FOLLOW_PERSON;
    m_nConditions |= COND_NEW_COMMAND;
    SetPerson(person);
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

int cObjAgent::WaitHere()
{
    GUARD("cObjAgent::WaitHere");
    m_nCommand = CMD_WAIT_HERE;
    m_nConditions |= COND_NEW_COMMAND;
    m_nMemory |= MEMORY_COMMAND;
    PlaySound(RADIO_ROGER);
    return 1;
    UNGUARD;
}

// Answers at once through TaskReportStatus and leaves the command, its memory bit and the
// conditions alone, so the agent goes on with what it was told.
int cObjAgent::ReportStatus()
{
    GUARD("cObjAgent::ReportStatus");
    TaskReportStatus();
    return 1;
    UNGUARD;
}

int cObjAgent::UseSensor()
{
    m_nCommand = CMD_USE_SENSOR;
    m_nConditions |= COND_NEW_COMMAND;
    return 1;
}

// Returns 0 on every path, so acceptance shows only in COND_NEW_COMMAND and the voice. Kind 2, for
// example, sets CMD_THROW_SMOKE and looks for a carried "weapon_smoke".
int cObjAgent::ThrowGrenade(const cVector3& point, int kind)
{
    GUARD("cObjAgent::ThrowGrenade");
    m_nMemory &= ~MEMORY_COMMAND;
    m_vPoint = point;
    const char* name = nullptr;
    switch (kind)
    {
    case 1:
        m_nCommand = CMD_THROW_FLASHBANG;
        name = "weapon_flash";
        break;
    case 2:
        m_nCommand = CMD_THROW_SMOKE;
        name = "weapon_smoke";
        break;
    case 3:
        m_nCommand = CMD_THROW_GRENADE;
        name = "weapon_grenade";
        break;
    default:
        // An unknown kind leaves m_nCommand as it was, but the point is already overwritten and
        // MEMORY_COMMAND already cleared.
        REFUSE("I'm out of that");
        return 0;
    }
    // The command code stays set on a refusal; only a carried, loaded item makes it new.
    cObjEntityWeapon* weapon = dynamic_cast<cObjEntityWeapon*>(SearchItem(name));
    // Null covers both a missing item and an item that is not a weapon; both end in the refusal
    // below.
    if (weapon)
        weapon->CalcTotalAmmo();
    if (weapon && weapon->GetAmmoCount(1) > 0)
    {
        PlaySound(RADIO_ROGER);
        m_nConditions |= COND_NEW_COMMAND;
    }
    else
        REFUSE("I'm out of that");
    return 0;
    UNGUARD;
}

#undef REFUSE

// A toggle: the first accepted use binds the activator and follows it, the next one, by whichever
// character, lets go and waits. With the 2000 ms limit, after a use at 10000 one at 11500 is
// ignored and one at 12000 is taken.
void cObjAgent::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjAgent::Use");
    (void)mode;
    if (!AcceptUse(activator, m_nLastUseTime, kUseDebounceMs))
        return;
    if (m_pUserEntity)
    {
        ClearUserEntity();
        WaitHere();
    }
    else
    {
        SetUserEntity(activator);
        // AcceptUse has already made sure of a non-null character, so FollowPerson does not refuse
        // here.
        FollowPerson(activator);
    }
    UNGUARD;
}

void cObjAgent::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                     const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjAgent::Hurt");
    // Counted before the damage is applied, so a player's hit counts even when the base class
    // takes no health for it.
    if (attacker && attacker->IsEntityKindOf("obj_player"))
        ++m_nPlayerHits;
    // Agents do not hurt each other.
    if (attacker && attacker->IsEntityKindOf("obj_agent"))
        return;
    // Reached with a null attacker too. A hit by another agent returns before this, so it also
    // raises no COND_HURT and records no inflictor.
    cObjBaseAI::Hurt(amount, inflictor, attacker, point, direction, damageType);
    UNGUARD;
}
