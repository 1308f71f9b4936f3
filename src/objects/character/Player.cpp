// The player: class data, life, the command, the per-frame update, the hurt rules of a human
// player, tiredness and the aiming caps, and the console's give-all commands.
#include "objects/character/Player.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/ObjectVars.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "objects/character/CharacterInternal.h"
#include "objects/level/CtfFlag.h"
#include "objects/level/GameRules.h"
#include "objects/level/LevelEntityHost.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "render/Render.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Update clears a request before serving it, so each one reaches a single player: the first whose
// update sees it.
int g_giveAllRequest = 0;
int g_giveAmmoRequest = 0;
// Living cObjPlayer objects, raised by the constructor and lowered by the destructor.
int g_playerCount = 0;

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjPlayer::s_replicator = {
    "cObjPlayer", static_cast<int32_t>(sizeof(cObjPlayer)), "obj_player", -1, nullptr, nullptr, 1,
    0xFFFFFF,     "base character implementation",          "",
};

cEntityClassKeys cObjPlayer::s_classKeys(&cObjPlayer::s_replicator, &cObjCharacter::s_classKeys,
                                         1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

// The two entity entries name raw pointers that are mostly null during play: Save fills them from
// the references just before writing, and after a load Update turns them back into references.
// m_runTime, m_lastPainTime, m_pFlag and the pick joint are not in the table.
SAVE_TABLE_BEGIN
const tSaveVar cObjPlayer::s_saveTable[] = {
    SAVE_VAR(SAVE_BLOCK, cObjPlayer, m_lastCommand, 1, sizeof(PlayerCommand)),
    SAVE_VAR(SAVE_FLOAT, cObjPlayer, m_timeStep, 1, 4),
    SAVE_VAR(SAVE_INT, cObjPlayer, m_lastStepSound, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjPlayer, m_bFlashLight, 1, 4),
    SAVE_VAR(SAVE_BLOCK, cObjPlayer, m_stepSound, 1, sizeof(int32_t) * kStepGroups * kStepVariants),
    SAVE_VAR(SAVE_ENTITY_REF, cObjPlayer, m_characterPicked, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjPlayer, m_bNeedRespawn, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjPlayer, m_bHasRespawned, 1, 4),
    SAVE_VAR(SAVE_BLOCK, cObjPlayer, m_szMultiplayerSkin, 1, 260),
    SAVE_VAR(SAVE_FLOAT, cObjPlayer, m_tired, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjPlayer, m_aimingCaps, 1, 4),
    SAVE_VAR(SAVE_BITS, cObjPlayer, m_nOldWalkFlags, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjPlayer, m_bOldRun, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjPlayer, m_respawnTimer, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjPlayer, m_pPickedObject, 1, 4),
};
SAVE_TABLE_END
const int cObjPlayer::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

namespace
{
// The sixteen weapons of the give-all command.
const char* const kAllWeapons[16] = {
    "weapon_m9",
    "weapon_rpgl",
    "weapon_mp_5s",
    "weapon_m47ar",
    "weapon_laserdesignator",
    "weapon_m870",
    "weapon_m25",
    "weapon_grenade",
    "weapon_radiobomb",
    "weapon_uzi",
    "weapon_grenadelauncer",
    "weapon_aalauncher",
    "weapon_m4",
    "weapon_udr",
    "weapon_laserbomb",
    "weapon_knife",
};

// The zoom a weapon had before it was held back returns.
void Rezoom(cObjEntityWeapon* weapon)
{
    weapon->bIsHolding = 0;
    weapon->bIsZoomed = 1;
    weapon->nZoomMode = weapon->m_nWeaponZoomMode;
    // Only an automatic zoom gets its kept factor back; another one returns at half its maximum,
    // so a maximum of 8 gives 4.
    weapon->fZoomFactor =
        weapon->m_bWeaponZoomAuto ? weapon->fOldZoomFactor : weapon->m_fWeaponZoomFactorMax * 0.5f;
}
} // namespace

cObjEntity* CreatecObjPlayer()
{
    GUARD("CreatecObjPlayer");
    return SNEW cObjPlayer;
    UNGUARD;
}

// The kind test is what makes the static_cast valid; a null entity or one of another kind is
// ignored.
void HandPlayerCommand(cObjEntity* player, const PlayerCommand* command)
{
    GUARD("HandPlayerCommand");
    if (player && player->IsEntityKindOf("obj_player"))
        static_cast<cObjPlayer*>(player)->SetCommand(command);
    UNGUARD;
}

namespace
{
// A carried prop that breaks or leaves the physics world lets go through its carrier.
void DropPickedObjectOf(cObjEntity* player)
{
    GUARD("DropPickedObjectOf");
    if (cObjPlayer* carrier = dynamic_cast<cObjPlayer*>(player))
        carrier->DropPickedObject();
    UNGUARD;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Life.

cObjPlayer::cObjPlayer()
    : m_command{}, m_lastCommand{}, m_lastStepSound(-1), m_timeStep(0.0f), m_bNeedRespawn(0),
      m_bHasRespawned(0), m_szMultiplayerSkin{}, m_characterPicked(nullptr),
      m_pPickedObject(nullptr), m_pFlag(nullptr), m_respawnTimer(0.0f), m_pPickJoint(nullptr),
      m_tired(0.0f), m_aimingCaps(1.0f), m_nOldWalkFlags(0), m_bOldRun(0), m_lastPainTime(-2.0f),
      m_runTime(0.0f)
{
    for (int32_t& s : m_stepSound)
        s = -1;
    m_nMonsterClass = 1;
    m_health = m_baseHealth = 100.0f;
    m_nSex = 1;
    m_nAge = 34;
    m_bTouchPick = 1;
    ++g_playerCount;
    // Only a player carries props: the first one made gives the props its drop.
    g_levelEntityHost.DropPickedObject = DropPickedObjectOf;
}

cObjPlayer::~cObjPlayer()
{
    GUARD("cObjPlayer::~cObjPlayer");
    if (m_pPickJoint)
    {
        // The joint leaves its manager before it is deleted, so that the manager is not left with
        // a pointer to freed memory.
        if (cPhysManager* manager = m_pPickJoint->GetPhysManager())
            manager->RemoveJoint(m_pPickJoint, 0);
        SDELETE(m_pPickJoint);
        m_pPickJoint = nullptr;
    }
    // A flag still worn is out of every table: the player's reference goes.
    if (m_pFlag)
        m_pFlag->InternalRelease();
    m_pFlag = nullptr;
    --g_playerCount;
    UNGUARD;
}

cEntityReplicator* cObjPlayer::GetReplicator()
{
    return &s_replicator;
}

void cObjPlayer::DumpKeys(FILE* file)
{
    GUARD("cObjPlayer::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjPlayer::ParseKey(const char* key, const char* value)
{
    GUARD("cObjPlayer::ParseKey");
    return cObjCharacter::ParseKey(key, value);
    UNGUARD;
}

int cObjPlayer::Load(FILE* file)
{
    GUARD("cObjPlayer::Load");
    if (!cObjCharacter::Load(file))
        return 0;
    // Update takes over a loaded pointer only while the matching reference is unset, so a
    // reference from before the load would keep the loaded one out.
    m_characterPickedRef.Clear();
    m_pickedObjectRef.Clear();
    return LoadFields(file, "cObjPlayer", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjPlayer::Save(FILE* file)
{
    GUARD("cObjPlayer::Save");
    if (!cObjCharacter::Save(file))
        return 0;
    // The table writes the raw pointers, and Update nulls those every frame, so they are filled
    // here from the references. An entity removed in the meantime resolves to null.
    m_characterPicked = GetCharacterPicked();
    m_pPickedObject = GetPickedObject();
    return SaveFields(file, "cObjPlayer", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjPlayer::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjPlayer::EnumEntities");
    cObjCharacter::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

cObjEntity* cObjPlayer::GetPickedObject() const
{
    return m_pickedObjectRef.Get(GetObjMgr());
}

cObjEntity* cObjPlayer::GetCharacterPicked() const
{
    return m_characterPickedRef.Get(GetObjMgr());
}

void cObjPlayer::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjPlayer::LinkWithPhysics");
    cObjCharacter::LinkWithPhysics(manager);
    if (m_physModel)
        m_physModel->m_colFlags = 24;
    UNGUARD;
}

void cObjPlayer::UnlinkWithPhysics(int deleteBody)
{
    // The carried object is let go first, while the player's body is still linked. The call after
    // it goes directly to cObjEntity's version.
    GUARD("cObjPlayer::UnlinkWithPhysics");
    if (m_pickedObjectRef.IsSet())
        DropPickedObject();
    cObjEntity::UnlinkWithPhysics(deleteBody);
    UNGUARD;
}

// Left empty so that no inherited reaction runs for a player; damage arrives through Hurt.
void cObjPlayer::OnHit(cObjEntity*, const cVector3&, const cVector3&) {}

void cObjPlayer::Use(int, cObjEntity*) {}

cVector3& cObjPlayer::GetGunPos(cVector3& out)
{
    if (m_bDead)
    {
        // A dead player's gun point is 0.5 above its position, the same height GetHeadHeight gives
        // for the dead.
        out = VectorAdd(m_pos, cVector3(0.0f, 0.5f, 0.0f));
        return out;
    }
    return cObjCharacter::GetGunPos(out);
}

float cObjPlayer::GetHeadHeight()
{
    return m_bDead ? 0.5f : cObjCharacter::GetHeadHeight();
}

// A run asked for while m_bCanRun is 0 becomes a walk. RefreshCaps clears that flag at exhaustion
// and calls this again with the current mode, so the change does not wait for the next command.
void cObjPlayer::SetWalkMode(int mode)
{
    m_nWalkMode = (mode == WALK_MODE_RUN && !m_bCanRun) ? WALK_MODE_WALK : mode;
}

// The argument is ignored: the base gets 0 whatever the caller passes, SetCommand's 1 included.
void cObjPlayer::Stop(int)
{
    GUARD("cObjPlayer::Stop");
    cObjCharacter::Stop(0);
    UNGUARD;
}

void cObjPlayer::Draw()
{
    GUARD("cObjPlayer::Draw");
    cVector3 point;
    if (render && GetTargetPoint(point))
    {
        tRenderSphere sphere;
        sphere.center = point;
        sphere.radius = 0.1f;
        render->DrawSphere(sphere, 0xFF00FFFF);
    }
    // The body is left out only when rFromServer is set and the third-person camera is off; the
    // marker sphere above does not depend on this.
    if (!(rFromServer && !g_camThirdPerson))
        cObjCharacter::Draw();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The command.

void cObjPlayer::ClipViewAngle()
{
    // Angles above 180 are made signed before the clamp: 350 becomes -10 and stays, while 200
    // becomes -160 and is held at -90. Without this step 350 would be clamped to 90 and the view
    // would flip from slightly one way to fully the other.
    float& pitch = m_angle.x;
    if (pitch > 180.0f)
        pitch -= 360.0f;
    pitch = pitch < -90.0f ? -90.0f : (pitch > 90.0f ? 90.0f : pitch);
    // Roll is treated the same way with a limit of 50 to each side.
    float& roll = m_angle.z;
    if (roll > 180.0f)
        roll -= 360.0f;
    roll = roll < -50.0f ? -50.0f : (roll > 50.0f ? 50.0f : roll);
    // A turn to the left arrives as a change near 360: yaw stays in one turn, or it would grow
    // without bound and lose its fraction.
    float& yaw = m_angle.y;
    // A NaN would pass through fmodf and every comparison below, and each later command would add
    // to it, so the yaw could never recover.
    if (!std::isfinite(yaw))
        yaw = 0.0f;
    // fmodf keeps the sign of its argument: -370 gives -10, which the next step turns into 350.
    yaw = fmodf(yaw, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    // A tiny negative yaw plus 360 can round to exactly 360 in a float, which would break the
    // range of 0 up to but not including 360.
    if (yaw >= 360.0f)
        yaw = 0.0f;
}

// Applies one command. Some buttons act for as long as they are held; others go through edge and
// act once per press, measured against m_lastCommand. Both ways out after the null test store the
// command there, so the next call has the right one to compare with.
void cObjPlayer::SetCommand(const PlayerCommand* command)
{
    GUARD("cObjPlayer::SetCommand");
    if (!command)
        return;
    m_command = *command;
    const uint32_t buttons = m_command.m_buttons;
    const uint32_t before = m_lastCommand.m_buttons;
    // True when the bit is set now and was clear in the previous command, so a key held over ten
    // commands counts once.
    auto edge = [&](uint32_t bit) { return (buttons & bit) && !(before & bit); };
    cEntityServer* server = EntityServerOf(this);

    if (m_bDead)
    {
        // A dead player asks to respawn with a fresh press of fire; in game kind 1 no press is
        // needed.
        if (edge(BUTTON_FIRE) || (server && server->GetGameKind() == 1))
            m_bNeedRespawn = 1;
        // Stored for the dead too, so that a fire button still held does not count as a new press
        // on the next command.
        m_lastCommand = m_command;
        return;
    }

    // The view.
    m_angle.x += m_command.m_pitch;
    m_angle.y += m_command.m_yaw;
    m_angle.z += m_command.m_roll;
    // The command carries changes, not absolute angles, so the limits apply to the sum and must be
    // enforced before the angles are used below.
    ClipViewAngle();

    // No clip.
    if (g_noClip != m_bNoClip)
    {
        // Runs only when the global switch differs from the player's copy, so the collision change
        // and the message happen once per switch.
        m_bNoClip = g_noClip;
        m_bFly = m_bNoClip ? 1 : 0;
        if (m_physModel)
        {
            if (m_bNoClip)
                m_physModel->DontTestAllColisions();
            else
                m_physModel->TestAllColisions();
        }
        if (server)
            server->SendTextMessage(m_bNoClip ? "no clip ON" : "no clip OFF", 0, -1);
    }

    if (edge(BUTTON_CHECK_STATUS))
        SendStatMessage();
    if (edge(BUTTON_DROP_AMMO))
        DropAmmo();

    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    if (m_physModel)
        USER_STOP(m_physModel);

    // Walking and running.
    const bool run = buttons & BUTTON_RUN;
    // SetWalkMode may refuse the run, so m_nWalkMode can be walking while the run button is held.
    // The footsteps below go by the mode, the weapon handling by the button.
    SetWalkMode(run ? WALK_MODE_RUN : WALK_MODE_WALK);
    const bool moving =
        buttons & (BUTTON_FORWARD | BUTTON_BACKWARD | BUTTON_STRAFE_LEFT | BUTTON_STRAFE_RIGHT);
    // Only the jump flag and bit 0x20 outlast a command; the others are dropped so that a released
    // key does not leave its flag behind.
    m_nWalkFlags &= WALK_JUMPING | 0x20;

    cObjEntityWeapon* weapon = GetHandWeapon();
    // Update adds to m_runTime and the else branch zeroes it whenever the player is not moving
    // with run held, so it measures one unbroken run. A dash of 0.4 seconds enters neither branch
    // and leaves the zoom alone.
    if (moving && run && m_runTime >= 0.5f)
    {
        if (weapon)
        {
            weapon->bPlayerRun = 1;
            if (weapon->bIsZoomed && !weapon->bIsHolding)
            {
                weapon->bIsHolding = 1;
                // Mode and factor are noted before ResetZoom; Rezoom uses the kept factor for an
                // automatic zoom.
                weapon->nOldZoomMode = weapon->nZoomMode;
                weapon->fOldZoomFactor = weapon->fZoomFactor;
                weapon->ResetZoom();
            }
        }
    }
    else if (!(moving && run))
    {
        m_runTime = 0.0f;
        if (weapon)
        {
            weapon->bPlayerRun = 0;
            // A reload only postpones the zoom's return: the holding flag stays set, and later
            // commands try again.
            if (weapon->bIsHolding && !weapon->bIsZoomed && !weapon->bWeaponReload)
                Rezoom(weapon);
        }
    }

    // With opposite keys held, forward wins over backward and, below, left over right. Stop needs
    // all four keys up, so a pure sidestep is not halted for lack of a forward key.
    if (buttons & BUTTON_FORWARD)
        Forward();
    else if (buttons & BUTTON_BACKWARD)
        Backward();
    else if (!moving)
        Stop(1);
    int strafe = 0;
    if (buttons & BUTTON_STRAFE_LEFT)
    {
        StrafeLeft();
        strafe = 1;
    }
    else if (buttons & BUTTON_STRAFE_RIGHT)
    {
        StrafeRight();
        strafe = 2;
    }
    else if (!moving)
        Stop(1);

    // Footsteps while moving.
    if (moving)
    {
        const cVector3 forward(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
        // Taken from the walk mode, not the button, so a player too tired to run makes walking
        // steps.
        const int running = m_nWalkMode == WALK_MODE_RUN;
        if (m_physModel && m_physModel->m_body && m_physModel->m_body->m_levelFromGround < 1000)
            PlayStepSound(running, strafe, forward, 0);
        if (m_bOnLadder)
            PlayStepSound(running, strafe, forward, 1);
    }

    // Lean.
    if (buttons & BUTTON_LEAN_LEFT)
        Lean(1);
    if (buttons & BUTTON_LEAN_RIGHT)
        Lean(2);
    if (!(buttons & (BUTTON_LEAN_LEFT | BUTTON_LEAN_RIGHT)))
        Lean(3);

    if (edge(BUTTON_JUMP))
        Jump();
    Crouch((buttons & BUTTON_CROUCH) ? 1 : 0);

    // Use: what Pick does not take, the server's use handles.
    if (edge(BUTTON_USE) && !Pick() && server)
        server->Use(this);

    // Read once for the rest of the command: the binoculars button below may clear the bit, but
    // the weapon and fire tests after it still go by the state found here.
    const bool binoculars = m_nHudItems & 0x02;
    // Fetched again because the steps since the first read, Pick among them, may have changed what
    // is in the hand.
    weapon = GetHandWeapon();
    if (edge(BUTTON_READY_WEAPON) && !binoculars && weapon)
        weapon->ZoomOn();
    if (weapon)
    {
        if (!binoculars && weapon->m_nWeaponZoomMode)
        {
            // The zoom key has its own edge test, with the previous state kept on the weapon in
            // bOldKey. A press ends a zoom that is on, or starts one at full factor unless the
            // weapon is reloading or the player has been running. A release matters only for a
            // zoomed weapon without automatic zoom.
            const bool key = buttons & BUTTON_READY_WEAPON;
            if (!weapon->bOldKey && key)
            {
                if (weapon->bIsZoomed)
                    weapon->ResetZoom();
                else if (!weapon->bWeaponReload && !weapon->bPlayerRun)
                {
                    weapon->nZoomMode = weapon->m_nWeaponZoomMode;
                    weapon->fZoomFactor = weapon->m_fWeaponZoomFactorMax;
                    weapon->bIsZoomed = 1;
                    weapon->bIsHolding = 0;
                }
            }
            else if (weapon->bOldKey && !key && weapon->bIsZoomed && !weapon->m_bWeaponZoomAuto)
                weapon->nZoomMode = 255;
            weapon->bOldKey = key ? 1 : 0;
        }
        if (edge(BUTTON_BINOCULARS))
        {
            if (binoculars)
            {
                // Putting the binoculars away brings the last weapon back and clears the bit here;
                // taking them out only raises a request and empties the hand.
                SwitchLastWeapon();
                m_nHudItems &= uint8_t(~0x02);
            }
            else
            {
                const uint32_t state = weapon->m_state;
                // The state must have at least one of the bits in 0x118 and no other bit: 0x08 or
                // 0x110 passes, 0 and 0x09 do not.
                if ((state & 0x118) && !(state & ~uint32_t(0x118)))
                {
                    m_bHudItemsRequest = 1;
                    SwitchNoWeapon();
                }
            }
        }
        if (!binoculars && (buttons & BUTTON_RELOAD))
            weapon->Reload();
        if (!binoculars && edge(BUTTON_FIRE_MODE))
            weapon->NextFireMode(1);
    }

    if (edge(BUTTON_NIGHT_VISION))
        m_nHudItems ^= 0x01;
    if (edge(BUTTON_FLASH_LIGHT) && !binoculars)
    {
        m_bFlashLight = m_bFlashLight ? 0 : 1;
        LightsSetState("FlashLight", m_bFlashLight);
    }

    if (edge(BUTTON_DROP_ITEM))
    {
        // A carried object goes first, so a player who also wants to drop the weapon has to press
        // again. The binoculars block only the weapon drop.
        if (m_pickedObjectRef.IsSet())
            DropPickedObject();
        else if (!binoculars)
            DropPrimary(0);
    }

    // The weapons information for the equipment dialog; the dialog's message is the server's.
    if (edge(BUTTON_WEAPONS_INFO) && !binoculars)
    {
        tWeaponInfo records[4];
        // Goes in as the room in records and comes back as the number of entries; it is held to 0
        // to 4 before sending because list has four places.
        int count = 4;
        GetWeaponsInfo(records, &count);
        // The same 12 bytes a record under the wire's name (checked where the dialogs live).
        tItemInfo list[4];
        static_assert(sizeof list == sizeof records);
        memcpy(list, records, sizeof list);
        if (server)
            server->SendPlayerInventoryDialogData(this, list,
                                                  count < 0   ? 0
                                                  : count > 4 ? 4
                                                              : count);
    }

    // Fire acts on every command while held. With the button up, or with binoculars in use, a
    // weapon in hand is told to stop instead.
    if ((buttons & BUTTON_FIRE) && !binoculars)
    {
        SetRecul(1);
        FirePrimary();
    }
    else if (GetHandWeapon())
        StopPrimaryFire();

    // None of the weapon switches is open while the binoculars are up, since those emptied the
    // hand and will bring the last weapon back themselves.
    if (!binoculars)
    {
        if (edge(BUTTON_PRIMARY))
            SwitchToPrimary(0);
        if (edge(BUTTON_SECONDARY))
            SwitchToSidearm(0);
        if (edge(BUTTON_KNIFE))
            SwitchToKnife();
        if (edge(BUTTON_EQUIP1))
            SwitchToEquip1(0);
        if (edge(BUTTON_EQUIP2))
            SwitchToEquip2(0);
        if (edge(BUTTON_NO_WEAPON))
            SwitchNoWeapon();
        if (edge(BUTTON_NEXT_WEAPON))
            SwitchPrevWeapon(0);
        if (edge(BUTTON_PREV_WEAPON))
            SwitchNextWeapon(0);
    }

    // The next call measures its presses against this command.
    m_lastCommand = m_command;

    // The squad draws when the player draws.
    if (HasWeaponArmed())
        if (cObjTeam* team = server ? server->GetTeam() : nullptr)
            for (int i = 0; i < team->GetAgentCount(); ++i)
                if (cObjAgent* agent = team->GetAgent(i))
                    if (!agent->m_bDead && !agent->HasWeaponArmed())
                        agent->SwitchFiringWeapon();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjPlayer::Update(float frameTime)
{
    GUARD("cObjPlayer::Update");
    // A reference that came with a loaded game is taken over once its entity is in place.
    if (!m_pickedObjectRef.IsSet() && m_pPickedObject)
        m_pickedObjectRef.Set(m_pPickedObject);
    if (!m_characterPickedRef.IsSet() && m_characterPicked)
        m_characterPickedRef.Set(m_characterPicked);
    // Cleared whether or not they were taken over: the raw pointers could outlive their entities,
    // while the references are resolved at each use.
    m_pPickedObject = m_characterPicked = nullptr;

    cObjCharacter::Update(frameTime);
    UpdatePickedObject();
    // A dead body stays in the level until its death has played out and the player has respawned;
    // only then is it marked for removal.
    if (m_bDead && IsDeathEnded() && m_bHasRespawned)
        m_flags |= kEntityFlagRemove;
    if (g_giveAllRequest)
    {
        g_giveAllRequest = 0;
        GiveAll();
    }
    if (g_giveAmmoRequest)
    {
        g_giveAmmoRequest = 0;
        GiveAllAmmo();
    }
    m_timeStep += frameTime;
    m_respawnTimer += frameTime;
    // Grows even while the player stands still; SetCommand puts it back to 0 on commands that are
    // not a moving run.
    m_runTime += frameTime;
    RefreshCaps(frameTime);
    UNGUARD;
}

// Works in two parts. The first raises or lowers tiredness by the weight carried and the walk
// mode, and from it decides whether the player may run. The second sets the aiming caps: a change
// of movement lifts them at once, and time brings them down to a floor that depends on walking or
// running. Update calls it after the character's own update.
void cObjPlayer::RefreshCaps(float dt)
{
    GUARD("cObjPlayer::RefreshCaps");
    const int flags = m_nWalkFlags;
    const bool moving = flags != 0;
    if (!g_playerTired)
        m_tired = 0.0f;
    else
    {
        bool rose = false;
        const float w = CalcTotalWeight();
        if (m_nWalkMode == WALK_MODE_RUN && moving)
        {
            float rise;
            // The rise per second depends on the weight in three bands: 5 gives 0.25, 15 gives
            // 1.35 and 30 gives 5, which tires a rested runner out in 20 seconds. Above 50 the
            // weight counts as 50, for a rise of 11.
            if (w > 20.0f)
                rise = dt * (((w < 50.0f ? w : 50.0f) - 20.0f) * 0.3f + 2.0f);
            else if (w > 10.0f)
                rise = dt * ((w - 10.0f) * 0.15f + 0.6f);
            else
                rise = w * dt * 0.05f;
            m_tired += rise;
            rose = true;
            if (m_tired > 75.0f)
                m_bTired = 1;
            if (m_tired > 100.0f)
            {
                m_tired = 100.0f;
                // Past 100 the run is withdrawn, and SetWalkMode turns the current run into a walk
                // in this same frame.
                if (m_bCanRun)
                {
                    m_bCanRun = 0;
                    SetWalkMode(m_nWalkMode);
                }
            }
        }
        else if (!moving)
            m_tired -= dt * 8.0f;
        else if (m_nWalkMode == WALK_MODE_WALK)
            m_tired -= (40.0f - (w < 40.0f ? w : 40.0f)) * dt * 0.02f + 0.3f;
        if (!rose)
        {
            // Running and the untired state come back only below 10, not just under 100 or 75, so
            // the player does not flicker between running and walking at the limit. Standing still
            // lowers tiredness by 8 a second, so the way down from 100 takes a little over 11
            // seconds.
            if (m_tired < 10.0f)
            {
                m_bCanRun = 1;
                m_bTired = 0;
            }
            if (m_tired < 0.0f)
                m_tired = 0.0f;
        }
    }

    // Empty hands use the fixed values 8, 10 and 4 in place of the weapon's own.
    cObjEntityWeapon* weapon = GetHandWeapon();
    const float f = weapon ? weapon->m_fCapsMoveFactor : 8.0f;
    const float r = weapon ? weapon->m_fCapsRecovery : 10.0f;
    const float m = weapon ? weapon->m_fCapsMoving : 4.0f;
    const float s = m_nWalkMode == WALK_MODE_RUN ? 1.5f : 1.0f;
    const int old = m_nOldWalkFlags;
    float caps = m_aimingCaps;
    // The tests run in order and a later match overwrites an earlier one. With empty hands at
    // walking pace a jump sets 16, a sidestep 10.64 and a step forward 8, so starting forward and
    // sideways in the same frame ends at 8.
    if (flags & WALK_JUMPING)
        caps = f * s * 2.0f;
    if (((flags & WALK_STRAFE_LEFT) && !(old & WALK_STRAFE_LEFT)) ||
        ((flags & WALK_STRAFE_RIGHT) && !(old & WALK_STRAFE_RIGHT)))
        caps = f * s * 1.33f;
    // A direct change from left to right also meets the test for a new sidestep above, so this one
    // has to come after it to leave the larger value.
    if (((flags & WALK_STRAFE_LEFT) && (old & WALK_STRAFE_RIGHT)) ||
        ((flags & WALK_STRAFE_RIGHT) && (old & WALK_STRAFE_LEFT)))
        caps = f * s * 2.0f;
    if (((flags & WALK_FORWARD) && !(old & WALK_FORWARD)) ||
        ((flags & WALK_BACKWARD) && !(old & WALK_BACKWARD)))
        caps = f * s;
    // The same holds here: a reversal first matches the new step above and gets 8, then 12, with
    // empty hands at walking pace.
    if (((flags & WALK_FORWARD) && (old & WALK_BACKWARD)) ||
        ((flags & WALK_BACKWARD) && (old & WALK_FORWARD)))
        caps = f * s * 1.5f;
    // Breaking into a run only ever raises the caps; a higher value from a jump or a turn is kept.
    if (!m_bOldRun && m_nWalkMode == WALK_MODE_RUN && caps < f * s)
        caps = f * s;
    m_bOldRun = m_nWalkMode == WALK_MODE_RUN ? 1 : 0;
    // While moving, the caps cannot settle below this: with empty hands 4 when walking and 6 when
    // running. Standing still lets them fall to 0.
    const float floor = (flags & WALK_MOVING) ? s * m : 0.0f;
    // Recovery is half as fast again while the caps exceed twice the floor. Running with empty
    // hands they fall by 15 a second above 12 and by 10 below that.
    caps -= dt * r * (2.0f * floor < caps ? 1.5f : 1.0f);
    if (caps < floor)
        caps = floor;
    // The player's value is the one carried from frame to frame and the weapon gets a copy, so
    // changing weapons does not reset the aim.
    m_aimingCaps = caps;
    if (weapon)
        weapon->m_fAimingCaps = caps;
    // Kept for the next frame, whose tests for new steps and reversals compare against it.
    m_nOldWalkFlags = m_nWalkFlags;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The hurt rules of a human player.

void cObjPlayer::Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker,
                      const cVector3& point, const cVector3& direction, int damageType)
{
    GUARD("cObjPlayer::Hurt");
    // For the first g_godTime seconds of life a hit has no effect at all, not even on the team
    // below.
    if (m_lifeTime < double(g_godTime))
        return;
    cEntityServer* server = EntityServerOf(this);
    // The team learns of an attacking character before the god test, so it is told even when the
    // damage is then refused.
    if (attacker && attacker->IsEntityKindOf("obj_character"))
        if (cObjTeam* team = server ? server->GetTeam() : nullptr)
            team->SetPlayerAttacker(attacker);
    if (g_god)
    {
        // God mode refuses only a blow that would leave less than 1 health; smaller ones still
        // hurt. Type 1 takes points: at 30 health a hit of 20 goes through and one of 30 is
        // dropped. Type 2 takes a percentage of the base health, so 25 on a base of 200 counts as
        // 50.
        float left = m_health;
        if (damageType == 1)
            left = m_health - amount;
        else if (damageType == 2)
            left = m_health - amount * m_baseHealth * 0.01f;
        if (left < 1.0f)
            return;
    }
    // Needed after the base call to tell a hit that did harm, and the one that killed, from a hit
    // on a player already dead.
    const float before = m_health;
    cObjCharacter::Hurt(amount, inflictor, attacker, point, direction, damageType);
    // With the AIs traced, each hit an AI lands on a player is logged, so a level's author sees
    // who reaches the player from where.
    if (g_aiTrace && server && m_health < before && attacker && attacker != this &&
        !server->GetPlayerName(attacker))
    {
        const char* victim = server->GetPlayerName(this);
        const char* by = AttackerName(server, attacker);
        LogPrintf(LOG_SERVER, "player '%s' hit by '%s': health %.0f\n", victim ? victim : "",
                  by ? by : "", double(m_health));
    }
    // A death counts only on the blow that takes health from above 0 to 0 or less, so further hits
    // on the body add nothing.
    if (before > 0.0f && m_health <= 0.0f && server)
        CountDeath(server, attacker);
    if (amount > 0.0f && before > 0.0f && m_health > 0.0f &&
        m_lifeTime - double(m_lastPainTime) > 3.0)
    {
        // Noted even when the sound picked turns out to be missing, so the next cry still waits 3
        // seconds. From its starting value of -2 the first cry can come once the player has lived
        // for more than a second.
        m_lastPainTime = float(m_lifeTime);
        const int32_t cry = m_fallDamageSoundIndex[rand() % 3];
        if (server && cry >= 0)
            server->SvSendPlaySound(cry, m_id, m_pos, 100, 0, 0);
    }
    UNGUARD;
}

// Null means there is nobody to name, and CountDeath then reports a plain death.
const char* cObjPlayer::AttackerName(cEntityServer* server, cObjEntity* attacker)
{
    if (!attacker || !server)
        return nullptr;
    if (const char* name = server->GetPlayerName(attacker))
        return name;
    // An AI owns no client: it is named by its level name, or by its class when it has none, so
    // a mission's death still says who shot.
    if (!attacker->IsEntityKindOf("obj_character"))
        return nullptr;
    if (attacker->m_name && attacker->m_name[0])
        return attacker->m_name;
    const cEntityReplicator* replicator = attacker->GetReplicator();
    return replicator ? replicator->m_scriptName : nullptr;
}

void cObjPlayer::CountDeath(cEntityServer* server, cObjEntity* attacker)
{
    // A body of no client (one left behind, a test's) has no count and no limit.
    const int client = server->GetPlayerId(this);
    // The count goes up before the survival test below, so survival games keep their numbers
    // although no message is sent.
    const bool counted = server->HasClient(client) != 0;
    const int deaths = counted ? server->GetClientDeaths(client) + 1 : 0;
    if (counted)
        server->SetClientDeaths(client, deaths);
    const cObjGameRules* rules = server->GetGameRules();
    if (rules && rules->GetGameType() == GAMETYPE_SURVIVAL)
        return;
    // A player without a client record, or an attacker that is nobody's player, has no name.
    const char* victim = server->GetPlayerName(this);
    if (!victim)
        victim = "";
    // A self-inflicted death is kept out of the lookup, as it has its own wording. With no
    // attacker the lookup returns null and the last message is used.
    const char* killer = attacker != this ? AttackerName(server, attacker) : nullptr;
    // snprintf cuts a message off at this size, so long names shorten the text instead of running
    // past it.
    char text[256];
    if (attacker == this)
        snprintf(text, sizeof text, "Player '%s' killed h%sself!", victim,
                 m_nSex == 1 ? "im" : "er");
    else if (killer)
        snprintf(text, sizeof text, "Player '%s' was killed by '%s'!", victim, killer);
    else
        snprintf(text, sizeof text, "Player '%s' died!", victim);
    server->SendTextMessage(text, 0, -1);
    // A mission has no respawns: its first death ends it, so the limit is multiplayer's alone.
    if (counted && rules && server->GetGameKind() != 1 && deaths >= rules->GetRespawnLimit())
    {
        // The count already includes this death, so a limit of 3 is reported on the third one and
        // again on any later one.
        snprintf(text, sizeof text, "Player '%s' hit respawn limit!", victim);
        server->SendTextMessage(text, 0, -1);
    }
}

void cObjPlayer::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjPlayer::Die");
    // The character's own death runs first; after it the player lets go of the primary weapon, the
    // flag and the carried object.
    cObjCharacter::Die(point, direction);
    DropPrimary();
    DropFlag();
    DropPickedObject();
    // Update adds to this every frame, so from here on it holds the time since death.
    m_respawnTimer = 0.0f;
    // Read after DropPrimary, so the block below deals with what is still in the hand and not with
    // the weapon just dropped.
    cObjEntityWeapon* weapon = GetHandWeapon();
    if (weapon && m_newWeapon != -1)
    {
        // The position moves to m_lastWeaponPos before it is cleared. With m_newWeapon at -1 a
        // second call would skip this block and so not overwrite the remembered position.
        m_lastWeaponPos = m_newWeapon;
        m_newWeapon = -1;
        weapon->ResetZoom();
        if (m_noWeapon)
        {
            SetItemToPos(0, m_noWeapon, 1);
            m_noWeapon->SetIdle();
        }
    }
    BeginDie();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The console's gifts.

void cObjPlayer::GiveAll()
{
    GUARD("cObjPlayer::GiveAll");
    // The weapons come first so that the ammunition pass, which walks the inventory, reaches the
    // new ones as well.
    GiveAllWeapons();
    GiveAllAmmo();
    UNGUARD;
}

void cObjPlayer::GiveAllAmmo()
{
    GUARD("cObjPlayer::GiveAllAmmo");
    for (int i = 0; i < GetInventoryCount(); ++i)
    {
        cObjEntityItem* item = GetInventoryItem(i);
        // Items that are not weapons stay as they are.
        if (item->IsWeapon())
            if (cObjEntityWeapon* weapon = AsWeapon(item))
                weapon->SetAmmo(1000, 1);
    }
    UNGUARD;
}

void cObjPlayer::GiveAllWeapons()
{
    GUARD("cObjPlayer::GiveAllWeapons");
    for (const char* name : kAllWeapons)
    {
        // A result of 0 or more means the weapon is already carried, so a repeated request fills
        // the gaps without adding doubles.
        if (SeekItem(name, 0) >= 0)
            continue;
        // A name for which no item can be made is passed over, and the rest of the list is still
        // handed out.
        if (cObjEntityItem* item = CreateItemByName(this, name))
        {
            item->Spawn();
            AddItem(item, 1);
        }
    }
    UNGUARD;
}
