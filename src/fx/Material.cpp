// The material table's fixed values.

#include "fx/Material.h"

#include <cstring>

// SetMaterials has to run before the table is read: in the rows, 0 is a usable effect and decal
// index, so only the -1 it writes marks an absent entry.
tMaterial g_materials[kMaterialCount];

namespace
{
// One row of the fixed table. A shorter decal list is padded with zeros, and 0 is also a real
// decal, so decalCount alone tells how many entries count.
struct tMaterialRow
{
    int decals[3];
    int decalCount;
    int other;
    int fx[4][2]; // index -1: none
    int exitSprite;
    float penetration;
};

// Marks an absent effect or exit sprite in the rows; SetMaterials compares with the same -1.
constexpr int N = -1;

// Materials 0 to 20; the rest keep the defaults.
const tMaterialRow kRows[21] = {
    {{14, 15}, 2, 1, {{5, 3}, {16, 6}, {1, 1}, {N, 0}}, 1, 400.0f},
    {{3, 7}, 2, 1, {{4, 3}, {16, 6}, {1, 1}, {N, 0}}, 1, 500.0f},
    {{0, 1, 2}, 3, 1, {{3, 4}, {16, 6}, {0, 2}, {N, 0}}, 1, 8000.0f},
    {{4, 5, 6}, 3, 1, {{8, 4}, {16, 6}, {N, 0}, {N, 0}}, 1, 500.0f},
    {{8, 9}, 2, 1, {{13, 3}, {10, 4}, {N, 0}, {N, 0}}, 1, 300.0f},
    {{14, 15}, 2, 1, {{N, 0}, {16, 6}, {1, 1}, {N, 0}}, 1, 450.0f},
    {{14, 15}, 2, 1, {{N, 0}, {16, 6}, {0, 1}, {N, 0}}, 1, 300.0f},
    {{14, 15}, 2, 1, {{3, 3}, {16, 6}, {0, 1}, {N, 0}}, 1, 400.0f},
    {{14, 15}, 2, 1, {{N, 0}, {16, 6}, {2, 2}, {N, 0}}, 1, 3100.0f},
    {{12, 13}, 2, 1, {{14, 6}, {11, 3}, {N, 0}, {N, 0}}, 1, 60000.0f},
    {{10, 11}, 2, 1, {{9, 1}, {16, 6}, {2, 2}, {N, 0}}, 1, 5000.0f},
    {{0}, 0, 1, {{N, 0}, {N, 0}, {N, 0}, {N, 0}}, 1, 3000.0f},
    {{0, 1, 2}, 3, 1, {{5, 1}, {16, 6}, {0, 2}, {N, 0}}, 1, 6200.0f},
    {{0}, 0, 1, {{14, 1}, {16, 6}, {1, 1}, {N, 0}}, 1, 6000.0f},
    {{0}, 0, 0, {{N, 0}, {N, 0}, {N, 0}, {N, 0}}, N, 10.0f},
    {{14, 15}, 2, 1, {{N, 0}, {N, 0}, {N, 0}, {N, 0}}, N, 60000.0f},
    {{14, 15}, 2, 1, {{5, 3}, {16, 6}, {1, 1}, {N, 0}}, N, 60000.0f},
    {{14, 15}, 2, 1, {{5, 3}, {16, 6}, {N, 0}, {43, 0}}, N, 200.0f},
    {{3, 7}, 2, 1, {{5, 3}, {16, 6}, {N, 0}, {44, 0}}, N, 300.0f},
    {{8, 9}, 2, 1, {{5, 3}, {16, 6}, {N, 0}, {45, 0}}, N, 400.0f},
    {{4, 5, 6}, 3, 1, {{8, 4}, {16, 6}, {N, 0}, {N, 0}}, 1, 60000.0f},
};
} // namespace

void SetMaterials()
{
    for (tMaterial& m : g_materials)
    {
        // Clears the fields no row fills too. The defaults that are not zero have to follow it.
        memset(&m, 0, sizeof(m));
        m.bOtherDecals = 1;
        for (auto& pair : m.fx)
            pair[0] = -1;
        m.nExitSprite = -1;
    }
    // The count must match the size of kRows. Records from 21 on keep the defaults, their nIndex
    // of 0 included.
    for (int i = 0; i < 21; ++i)
    {
        tMaterial& m = g_materials[i];
        const tMaterialRow& row = kRows[i];
        m.nIndex = i;
        m.nDecals = row.decalCount;
        for (int k = 0; k < row.decalCount; ++k)
            m.decals[k] = row.decals[k];
        m.bOtherDecals = row.other;
        for (int k = 0; k < 4; ++k)
        {
            m.fx[k][0] = row.fx[k][0];
            // An absent effect gets 0 as its second number whatever the row holds; {16, 6} is
            // copied as it stands.
            m.fx[k][1] = row.fx[k][0] == -1 ? 0 : row.fx[k][1];
        }
        m.nExitSprite = row.exitSprite;
        m.fPenetration = row.penetration;
    }
}
