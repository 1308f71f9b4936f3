// The AI base class: its class data and keys, its life (construction, spawn, presence), its
// target and hint-node walk, and how it answers bumps, uses and damage.
#include "objects/ai/ObjBaseAI.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjHintNode.h"
#include "objects/character/CharacterInternal.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjBaseAI::s_replicator = {
    "cObjBaseAI",
    static_cast<int32_t>(sizeof(cObjBaseAI)),
    "obj_baseai",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF00FF,
    "base ai",
    "model,health,placement radius,presence options,probability of presence,related entity "
    "name,target,target_name,weapon to arm,ammo",
};

cEntityClassKeys cObjBaseAI::s_classKeys(&cObjBaseAI::s_replicator, &cObjCharacter::s_classKeys,
                                         1.2f, 3.6f, 1.2f, -1.2f, -3.6f, -1.2f);

int g_nAttackingTangos = 0;

namespace
{
// The weapon choices of both weapon keys and the class each creates.
struct tWeaponChoice
{
    int m_value;
    const char* m_label;
    const char* m_className;
};
// Several choices create the same class: 1, 2, 14 and 17 all give "weapon_m9". The number is what
// the key holds and what WeaponClassOf looks up, so renumbering an entry changes the weapon of
// every AI that uses it.
const tWeaponChoice kWeaponChoices[] = {
    {-1, "None", nullptr},
    {1, "P357", "weapon_m9"},
    {2, "M9", "weapon_m9"},
    {3, "M590", "weapon_m870"},
    {4, "RPGL", "weapon_rpgl"},
    {5, "SLR", "weapon_udr"},
    {6, "MP_5C", "weapon_mp_5s"},
    {7, "MP_5S", "weapon_mp_5s"},
    {8, "M47AR", "weapon_m47ar"},
    {9, "M10", "weapon_uzi"},
    {10, "USR", "weapon_m25"},
    {11, "M4A1", "weapon_m4"},
    {12, "UDR", "weapon_udr"},
    {13, "M870", "weapon_m870"},
    {14, "K40", "weapon_m9"},
    {15, "M25", "weapon_m25"},
    {16, "Uzi", "weapon_uzi"},
    {17, "M1911A1", "weapon_m9"},
    {18, "Grenade", "weapon_grenade"},
    {19, "AALauncher", "weapon_aalauncher"},
    {20, "GrenadeLauncher", "weapon_grenadelauncher"},
    {21, "LaserDesignator", "weapon_laserdesignator"},
};

// Null stands both for "None" (-1) and for a value not in the table, so GiveKeyWeapon gives
// nothing in either case.
const char* WeaponClassOf(int value)
{
    for (const tWeaponChoice& c : kWeaponChoices)
        if (c.m_value == value)
            return c.m_className;
    return nullptr;
}

// Each new element is put in front of the list so far, so the table is walked from its end to keep
// its order. Each weapon key calls this and gets a list of its own.
tItemListElement* WeaponChoices()
{
    tItemListElement* list = nullptr;
    for (int i = int(sizeof kWeaponChoices / sizeof kWeaponChoices[0]) - 1; i >= 0; --i)
        list = NewItemListElement(kWeaponChoices[i].m_value, kWeaponChoices[i].m_label, list);
    return list;
}

cKeyIntProperty
    s_keyProbability("probability of presence",
                     "Probability that the entity will be spawned on a scale from 1 to 100", 100);
cKeyFloatProperty s_keyPlacementRadius("placement radius",
                                       "Radius around the entity where it will be randomly placed",
                                       0.0f);
cKeyChoiceProperty s_keyPresenceOptions(
    "presence options", "Presence options", 1,
    NewItemListElement(
        1, "No relation",
        NewItemListElement(2, "Present only if related entity present",
                           NewItemListElement(3, "Present only if related entity not present",
                                              nullptr))));
// Value 1 is the bit Spawn tests to put a weapon in the AI's hands.
cKeyFlagsProperty s_keyProperties("properties", "ai properties", 0,
                                  NewItemListElement(1, "Weapon In Hands", nullptr));
cKeyStringProperty s_keyRelatedEntity("related entity name", "Related entity name", "");
cKeyIntProperty s_keyAmmo("ammo", "initial ammo", 0);
cKeyIntProperty s_keyAmmoSecondary("ammo secondary", "initial ammo for secondary weapon", 0);
cKeyChoiceProperty s_keyWeaponToArm("weapon to arm", "Weapon to arm", -1, WeaponChoices());
cKeyChoiceProperty s_keyWeaponSecondary("weapon secondary", "Weapon to arm as secondary", -1,
                                        WeaponChoices());

// Only makes the keys known to the class. A new key also needs its branch in ParseKey, which is
// where a value reaches its field.
int RegisterBaseAIKeys()
{
    cKeyList& keys = cObjBaseAI::s_classKeys.m_keys;
    keys.Add(&s_keyProbability);
    keys.Add(&s_keyPlacementRadius);
    keys.Add(&s_keyPresenceOptions);
    keys.Add(&s_keyProperties);
    keys.Add(&s_keyRelatedEntity);
    keys.Add(&s_keyAmmo);
    keys.Add(&s_keyAmmoSecondary);
    keys.Add(&s_keyWeaponToArm);
    keys.Add(&s_keyWeaponSecondary);
    return keys.Count();
}
// The initialiser is what runs the registration at program start. It must stay below s_classKeys
// and the key objects: within one source file such objects are built in the order they are
// written.
const int s_baseAIKeyCount = RegisterBaseAIKeys();

// A uniform value in [-r, r] from one draw.
float RandomInRadius(float r)
{
    // For r = 4, a draw of 0 gives -4, a draw of 32767 gives 4, and the middle of the range gives
    // about 0.
    return (float(rand()) / 32767.0f) * 2.0f * r - r;
}

// Null answers 0. The casts to cObjHintNode in this file rest on this test.
int IsHintNode(cObjEntity* entity)
{
    return entity && entity->IsEntityKindOf("info_hintnode");
}
} // namespace

