#pragma once
// cObjCharacter ("obj_character"): the body of every person of the game world; the player, the
// AI and the actors derive from it. It is a model entity with a character physics body, an
// inventory of carried items with one item held in the right hand (model item slot 0), movement
// and stance with their body animations, recoil, light queries, the death sequence and the
// statistics of the debriefing.
//
// Promises:
// - The character owns its items and its own empty-hands weapon and deletes them with itself.
//   Without any weapon class registered it has neither: every operation on the hand then treats
//   an empty hand as empty hands (unarmed, not firing, a switch completes at the next update).
// - Inventory indices stay meaningful across removals: m_newWeapon and m_lastWeaponPos keep
//   naming the item they named (or -1 when it left).
// - It exists on the game server only; clients see it through snapshots and server messages.
//   Main thread only, inside the server's entity update.
//
// The operations are grouped by topic in Character.cpp (spawn, update, queries),
// CharacterInventory.cpp, CharacterMove.cpp and CharacterDamage.cpp.

#include "foundation/debug/Guard.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/weapon/ObjItem.h"
#include "physics/PhysHumanSoft.h"

#include <typeinfo>

class cEntityReplicator;
class cObjEntityAmmo;
class cObjEntityItem;
class cObjEntityWeapon;

// One record of the weapons information that the equipment screens and the server exchange.
struct tWeaponInfo
{
    uint8_t m_ammoType; // the weapon's primary ammunition type, or the ammunition's type code
    int32_t m_count;    // rounds
    uint8_t m_itemId;   // 255: an unused record
    uint8_t m_itemType;
    uint8_t m_flag; // compared with the caller's key
};

// The debriefing statistics of one character.
struct tAIStats
{
    int32_t m_hitsTaken;
    int32_t m_shotsFired;
    int32_t m_hits;
    float m_accuracy; // percent; 0 without shots
    float m_health;
    int32_t m_civiliansKilled;
    int32_t m_hostilesNeutralized;
    int32_t m_explosivesUsed;
    int32_t m_explosivesKills;
};

// One row of the character model table.
struct tCharacterModel
{
    const char* m_folder; // "objects/models/%s/model.model"
    int32_t m_sex;        // 1 male, 2 female
    int32_t m_age;
};
inline constexpr int kCharacterModels = 128;
// The player's default row.
inline constexpr int kPlayerModelRow = 113;
const tCharacterModel& GetCharacterModel(int row);

// Walk flags (m_nWalkFlags) and walk modes (m_nWalkMode).
enum
{
    WALK_FORWARD = 1,
    WALK_BACKWARD = 2,
    WALK_STRAFE_LEFT = 4,
    WALK_STRAFE_RIGHT = 8,
    WALK_JUMPING = 16,
    WALK_MOVING = WALK_FORWARD | WALK_BACKWARD | WALK_STRAFE_LEFT | WALK_STRAFE_RIGHT,
};
enum
{
    WALK_MODE_WALK = 1,
    WALK_MODE_RUN = 2,
};

// Bit 30 of a move id is kept in m_moveState but ignored when the animation is chosen.
inline constexpr int kMoveIdKeepBit = 0x40000000;
// The body animation of a move id (1 to 80), crouched or not; null for an id without one.
const char* GetMoveAnimationName(int moveId, int crouched);

// The m_landSoundIndex entry of a ground surface type: 0 concrete, 1 default, 2 grass,
// 3 gravel, 4 metal, 5 wood.
int GetLandingSoundSlot(int surfaceType);

// Fall damage of a landing speed: 0 below 7.75, else 3.7484381 v^2 - 58.100792 v + 235.14056
// limited to 100.
float FallDamageOfSpeed(float speed);

// The level light at a point as 0 to 1: the brightest lightmap channel of the floor under it.
float GetLightOnPoint(const cVector3& point);

class cObjCharacter : public cObjEntityModel
{
public:
    cObjCharacter();

    // ---- overrides, in slot order ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjCharacter() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    // Moves the character there at once: its body (standing on its centre) goes with it.
    void SetPos(const cVector3& position) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    void Die(const cVector3& point, const cVector3& direction) override;
    cVector3& GetGunPos(cVector3& out) override;
    int GetBonesCount() override;
    int GetDeadBonesCount() override;
    int GetBones(void* records, int capacity) override;
    int GetDeadBones(void* records, int capacity) override;

