#pragma once
// cGameData: the game's catalogue of levels, characters, weapons and insignia, filled once at
// start-up by the data script and read only afterwards. One instance, reached through
// g_gameData (null until the game data is loaded).
//
// Only the weapon list is declared so far: the start-up's "-chkweapons" reads it. The game data
// tables complete the class around it.

#include "foundation/common/List.h"

#include <cstdint>

// One weapon or item, in the order of the data script's keys.
struct tGameWeapon
{
    char m_class[64]; // entity class name of the item
    char m_shortName[64];
    char m_name[64];
    char m_ammo[64];
    char m_shader[260];
    char m_details[260];
    int32_t m_type;
    int32_t m_id;
    int32_t m_shaderTexture;
    char m_shaderWeapon1[260];
    char m_shaderWeapon2[260];
    char m_shaderWeapon3[260];
    int32_t m_available;
    float m_weight;
    int32_t m_crosshair;
    int32_t m_defaultBullets;
    int32_t m_smallpackBullets;
    int32_t m_bigpackBullets;
    int32_t m_packBullets;
    int32_t m_ammoType;
};

class cGameData
{
public:
    cGameData() : m_weapons(16, 16) {}
    virtual ~cGameData() {}

    // The weapons in the order of definition.
    int GetWeaponCount() const { return m_weapons.Count(); }
    const tGameWeapon* GetWeapon(int index) const { return m_weapons.Get(index); }

    cList<tGameWeapon> m_weapons;
};

inline cGameData* g_gameData = nullptr;
