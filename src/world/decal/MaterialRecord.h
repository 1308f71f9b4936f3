#pragma once
// A surface material's record: what happens when a bullet meets a surface, by the material number
// its shader's script sets (0 to 31): which bullet-hole decal styles may be printed on it, whether
// other decals (blood, scorch marks) may, the impact effects, the exit line sprite and the
// penetration resistance. The decals read it; the effects layer owns the table
// (fx/Material.h, g_materials).

#include <cstddef>
#include <cstdint>

struct tMaterial
{
    int32_t nIndex;
    int32_t nDecals; // bullet-hole decal styles in decals (0 to 16)
    int32_t decals[16];
    int32_t bOtherDecals; // 1: decals of styles above 15 may be laid
    int32_t fx[4][2];     // (effect index, particle count); index -1 an empty pair
    int32_t nExitSprite;  // -1 none
    float fPenetration;
};
static_assert(sizeof(tMaterial) == 116 && offsetof(tMaterial, bOtherDecals) == 72 &&
              offsetof(tMaterial, fx) == 76 && offsetof(tMaterial, nExitSprite) == 108);

inline constexpr int kMaterialCount = 32;