    // ---- virtual operations added after the model entity's, in slot order ----
    virtual void UpdateOrientation();
    virtual float GetHeadHeight();
    virtual cObjEntity* GetTargetedEntity(float range);
    virtual void AddMenuItem(int definitionId);
    virtual cObjEntityItem* AddItem(cObjEntityItem* item, int flag);
    virtual void DeleteItem(int index);
    virtual int DropItem(int index, int drop);
    virtual void DropAmmo();
    virtual int DropPrimary();
    // Drops the first item held in the slot (0: the item in the hand).
    virtual int DropPrimary(int slot);
    virtual int PickItem(cObjEntityItem* item);
    virtual int SeekItem(const char* scriptName, int requireAmmo);
    virtual int SeekItem(int itemId);
    virtual int SeekItemInSlot(int slot);
    virtual cObjEntityItem* SearchItem(int itemId);
    virtual cObjEntityItem* SearchItem(const char* scriptName);
    virtual cObjEntityWeapon* GetPrimaryWeapon(int* index, int requireAmmo);
    virtual cObjEntityWeapon* GetSidearmWeapon(int* index, int requireAmmo);
    virtual cObjEntityWeapon* GetPrimaryEquip(int* index);
    virtual cObjEntityWeapon* GetSecondaryEquip(int* index);
    virtual int EquipSlotFull();
    virtual int GetWeapon(cObjEntityWeapon** out, int start, int requireAmmo);
    virtual int GetNextWeapon(cObjEntityWeapon** out, int requireAmmo);
    virtual int GetPrevWeapon(cObjEntityWeapon** out, int requireAmmo);
    virtual void GetAmmos(cObjEntityItem** items, int* count);
    virtual void GetWeaponsInfo(tWeaponInfo* records, int* count);
    virtual void UpdateWeaponsInfo(const tWeaponInfo* records, int count, uint8_t key);
    virtual void UpdateDropedInfo(const tWeaponInfo* records, int count, uint8_t key);
    // Closes an exchange: deletes every item the records did not review.
    virtual void UpdateDropedInfo();
    virtual int GetAmmo(cObjEntityAmmo** out, int type);
    virtual int TestAmmo(int type, int* count, int toWeapons);
    virtual void MoveAmmo(int type);
    virtual int GetAmmoMirror();
    virtual int CalcTotalAmmo(int type);
    virtual float CalcTotalWeight();
    virtual void SetWeapon(int index);
    virtual int SetWeapon();
    virtual void SetWeapon(cObjEntityItem* item);
    virtual void SetNextWeapon();
    virtual void SetPrevWeapon();
    virtual void ResetBombCounter();
    virtual void IncBombCounter();
    virtual void DecBombCounter();
    virtual float GetTimeBombTimer();
    virtual int SwitchNextWeapon(int requireAmmo);
    virtual int SwitchPrevWeapon(int requireAmmo);
    virtual void SwitchNoWeapon();
    virtual int SwitchToPrimary(int requireAmmo);
    virtual int SwitchToEquip1(int flag);
    virtual int SwitchToEquip2(int flag);
    virtual int SwitchToSidearm(int requireAmmo);
    virtual int SwitchToKnife();
    virtual int SwitchLastWeapon();
    virtual int SwitchFiringWeapon();
    virtual int SwitchToWeapon(int index, int checkAmmo);
    virtual void SetDelEmptyWeapons();
    virtual void SetItemToPos(int slot, cObjEntityItem* item, int flag);
    // The model file of the character into the buffer (size bytes).
    virtual void GetSkinName(char* buffer, int size);
    virtual void SetWalkMode(int mode);
    virtual void Stop(int force);
    virtual void Forward1(const cVector3* points, int count);
    virtual void Forward();
    virtual void Backward1(const cVector3* points, int count);
    virtual void Backward();
    virtual void StrafeLeft1(const cVector3* points, int count);
    virtual void StrafeLeft();
    virtual void StrafeRight1(const cVector3* points, int count);
    virtual void StrafeRight();
    // 1 lean left, 2 lean right, 3 back upright.
    virtual void Lean(int kind);
    virtual void LookAt(const cVector3& point);
    virtual void FaceAt(const cVector3& point);
    virtual void Jump();
    virtual void SetRecul(int flag);
    virtual int Crouch(int crouch);
    virtual int CanMove();
    virtual int GetMoveState();
    virtual int IsDeathEnded();
    virtual int GetCharacterStress();
    virtual void StopSound();