cObjEntity* CreatecObjBaseAI()
{
    GUARD("CreatecObjBaseAI");
    return SNEW cObjBaseAI;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjBaseAI::cObjBaseAI()
    : m_nProbability(100), m_fPlacementRadius(0.0f), m_nPresenceOptions(1), m_nAIProperties(0),
      m_szRelatedEntity(nullptr), m_nAmmo(0), m_nAmmoSecondary(0), m_nWeaponToArm(-1),
      m_nWeaponSecondary(-1), m_bGiveWeapons(1), m_bJustSpawned(0), m_bHintWalker(0),
      m_aiTarget(nullptr), m_vTargetPos(0, 0, 0), m_vPoint(0, 0, 0), m_vLastPos(0, 0, 0),
      m_pLastTarget(nullptr), m_pDamageInflictor(nullptr), m_pSpotedTarget(nullptr),
      m_pUserEntity(nullptr), m_pDeadEntity(nullptr), m_pFiringEntity(nullptr),
      m_vWeaponSoundPos(0, 0, 0), m_vMoveSoundPos(0, 0, 0), m_vDieSoundPos(0, 0, 0),
      m_vExplosionPos(0, 0, 0), m_fFollowTimeOut(0.0f), m_nDifficulty(0), m_fTaskTimer(0.0f),
      m_fRotateLeft(0.0f), m_nBurst(0), m_nAmmoAtAttack(0), m_bWeaponReady(0), m_fStress(0.0f),
      m_pSchedule(nullptr), m_nScheduleCode(0), m_interruptMask(0), m_nCurrentTask(0),
      m_nTaskStatus(0), m_nMonsterState(0), m_nIdealMonsterState(1), m_nConditions(0), m_nMemory(0),
      m_nFailSchedule(19), m_fFrameTime(0.0f), m_fLookTimer(0.0f), m_fReactionTime(1.0f),
      m_fBlindTime(0.0f), m_fSightRange(30.0f), m_nDestinationStatus(-1), m_fThinkTime(0.0f),
      m_bDisabled(0), m_fStopCheckClock(0.0f), m_vStopCheckPos(-1, -1, -1), m_seenEntities{},
      m_nSeenEntities(0), m_soundCategories{}, m_fCategoryPeriod{}, m_fCategoryTimer{},
      m_nCategoryPending{}, m_nLastSound(-1), m_pathNodeBuf(nullptr), m_nPathNodeBufSize(0),
      m_nPathNodeBufCount(0), m_vPathGoal(0, 0, 0), m_vPathStart(0, 0, 0), m_pDestination(nullptr),
      m_bDestinationActive(0), m_bDestinationNewPath(0), m_fDestinationRadius(0.5f),
      m_pCollider(nullptr), m_bStuckActive(0), m_nStuckSamples(0), m_nStuckCount(0),
      m_bMakingWay(0), m_bSteppingAside(0), m_bWasStanding(0), m_nBumpWalkMode(1),
      m_vColliderPos(0, 0, 0), m_vColliderAngle(0, 0, 0), m_bMakeWayKeepFacing(1),
      m_vStrafePoint(0, 0, 0), m_bDodging(0), m_fAvoidTime(0.0f), m_fClosestDist(0.0f),
      m_nPainState(-1), m_nPainHitType(0), m_nPainLoops(-1), m_nPainLoopsMin(2), m_nPainLoopsMax(3),
      m_bAvoidingGrenade(0)
{
    GUARD("cObjBaseAI::cObjBaseAI");
    // The AI walks by point lists: the plain direction moves only animate its body.
    m_bPathDriven = 1;
    // Spawn calls InitAI again, so what it sets here holds only until then.
    InitAI();
    // The first look comes up to two seconds late, so AIs spawned together do not look at once.
    m_fLookTimer = (float(rand()) / 32767.0f) * 2.0f - 2.0f;
    // Relies on the zero size and count from the initialiser list: nothing is copied or freed, and
    // room for 100 nodes is there from the start.
    ResizeNodeBuf(100);
    InitStuckDetector();
    UNGUARD;
}

cObjBaseAI::~cObjBaseAI()
{
    GUARD("cObjBaseAI::~cObjBaseAI");
    // References to other entities are let go first, then the memory this AI owns: the related
    // entity's name, the node buffer and the path request's arrays.
    ReleaseReferencedEntities();
    if (m_szRelatedEntity)
    {
        SFREE(m_szRelatedEntity);
        m_szRelatedEntity = nullptr;
    }
    if (m_pathNodeBuf)
    {
        SFREE(m_pathNodeBuf);
        m_pathNodeBuf = nullptr;
    }
    m_pathRequest.FreeArrays();
    UNGUARD;
}

cEntityReplicator* cObjBaseAI::GetReplicator()
{
    return &s_replicator;
}

void cObjBaseAI::DumpKeys(FILE* file)
{
    GUARD("cObjBaseAI::DumpKeys");
    if (!s_classKeys.m_written)
        LogPrintf(LOG_SYSTEM, "exporting '%s'\n", s_replicator.m_scriptName);
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Names are compared without regard to case. A key of this class is stored and answered with 1;
// one that is not goes on to the character, whose answer is returned.
int cObjBaseAI::ParseKey(const char* key, const char* value)
{
    GUARD("cObjBaseAI::ParseKey");
    if (TextEqualNoCase(key, s_keyProbability.m_name))
    {
        m_nProbability = s_keyProbability.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyPlacementRadius.m_name))
    {
        m_fPlacementRadius = s_keyPlacementRadius.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyPresenceOptions.m_name))
    {
        m_nPresenceOptions = s_keyPresenceOptions.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyProperties.m_name))
    {
        m_nAIProperties = s_keyProperties.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyRelatedEntity.m_name))
    {
        // The key may be read more than once, so the earlier name is freed first. The string from
        // Read then belongs to the AI, and the destructor frees it.
        if (m_szRelatedEntity)
            SFREE(m_szRelatedEntity);
        m_szRelatedEntity = s_keyRelatedEntity.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAmmo.m_name))
    {
        m_nAmmo = s_keyAmmo.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAmmoSecondary.m_name))
    {
        m_nAmmoSecondary = s_keyAmmoSecondary.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyWeaponToArm.m_name))
    {
        m_nWeaponToArm = s_keyWeaponToArm.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyWeaponSecondary.m_name))
    {
        m_nWeaponSecondary = s_keyWeaponSecondary.Read(value);
        return 1;
    }
    return cObjCharacter::ParseKey(key, value);
    UNGUARD;
}

