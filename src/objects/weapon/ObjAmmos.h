#pragma once
// cObjEntityAmmo: the item that stands for ammunition: a pack lying in a level, the stock a
// character carries, and the reserve a weapon loads from. It carries the ballistic tables of one
// calibre; the calibre classes fill them. Characters match packs, stock and weapons by the
// ammunition type code m_bulletT and count rounds in m_ammo.
//
// This header fixes the class's fields and the two virtual operations it adds after the item's;
// the ammunition classes give the operations their bodies. Server main thread only.

#include "objects/weapon/ObjItem.h"

// Ammunition type codes (m_bulletT); codes of 70 and above are explosives that a pick-up can turn
// into the weapon that throws them.
inline constexpr int kAmmoTypeNone = 255;
inline constexpr int kFirstExplosiveAmmoType = 70;

class cObjEntityAmmo : public cObjEntityItem
{
public:
    // ---- virtual operations added after the item's, in slot order ----
    // Speed a bullet of this calibre loses per world unit of flight.
    virtual float GetAirFriction() = 0;
    virtual void SetRange(float range) = 0;

    // The script class of the weapon that a picked-up pack with this item id becomes; "" for
    // every other id.
    static const char* GetWeaponClass(int itemId);

    static cEntityReplicator s_replicator;

    // ---- fields ----
    // Per speed band (rows) the damage of each body zone, then the speed loss of each zone.
    float m_table[8][10] = {};
    float m_referenceSpeed = 0.0f;
    float m_armourTable[8][3] = {};
    float m_airFriction = 2.0f;
    uint8_t m_bulletT = kAmmoTypeNone; // ammunition type code
    int32_t m_ammo = 0;                // rounds
    int32_t m_maxAmmo = -1;            // the pack's full count
    uint8_t m_cellT = 255;
    int32_t m_own = 0; // made by a weapon for itself; the weapon deletes it
};
