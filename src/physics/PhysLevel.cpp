/*
 * Finds where a box or ball pokes into the level's BSP tree by casting rays from its centre, and
 * turns the hits into contacts. The box and ball tests share one path: BoxProbes lays out the
 * rays, a loop fills a local array of kept contacts, and HandOut copies them to the caller,
 * merging on request. AABoxOnBsp instead casts six axis rays after an optional corner test, and
 * merges whatever the two found. The contacts array of each test needs room for 14 entries.
 */
#include "physics/PhysLevel.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
int ContentMask(int flags)
{
    return (flags & PHYS_LEVEL_CONTENT_1079) ? 1079 : 1085;
}

// The rays a box casts from its centre: to its eight corners and, with PHYS_LEVEL_FACES, to
// the middles of its six faces.
int BoxProbes(const tBox& box, int flags, cVector3* probes)
{
    // Yields 8 probes, or 14 with the faces, which just fills the callers' arrays of
    // kPhysProbeContacts. Probes are offsets from the centre and read the stored corners, so both
    // callers run TransformBox first.
    int n = 0;
    for (int i = 0; i < 8; ++i)
        probes[n++] = VectorSubtract(box.m_corners[i], box.m_center);
    if (flags & PHYS_LEVEL_FACES)
    {
        for (int a = 0; a < 3; ++a)
            probes[n++] = VectorScale(box.m_axes[a], -box.m_extents[a]);
        for (int a = 0; a < 3; ++a)
            probes[n++] = VectorScale(box.m_axes[a], box.m_extents[a]);
    }
    return n;
}

// The kept contacts out: the unmerged points are the contacts' own, merged or not.
void HandOut(tColisionInfo* kept, int nKept, int flags, int* count, tColisionInfo* contacts,
             int* unmergedCount, cVector3* unmergedPoints)
{
    // Count and points are taken before CheckCollisions, which overwrites the kept points with
    // group means. Four corners on one flat floor, merged, give *unmergedCount 4 but *count 1.
    if (unmergedCount)
        *unmergedCount = nKept;
    if (unmergedPoints)
        for (int i = 0; i < nKept; ++i)
            unmergedPoints[i] = kept[i].m_point;
    if (flags & (PHYS_LEVEL_MERGE | PHYS_LEVEL_MERGE2))
        CheckCollisions(&nKept, kept);
    for (int i = 0; i < nKept; ++i)
        contacts[i] = kept[i];
    *count = nKept;
}
} // namespace

int BABoxOnBsp(cBspTree* tree, tBox* box, const cVector3& motion, int* count,
               tColisionInfo* contacts, int* unmergedCount, cVector3* unmergedPoints, int flags)
{
    GUARD("BABoxOnBsp");
    TransformBox(*box);
    const cVector3 c = box->m_center;
    cVector3 probes[kPhysProbeContacts];
    const int nProbes = BoxProbes(*box, flags, probes);
    const bool faces = (flags & PHYS_LEVEL_FACES) != 0;
    const float cap = faces ? 0.1f : 1.0f;
    const int mask = ContentMask(flags);
    tColisionInfo kept[kPhysProbeContacts];
    int nKept = 0;
    int result = 0;
    if (tree)
        for (int i = 0; i < nProbes; ++i)
        {
            const cVector3& p = probes[i];
            // Probes that point against the motion are skipped. A zero motion makes the product 0,
            // which is not below 0, so the whole set is cast.
            if (DotProduct(p, motion) < 0.0f)
                continue;
            tRayHit hit{};
            const int r = tree->RayHit(c, p, 1.0f, &hit, mask);
            if (r == -1)
            {
                *count = 0;
                if (unmergedCount)
                    *unmergedCount = 0;
                return 2;
            }
            if (r != 1)
                continue;
            // Set before the depth is looked at, so the function can return 1 with no contact kept
            // when the hits are shallower than 0.001.
            result = 1;
            const cVector3 q = VectorAdd(c, p);
            tColisionInfo& k = kept[nKept];
            k.m_normal = hit.m_normal;
            k.m_point = q;
            // How far the corner lies behind the surface, along its normal: with a floor at height
            // 0, normal (0, 1, 0) and a corner at -0.3, the depth is 0.3. With the faces flag that
            // is then cut to 0.1 and the contact point moves to the ray's hit point.
            k.m_depth = DotProduct(VectorSubtract(hit.m_point, q), hit.m_normal);
            k.m_nPoints = 1;
            if (k.m_depth > cap)
            {
                k.m_depth = cap;
                k.m_point = hit.m_point;
            }
            if (k.m_depth >= 0.001f)
                ++nKept;
        }
    HandOut(kept, nKept, flags, count, contacts, unmergedCount, unmergedPoints);
    return result;
    UNGUARD;
}