    // ---- non-virtual operations ----
    // The table row of a model folder name (letter case ignored), or -1.
    static int GetCharacterIndexByName(const char* name);
    // The physics collision callback: the character's OnHit (other) when both are present.
    static void OnCollision(void* self, void* other);
    // The first-person model of the weapon in the hand, or null.
    const char* GetGunModel();
    // The item in the hand (model item slot 0), or null.
    cObjEntityItem* GetHandItem() const
    {
        if (!HandCastsCurrent())
            CastHandItem();
        return m_handItem;
    }
    // The hand item when it is a weapon, or null.
    cObjEntityWeapon* GetHandWeapon() const
    {
        if (!HandCastsCurrent())
            CastHandItem();
        return m_handWeapon;
    }
    cObjEntityItem* GetInventoryItem(int index) const;
    int GetInventoryCount() const;
    // Inline: every stop and move asks it. The hand weapon is the hand item's own object.
    int HasWeaponArmed()
    {
        if (m_newWeapon != -1)
            return 1;
        return GetHandWeapon() && m_handItem->GetID() != kNoItemId ? 1 : 0;
    }
    int IsFiring();
    void FirePrimary();
    void FireSecondary();
    void StopPrimaryFire();
    void StopSecondaryFire();
    void ForceWeaponStop();
    // A floor point under the aim within 60 units: 1 and the point, else 0.
    int GetTargetPoint(cVector3& out);
    // The movement frame: its third row is the movement forward direction.
    void AdjustPlayerAngle(cMatrix3& frame);
    void AdjustMovementFrame(cMatrix3* frame);
    int CanStandUp();
    int SetMove(int moveId);
    // The move a stop sets.
    static constexpr int kIdleMove = 1;
    // The landing sound of the ground under the character: the index (0 to 5) of m_landSoundIndex
    // it plays, or -1 (in water, or no ground within 2 units).
    int PlayLandingSound();
    void BeginDie();
    void SetDeathMove();
    void PhysDeath(const cVector3& point, cVector3& direction);
    void EndDie();
    // Where the blood pool of a finished death lies: under the bone of the last hit (the
    // position without one), 0.1 up.
    cVector3 GetDeathPoolPosition();
    cEntityReplicator* GetAIStats(tAIStats* out);
    // The view direction of the pitch and yaw.
    cVector3 GetViewDirection() const;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;
    // The lean speed in degrees a second and its limit in degrees.
    static float s_leanSpeed;
    static float s_leanLimit;