// Puts the mind back to its start: no schedule, no conditions, no memory, no target, heading for
// the idle state. It runs in the constructor and again as the last step of Spawn.
void cObjBaseAI::InitAI()
{
    GUARD("cObjBaseAI::InitAI");
    m_fSightRange = 30.0f;
    m_nMonsterState = MONSTERSTATE_NONE;
    m_nIdealMonsterState = MONSTERSTATE_IDLE;
    m_pSchedule = nullptr;
    m_nScheduleCode = 0;
    m_nCurrentTask = 0;
    m_nTaskStatus = TASKSTATE_STARTING;
    m_nConditions = 0;
    m_nMemory = 0;
    // Set to null without releasing: at construction there is nothing, and a spawn follows a
    // construction.
    m_aiTarget = nullptr;
    m_pDamageInflictor = m_pSpotedTarget = m_pUserEntity = m_pDeadEntity = m_pFiringEntity =
        nullptr;
    m_fTaskTimer = m_fFrameTime = m_fBlindTime = m_fStress = 0.0f;
    m_bDisabled = 0;
    // An AI without a target name walks hint nodes from the start; one with a name does not until
    // something uses it, since AcceptUse and Use set the flag. The name counts as it stands at
    // spawn, because Spawn runs this again.
    m_bHintWalker = (!m_targetName || !*m_targetName) ? 1 : 0;
    InitSoundCategories();
    m_vStopCheckPos.Set(-1.0f, -1.0f, -1.0f);
    m_fStopCheckClock = 0.0f;
    UNGUARD;
}

