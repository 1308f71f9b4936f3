#pragma once
// cObjEntityAmmo: the item that stands for ammunition: a pack lying in a level, the stock a
// character carries, and the reserve a weapon loads from. It carries the ballistic tables of one
// calibre; the calibre classes fill them. Characters match packs, stock and weapons by the
// ammunition type code m_bulletT and count rounds in m_ammo.
//
// This header fixes the class's fields and the two virtual operations it adds after the item's;
// the ammunition classes give the operations their bodies. Server main thread only.

#include "objects/weapon/Ballistics.h"
#include "objects/weapon/ObjItem.h"

// Ammunition type codes (m_bulletT); codes of 70 and above are explosives that a pick-up can turn
// into the weapon that throws them.
inline constexpr int kAmmoTypeNone = 255;
inline constexpr int kFirstExplosiveAmmoType = 70;

// The bullet calibres' tables; constants of the code, never saved.
extern const tBallistics kBallistics762X51;
extern const tBallistics kBallistics556X45;
extern const tBallistics kBallistics12G00;
extern const tBallistics kBallistics12GSlug;
extern const tBallistics kBallistics762X39;
extern const tBallistics kBallistics9X19;
extern const tBallistics kBallistics357SIG;

class cObjEntityAmmo : public cObjEntityItem
{
public:
    cObjEntityAmmo();

    // ---- overrides of the entity's and the item's operations ----
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjEntityAmmo() override;
    void Precache() override;
    // Id, short name and pack count, then the item type from the game data; then Precache.
    void Spawn() override;
    void InisPhysics() override;
    void Drop() override;
    // "packBullets" of the definition whose id equals its ammoType and whose class is this
    // class; -1 when none.
    int GetDefaultPack() override;
    // The calibre's table lookups (BallisticDamage, BallisticSpeedLoss) on this object's tables.
    float GetInflictedDamageAmount(int zone, int armor, float speed) override;
    float GetSpeedLoss(int zone, int material, int armor, float speed, float thickness) override;
    int GetInflictedDamageType() override;
    float GetDamageRange() override;

    // ---- virtual operations added after the item's, in slot order ----
    // Speed a bullet of this calibre loses per world unit of flight.
    virtual float GetAirFriction();
    virtual void SetRange(float range);

    // The script class of the weapon that a picked-up pack with this item id becomes; "" for
    // every other id.
    static const char* GetWeaponClass(int itemId);

    // GetInflictedDamageAmount and GetSpeedLoss as a weapon asks them for every body its bullet
    // strikes, with the same answers. The bullet calibres answer from their tables, so once
    // ClassifyLookups has found the object to be one, the tables are read here inline, without
    // the virtual call; every other object (an explosive calibre's flat amount, a class that
    // overrides the lookups, an object not classified) answers through its operations.
    float BulletDamage(int zone, int armor, float speed)
    {
        return m_lookups == tLookups::kTables ? BallisticDamage(m_ballistics, zone, armor, speed)
                                              : GetInflictedDamageAmount(zone, armor, speed);
    }
    float BulletSpeedLoss(int zone, int material, int armor, float speed, float thickness)
    {
        return m_lookups == tLookups::kTables
                   ? BallisticSpeedLoss(m_ballistics, zone, material, armor, speed, thickness)
                   : GetSpeedLoss(zone, material, armor, speed, thickness);
    }
    // Decides from the object's class (known only once it is constructed) whether its lookups
    // are the tables'; a weapon calls it when it takes the object as its ammunition.
    void ClassifyLookups();

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    // ---- fields ----
    // The calibre's tables; the base class has none (reference speed 0).
    tBallistics m_ballistics = {};
    float m_airFriction = 2.0f;
    uint8_t m_bulletT = kAmmoTypeNone; // ammunition type code
    int32_t m_ammo = 0;                // rounds
    int32_t m_maxAmmo = -1;            // the pack's full count
    uint8_t m_cellT = 255;
    int32_t m_own = 0; // made by a weapon for itself; the weapon deletes it

private:
    enum class tLookups : int32_t
    {
        kOperations,
        kTables,
    };
    tLookups m_lookups = tLookups::kOperations;
};

cObjEntity* CreatecObjEntityAmmo();

// ---------------------------------------------------------------------------------------------
// The calibres: constants set by each constructor; the explosive ones answer a flat damage
// amount within their blast radius.

#define ZR_DECLARE_CALIBRE(cls, parent)                                                            \
    class cls : public parent                                                                      \
    {                                                                                              \
    public:                                                                                        \
        cls();                                                                                     \
        cEntityReplicator* GetReplicator() override;                                               \
        void DumpKeys(FILE* file) override;                                                        \
        int ParseKey(const char* key, const char* value) override;                                 \
        void Precache() override;                                                                  \
        static cEntityReplicator s_replicator;                                                     \
        static cEntityClassKeys s_classKeys;                                                       \
    };                                                                                             \
    cObjEntity* Create##cls();

#define ZR_DECLARE_EXPLOSIVE_CALIBRE(cls, parent)                                                  \
    class cls : public parent                                                                      \
    {                                                                                              \
    public:                                                                                        \
        cls();                                                                                     \
        cEntityReplicator* GetReplicator() override;                                               \
        void DumpKeys(FILE* file) override;                                                        \
        int ParseKey(const char* key, const char* value) override;                                 \
        void Precache() override;                                                                  \
        float GetInflictedDamageAmount(int zone, int armor, float speed) override;                 \
        static cEntityReplicator s_replicator;                                                     \
        static cEntityClassKeys s_classKeys;                                                       \
    };                                                                                             \
    cObjEntity* Create##cls();

ZR_DECLARE_CALIBRE(cObjAmmo762X51, cObjEntityAmmo)
ZR_DECLARE_CALIBRE(cObjAmmo556X45, cObjEntityAmmo)
ZR_DECLARE_CALIBRE(cObjAmmo12G00, cObjEntityAmmo)
ZR_DECLARE_CALIBRE(cObjAmmo762X39, cObjEntityAmmo)
ZR_DECLARE_CALIBRE(cObjAmmo9X19, cObjEntityAmmo)
ZR_DECLARE_CALIBRE(cObjAmmo357SIG, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoRPG, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoGrenade, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoLaserBomb, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoRadioBomb, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmo40G, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoAALauncher, cObjEntityAmmo)
ZR_DECLARE_EXPLOSIVE_CALIBRE(cObjAmmoLaserDesignator, cObjEntityAmmo)

// Slugs: the buckshot's pack model, their own type code and tables.
class cObjAmmo12GSlug : public cObjAmmo12G00
{
public:
    cObjAmmo12GSlug();
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};
cObjEntity* CreatecObjAmmo12GSlug();

// The detonator's charge: a radio bomb with its own type code.
class cObjAmmoRadioDetonator : public cObjAmmoRadioBomb
{
public:
    cObjAmmoRadioDetonator();
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};
cObjEntity* CreatecObjAmmoRadioDetonator();

#undef ZR_DECLARE_CALIBRE
#undef ZR_DECLARE_EXPLOSIVE_CALIBRE