    // ---- fields ----
    int32_t m_jumpState;    // 1 prepare, 2 up, 3 pose
    cBone* m_jumpBone;      // re-found at each jump
    int32_t m_nCharacterId; // the "model" key; the chosen table row after GetSkinName
    int32_t m_bCrouch;
    int32_t m_bPrevCrouch;
    int32_t m_bWeep; // blocks movement, lean and fire
    int32_t m_bPrevWeep;
    int32_t m_bFly;
    int32_t m_bNoClip;
    int32_t m_gunIndex;
    int32_t m_lastWeaponPos; // inventory index of the weapon last put away; -1 none
    int32_t m_bWeaponActive;
    int32_t m_bPrevWeaponActive;
    int32_t m_bFlashLight; // given to the model's "Flashlight" light
    int32_t m_bMenuAgent;
    const char* m_modelFolder;
    int32_t m_nSex; // 1 male, 2 female
    int32_t m_nAge;
    int32_t m_bPicked;   // the dead body has been searched
    uint8_t m_nHudItems; // 0x01 night vision, 0x02 binoculars up
    int32_t m_nHits;
    int32_t m_nShotsFired;
    int32_t m_nHitsTaken;
    int32_t m_nCiviliansKilled;
    int32_t m_nHostilesNeutralized;
    int32_t m_nExplosivesUsed;
    int32_t m_nExplosivesKills;
    float m_totalWeight;
    int32_t m_bPathDriven;        // the direction movements only animate
    cObjEntityWeapon* m_noWeapon; // owned; the empty hands; null without a weapon class
    int32_t m_moveState;          // move id of the body animation; -1 none
    cList<cObjEntity*>* m_items;  // owned, with the items in it
    int32_t m_newWeapon;          // inventory index of the weapon in or going to the hand
    int32_t m_nWalkMode;
    int32_t m_nWalkFlags;
    tRagdollBonePose m_deadBones[tRagdollPose::kBones];
    cVector3 m_hitPoint;
    cVector3 m_hitDir;
    int32_t m_bombCounter;
    cVector3 m_probePos;
    float m_fSplashTimer;
    int32_t m_bInWater;
    cVector3 m_prevPos;
    int32_t m_lastContents;
    int32_t m_splashSound[3];
    int32_t m_pickSoundIndex;
    int32_t m_dropSoundIndex;
    int32_t m_weaponChangeSoundIndex[2];
    int32_t m_fallDamageSoundIndex[3];
    int32_t m_landSoundIndex[6];
    int32_t m_bTired;
    int32_t m_bCanRun;
    int32_t m_bTouchPick;
    char m_lastWeaponName[100];
    int32_t m_bHudItemsRequest;
    int32_t m_delEmptyWeapons;

private:
    // The hand item's two casts, remembered for the object and class they were made for: the AI
    // asks for them on every schedule change and move, and a cast walks the class chain. The
    // casts answer for the object's dynamic type alone, so the same object (or a new one of the
    // same type at the old address) keeps them; the type is read without a call. Not saved.
    mutable cObjEntityModel* m_handKey = nullptr;
    mutable const std::type_info* m_handClass = nullptr;
    mutable cObjEntityItem* m_handItem = nullptr;
    mutable cObjEntityWeapon* m_handWeapon = nullptr;
    bool HandCastsCurrent() const
    {
        const cObjEntityModel* hand = m_item[0];
        return hand && hand == m_handKey && &typeid(*hand) == m_handClass;
    }
    // Brings the remembered casts up to date with model item slot 0.
    void CastHandItem() const;

protected:
    // The jump phases of one update.
    void UpdateJump();
    // The water probe and the water crossing of one update.
    void UpdateWater(float frameTime);
    // Re-applies "Flashlight" after a weapon came into the hand.
    void ApplyFlashLight();
    // The change sound of the weapon coming into the hand, attached to the character (none for
    // the knife): the play id, or -1 when nothing was sent.
    int PlayChangeSound(cObjEntityItem* incoming);
    // A pick-up or drop sound from the character's chest: the play id, or -1.
    int PlayHandlingSound(int32_t sound);
    // Keeps m_newWeapon and m_lastWeaponPos on their items after the last item moved into a
    // freed index (removed: the freed index, last: the old last index).
    void RenumberAfterRemoval(int removed, int last);
    // Takes the model table's row: its id, folder, sex and age, and its model file into the
    // buffer (size bytes; none without one).
    void TakeModelRow(int row, char* buffer, int size);
    // Registers the character's sounds with the game server's sound cache (none without one).
    void LoadSounds();
    // Detaches an item's model from the bones and clears the slot it occupies.
    void UnhangItem(cObjEntityItem* item);
};

// Inline, so that a derived stop (every AI's schedule change makes one) does not call through.
inline void cObjCharacter::Stop(int force)
{
    GUARD("cObjCharacter::Stop");
    // The body's own stops, as USER_FORCE_STOP and USER_STOP make them for a linked body.
    if (m_physModel)
    {
        if (force)
            m_physModel->ForceStop();
        else
            m_physModel->StopMoving();
    }
    m_nWalkFlags &= WALK_JUMPING;
    if (CanMove() && !(m_nWalkFlags & WALK_JUMPING))
        SetMove(kIdleMove);
    UNGUARD;
}

cObjEntity* CreatecObjCharacter();