int SphereOnBsp(cBspTree* tree, const tSphere& sphere, int* count, tColisionInfo* contacts,
                int* unmergedCount, cVector3* unmergedPoints, int flags)
{
    GUARD("SphereOnBsp");
    const float r = sphere.m_radius;
    const cVector3& c = sphere.m_center;
    tBox cube;
    MakeBox(r, r, r, cube);
    cube.m_center = c;
    TransformBox(cube);
    cVector3 probes[kPhysProbeContacts];
    const int nProbes = BoxProbes(cube, flags, probes);
    const bool faces = (flags & PHYS_LEVEL_FACES) != 0;
    const float cap = faces ? 0.1f : 1.0f;
    const int mask = ContentMask(flags);
    tColisionInfo kept[kPhysProbeContacts];
    int nKept = 0;
    int result = 0;
    if (tree)
        for (int i = 0; i < nProbes; ++i)
        {
            tRayHit hit{};
            const int rr = tree->RayHit(c, probes[i], 1.0f, &hit, mask);
            if (rr == -1)
            {
                *count = 0;
                if (unmergedCount)
                    *unmergedCount = 0;
                return 2;
            }
            if (rr != 1)
                continue;
            result = 1;
            const cVector3& n = hit.m_normal;
            // Radius 0.5 and a plane 0.4 from the centre give depth 0.1. A cube corner reaches
            // 1.73 radii out, so a probe can hit a surface the ball does not touch; the depth is
            // then negative and no contact is made, though result stays 1.
            float depth = r - DotProduct(VectorSubtract(c, hit.m_point), n);
            if (depth > cap)
                depth = cap;
            if (depth < 0.001f)
                continue;
            // Several probes find the same surface: one contact for it.
            bool known = false;
            for (int k = 0; k < nKept && !known; ++k)
                known = DotProduct(kept[k].m_normal, n) > 0.9999f &&
                        fabsf(kept[k].m_depth - depth) < 1e-4f;
            if (known)
                continue;
            tColisionInfo& k = kept[nKept++];
            k.m_normal = n;
            k.m_point = VectorSubtract(c, VectorScale(n, r));
            k.m_depth = depth;
            k.m_nPoints = 1;
        }
    HandOut(kept, nKept, flags, count, contacts, unmergedCount, unmergedPoints);
    return result;
    UNGUARD;
}