void cObjBaseAI::Precache()
{
    GUARD("cObjBaseAI::Precache");
    cObjCharacter::Precache();
    PrecacheSoundCategories();
    UNGUARD;
}

namespace
{
// One key weapon: created, spawned, armed with its rounds and carried.
void GiveKeyWeapon(cObjBaseAI* ai, int choice, int ammo)
{
    GUARD("GiveKeyWeapon");
    // "None" and unknown choices leave here without a log line; only a class that yields no weapon
    // is reported as an error.
    const char* className = WeaponClassOf(choice);
    if (!className)
        return;
    cObjEntityItem* item = CreateItemByName(ai, className);
    cObjEntityWeapon* weapon = item ? AsWeapon(item) : nullptr;
    // Covers two failures: no item was created, or the item is not a weapon. In the second case
    // the item must be released here, because nobody has taken it over yet.
    if (!weapon)
    {
        if (item)
            item->InternalRelease();
        LogPrintf(LOG_AI, "ERROR: no '%s' weapon\n", className);
        return;
    }
    weapon->Spawn();
    weapon->SetFireMode(3, 1);
    weapon->SetAmmo(ammo, 1);
    weapon->SetItemType();
    PlaceAtOrigin(weapon);
    // Handed over last, so the weapon enters the inventory already spawned, loaded and placed.
    ai->AddItem(weapon, 1);
    UNGUARD;
}
} // namespace

// Arms the AI, draws whether it is present, moves it to its random place, and only then resets its
// mind.
void cObjBaseAI::Spawn()
{
    GUARD("cObjBaseAI::Spawn");
    cObjCharacter::Spawn();
    // Both weapons hang on the primary key: with "weapon to arm" at None, a secondary weapon is
    // not given either. Menu agents get none.
    if (!m_bMenuAgent && m_nWeaponToArm != -1 && m_bGiveWeapons)
    {
        // Rounds from 1 to 1000 are taken as given and anything else becomes 99999. So the key's
        // default of 0 means 99999 rounds, as does 1001.
        const int ammo = (m_nAmmo <= 0 || m_nAmmo > 1000) ? 99999 : m_nAmmo;
        GiveKeyWeapon(this, m_nWeaponToArm, ammo);
        const int ammo2 =
            (m_nAmmoSecondary < 1 || m_nAmmoSecondary > 1000) ? 99999 : m_nAmmoSecondary;
        GiveKeyWeapon(this, m_nWeaponSecondary, ammo2);
        // Done after both weapons are carried, so the switch has them to choose from.
        if (m_nAIProperties & 1)
            SwitchFiringWeapon();
    }
    m_bJustSpawned = 1;
    // Only an AI that names no related entity goes through the draw.
    if (!m_szRelatedEntity || !*m_szRelatedEntity)
    {
        // Gives 0 to 100, which is 101 outcomes. A probability of 100 is never below the draw, so
        // that AI stays; 50 stays for the draws 0 to 50, 51 of the 101.
        const int r = rand() % 101;
        // Only marks the AI for removal: the rest of Spawn still runs on it.
        if (m_nProbability < r)
            m_flags |= kEntityFlagRemove;
    }
    PlaceInRadius();
    // InitAI nulls the target and the other entity pointers without releasing them, so no step
    // before this one in Spawn may take a target, or its reference would be lost.
    InitAI();
    UNGUARD;
}

