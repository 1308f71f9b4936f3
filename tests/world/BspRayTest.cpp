// Ray, line-of-sight and point queries against brute-force references and the edge cases.

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "WorldTestSupport.h"

using namespace worldtest;

namespace
{
struct tLoaded
{
    tLevel m_level;
    std::unique_ptr<cBspTree> m_tree;
};

tLoaded LoadLevel(const tLevel& level, int mask = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS))
{
    tLoaded out{level, std::make_unique<cBspTree>()};
    EXPECT_EQ(out.m_tree->LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(), mask), 1);
    return out;
}

tLevel Described(const std::string& text)
{
    tLevelDescription d;
    std::string error;
    EXPECT_EQ(ParseLevelDescription(text, d, error), 1) << error;
    return BuildLevel(d);
}

// Casts random rays and compares RayHit with the brute-force reference.
void CompareRays(cBspTree& tree, const tBuiltLevel& model, int rays, int mask, const std::vector<cObjEntity*>& entities,
                 unsigned seed, float tolerance)
{
    std::mt19937 rng(seed);
    int mismatches = 0;
    int kinds[8] = {};
    for (int i = 0; i < rays; ++i)
    {
        const cVector3 start = RandomAirPoint(model, rng);
        const cVector3 dir = RandomDirection(rng);
        const float length = 3000.0f;
        tRayHit hit{};
        const int r = tree.RayHit(start, dir, length, &hit, mask);
        const tOracleHit ref = OracleRay(tree, start, dir, length, mask, entities);
        bool same;
        ++kinds[ref.m_kind + 2];
        if (ref.m_kind == -1)
            same = r == -1;
        else if (ref.m_kind == -2)
            same = r == 0;
        else
        {
            const float dx = hit.m_point.x - ref.m_point.x, dy = hit.m_point.y - ref.m_point.y,
                        dz = hit.m_point.z - ref.m_point.z;
            same = r == 1 && hit.m_kind == ref.m_kind && sqrtf(dx * dx + dy * dy + dz * dz) <= tolerance;
            if (same && ref.m_kind == BSP_HIT_ENTITY)
                same = hit.m_entity == ref.m_entity;
            if (same && ref.m_kind == BSP_HIT_BRUSH)
                same = hit.m_brush == ref.m_brush;
        }
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "ray " << i << " from (" << start.x << " " << start.y << " " << start.z << ") dir ("
                          << dir.x << " " << dir.y << " " << dir.z << "): tree " << r << " kind " << hit.m_kind
                          << " at (" << hit.m_point.x << " " << hit.m_point.y << " " << hit.m_point.z
                          << ") surface " << hit.m_surface << "; reference kind " << ref.m_kind << " at ("
                          << ref.m_point.x << " " << ref.m_point.y << " " << ref.m_point.z << ")";
    }
    EXPECT_EQ(mismatches, 0);
    // The rays must have met what the mask selects.
    EXPECT_GT(kinds[BSP_HIT_WORLD + 2], rays / 2);
    if ((mask & BSP_MASK_BRUSHES) && model.m_brushes.size() > 0)
    {
        EXPECT_GT(kinds[BSP_HIT_BRUSH + 2], 0) << "mask " << mask;
    }
    if ((mask & BSP_MASK_ENTITIES) && !entities.empty())
    {
        EXPECT_GT(kinds[BSP_HIT_ENTITY + 2], 0);
    }
}
}  // namespace

TEST(BspRay, RandomRaysAgreeWithBruteForceOnEveryLevel)
{
    std::vector<tLevel> levels;
    for (const auto& [name, text] : SmallLevels())
        levels.push_back(Described(text));
    levels.push_back(BuildGrid(3));
    unsigned seed = 1;
    for (const tLevel& level : levels)
    {
        tLoaded loaded = LoadLevel(level);
        for (int mask : {0x400, 0x401, 0x435, 0x43d})
            CompareRays(*loaded.m_tree, level.m_model, 20000 / 4, mask, {}, seed++, 0.05f);
        EXPECT_EQ(loaded.m_tree->m_hitsWithoutSurface, 0u);
    }
}
