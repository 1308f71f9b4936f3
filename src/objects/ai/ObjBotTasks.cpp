// The bot's own tasks (ids 60 to 79) and the shared tasks whose steps the bot replaces: fighting
// in bursts, following, scanning and listening, fetching items, walking hint and hiding nodes,
// avoiding grenades, the knife, and the wait before the server respawns a dead bot.
#include "foundation/debug/Guard.h"
#include "fx/GameSettings.h"
#include "objects/ai/ObjBot.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/ItemOptions.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453292f;
// The ragdoll body's kind: a ragdoll stays in the physics world after the death.
constexpr int kRagdollBodyKind = 9;
// Hint-node walks give up after this many draws.
constexpr int kHintTries = 4;

float DistanceSquared(const cVector3& a, const cVector3& b)
{
    const cVector3 d = VectorSubtract(a, b);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

cVector3 GunOf(cObjEntity* entity)
{
    cVector3 p;
    entity->GetGunPos(p);
    return p;
}

// A random index below count: the whole part of a uniform draw times count, drawn again when
// it lands on count itself.
int DrawIndex(int count)
{
    // The count must be above 0, or the loop would never end. With count 5 a draw of 16384 gives
    // index 2, while 32767 gives 5 and is drawn again.
    int d;
    do
        d = static_cast<int>(static_cast<float>(rand()) / 32767.0f * static_cast<float>(count));
    while (d >= count);
    return d;
}

// Fires the weapon for the bot; a weapon that refuses is told to stop.
void FireOrStop(cObjEntityWeapon* weapon, cObjBot* bot)
{
    bot->ForgetSeen();
    if (!weapon->SmartFire(bot, 1))
        weapon->StopPrimary(1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Turning. The direction comes from the turn still left, not from the task's parameter: the
// bots share their schedule tables, so another bot may have written the parameter since.

namespace
{
// The sign of m_fRotateLeft is the direction and its size the degrees still to go. The step that
// would reach or pass zero is not applied: at 180 degrees a second and a frame of 0.02 s a step is
// 3.6, so a turn of 5 moves the yaw once by 3.6 and then completes. It therefore never overshoots.
void RotateStep(cObjBot* bot, Task* task, float degreesPerSecond)
{
    const float step = degreesPerSecond * bot->m_fFrameTime;
    if (bot->m_fRotateLeft < 0.0f)
    {
        bot->m_fRotateLeft += step;
        if (bot->m_fRotateLeft >= 0.0f)
        {
            bot->CompleteTask(task);
            return;
        }
        bot->m_angle.y -= step;
    }
    else
    {
        bot->m_fRotateLeft -= step;
        if (bot->m_fRotateLeft <= 0.0f)
        {
            bot->CompleteTask(task);
            return;
        }
        bot->m_angle.y += step;
    }
}
} // namespace

void cObjBot::RunTaskRotate(Task* task)
{
    GUARD("cObjBot::RunTaskRotate");
    RotateStep(this, task, 180.0f);
    UNGUARD;
}

void cObjBot::StartTaskBotScanArea(Task* task)
{
    GUARD("cObjBot::StartTaskBotScanArea");
    // A turn of 180.9 to 270 degrees, either way.
    const int r = rand() % 100;
    // One draw sets both side and size: 0 to 49 give +180.9 to +225 degrees, 50 to 99 give -225.9
    // to -270.
    const float side = r < 50 ? 1.0f : -1.0f;
    task->param = side * 90.0f * (2.0f + static_cast<float>(r + 1) * 0.01f);
    StartTaskRotate(task);
    UNGUARD;
}

void cObjBot::RunTaskBotScanArea(Task* task)
{
    GUARD("cObjBot::RunTaskBotScanArea");
    RunTaskRotate(task);
    Look1();
    if (m_nConditions & COND_SEE_ENEMY)
    {
        CompleteTask(task);
        // The spotted target is handed over before it is cleared, since clearing first would leave
        // nothing to take.
        SetTarget(m_pSpotedTarget);
        ClearSpotedTarget();
    }
    UNGUARD;
}

// Works out the signed turn on the level plane from the bot's yaw to the target and hands it to
// the common rotate task. Without a valid target the task counts as done, so the schedule can go
// on.
void cObjBot::StartTaskBotAimTarget(Task* task)
{
    GUARD("cObjBot::StartTaskBotAimTarget");
    if (!TargetIsValid())
    {
        CompleteTask(task);
        return;
    }
    const float yaw = m_angle.y * kDegToRad;
    const cVector3 facing(std::sin(yaw), 0.0f, std::cos(yaw));
    cVector3 to = VectorSubtract(GunOf(m_aiTarget), GunOf(this));
    // Height is dropped before normalizing, because only the yaw is turned here.
    to.y = 0.0f;
    to.Normalize();
    // Two unit vectors can give a dot product a hair beyond 1 in floats: acos would be NaN.
    const float dot = std::clamp(facing.x * to.x + facing.y * to.y + facing.z * to.z, -1.0f, 1.0f);
    float angle = std::acos(dot) * kRadToDeg;
    // The arc cosine gives no side; the sign of this cross product does. Facing (0, 0, 1) with the
    // target towards (1, 0, 0) gives +1, so the angle stays +90, and adding it to the yaw turns
    // the bot to +x.
    if (facing.z * to.x - facing.x * to.z < 0.0f)
        angle = -angle;
    task->param = angle;
    StartTaskRotate(task);
    UNGUARD;
}

void cObjBot::RunTaskBotAimTarget(Task* task)
{
    GUARD("cObjBot::RunTaskBotAimTarget");
    // Half as fast again as the common turn: 90 degrees take a third of a second instead of half a
    // second.
    RotateStep(this, task, 270.0f);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Aiming and fighting.

void cObjBot::StartTaskAimTarget(Task* task)
{
    GUARD("cObjBot::StartTaskAimTarget");
    if (!TargetIsValid())
    {
        // This task fails without a target, while the attack and turning tasks simply complete, so
        // the schedule can tell that no aim was taken.
        FailTask(task);
        return;
    }
    const cVector3 aim = GunOf(m_aiTarget);
    LookAt(aim);
    // The spread belongs to the weapon in hand, so an unarmed bot only turns its view.
    if (HasWeaponArmed())
        if (cObjEntityWeapon* weapon = GetHandWeapon())
            weapon->m_spreadFactor = GetGunSpread(aim);
    CompleteTask(task);
    UNGUARD;
}

void cObjBot::StartTaskAttackTarget(Task* task)
{
    GUARD("cObjBot::StartTaskAttackTarget");
    if (!TargetIsValid() || !HasWeaponArmed())
    {
        CompleteTask(task);
        return;
    }
    const int rounds = WeaponHasAmmo();
    if (rounds == 0)
    {
        // The task is not completed here. RunTaskBotAttackTarget ends it when it finds this bit.
        m_nConditions |= COND_BOT_NO_AMMO;
        return;
    }
    // The burst grows with skill, from 5 rounds at 0 to 15 at 0.5 and 25 at 1, and is then cut to
    // the rounds left: with 8 rounds it is 8.
    m_nBurst = 5 + static_cast<int>(20.0f * s_fSkill);
    m_nAmmoAtAttack = rounds;
    if (rounds < m_nBurst)
        m_nBurst = rounds;
    UNGUARD;
}

void cObjBot::StartTaskBotFollowAndShootEnemy(Task* task)
{
    StartTaskAttackTarget(task);
}

void cObjBot::StartTaskBotAttackTarget(Task* task)
{
    StartTaskAttackTarget(task);
}

// One frame of the fight: check the weapon and target, get into range, choose the fire mode, shoot
// if the target is seen, then correct the view. The task keeps running while the bot walks closer
// and completes once the target is out of sight.
void cObjBot::RunTaskAttackTarget(Task* task)
{
    GUARD("cObjBot::RunTaskAttackTarget");
    if (!HasWeaponArmed())
    {
        m_nConditions |= COND_BOT_NO_AMMO;
        CompleteTask(task);
        return;
    }
    // Nothing to shoot at (the range test needs a target).
    if (!m_aiTarget)
    {
        CompleteTask(task);
        return;
    }
    // Out of range the whole frame goes into walking closer, and no shot is fired.
    if (!TargetIsInEffectiveFiringRange())
    {
        GetIntoEffectiveFiringPosition();
        return;
    }
    if (m_bApproaching)
    {
        // Clearing the flag also brings back the wider limit of GetFiringRange, so a target that
        // backs off a little does not start a new approach at once.
        m_bApproaching = 0;
        Stop(1);
    }
    cObjEntityWeapon* weapon = GetWeaponInHand();
    if (!weapon)
    {
        m_nConditions |= COND_BOT_NO_AMMO;
        CompleteTask(task);
        return;
    }
    if (weapon->GetTotalAmmo(1) < 50)
        m_nConditions |= COND_BOT_LOW_AMMO;
    // The burst mode, else the automatic one, else single shots.
    const tWeaponStyle* primary = weapon->m_pri;
    // Chosen afresh on every run, since the bot may have changed weapons between two frames. The
    // flag must be cleared first, or a burst weapon would inherit the handling of single shots.
    m_bSingleShots = 0;
    if (primary && primary->m_burstAvailable)
        weapon->SetFireMode(2, 1);
    else if (primary && primary->m_autoAvailable)
        weapon->SetFireMode(3, 1);
    else
    {
        weapon->SetFireMode(1, 1);
        m_bSingleShots = 1;
    }
    if (WeaponHasAmmo() == 0)
    {
        m_nConditions |= COND_BOT_NO_AMMO;
        return;
    }
    if (SeesEntity(m_aiTarget))
        FireOrStop(weapon, this);
    else
    {
        weapon->StopPrimary(1);
        CompleteTask(task);
    }
    // Applies to single shots alone: once neither firing bit is set, primary fire is stopped. In
    // the other modes only a refused shot or a lost target stops it above.
    if (!(weapon->m_state & (WEAPON_STATE_FIRE_PRIMARY | WEAPON_STATE_FIRE_SECONDARY)) &&
        m_bSingleShots)
        weapon->StopPrimary(1);
    // The target is tested again after the shot and the task calls before it is read. The view set
    // here serves the next frame's shot.
    if (m_aiTarget)
        LookAt(GunOf(m_aiTarget));
    UNGUARD;
}

void cObjBot::RunTaskBotAttackTarget(Task* task)
{
    GUARD("cObjBot::RunTaskBotAttackTarget");
    RunTaskAttackTarget(task);
    // The bits may have been raised before this run as well, for instance by TestLowAmmo, so the
    // bot can get off one more shot before the task ends.
    if (m_nConditions & (COND_BOT_LOW_AMMO | COND_BOT_NO_AMMO))
        CompleteTask(task);
    UNGUARD;
}

// Ends as soon as the target is invalid or unseen, or the knife is no longer in hand. Otherwise
// the bot strikes within range and keeps walking in when outside it.
void cObjBot::RunTaskBotAttackEnemyWithKnife(Task* task)
{
    GUARD("cObjBot::RunTaskBotAttackEnemyWithKnife");
    cObjEntityWeapon* weapon = GetWeaponInHand();
    // TargetIsValid must come first, as SeesEntity gets the target it has checked.
    if (!TargetIsValid() || !SeesEntity(m_aiTarget) || !weapon ||
        !weapon->IsEntityKindOf("weapon_knife"))
    {
        CompleteTask(task);
        return;
    }
    LookAt(GunOf(m_aiTarget));
    if (TargetIsInEffectiveFiringRange())
    {
        if (m_bApproaching)
            StopGettingIntoEffectiveFiringPosition();
        FireOrStop(weapon, this);
        return;
    }
    // Outside the present limit, but the range test has noted that the target is or was close
    // enough, so the bot strikes while it walks. With neither flag set it stops striking and runs.
    if (m_bInFiringRange || m_bClosingIn)
        FireOrStop(weapon, this);
    else
    {
        weapon->StopPrimary(1);
        SetWalkMode(WALK_MODE_RUN);
    }
    GetIntoEffectiveFiringPosition();
    UNGUARD;
}

void cObjBot::SyncronizeWithTarget()
{
    GUARD("cObjBot::SyncronizeWithTarget");
    if (!m_aiTarget)
        return;
    // A target that is no character, such as m_pointTarget, has no walk mode to copy, and the bot
    // keeps its own.
    if (auto* character = dynamic_cast<cObjCharacter*>(m_aiTarget))
        SetWalkMode(character->m_nWalkMode);
    LookAt(GunOf(m_aiTarget));
    UNGUARD;
}

void cObjBot::RunTaskBotFollowEnemy(Task* task)
{
    GUARD("cObjBot::RunTaskBotFollowEnemy");
    if (!TargetIsValid())
    {
        CompleteTask(task);
        return;
    }
    // Close enough at 5.5 units (30.25 squared): the follow is over and the bot stops.
    if (DistanceSquared(m_pos, m_aiTarget->m_pos) < 30.25f)
    {
        CompleteTask(task);
        Stop(1);
        return;
    }
    const cVector3 watch = GetWatchDirectionOfEntity(this);
    const cVector3 gun = GunOf(this);
    const cVector3 ahead(gun.x + watch.x * 0.5f, gun.y + watch.y * 0.5f, gun.z + watch.z * 0.5f);
    // With free ground half a unit ahead the bot walks straight on, copying the target's pace.
    // Otherwise it takes the target as a destination to go to.
    if (IsMovePointValid(ahead))
    {
        SyncronizeWithTarget();
        Crouch(ShouldCrouch());
        Forward();
    }
    else
        SetCurrentDestination(m_aiTarget, 4.0f);
    UNGUARD;
}

// With the target in sight the bot closes in, follows and shoots. Out of sight it looks for
// enemies and heads for the target. The task ends when the bot is hurt, hears another character or
// finds the target aiming at it, so that the schedule can choose another answer.
void cObjBot::RunTaskBotFollowAndShootEnemy(Task* task)
{
    GUARD("cObjBot::RunTaskBotFollowAndShootEnemy");
    // Listening comes first so that a sound heard in this frame already counts in the test below.
    Listen();
    if (!TargetIsValid() || (m_nConditions & (COND_HURT | COND_HEAR_WEAPON)) ||
        IsPointingAtMe(m_aiTarget))
    {
        CompleteTask(task);
        return;
    }
    if (SeesEntity(m_aiTarget))
    {
        if (!TargetIsInEffectiveFiringRange())
        {
            GetIntoEffectiveFiringPosition();
            return;
        }
        // A walk still in progress towards an earlier destination is dropped before the direct
        // follow takes over.
        if (m_physModel && !m_physModel->m_movementDone)
        {
            Stop(1);
            ClearCurrentDestination();
        }
        RunTaskBotFollowEnemy(task);
        // The follow step completes the task when the target is within 5.5 units. The task is set
        // running again so that the attack step decides whether it ends.
        SetTaskRunning();
        RunTaskBotAttackTarget(task);
        return;
    }
    Look1();
    if (m_nConditions & COND_SEE_ENEMY)
        SetTarget(m_pSpotedTarget);
    // When the destination could not be reached the target is given up as well, which is why
    // m_aiTarget is tested again below.
    if (m_nConditions & COND_DESTINATION_FAILED)
    {
        ResetTarget();
        ClearCurrentDestination();
    }
    // A destination is set only when there is none, so a walk already under way is not started
    // over each frame.
    if (!(m_nConditions & COND_SEE_ENEMY) && !m_pDestination && m_aiTarget)
        SetCurrentDestination(m_aiTarget, 4.0f);
    UNGUARD;
}

// Dodges and shoots while the target is in sight, and goes after it when it is not. It completes
// here only through a lost target or through the attack step.
void cObjBot::RunTaskBotAvoidEnemyFire(Task* task)
{
    GUARD("cObjBot::RunTaskBotAvoidEnemyFire");
    if (!TargetIsValid())
    {
        CompleteTask(task);
        return;
    }
    Look1();
    if (SeesEntity(m_aiTarget))
    {
        // The destination is dropped first, so that the walk to it does not compete with the
        // dodging.
        ClearCurrentDestination();
        LookAt(GunOf(m_aiTarget));
        Avoid();
        RunTaskBotAttackTarget(task);
        return;
    }
    SetCurrentDestination(m_aiTarget, 4.0f);
    if (m_nConditions & COND_SEE_ENEMY)
        SetTarget(m_pSpotedTarget);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Listening.

void cObjBot::StartTaskBotListen(Task* task)
{
    (void)task;
    m_fListenTaskTime = 0.0f;
}

void cObjBot::RunTaskBotListen(Task* task)
{
    GUARD("cObjBot::RunTaskBotListen");
    m_fHearingTimer = 0.0f;
    Listen();
    if (m_nConditions & COND_BOT_HEAR_ENEMY)
    {
        // The remembered enemy becomes the target before the memory is cleared.
        SetTarget(m_pPotentialTarget.Get());
        ClearPotentialTarget();
    }
    if (m_fListenTaskTime > 0.5f)
        CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Fetching items.

void cObjBot::StartTaskBotFindAmmo(Task* task)
{
    GUARD("cObjBot::StartTaskBotFindAmmo");
    // Borrowed for its choice of a destination. It also drops the target and ends a crouch.
    StartTaskBotWalkHintNodes(task);
    CompleteTask(task);
    UNGUARD;
}

void cObjBot::StartTaskBotPickUp(Task* task)
{
    GUARD("cObjBot::StartTaskBotPickUp");
    // A weapon is preferred to ammunition when both have been noted.
    cObjEntity* item = GetWeaponTarget();
    if (!item)
        item = GetAmmoTarget();
    if (!item)
    {
        m_nConditions |= COND_BOT_NOTHING_TO_FETCH;
        CompleteTask(task);
        return;
    }
    // An item with no place in the world any more is in someone's inventory: not ours to take.
    auto* pickable = dynamic_cast<cObjEntityItem*>(item);
    // The item must lie within 2 units, measured from gun position to gun position.
    if (pickable && item->m_id >= 0 && DistanceSquared(GunOf(this), GunOf(item)) < 4.0f)
    {
        // The bot lets go of its own primary before it takes the new weapon.
        if (item->IsEntityKindOf("weapon_entity"))
            DropPrimary();
        if (!g_autoPickWeapons)
        {
            LookAt(m_pDestination ? m_pDestination->m_pos : item->m_pos);
            PickItem(pickable);
        }
    }
    // Both are forgotten whether or not the pick worked, so an item out of reach is not tried
    // again and again.
    ClearAmmoTarget();
    ClearWeaponTarget();
    CompleteTask(task);
    UNGUARD;
}

void cObjBot::RunTaskBotFindAmmo(Task* task)
{
    GUARD("cObjBot::RunTaskBotFindAmmo");
    if (!m_pDestination)
    {
        CompleteTask(task);
        return;
    }
    // The look comes first because Cover acts on what it finds. The bot can thus shoot on the way
    // without giving up the walk.
    Look1();
    Cover();
    UNGUARD;
}

void cObjBot::StartTaskBotReload(Task* task)
{
    GUARD("cObjBot::StartTaskBotReload");
    if (!HasWeaponArmed())
        SwitchFiringWeapon();
    // Asked a second time, since the switch may not have put a weapon in the bot's hand.
    if (HasWeaponArmed())
        if (cObjEntityWeapon* weapon = GetHandWeapon())
            if (weapon->GetClipAmmo(1) <= 4 * weapon->GetClipSize(1))
                weapon->Reload();
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Hint-node and hiding-place walks.

void cObjBot::StartTaskBotWalkHintNodes(Task* task)
{
    // Picks a destination from the hint nodes, drawn without repeats until all have been used, or
    // from the path grid when there are none. If neither gives one, the task completes so that the
    // bot is not left waiting.
    GUARD("cObjBot::StartTaskBotWalkHintNodes");
    ResetTarget();
    Crouch(0);
    if (m_nHintNodes > 0 && m_unvisited)
    {
        for (int attempt = 0; attempt < kHintTries; ++attempt)
        {
            // All nodes have been drawn, so the list is filled again and a new round begins. This
            // also keeps the count passed to DrawIndex above 0.
            if (m_nUnvisited <= 0)
            {
                for (int i = 0; i < m_nHintNodes; ++i)
                    m_unvisited[i] = i;
                m_nUnvisited = m_nHintNodes;
            }
            const int d = DrawIndex(m_nUnvisited);
            const int index = m_unvisited[d];
            // The last entry fills the gap, so removal needs no shifting: drawing place 0 from 3,
            // 5, 8 leaves 8, 5. The order of the list carries no meaning.
            m_unvisited[d] = m_unvisited[m_nUnvisited - 1];
            --m_nUnvisited;
            // A node that left the world is a failed try.
            cObjEntity* node = GetHintNode(index);
            if (!node)
                continue;
            const float dx = node->m_pos.x - m_pos.x;
            const float dz = node->m_pos.z - m_pos.z;
            // Measured on the level plane, squared: a node within about 2.6 units is hardly a
            // walk. It still counts as drawn for this round.
            if (dx * dx + dz * dz > 7.0f)
            {
                SetCurrentDestination(node, 4.0f);
                // A node is accepted only if a path to it begins; otherwise the next draw replaces
                // the destination.
                if (GetFirstPathNode(node->m_pos, node, 0))
                    return;
            }
        }
        ClearCurrentDestination();
        Stop(1);
        CompleteTask(task);
        return;
    }
    cPathGrid* grid = g_world ? GetWorldPathGrid() : nullptr;
    cVector3 gun = GunOf(this);
    cVector3 node(0.0f, 0.0f, 0.0f);
    if (grid && grid->SupplyNod(&gun, &node, &m_pointTarget, 7.0f))
    {
        // Destinations are entities, so the bare position from the grid is put into the bot's own
        // m_pointTarget.
        m_pointTarget.m_pos = node;
        SetCurrentDestination(&m_pointTarget, 4.0f);
    }
    else
        CompleteTask(task);
    UNGUARD;
}

void cObjBot::RunTaskBotWalkHintNodes(Task* task)
{
    GUARD("cObjBot::RunTaskBotWalkHintNodes");
    if (m_nConditions & COND_HURT)
    {
        // Being hurt goes before looking and listening: whoever did the damage becomes the target,
        // and is then cleared so that the same hit is not answered twice.
        SetTarget(m_pDamageInflictor);
        ClearDamageInflictor();
        CompleteTask(task);
        return;
    }
    Look1();
    Listen();
    if (m_nConditions & COND_SEE_ENEMY)
    {
        SetTarget(m_pSpotedTarget);
        ClearSpotedTarget();
        Stop(1);
        CompleteTask(task);
        return;
    }
    // Zero or less ends the task, be it an arrival or a failure; a positive answer means the walk
    // goes on.
    if (GoToDestination(1) <= 0)
        CompleteTask(task);
    UNGUARD;
}

void cObjBot::StartTaskBotWalkHideNodes(Task* task)
{
    GUARD("cObjBot::StartTaskBotWalkHideNodes");
    Crouch(0);
    ResetTarget();
    // Without hiding places the bot falls back on the hint nodes, and DrawIndex is never asked
    // with a count of 0.
    if (m_nHideNodes <= 0)
    {
        StartTaskBotWalkHintNodes(task);
        return;
    }
    for (int attempt = 0; attempt < kHintTries; ++attempt)
    {
        // Hiding places are drawn with repeats, unlike hint nodes, so the same one may come up in
        // several of the four tries.
        cObjEntity* node = GetHideNode(DrawIndex(m_nHideNodes));
        if (!node)
            continue;
        SetCurrentDestination(node, 4.0f);
        if (GoToDestination(1) != 0)
            return;
    }
    ClearCurrentDestination();
    Stop(1);
    CompleteTask(task);
    UNGUARD;
}

void cObjBot::RunTaskBotWalkHideNodes(Task* task)
{
    GUARD("cObjBot::RunTaskBotWalkHideNodes");
    Look1();
    // An enemy in sight does not end this walk, as it does on the hint nodes; only the end of the
    // movement does.
    if (!(m_nConditions & COND_BOT_MOVING))
        CompleteTask(task);
    UNGUARD;
}

void cObjBot::StartTaskBotWeep(Task* task)
{
    GUARD("cObjBot::StartTaskBotWeep");
    Fright();
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Grenades.

void cObjBot::RunTaskBotAvoidGrenade(Task* task)
{
    GUARD("cObjBot::RunTaskBotAvoidGrenade");
    if (!IsGrenadeValid())
    {
        m_bAvoidingGrenade = 0;
        CompleteTask(task);
        return;
    }
    // Only a grenade in sight is dodged. Once it is hidden the flag goes down and the task ends
    // below.
    if (SeesEntity(GetGrenadeTarget()))
    {
        // Look, then Cover, then the dodge: the bot can shoot at an enemy it sees while it gets
        // away.
        Look1();
        Cover();
        AvoidGrenade();
    }
    else
        m_bAvoidingGrenade = 0;
    // Read after AvoidGrenade, so the task also ends when the flag is not set after that step.
    if (!m_bAvoidingGrenade)
        CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Bleeding, death and the respawn hand-shake.

void cObjBot::StartTaskBleed(Task* task)
{
    CompleteTask(task);
}

void cObjBot::StartTaskDie(Task* task)
{
    GUARD("cObjBot::StartTaskDie");
    // Fire is stopped before the common death step, while the bot still has its weapon and
    // entities to work with.
    StopPrimaryFire();
    cObjBaseAI::StartTaskDie(task);
    ClearEntities();
    UNGUARD;
}

void cObjBot::StartTaskBotRespawn(Task* task)
{
    (void)task;
    m_fRespawnTimer = 0.0f;
    m_bNeedRespawn = 0;
}

void cObjBot::RunTaskBotRespawn(Task* task)
{
    GUARD("cObjBot::RunTaskBotRespawn");
    m_fRespawnTimer += m_fFrameTime;
    // The body stays for more than 5 seconds of summed frame time. Until then the task just keeps
    // running.
    if (!(m_fRespawnTimer > 5.0f))
        return;
    m_bNeedRespawn = 1;
    m_bDisabled = 1;
    // The body leaves the physics world only when ragdoll deaths are off and it is not a ragdoll
    // already.
    if (!g_gameSettings.ragdollDeaths && !(m_physModel && m_physModel->m_kind == kRagdollBodyKind))
        UnlinkWithPhysics(1);
    EndDie();
    CompleteTask(task);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Waiting: as long as the skill leaves, whatever the schedule asked.

void cObjBot::RunTaskWait(Task* task)
{
    GUARD("cObjBot::RunTaskWait");
    m_fTaskTimer += m_fFrameTime;
    // The task's parameter is not read. At skill 0.75 the wait is a quarter of a second, and from
    // skill 1 on the first run completes it.
    if (m_fTaskTimer >= 1.0f - s_fSkill)
    {
        // Set back here so that the next wait starts from zero.
        m_fTaskTimer = 0.0f;
        CompleteTask(task);
    }
    UNGUARD;
}