// The two axes are drawn separately, so the AI lands in a square, not a circle: with a radius of
// 10 it can end up about 14 units away, in a corner. Its height is kept.
void cObjBaseAI::PlaceInRadius()
{
    GUARD("cObjBaseAI::PlaceInRadius");
    const float r = m_fPlacementRadius;
    // Written as a negation so that a value that is not a number leaves here too; an infinite one
    // passes and is caught by the next test.
    if (!(r > 0.0f))
        return;
    // A level's keys are outside input: an endless radius would leave the AI nowhere.
    if (!std::isfinite(r))
    {
        LogPrintf(LOG_DATA, "AI '%s': placement radius %f is not a distance, the AI stays put\n",
                  m_name ? m_name : "", double(r));
        return;
    }
    cVector3 pos = m_pos;
    pos.x += RandomInRadius(r);
    pos.z += RandomInRadius(r);
    SetPos(pos);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Target and hint-node walk.

void cObjBaseAI::SetTarget(cObjEntity* entity)
{
    // Keeps three things in step with m_aiTarget: the reference, the node's occupied mark and the
    // targeted count of other entities. ResetTarget undoes each of them, so the target should
    // change only through this pair. The AI's own m_pointTarget is a member and is left out of the
    // reference counting.
    GUARD("cObjBaseAI::SetTarget");
    // The new reference is taken before the old one goes: when the target is set again to the
    // entity it holds, and the AI's reference is its last, the entity must not be freed between.
    if (entity && entity != &m_pointTarget)
        entity->AddRef();
    // Must come before the new target is marked: when the same hint node is set again, it is freed
    // here and occupied once more below. The other order would leave it free while in use.
    ResetTarget();
    // A null entity therefore just clears the target.
    if (!entity)
        return;
    cVector3 gun;
    entity->GetGunPos(gun);
    if (IsHintNode(entity))
    {
        cObjHintNode* node = static_cast<cObjHintNode*>(entity);
        node->Occupy(1);
        // Scatters the goal within the node's stop radius on both ground axes, so AIs sent to the
        // same node do not all head for one exact spot.
        const float r = node->m_fStopRadius;
        gun.x += RandomInRadius(r);
        gun.z += RandomInRadius(r);
    }
    else
        ++entity->m_nTargetedCount;
    // A copy of the position at this moment: it does not follow a target that moves on.
    m_vTargetPos = gun;
    m_aiTarget = entity;
    UNGUARD;
}

void cObjBaseAI::ResetTarget()
{
    GUARD("cObjBaseAI::ResetTarget");
    cObjEntity* target = m_aiTarget;
    if (!target)
        return;
    if (IsHintNode(target))
        static_cast<cObjHintNode*>(target)->Occupy(0);
    else
        --target->m_nTargetedCount;
    // Cleared before the release, which may be the last one: nothing run by it can then find a
    // pointer to a freed entity in this AI.
    m_aiTarget = nullptr;
    if (target != &m_pointTarget)
        target->InternalRelease();
    UNGUARD;
}

// Picks the next stop of the walk. With a target key the AI follows the chain of names; when there
// is no key or the chain gives no next entity, it falls back to a free node nearby. An AI that is
// not a hint walker loses its target.
void cObjBaseAI::FindHintNode()
{
    GUARD("cObjBaseAI::FindHintNode");
    if (!m_bHintWalker)
    {
        ResetTarget();
        return;
    }
    if (m_target && *m_target)
    {
        // On a node the chain goes on from that node; otherwise it starts from the AI's own target
        // key.
        cObjEntity* next =
            IsHintNode(m_aiTarget) ? m_aiTarget->FindNextTarget(nullptr) : FindNextTarget(nullptr);
        if (next)
        {
            SetTarget(next);
            return;
        }
    }
    FindRandomHintNode();
    UNGUARD;
}

// Makes no random draw: it takes the first free node, in the order of the search, within 15 units.
// The node just left is passed over, so the AI does not pick it again at once. With no free node
// it ends up without a target.
void cObjBaseAI::FindRandomHintNode()
{
    GUARD("cObjBaseAI::FindRandomHintNode");
    if (!m_bHintWalker)
    {
        ResetTarget();
        return;
    }
    cObjEntity* found[10];
    const int count = GetEntitiesInSphere(found, 10, 15.0f, g_world);
    // "Not the previous target" compares against the target just dropped.
    cObjEntity* previous = m_aiTarget;
    // The extra reference keeps the old target alive past ResetTarget, so its address cannot pass
    // to another entity while it is compared below. It is given back at the end.
    if (previous && previous != &m_pointTarget)
        previous->AddRef();
    // Also frees the node held so far, and leaves the target null in case the loop finds nothing.
    ResetTarget();
    for (int i = 0; i < count; ++i)
    {
        cObjEntity* e = found[i];
        // The kind test comes before the cast: the sphere can return entities that are not hint
        // nodes.
        if (!IsHintNode(e) || e == previous || static_cast<cObjHintNode*>(e)->IsOccupied())
            continue;
        SetTarget(e);
        break;
    }
    if (previous && previous != &m_pointTarget)
        previous->InternalRelease();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Bumps, uses and damage.

void cObjBaseAI::OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction)
{
    GUARD("cObjBaseAI::OnHit");
    (void)point;
    (void)direction;
    // Bumps are ignored while the AI is already making way, so the state recorded at the first one
    // is not overwritten. StopMakingWay opens it to the next bump.
    if (m_bMakingWay || !other || !other->IsEntityKindOf("obj_character") || m_bDead)
        return;
    m_bMakingWay = 1;
    // The AI's own state before it gives way: whether it stood still and, on the next line, how it
    // walked.
    m_bWasStanding = (m_nWalkFlags & WALK_MOVING) == 0 ? 1 : 0;
    m_nBumpWalkMode = m_nWalkMode;
    // Position and angle are copied as they were at the bump, so they do not change when the other
    // one walks on.
    m_vColliderPos = other->m_pos;
    m_vColliderAngle = other->m_angle;
    UNGUARD;
}

// Shared test for classes that limit how often they are used; the caller owns the time of the last
// accepted use.
bool cObjBaseAI::AcceptUse(cObjEntity* activator, uint32_t& lastUse, uint32_t interval)
{
    if (!activator)
        return false;
    // Set before the remaining tests, so a use that is then refused, by a non-character or too
    // early, still turns the AI into a hint walker.
    m_bHintWalker = 1;
    if (m_bDead || !activator->IsEntityKindOf("obj_character"))
        return false;
    const uint32_t now = GetTickCount();
    // A last use of 0 means none so far. The unsigned difference stays right when the tick count
    // wraps: from 0xFFFFFF00 to 0x00000100 it gives 512 ms.
    if (lastUse != 0 && now - lastUse < interval)
        return false;
    // Only an accepted use moves the time, so pressing again and again does not lengthen the wait.
    lastUse = now;
    return true;
}

// The first use of an AI that is not yet a hint walker only makes it one. Later uses by a
// character raise COND_USED and keep that character as the user; a dead AI ignores them.
void cObjBaseAI::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjBaseAI::Use");
    (void)mode;
    if (!activator)
        return;
    if (m_bHintWalker)
    {
        if (!m_bDead && activator->IsEntityKindOf("obj_character"))
        {
            m_nConditions |= COND_USED;
            SetUserEntity(activator);
        }
        return;
    }
    m_bHintWalker = 1;
    UNGUARD;
}

