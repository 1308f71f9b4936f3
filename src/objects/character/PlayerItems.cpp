// The player's footsteps, use and pick-up, the carried movable object, the capture-the-flag
// flag, the skin, the single-player loadout, the precache and the status message.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "objects/EntityServer.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/SavedGame.h"
#include "objects/character/CharacterInternal.h"
#include "objects/character/Player.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"
#include "objects/mover/Movable.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysPicker.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <cstdio>
#include <cstring>

namespace
{
// The model slot the worn flag hangs in (the hand keeps slot 0).
inline constexpr int kFlagSlot = 1;

// The cast to cPhysPicker is unchecked, so the type test is what makes it valid: only a joint
// built as type 8, as PickObjectFromGround does, gives a picker. A null joint or another type
// gives null.
cPhysPicker* PickerOf(cJoint* joint)
{
    return joint && joint->m_type == 8 ? static_cast<cPhysPicker*>(joint->m_pConstraint) : nullptr;
}
} // namespace

// The result is a row of m_stepSound, in the order of the name table in Precache. Rows 6 and 7 are
// never returned here, because PlayStepSound picks them itself for the creak and for water.
// Unlisted surfaces share row 0.
int GetStepGroupOfSurface(int surfaceType)
{
    switch (surfaceType)
    {
    case 0:
    case 2:
    case 3:
    case 8:
    case 10:
    case 12:
        return 1;
    case 1:
        return 4;
    case 4:
    case 9:
        return 2;
    case 13:
        return 5;
    case 16:
        return 3;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Footsteps.

int cObjPlayer::PlayStepSound(int running, int strafeDirection, const cVector3& forward, int ladder)
{
    // Nothing here advances m_timeStep; it is only compared and zeroed. Pace and volume follow
    // m_nWalkMode and m_bCrouch, while the running argument selects the kind sent with the sound
    // and rules out the creak.
    GUARD("cObjPlayer::PlayStepSound");
    cEntityServer* server = EntityServerOf(this);
    if (ladder)
    {
        // On a ladder the AI hears a step; nothing plays.
        if (m_timeStep > 0.6f)
        {
            if (server)
            {
                cVector3 gun;
                GetGunPos(gun);
                server->AddSoundEvent(9, VectorAdd(gun, cVector3(0.0f, 1.0f, 0.0f)), m_id, 0);
            }
            // Zeroed even without a server, so ladder steps stay more than 0.6 seconds apart
            // either way.
            m_timeStep = 0.0f;
        }
        return -1;
    }
    const bool run = m_nWalkMode == WALK_MODE_RUN;
    // Running outranks crouching for the interval, but the volume below still tells the two apart:
    // a crouched run steps every 0.3 seconds at 171 instead of 196.
    const float interval = run ? 0.3f : (m_bCrouch ? 0.5f : 0.39f);
    const uint8_t volume = run ? (m_bCrouch ? 171 : 196) : (m_bCrouch ? 131 : 141);
    if (!(m_timeStep > interval))
        return -1;
    const int kind = running ? 3 : 9;
    cVector3 point;
    GetGunPos(point);
    point.y += 0.001f;
    // Keeps the raised start of the ground ray, because the distance d is measured from that same
    // point.
    const float startHeight = point.y;
    const auto drawVariant = [this]()
    {
        // Redraws until the variant differs from the previous step's, whatever group that step
        // belonged to. With four variants another choice is always left, so the loop can end;
        // reducing kStepVariants to 1 could make it spin forever.
        int variant;
        do
            variant = rand() % kStepVariants;
        while (variant == m_lastStepSound);
        return variant;
    };
    // The offset is applied at right angles to forward in the horizontal plane. With forward (0,
    // 0, 1) and direction 1, x moves by -0.2 and z stays; direction 2 gives +0.2, and other values
    // leave the step centred.
    const float side = strafeDirection == 1 ? 0.2f : (strafeDirection == 2 ? -0.2f : 0.0f);
    int group = 7;
    int variant = 0;
    if (m_bInWater)
    {
        variant = drawVariant();
        point.x -= side * forward.z;
        point.z += side * forward.x;
        point.y -= 0.6f;
        if (server)
            server->SvSendPlaySound(m_stepSound[group * kStepVariants + variant], m_id, point, 201,
                                    0, kind);
    }
    else
    {
        if (!g_world)
            return -1;
        const cVector3 down(0.0f, -1.0f, 0.0f);
        tRayHit hit{};
        // Without ground within 2 units no step is due, and m_timeStep is left alone. The first
        // call that finds ground again therefore plays a step at once if the interval has already
        // passed.
        if (g_world->RayHit(point, down, 2.0f, &hit, 1589) != 1)
            return -1;
        const float d = VectorSubtract(hit.m_point, point).Length();
        group = GetStepGroupOfSurface(GetHitSurfaceType(hit, point, down, 2.0f));
        variant = drawVariant();
        point.x -= side * forward.z;
        point.z += side * forward.x;
        // Puts the sound 0.2 above the ground. With the gun at height 1.5 over ground at 0,
        // startHeight and d are both 1.501, which leaves 0.2.
        point.y = startHeight + 0.2f - d;
        if (server)
            server->SvSendPlaySound(m_stepSound[group * kStepVariants + variant], m_id, point,
                                    volume, 0, kind);
        // Walking on wood sometimes creaks as well.
        if (group == 4 && !running && rand() % 8 == 0)
        {
            // The creak comes on top of the wood step, on average one time in eight. It draws its
            // own variant and leaves the one remembered and returned untouched.
            const int creak = rand() % kStepVariants;
            if (server)
                server->SvSendPlaySound(m_stepSound[6 * kStepVariants + creak], m_id, point, 201, 0,
                                        3);
        }
    }
    m_lastStepSound = variant;
    m_timeStep = 0.0f;
    return group * kStepVariants + variant;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Use and pick-up.

int cObjPlayer::Pick()
{
    // A nonzero result means the target was dealt with, not that something was taken: a refused
    // item also returns 1, since the player has been told why.
    GUARD("cObjPlayer::Pick");
    cObjEntity* target = GetTargetedEntity(2.0f);
    if (!target)
        return 0;
    if (target->IsEntityKindOf("obj_character"))
    {
        const cObjCharacter* body = dynamic_cast<cObjCharacter*>(target);
        // A body is only reported here, when it is dead and not yet picked; nothing on it changes.
        return body && body->m_bDead && !body->m_bPicked ? 1 : 0;
    }
    if (target->IsEntityKindOf("weapon_entity") || target->IsEntityKindOf("ammo_entity") ||
        target->IsEntityKindOf("grenade_entity"))
    {
        cObjEntityItem* item = dynamic_cast<cObjEntityItem*>(target);
        char name[128];
        // The name is copied before PickItem runs, so the message afterwards has no need to read
        // the item again.
        if (target->IsEntityKindOf("grenade_entity"))
            snprintf(name, sizeof name, "an item");
        else
        {
            const char* shown = item ? item->GetItemName() : nullptr;
            snprintf(name, sizeof name, target->IsEntityKindOf("ammo_entity") ? "ammo %s" : "%s",
                     shown ? shown : "");
        }
        const int picked = item ? PickItem(item) : 0;
        char text[192];
        if (picked)
            snprintf(text, sizeof text, "%s has been picked up", name);
        else
            snprintf(text, sizeof text, "You can not pick %s; drop some items", name);
        if (cEntityServer* server = EntityServerOf(this))
            server->SendTextMessage2Player(this, text);
        return 1;
    }
    if (target->IsEntityKindOf("obj_movable"))
        return PickObjectFromGround(target);
    return 0;
    UNGUARD;
}

int cObjPlayer::PickObjectFromGround(cObjEntity* entity)
{
    GUARD("cObjPlayer::PickObjectFromGround");
    if (!entity || !entity->IsEntityKindOf("obj_movable"))
        return 0;
    cObjBaseMovable* movable = dynamic_cast<cObjBaseMovable*>(entity);
    // PickBy stands last in the chain, so the movable is asked only once both physics models and
    // the manager are known to exist.
    if (!movable || !m_physModel || !m_physModel->m_physManager || !movable->m_physModel ||
        !movable->PickBy(this))
        return 0;
    m_pickedObjectRef.Set(entity);
    // Dropping takes the joint out of its manager but keeps the object, so one left from an
    // earlier carry is freed here, after it has left any manager that still holds it.
    if (m_pPickJoint)
    {
        if (cPhysManager* manager = m_pPickJoint->GetPhysManager())
            manager->RemoveJoint(m_pPickJoint, 0);
        SDELETE(m_pPickJoint);
    }
    // Type 8 is the one PickerOf accepts, and its result is dereferenced below without a test, so
    // the two numbers must change together. The picker gets both bodies before the joint joins the
    // manager.
    m_pPickJoint = SNEW cJoint(8);
    cVector3 gun;
    GetGunPos(gun);
    PickerOf(m_pPickJoint)->SetUser(m_physModel, movable->m_physModel, &gun, &m_angle);
    m_physModel->m_physManager->AddJoint(m_pPickJoint);
    return 1;
    UNGUARD;
}

void cObjPlayer::UpdatePickedObject()
{
    GUARD("cObjPlayer::UpdatePickedObject");
    // Does nothing unless an object is carried; otherwise it moves the picker to the current gun
    // position and view angle.
    if (!m_pickedObjectRef.IsSet() || !m_pPickJoint)
        return;
    if (!GetPickedObject())
    {
        // The object went away while carried: the joint lets go of what is no more.
        m_pickedObjectRef.Clear();
        if (cPhysManager* manager = m_pPickJoint->GetPhysManager())
            manager->RemoveJoint(m_pPickJoint, 0);
        // The joint pointer is kept, but with the reference cleared later calls return at the
        // first test until the next pick-up.
        return;
    }
    cVector3 gun;
    GetGunPos(gun);
    PickerOf(m_pPickJoint)->SetUser(&gun, &m_angle, &m_angle);
    UNGUARD;
}

void cObjPlayer::DropPickedObject()
{
    GUARD("cObjPlayer::DropPickedObject");
    if (!m_pickedObjectRef.IsSet())
        return;
    // The object must be resolved before Clear loses the reference. Clearing it ahead of Throw and
    // DropBy means a nested call finds nothing carried.
    cObjEntity* object = GetPickedObject();
    m_pickedObjectRef.Clear();
    if (object)
    {
        // The throw needs the joint still in place, so it comes before the removal below, and only
        // if the picker still holds a body.
        if (cPhysPicker* picker = PickerOf(m_pPickJoint))
            if (picker->m_picked)
                picker->Throw();
        if (cObjBaseMovable* movable = dynamic_cast<cObjBaseMovable*>(object))
            movable->DropBy(this);
    }
    if (m_pPickJoint)
        if (cPhysManager* manager = m_pPickJoint->GetPhysManager())
            manager->RemoveJoint(m_pPickJoint, 0);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The capture-the-flag flag.

void cObjPlayer::TakeFlag(cObjCTFFlag* flag)
{
    GUARD("cObjPlayer::TakeFlag");
    // One flag at a time: a second is ignored while m_pFlag is set.
    if (!flag || m_pFlag)
        return;
    m_pFlag = flag;
    if (cObjManager* manager = flag->GetObjMgr())
        manager->RemoveEntity2(flag, 0);
    // A flag of any other team is still carried, but no model is shown for it.
    const int team = flag->GetTeam();
    if (team == 0)
        SetItem("Objects/Flags/flag_usss.model", kFlagSlot);
    else if (team == 1)
        SetItem("Objects/Flags/flag_terro.model", kFlagSlot);
    UNGUARD;
}

void cObjPlayer::DropFlag()
{
    GUARD("cObjPlayer::DropFlag");
    cObjManager* manager = GetObjMgr();
    // Without a manager the flag could not go back into the tables, so it stays carried.
    if (!m_pFlag || !manager)
        return;
    cObjCTFFlag* flag = m_pFlag;
    flag->Drop(this);
    m_pFlag = nullptr;
    // A negative result means the tables did not take the flag. The player has already given up
    // its pointer, so the flag is released here.
    if (manager->AddEntity(flag) < 0)
        flag->InternalRelease();
    SetItem(nullptr, kFlagSlot);
    UNGUARD;
}

void cObjPlayer::Score()
{
    GUARD("cObjPlayer::Score");
    cObjManager* manager = GetObjMgr();
    if (!m_pFlag || !manager)
        return;
    cObjCTFFlag* flag = m_pFlag;
    // Cleared before AddEntity so that the early return on failure also leaves no flag on the
    // model.
    SetItem(nullptr, kFlagSlot);
    m_pFlag = nullptr;
    if (manager->AddEntity(flag) < 0)
    {
        flag->InternalRelease();
        return;
    }
    // Sent home only once it is back in the tables; on the failure path it has been released and
    // must not be touched.
    flag->ReturnHome(nullptr);
    SetItem(nullptr, kFlagSlot);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Skin, spawn and precache.

void cObjPlayer::GetSkinName(char* buffer, int size)
{
    GUARD("cObjPlayer::GetSkinName");
    // A nonzero m_nCharacterId alone is enough to take this branch, so the name returned may be
    // empty.
    if (m_nCharacterId || m_szMultiplayerSkin[0])
    {
        if (buffer && size > 0)
            snprintf(buffer, size_t(size), "%s", m_szMultiplayerSkin);
        return;
    }
    TakeModelRow(kPlayerModelRow, buffer, size);
    UNGUARD;
}

void cObjPlayer::SetMultiplayerSkin(const char* file, int sex)
{
    GUARD("cObjPlayer::SetMultiplayerSkin");
    // A file that cannot be found empties the skin, and GetSkinName then falls back to the model
    // row if m_nCharacterId is zero.
    if (file && *file && g_fileManager && g_fileManager->FindFirst(file))
        snprintf(m_szMultiplayerSkin, sizeof m_szMultiplayerSkin, "%.259s", file);
    else
        m_szMultiplayerSkin[0] = 0;
    m_nSex = sex == 1 || sex == 2 ? sex : 1;
    UNGUARD;
}

void cObjPlayer::Spawn()
{
    GUARD("cObjPlayer::Spawn");
    cObjCharacter::Spawn();
    cEntityServer* server = EntityServerOf(this);
    const tSavedGame* game = CurrentSavedGame();
    if (server && server->GetGameKind() == 1 && game && g_gameData)
    {
        m_bMenuAgent = 1;
        const tGameLevel* level = g_gameData->FindLevelByMap(server->GetMapName());
        // The index comes from pointer subtraction, so it relies on the levels lying in one array.
        // It is checked against kProfileLevels because it then indexes the saved game.
        const int index = level ? int(level - g_gameData->GetLevel(0)) : -1;
        if (index >= 0 && index < kProfileLevels)
        {
            // The player's own record is the first of the level's mission plan.
            const int32_t* items = game->levels[index].characters[0].items;
            // The items are added in the order 0, 1, 3, 4, 2, so the third entry goes in last.
            for (int k : {0, 1, 3, 4, 2})
                AddMenuItem(items[k]);
        }
    }
    // Comes after the loadout, so the items added above are already there when the weapon is
    // switched.
    if (cObjGameRules* rules = server ? server->GetGameRules() : nullptr)
        if (rules->PlayerIsInitialyArmed())
            SwitchFiringWeapon();
    UNGUARD;
}

void cObjPlayer::Precache()
{
    GUARD("cObjPlayer::Precache");
    cObjCharacter::Precache();
    if (cEntityServer* server = EntityServerOf(this))
    {
        // The order fixes the group numbers used by GetStepGroupOfSurface and PlayStepSound;
        // moving a name changes which sound a surface gets.
        static const char* const kGroups[kStepGroups] = {"Def", "Cn",  "Met", "Grs",
                                                         "Wd",  "Grv", "Fl",  "Wt"};
        for (int group = 0; group < kStepGroups; ++group)
            for (int variant = 0; variant < kStepVariants; ++variant)
            {
                char file[32];
                snprintf(file, sizeof file, "S\\%s%d.wav", kGroups[group], variant + 1);
                const uint16_t index = server->svLoadSound(file, 200, group == 6 ? 2.4f : 2.0f, 1);
                // Group 4, variant 2 loads "S\Wd3.wav" into entry 18. The failure value 0xFFFF is
                // turned into -1, since widening it would give 65535.
                m_stepSound[group * kStepVariants + variant] = index == 0xFFFF ? -1 : index;
            }
    }
    m_bFlashLight = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The status message.

void cObjPlayer::FormatStatMessage(char* text, int size)
{
    GUARD("cObjPlayer::FormatStatMessage");
    if (!text || size <= 0)
        return;
    // Written first as the default; the branches below replace it only when a count is above zero.
    snprintf(text, size_t(size), "No kills yet.");
    cEntityServer* server = EntityServerOf(this);
    // Game kind 1, or no server, uses the player's own counters; other kinds ask the server for
    // the client's kills.
    if (!server || server->GetGameKind() == 1)
    {
        const int k = m_nHostilesNeutralized, c = m_nCiviliansKilled;
        if (k > 0 && c > 0)
            snprintf(text, size_t(size), "You've killed %d terrorists and %d civilians", k, c);
        else if (k > 0)
            snprintf(text, size_t(size), "You've killed %d terrorists", k);
        else if (c > 0)
            snprintf(text, size_t(size), "You've killed %d civilians", c);
    }
    else if (const int kills = server->GetClientKills(server->GetPlayerId(this)); kills > 0)
        snprintf(text, size_t(size), "You've killed %d players", kills);
    UNGUARD;
}

int cObjPlayer::SendStatMessage()
{
    GUARD("cObjPlayer::SendStatMessage");
    char text[128];
    FormatStatMessage(text, sizeof text);
    cEntityServer* server = EntityServerOf(this);
    return server ? server->SendTextMessage2Player(this, text) : 0;
    UNGUARD;
}
