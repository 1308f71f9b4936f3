// The character's damage, death and debriefing statistics.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Matrix4.h"
#include "fx/GameSettings.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/CharacterInternal.h"
#include "objects/level/GameRules.h"
#include "physics/PhysHumanSoft.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"

#include <cstring>

namespace
{
// Hit types 1 to 12: the bone that was hit and the death move it gives.
struct tHitZone
{
    // Null in row 0 only; GetDeathPoolPosition then stays at the character's own position.
    const char* m_bone;
    int m_deathMove;
};
// Indexed directly by hit type, so the row order is part of the contract: hit type 5 gives
// Bip01_L_UpperArm and move 68.
const tHitZone kHitZones[13] = {
    {nullptr, 72},           {"Bip01_Head", 67},       {"Bip01_R_Hand", 72},
    {"Bip01_R_Foot", 72},    {"Bip01_Spine", 72},      {"Bip01_L_UpperArm", 68},
    {"Bip01_L_Forearm", 68}, {"Bip01_R_UpperArm", 69}, {"Bip01_R_Forearm", 69},
    {"Bip01_L_Calf", 70},    {"Bip01_L_Thigh", 70},    {"Bip01_R_Calf", 71},
    {"Bip01_R_Thigh", 71},
};

// A hit type outside 1 to 12, including the -1 that PhysDeath tests for, falls back to row 0: no
// bone and death move 72.
const tHitZone& HitZone(int hitType)
{
    return hitType >= 1 && hitType <= 12 ? kHitZones[hitType] : kHitZones[0];
}

// The m_kind of a cPhysHumanSoft body. It must be checked before m_physModel is cast to that type,
// as EndDie does.
inline constexpr int kRagdollKind = 9;
} // namespace

void cObjCharacter::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                         const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjCharacter::Hurt");
    // Taken before the base class changes m_health, so that one death is credited once: a hit from
    // 20 to 0 counts, a further hit on the body starts at 0 and does not.
    const float before = m_health;
    cObjEntity::Hurt(amount, inflictor, attacker, point, direction, damageType);
    // The kill is the attacker's only on the transition to 0; the server's scores credit it
    // (kills, the kill limit, the score, civilian casualties).
    if (before > 0.0f && m_health <= 0.0f && attacker)
        if (cEntityServer* server = EntityServerOf(this))
            server->AddKillingScoreForPlayer(attacker, this);
    UNGUARD;
}

// Keeps the hit point and direction for BeginDie, which hands them to PhysDeath; the body itself
// is not changed here.
void cObjCharacter::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjCharacter::Die");
    cObjEntityModel::Die(point, direction);
    m_hitPoint = point;
    m_hitDir = direction;
    ForceWeaponStop();
    if (cObjEntityWeapon* weapon = GetHandWeapon())
        weapon->ParentDie();
    cObjGameRules* rules = g_entityServer ? g_entityServer->GetGameRules() : nullptr;
    if (rules && m_activateOnDie)
    {
        // The match is exact and case-sensitive; any other m_activateOnDie value ends no game
        // here.
        if (strcmp(m_activateOnDie, "win_game") == 0)
            rules->GameOver(1, "Your target is dead!");
        else if (strcmp(m_activateOnDie, "loose_game") == 0)
            rules->GameOver(0, IsEntityKindOf("obj_protectee") ? "Your protectee died!"
                                                               : "Character died!");
    }
    UNGUARD;
}

void cObjCharacter::BeginDie()
{
    GUARD("cObjCharacter::BeginDie");
    // Only the y angle, the heading, survives into death.
    m_angle.x = 0.0f;
    m_angle.z = 0.0f;
    StopPrimaryFire();
    StopSecondaryFire();
    // Must come before the death move is set, because Stop can set the idle move and would replace
    // it.
    Stop(1);
    StopSound();
    if (m_physModel)
        m_physModel->ForceStop();
    // IsDeathEnded reads the same setting to decide which kind of death it waits for.
    if (g_gameSettings.ragdollDeaths)
        PhysDeath(m_hitPoint, m_hitDir);
    else
    {
        if (m_physModel)
        {
            m_physModel->m_testColisions = 1;
            m_physModel->m_solveColisions = 1;
            m_physModel->m_ignoreColisions = 6;
        }
        SetDeathMove();
    }
    // A head hit dies without a cry.
    if (GetLastHitType() != 1)
        if (cEntityServer* server = EntityServerOf(this))
            server->SvSendPlaySound(m_deathSoundIndex, m_pos, 100, 0, 6);
    UNGUARD;
}

void cObjCharacter::SetDeathMove()
{
    GUARD("cObjCharacter::SetDeathMove");
    SetMove(HitZone(GetLastHitType()).m_deathMove);
    UNGUARD;
}