void cObjBaseAI::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                      const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjBaseAI::Hurt");
    // God mode leaves out only the base damage: the inflictor is still recorded and the AI still
    // reacts to the hit.
    if (!g_aiGodMode)
        cObjCharacter::Hurt(amount, inflictor, attacker, point, direction, damageType);
    // Goes by the inflictor, not the attacker, so damage dealt through something that is not a
    // character leaves the recorded one unchanged.
    if (inflictor && inflictor->IsEntityKindOf("obj_character"))
        SetDamageInflictor(inflictor);
    // Tested after the base class has taken the damage, so m_health is the new value. An AI
    // already in the dead state gets COND_HURT, so a hit on it does not start the dying again.
    if (m_health > 0.0f || m_nMonsterState == MONSTERSTATE_DEAD)
        m_nConditions |= COND_HURT;
    else
    {
        SetIdealMonsterState(MONSTERSTATE_DEAD);
        m_nConditions |= COND_DYING;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Small services.

int cObjBaseAI::GetCharacterStress()
{
    // Each band includes its upper end: 1.0 gives 1, 1.5 gives 2 and 4.0 gives 4. A stress below 0
    // or above 4 gives 255.
    if (m_fStress >= 0.0f && m_fStress <= 1.0f)
        return 1;
    if (m_fStress > 1.0f && m_fStress <= 2.0f)
        return 2;
    if (m_fStress > 2.0f && m_fStress <= 3.0f)
        return 3;
    if (m_fStress > 3.0f && m_fStress <= 4.0f)
        return 4;
    return 255;
}

int cObjBaseAI::IsMakingWay()
{
    return m_bMakingWay;
}

void cObjBaseAI::StopMakingWay()
{
    m_bMakingWay = 0;
}

// The base AI does nothing for these four: it keeps no stress or command logic of its own.
void cObjBaseAI::UpdateStress() {}
void cObjBaseAI::ResetCommands() {}
void cObjBaseAI::UpdateCommands() {}
void cObjBaseAI::ExecuteCommands() {}

// Only a knife in use shortens the range, to 1.5 units; an unarmed AI gets 20 like one with a gun.
float cObjBaseAI::GetAttackRange()
{
    GUARD("cObjBaseAI::GetAttackRange");
    cObjEntityWeapon* weapon = GetHandWeapon();
    if (HasWeaponArmed() && weapon && weapon->IsEntityKindOf("weapon_knife"))
        return 1.5f;
    return 20.0f;
    UNGUARD;
}

int cObjBaseAI::WeaponHasAmmo()
{
    GUARD("cObjBaseAI::WeaponHasAmmo");
    // Without an armed weapon the answer is 1, so an unarmed AI does not count as out of
    // ammunition.
    if (!HasWeaponArmed())
        return 1;
    cObjEntityWeapon* weapon = GetHandWeapon();
    // The number of rounds itself, not just 0 or 1; armed but with no weapon in hand counts as
    // empty.
    return weapon ? weapon->GetTotalAmmo(1) : 0;
    UNGUARD;
}

// Zero ends the idling through Stop. Any other value halts the body and picks one of the ten moves
// 16 to 25, except that a weeping AI keeps the move it has.
void cObjBaseAI::SetIdle(int flag)
{
    GUARD("cObjBaseAI::SetIdle");
    if (!flag)
    {
        Stop(1);
        return;
    }
    if (m_physModel)
        USER_STOP(m_physModel);
    m_nWalkFlags = 0;
    if (!m_bWeep)
        SetMove(16 + rand() % 10);
    UNGUARD;
}

void cObjBaseAI::Fright()
{
    GUARD("cObjBaseAI::Fright");
    // The modulo in each draw below must match the length of its table: 10 here, 9 for the other
    // one.
    static const int kMale[10] = {27, 28, 30, 31, 32, 33, 34, 36, 37, 75};
    static const int kOther[9] = {26, 27, 29, 30, 35, 74, 75, 76, 77};
    if (m_physModel)
        USER_STOP(m_physModel);
    m_nWalkFlags = 0;
    // The body is halted in any case, but a weeping AI is not given a fright move.
    if (m_bWeep)
        return;
    if (m_nSex == 1)
        SetMove(kMale[rand() % 10]);
    else
        SetMove(kOther[rand() % 9]);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Path requests.

void cObjBaseAI::ResizeNodeBuf(int count)
{
    // The buffer only grows; a smaller or equal count changes nothing. Growing moves it, so a
    // pointer into the old buffer is dead after this call.
    GUARD("cObjBaseAI::ResizeNodeBuf");
    if (count <= m_nPathNodeBufSize)
        return;
    cVector3* grown = static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * size_t(count)));
    // Only the nodes in use are copied, and the old buffer is freed after that. The rest of the
    // new buffer is not filled in.
    for (int i = 0; i < m_nPathNodeBufCount; ++i)
        grown[i] = m_pathNodeBuf[i];
    if (m_pathNodeBuf)
        SFREE(m_pathNodeBuf);
    m_pathNodeBuf = grown;
    m_nPathNodeBufSize = count;
    UNGUARD;
}

