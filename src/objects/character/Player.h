#pragma once
// cObjPlayer ("obj_player"): the character a connected client drives. The game server hands it
// one PlayerCommand per command message of its client; SetCommand turns each into view changes,
// movement, stance, footsteps, use and pick-up, carrying a movable object, weapon actions and
// HUD toggles. Beside the command it keeps the hurt rules of a human player (grace time after
// spawn, "god", death messages and respawn counting, pain sounds), tiredness and the aiming caps
// handed to the weapon, the respawn hand-shake with the server (m_bNeedRespawn set by the
// player, m_bHasRespawned by the server), the console's give-all requests, the capture-the-flag
// flag it wears, its multiplayer skin and its single-player loadout.
//
// Other entities (the picked object, the searched body) are kept as slot and serial and
// resolved at each use; a carried flag is out of the server's tables and held by the player.
// Main thread only, inside the server's frame.
//
// Player.cpp holds the command, the update, the hurt rules and the caps; PlayerItems.cpp the
// footsteps, pick-up, carrying, flag, skin and loadout.

#include "objects/character/Character.h"
#include "objects/character/EntityRef.h"
#include "objects/character/PlayerCommand.h"

class cJoint;
class cEntityServer;
class cObjCTFFlag;

// Button bits of a PlayerCommand.
enum
{
    BUTTON_FORWARD = 0x1,
    BUTTON_BACKWARD = 0x2,
    BUTTON_STRAFE_LEFT = 0x4,
    BUTTON_STRAFE_RIGHT = 0x8,
    BUTTON_JUMP = 0x10,
    BUTTON_CROUCH = 0x20,
    BUTTON_LEAN_LEFT = 0x40,
    BUTTON_LEAN_RIGHT = 0x80,
    BUTTON_RUN = 0x100,
    BUTTON_USE = 0x200,
    BUTTON_FIRE = 0x400,
    BUTTON_RELOAD = 0x800,
    BUTTON_FIRE_MODE = 0x1000,
    BUTTON_FLASH_LIGHT = 0x2000,
    BUTTON_DROP_ITEM = 0x4000,
    BUTTON_READY_WEAPON = 0x8000,
    BUTTON_WEAPONS_INFO = 0x10000,
    BUTTON_NO_WEAPON = 0x20000,
    BUTTON_NEXT_WEAPON = 0x40000,
    BUTTON_PREV_WEAPON = 0x80000,
    BUTTON_PRIMARY = 0x100000,
    BUTTON_SECONDARY = 0x200000,
    BUTTON_KNIFE = 0x400000,
    BUTTON_EQUIP1 = 0x800000,
    BUTTON_EQUIP2 = 0x1000000,
    BUTTON_NIGHT_VISION = 0x2000000,
    BUTTON_BINOCULARS = 0x4000000,
    BUTTON_CHECK_STATUS = 0x8000000,
    BUTTON_DROP_AMMO = 0x10000000,
};

// The footstep table: 8 surface groups of 4 variants.
inline constexpr int kStepGroups = 8;
inline constexpr int kStepVariants = 4;
// The footstep group of a shader surface type.
int GetStepGroupOfSurface(int surfaceType);

// One-shot requests of the server console's give-all commands, which set them; the first living
// player's update takes them.
extern int g_giveAllRequest;
extern int g_giveAmmoRequest;
// Live player objects.
extern int g_playerCount;

class cObjPlayer : public cObjCharacter
{
public:
    cObjPlayer();

    // ---- overrides, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjPlayer() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteBody) override;
    void OnHit(cObjEntity* other, const cVector3& point, const cVector3& direction) override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void Die(const cVector3& point, const cVector3& direction) override;
    cVector3& GetGunPos(cVector3& out) override;
    float GetHeadHeight() override;
    void GetSkinName(char* buffer, int size) override;
    void SetWalkMode(int mode) override;
    void Stop(int force) override;

    // ---- virtual operations added after the character's, in slot order ----
    virtual void GiveAll();
    virtual void GiveAllAmmo();
    virtual void GiveAllWeapons();
    virtual void SetCommand(const PlayerCommand* command);
    virtual int PickObjectFromGround(cObjEntity* entity);
    virtual void DropPickedObject();
    virtual void RefreshCaps(float frameTime);

    // ---- non-virtual operations ----
    // Pitch and roll back into range; yaw kept in [0, 360).
    void ClipViewAngle();
    // A footstep when one is due: the index in m_stepSound of the step played (group x 4 +
    // variant), or -1.
    int PlayStepSound(int running, int strafeDirection, const cVector3& forward, int ladder);
    int Pick();
    void UpdatePickedObject();
    void TakeFlag(cObjCTFFlag* flag);
    void DropFlag();
    void Score();
    int HasFlag() const { return m_pFlag != nullptr; }
    cObjCTFFlag* GetFlag() const { return m_pFlag; }
    void SetMultiplayerSkin(const char* file, int sex);
    int SendStatMessage();
    // The status text of the "check status" button.
    void FormatStatMessage(char* text, int size);
    // The carried movable object, or null.
    cObjEntity* GetPickedObject() const;
    // The body this player searched, or null.
    cObjEntity* GetCharacterPicked() const;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // ---- fields ----
    PlayerCommand m_command;     // the command being applied
    PlayerCommand m_lastCommand; // the previous one; the edges compare against its buttons
    int32_t m_stepSound[kStepGroups * kStepVariants];
    int32_t m_lastStepSound; // variant of the last footstep
    float m_timeStep;        // seconds since the last footstep
    int32_t m_bNeedRespawn;  // a dead player asks the server to respawn it
    int32_t m_bHasRespawned; // the server has made a new player for this client
    char m_szMultiplayerSkin[260];
    // Save images of the two entity references (written before a save, adopted after a load).
    cObjEntity* m_characterPicked;
    cObjEntity* m_pPickedObject;
    tEntityRef m_characterPickedRef;
    tEntityRef m_pickedObjectRef;
    cObjCTFFlag* m_pFlag; // held while carried (the flag is out of the server's tables)
    float m_respawnTimer;
    cJoint* m_pPickJoint; // owned; the picker joint
    float m_tired;        // 0 to 100
    float m_aimingCaps;
    int32_t m_nOldWalkFlags;
    int32_t m_bOldRun;
    float m_lastPainTime;
    float m_runTime;

private:
    // A death just taken: the client's death count and, outside Survival, the death texts.
    void CountDeath(cEntityServer* server, cObjEntity* attacker);
    // Who hurt the player, for the texts: a client's player name, an AI's level name or class.
    static const char* AttackerName(cEntityServer* server, cObjEntity* attacker);
};

cObjEntity* CreatecObjPlayer();