// Swaps the character's body for a ragdoll built from the model's current bones. The direction is
// changed in place on a hit type of -1, so with BeginDie's call the new value stays in m_hitDir.
void cObjCharacter::PhysDeath(const cVector3&, cVector3& direction)
{
    GUARD("cObjCharacter::PhysDeath");
    // Already a ragdoll: a repeated call must not rebuild it or push it again.
    if (m_physModel && m_physModel->m_kind == kRagdollKind)
        return;
    m_angle.x = 0.0f;
    m_angle.z = 0.0f;
    if (m_bCrouch)
    {
        // The root bone is moved along with the position because the ragdoll is created from the
        // bones below.
        m_pos.y += 0.5f;
        if (m_model)
            if (cBone* root = m_model->GetModel())
                root->SetPos(m_pos);
    }
    if (m_physModel)
    {
        // Read before the body is deleted; the ragdoll is added to this same manager.
        cPhysManager* manager = m_physModel->m_physManager;
        // The manager has to let go of the body before it is deleted, or it would keep a dangling
        // pointer.
        if (manager)
            manager->RemoveObject(m_physModel, 0, 1);
        SDELETE(m_physModel);
        m_physModel = nullptr;
        // A character whose model file is missing (said when it loaded) dies without a ragdoll.
        cBone* root = m_model ? m_model->GetModel() : nullptr;
        if (manager && root)
        {
            cPhysHumanSoft* ragdoll = SNEW cPhysHumanSoft;
            // On failure m_physModel stays null, and IsDeathEnded then reports the ragdoll death
            // as ended at once.
            if (!ragdoll->Create(root))
                SDELETE(ragdoll);
            else
            {
                if (GetLastHitType() == -1)
                {
                    // Tilts the push upwards: (2, 0, 0) becomes (1, 0, 0), then (5, 5, 0). The
                    // impulse below is normalized again, so the factor 5 shows only in the stored
                    // direction, not in the push of length 0.1.
                    cVector3 unit = direction;
                    unit.Normalize();
                    direction = VectorScale(VectorAdd(unit, cVector3(0.0f, 1.0f, 0.0f)), 5.0f);
                }
                cVector3 impulse = direction;
                impulse.Normalize();
                ragdoll->ApplyImpulse(GetLastHitType(), VectorScale(impulse, 0.1f));
                ragdoll->m_testColisions = -8;
                ragdoll->m_solveColisions = -8;
                ragdoll->m_ignoreColisions = 7;
                manager->AddSoftHuman(ragdoll);
                ragdoll->m_entity = this;
                m_physModel = ragdoll;
                m_properties |= kPropRagdoll;
                // Fills the dead bones at once, so they hold a pose before EndDie stores the final
                // one.
                ragdoll->MeshBonesGetPos(reinterpret_cast<tRagdollPose*>(m_deadBones));
            }
        }
    }
    m_lifeTime = 0.0;
    UNGUARD;
}

int cObjCharacter::IsDeathEnded()
{
    GUARD("cObjCharacter::IsDeathEnded");
    if (g_gameSettings.ragdollDeaths)
    {
        // A ragdoll death lasts while the ragdoll's body is active. The ragdoll stays linked here;
        // EndDie still needs it for the last pose.
        if (m_physModel && m_physModel->m_kind == kRagdollKind && m_physModel->m_body &&
            m_physModel->m_body->m_active)
            return 0;
        m_properties |= kPropDeathEnded;
        return 1;
    }
    cBone* root = m_model ? m_model->GetModel() : nullptr;
    // An animated death needs both the animation finished and, below, the body at rest before the
    // body is unlinked.
    if (root && root->GetAnimationStatus() < 1.0f)
        return 0;
    if (m_physModel && m_physModel->m_body && m_physModel->m_body->m_active)
        return 0;
    UnlinkWithPhysics(1);
    m_properties |= kPropDeathEnded;
    return 1;
    UNGUARD;
}

cVector3 cObjCharacter::GetDeathPoolPosition()
{
    GUARD("cObjCharacter::GetDeathPoolPosition");
    cVector3 at = m_pos;
    if (const char* name = HitZone(GetLastHitType()).m_bone)
        if (cBone* bone = GetBone(name))
        {
            // The fourth row of the bone's matrix holds its translation.
            const cMatrix4* tm = bone->GetTM(GetGlobalTime());
            at.Set(tm->m[3][0], tm->m[3][1], tm->m[3][2]);
        }
    return VectorAdd(at, cVector3(0.0f, 0.1f, 0.0f));
    UNGUARD;
}

void cObjCharacter::EndDie()
{
    GUARD("cObjCharacter::EndDie");
    if (m_physModel)
    {
        // The final pose must be copied out before the unlink on the next step gives up the body.
        if (m_physModel->m_kind == kRagdollKind)
            static_cast<cPhysHumanSoft*>(m_physModel)
                ->MeshBonesGetPos(reinterpret_cast<tRagdollPose*>(m_deadBones));
        UnlinkWithPhysics(1);
        m_properties &= static_cast<uint16_t>(~kPropRagdoll);
    }
    if (cEntityServer* server = EntityServerOf(this))
        server->SendFXPool(GetDeathPoolPosition(), 0);
    UNGUARD;
}

cEntityReplicator* cObjCharacter::GetAIStats(tAIStats* out)
{
    GUARD("cObjCharacter::GetAIStats");
    if (out)
    {
        out->m_hitsTaken = m_nHitsTaken;
        out->m_shotsFired = m_nShotsFired;
        out->m_hits = m_nHits;
        // Scaled to percent before the division: 7 hits of 20 shots give 700 / 20 = 35. The test
        // avoids dividing by zero.
        out->m_accuracy = m_nShotsFired ? float(m_nHits * 100) / float(m_nShotsFired) : 0.0f;
        out->m_health = m_health;
        out->m_civiliansKilled = m_nCiviliansKilled;
        out->m_hostilesNeutralized = m_nHostilesNeutralized;
        out->m_explosivesUsed = m_nExplosivesUsed;
        out->m_explosivesKills = m_nExplosivesKills;
    }
    // Returned even when no output record was passed.
    return GetReplicator();
    UNGUARD;
}