// Does nothing here. The path searches call it with 0 before and 1 after each search, before they
// look at the result, so the pair stays balanced when a search fails.
void cObjBaseAI::BlockCurrentNodes(int flag)
{
    (void)flag;
}

// Starts a path to the goal and keeps the goal and flags, so that GetNextPathNode can ask again.
// Returns 0 only when the search fails; a request still waiting for its search also gives 1.
int cObjBaseAI::GetFirstPathNode(const cVector3& goal, cObjEntity* entity, int flags)
{
    GUARD("cObjBaseAI::GetFirstPathNode");
    (void)entity;
    cPathGrid* grid = g_world ? GetWorldPathGrid() : nullptr;
    // Without a grid this answers 1 and leaves the request untouched, while GetNextPathNode then
    // answers 0.
    if (!grid)
        return 1;
    cVector3 gun;
    GetGunPos(gun);
    // The path starts at the gun position, not at the feet.
    m_pathRequest.m_start = gun;
    m_pathRequest.m_goal = goal;
    m_pathRequest.m_height = -1.0f;
    m_pathRequest.m_currentNode = 0;
    BlockCurrentNodes(0);
    const int found = grid->FindSolution(&m_pathRequest, this, m_aiTarget, flags);
    BlockCurrentNodes(1);
    if (!found)
    {
        // The waiting mark goes too; otherwise GetNextPathNode would repeat the failed search.
        m_pathRequest.m_pathCount = 0;
        m_bPathWaiting = 0;
        return 0;
    }
    GetGunPos(m_vPathStart);
    m_vPathGoal = goal;
    // Beyond the grid's searches of this frame the request only stands still: no zones yet.
    m_bPathWaiting = m_pathRequest.m_primaryCount <= 0 ? 1 : 0;
    m_nPathFlags = flags;
    return 1;
    UNGUARD;
}

// Has three cases: a waiting request is asked for again from where the AI now stands, a request
// with zones is continued, and one without zones is at its end and gives 0.
int cObjBaseAI::GetNextPathNode(cObjEntity* entity, int flags)
{
    GUARD("cObjBaseAI::GetNextPathNode");
    (void)entity;
    cPathGrid* grid = g_world ? GetWorldPathGrid() : nullptr;
    if (grid && m_bPathWaiting)
    {
        // A stand-still stretch given for want of a search: the search is asked for again.
        const cVector3 goal = m_vPathGoal;
        // Uses the flags kept from the first request, not the ones passed to this call.
        return GetFirstPathNode(goal, entity, m_nPathFlags);
    }
    if (!grid || m_pathRequest.m_primaryCount <= 0)
        return 0;
    BlockCurrentNodes(0);
    const int next = grid->ContinueSolution(&m_pathRequest, this, m_aiTarget, flags);
    BlockCurrentNodes(1);
    if (!next)
    {
        // Empties the path, so no points of the last stretch remain to be walked.
        m_pathRequest.m_pathCount = 0;
        return 0;
    }
    return 1;
    UNGUARD;
}
