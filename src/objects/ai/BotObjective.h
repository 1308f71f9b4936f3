#pragma once
// The bot's objectives: what a multiplayer bot goes for when it looks around. Each objective
// watches for one kind of entity (an enemy, a primary weapon or a side arm, ammunition for
// either, a live grenade, a flying projectile), decides with its bot's comparisons whether a
// seen entity is better than the one the bot already holds of that kind, and writes its choice
// into the bot's own target slot and condition bits.
//
// cObjective is the handle the bot keeps in its list; it owns one implementation of the
// cBaseObjective family, chosen by a kind code when the handle is made, and forwards to it.
//
// Promises:
// - An objective keeps no reference of its own: the entity it holds is counted by the bot's
//   target slot, which the objective writes through the bot's set and clear operations.
// - Handles live for one look of the bot; the bot builds them again on the next look.
// - Game server only, main thread, inside the bot's AI frame.

#include <cstdint>
#include <memory>

class cObjBot;
class cObjEntity;

// The kind codes of cObjective::Init; any other code gives the plain objective that accepts
// nothing (the bot's dead-body objective is made with 8 and so is one of those).
enum
{
    OBJECTIVE_NONE = 0,
    OBJECTIVE_ENEMY = 1,
    OBJECTIVE_PRIMARY_WEAPON = 2,
    OBJECTIVE_SIDEARM = 3,
    OBJECTIVE_PRIMARY_AMMO = 4,
    OBJECTIVE_SIDEARM_AMMO = 5,
    OBJECTIVE_GRENADE = 6,
    OBJECTIVE_PROJECTILE = 7,
    OBJECTIVE_CADAVER = 8,
};

// Answers of IsBetterObjective: 0 passes the entity on to the next objective of the list; above
// 0 claims it (no later objective sees it).
enum
{
    OBJECTIVE_NOT_MINE = 0,
    OBJECTIVE_NOT_BETTER = 1,
    OBJECTIVE_TAKEN = 2,
};

// The plain objective: accepts nothing (empty class name). The kinds below give it a class name,
// an item type, the condition bits they raise, their target flag and the bot slot they use.
class cBaseObjective
{
public:
    cBaseObjective();
    virtual ~cBaseObjective();
    cBaseObjective(const cBaseObjective&) = delete;
    cBaseObjective& operator=(const cBaseObjective&) = delete;

    virtual void SetPriority(int priority);
    virtual void SetType(int type);
    // Stores the bot; each kind also loads the bot's current entity of its kind, so a kept
    // target competes with the new ones.
    virtual void SetParent(cObjBot* parent);
    // 1: the entity is to be engaged (the bot's AI target); 0: a place to go (its destination).
    virtual int IsTargetObjective();
    virtual int IsBetterObjective(cObjEntity* entity);
    virtual void SetObjective(cObjEntity* entity);
    virtual void ClearObjective();
    virtual cObjEntity* GetObjective();
    virtual void Reset();
    virtual void Destroy();

    const char* m_szClassName; // accepted script class (kind-of test); "" accepts nothing
    int32_t m_nType;           // item type an accepted item must have; 0 when not tested
    int32_t m_nPriority;
    uint32_t m_nCondition; // OR-ed into the bot's conditions when a better entity is taken
    int32_t m_bTarget;
    cObjEntity* m_pObjective; // not counted here: the bot's slot holds the reference
    cObjBot* m_pParent;

    // 1 when the entity is of the accepted class (and, with an item type, of that type).
    int IsMyKind(cObjEntity* entity);
};

class cEnemyObjective : public cBaseObjective
{
public:
    cEnemyObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cWeaponObjective : public cBaseObjective
{
public:
    cWeaponObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cWeaponSideArmObjective : public cBaseObjective
{
public:
    cWeaponSideArmObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cAmmoObjective : public cBaseObjective
{
public:
    cAmmoObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cAmmoSideArmObjective : public cBaseObjective
{
public:
    cAmmoSideArmObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cGrenadeObjective : public cBaseObjective
{
public:
    cGrenadeObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

class cProjectileObjective : public cBaseObjective
{
public:
    cProjectileObjective();
    void SetParent(cObjBot* parent) override;
    int IsBetterObjective(cObjEntity* entity) override;
    void SetObjective(cObjEntity* entity) override;
    void ClearObjective() override;
};

// The handle the bot lists: owns one implementation and forwards to it.
class cObjective
{
public:
    cObjective();
    explicit cObjective(int kind);
    virtual ~cObjective();
    cObjective(const cObjective&) = delete;
    cObjective& operator=(const cObjective&) = delete;

    virtual void SetPriority(int priority);
    virtual int GetPriority();
    virtual void SetType(int type);
    // A null bot is ignored.
    virtual void SetParent(cObjBot* parent);
    virtual int IsTargetObjective();
    // 0 for a null entity.
    virtual int IsBetterObjective(cObjEntity* entity);
    virtual void ClearObjective();
    virtual void SetObjective(cObjEntity* entity);
    virtual cObjEntity* GetObjective();
    // Replaces the implementation with a new one of the kind.
    virtual void Init(int kind);
    virtual void Destroy();

    struct tDeleter
    {
        void operator()(cBaseObjective* base) const;
    };
    std::unique_ptr<cBaseObjective, tDeleter> m_pBase; // null after Destroy
};