int AABoxOnBsp(cBspTree* tree, tBox* box, int* count, tColisionInfo* contacts, int flags)
{
    GUARD("AABoxOnBsp");
    const cVector3 c = box->m_center;
    const float* h = box->m_extents;
    int n = 0;
    int cornerResult = 0;
    if (flags & PHYS_LEVEL_SHORT_BOX)
    {
        tBox shortBox = *box;
        // For a half height of 1 the shortened box spans -0.46 to 0.94 about the old centre, so
        // its lower corners stay well above the bottom of the full box while the top hardly
        // changes.
        shortBox.m_center.Set(c.x, c.y + 0.24f * h[1], c.z);
        shortBox.m_extents[1] = 0.7f * h[1];
        TransformBox(shortBox);
        cornerResult = BABoxOnBsp(tree, &shortBox, g_vectorZero, &n, contacts, nullptr, nullptr, 0);
    }
    const int mask = ContentMask(flags);
    int axisHit = 0;
    if (tree)
        for (int ray = 0; ray < 6; ++ray)
        {
            const int a = ray % 3;
            const cVector3 dir = ray < 3 ? box->m_axes[a] : VectorNegate(box->m_axes[a]);
            const float length = h[a];
            tRayHit hit{};
            const int r = tree->RayHit(c, dir, length, &hit, mask);
            if (r == -1)
            {
                contacts[0].m_depth = 0.0f;
                contacts[0].m_nPoints = 0;
                *count = 0;
                return 2;
            }
            if (r != 1)
                continue;
            axisHit = 1;
            const float d = VectorSubtract(hit.m_point, c).Length();
            float depth = length - d;
            if (!(depth > 0.001f) || n >= kPhysProbeContacts)
                continue;
            tColisionInfo& k = contacts[n++];
            k.m_depth = depth;
            k.m_normal = hit.m_normal;
            // depth - length is minus the hit distance, so the point lies that far from the
            // centre, straight against the surface normal: length 1.0 and a hit at 0.8 give depth
            // 0.2 and a point 0.8 away.
            k.m_point = VectorAdd(c, VectorScale(hit.m_normal, depth - length));
            k.m_nPoints = 1;
            if (ray == 1 && depth > 0.1f)
            {
                k.m_depth = 0.1f;
                k.m_point = hit.m_point;
            }
        }
    *count = n;
    // A graze too shallow to keep counts as free here, whereas BABoxOnBsp still returns 1 for it.
    if (n == 0)
        return 0;
    CheckCollisions(count, contacts);
    return axisHit ? 1 : cornerResult;
    UNGUARD;
}

// The merge removes a merged contact by moving the current last one into its place: a deep last
// contact (a corner 1.0 inside a wall) is never dropped instead.
void CheckCollisions(int* count, tColisionInfo* contacts)
{
    int n = *count;
    if (n > kPhysProbeContacts)
        n = kPhysProbeContacts;
    tColisionInfo work[kPhysProbeContacts];
    for (int i = 0; i < n; ++i)
        work[i] = contacts[i];
    for (int i = 0; i < n; ++i)
    {
        cVector3 sum = work[i].m_point;
        int merged = 0;
        float depth = work[i].m_depth;
        const int last = n - 1;
        // Runs downwards so that the contact moved into place j at a merge has already been
        // compared with contact i; going upwards would pass it over. work[i] keeps its own point
        // until the loop ends, so the comparisons do not follow a drifting mean.
        for (int j = last; j > i; --j)
        {
            if (j >= n)
                continue;
            if (!(DotProduct(work[i].m_normal, work[j].m_normal) > 0.98f))
                continue;
            if (!(DotProduct(VectorSubtract(work[i].m_point, work[j].m_point), work[i].m_normal) <
                  0.01f))
                continue;
            sum = VectorAdd(sum, work[j].m_point);
            ++merged;
            if (work[j].m_depth > depth)
                depth = work[j].m_depth;
            work[j] = work[n - 1];
            --n;
        }
        // Three points at x = 0, 1 and 2 give sum 3 and merged 2, hence x = 1 and m_nPoints 3.
        work[i].m_point = VectorScale(sum, 1.0f / float(merged + 1));
        work[i].m_depth = depth;
        work[i].m_nPoints = int8_t(merged + 1);
    }
    for (int i = 0; i < n; ++i)
        contacts[i] = work[i];
    *count = n;
}

void ActivatePhysObjectsInLeaf(cBspTree* tree, int leaf)
{
    GUARD("ActivatePhysObjectsInLeaf");
    if (!tree || leaf < 0 || leaf >= tree->m_leafCount)
        return;
    cObjEntity* entity = nullptr;
    for (int link = tree->FirstServerEntityIn(leaf, &entity); link != -1;
         link = tree->NextServerEntityIn(link, &entity))
        if (entity && entity->m_physModel)
            entity->m_physModel->ForceActivateObject();
    UNGUARD;
}
