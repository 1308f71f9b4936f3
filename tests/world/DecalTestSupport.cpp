/*
 * Supplies a level, shader services and polygon geometry to the decal tests. The service methods
 * answer from a slot's name, so slot numbers must map to names and back consistently: decal
 * shaders occupy a block starting at 1000, level names the block from 0. The polygon helpers work
 * in double precision on coplanar convex polygons and take the plane normal as an argument,
 * accepting either winding.
 */
#include "DecalTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace decaltest
{
const worldtest::tLevel& DemoLevel()
{
    // The static is built on the first call and shared afterwards, so a parse error is reported
    // only in the test that triggers that call.
    static const worldtest::tLevel level = []
    {
        std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/../tools/levelbuild/demo.lvl");
        std::stringstream text;
        text << in.rdbuf();
        tLevelDescription description;
        std::string error;
        if (!ParseLevelDescription(text.str(), description, error))
            ADD_FAILURE() << "demo.lvl: " << error;
        return worldtest::BuildLevel(description);
    }();
    return level;
}

namespace
{
const char* const kDecalShaders[] = {"fx_decal1",   "fx_blood",   "fx_decalexp",   "fx_decal2",
                                     "fx_decal1_m", "fx_blood_m", "fx_decalexp_m", "fx_decal2_m"};
constexpr int kFirstDecalSlot = 1000;
constexpr int kLevelSlotBase = 0;
} // namespace

std::string cDecalServices::Name(int slot) const
{
    // Decal slots are matched first, so slot 1002 gives "fx_decalexp". A slot in neither range
    // yields an empty name, which falls through to blend 0 and, unless overridden, material 0.
    for (int i = 0; i < 8; ++i)
        if (slot == kFirstDecalSlot + i)
            return kDecalShaders[i];
    const int k = slot - kLevelSlotBase;
    return k >= 0 && k < (int)m_names.size() ? m_names[k] : "";
}

int cDecalServices::GetBlend(int slot)
{
    // This is a substring match, unlike the exact names in GetMaterial: "glass_dirty" would get
    // blend 0x2 but material 0.
    const std::string n = Name(slot);
    return n.find("glass") != std::string::npos || n.find("water") != std::string::npos ? 0x2 : 0;
}

int cDecalServices::GetMaterial(int slot)
{
    const std::string n = Name(slot);
    // Overrides come before the defaults, and the first matching entry wins.
    for (const auto& [name, material] : m_materialOverride)
        if (n == name)
            return material;
    if (n == "wall" || n == "door")
        return 2;
    if (n == "floor")
        return 1;
    if (n == "crate")
        return 4;
    if (n == "glass")
        return 3;
    return 0;
}

int cDecalServices::GetShaderIndex(const char* name)
{
    // Checked before both tables so that a listed name reports -1 even though it has a slot.
    for (const std::string& u : m_unloaded)
        if (u == name)
            return -1;
    for (int i = 0; i < 8; ++i)
        if (std::string(name) == kDecalShaders[i])
            return kFirstDecalSlot + i;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return (int)i + kLevelSlotBase;
    return -1;
}

std::vector<tP> ClipConvex(const std::vector<tP>& subject, const std::vector<tP>& clip,
                           const tP& n)
{
    // The clip polygon's winding about n decides which side of each edge is inside.
    double turn = 0.0;
    for (size_t i = 0; i < clip.size(); ++i)
        turn += Dot(Cross(clip[i], clip[(i + 1) % clip.size()]), n);
    const double sign = turn >= 0.0 ? 1.0 : -1.0;
    std::vector<tP> out = subject;
    for (size_t i = 0; i < clip.size() && !out.empty(); ++i)
    {
        const tP a = clip[i], b = clip[(i + 1) % clip.size()];
        // Left unnormalised, because only the signs of the distances and their ratio are used
        // below.
        const tP inward = Mul(Cross(n, Sub(b, a)), sign);
        std::vector<tP> in = out;
        out.clear();
        for (size_t k = 0; k < in.size(); ++k)
        {
            const tP p = in[k], q = in[(k + 1) % in.size()];
            const double dp = Dot(Sub(p, a), inward), dq = Dot(Sub(q, a), inward);
            if (dp >= 0.0)
                out.push_back(p);
            // The edge crosses the clip line. Differing signs keep the divisor nonzero; dp = 3 and
            // dq = -1 put the new point 0.75 of the way from p to q.
            if ((dp >= 0.0) != (dq >= 0.0))
                out.push_back(Add(p, Mul(Sub(q, p), dp / (dp - dq))));
        }
    }
    return out;
}

tSurfaceHit RandomSurfaceHit(const cBspTree& tree, std::mt19937& rng, int kind, float tilt)
{
    tSurfaceHit hit;
    hit.surface = (int)(rng() % (unsigned)tree.m_surfaceCount);
    const tBspSurface& surf = tree.m_surfaces[hit.surface];
    // The point is drawn from the surface's bounding box, so it can lie outside the polygon or off
    // its plane.
    for (int a = 0; a < 3; ++a)
        hit.point[a] = std::uniform_real_distribution<float>(surf.m_bounds.m_min[a],
                                                             surf.m_bounds.m_max[a])(rng);
    hit.normal = tree.m_planes[surf.m_plane].m_normal;
    if (kind == 1)
    {
        hit.normal = VectorAdd(hit.normal, VectorScale(worldtest::RandomDirection(rng), tilt));
        hit.normal.Normalize();
    }
    else if (kind == 2)
        hit.normal = worldtest::RandomDirection(rng);
    return hit;
}

double Area(const std::vector<tP>& polygon, const tP& n)
{
    tP sum{0, 0, 0};
    for (size_t i = 0; i < polygon.size(); ++i)
        sum = Add(sum, Cross(polygon[i], polygon[(i + 1) % polygon.size()]));
    // Dividing by the length lets n be any nonzero vector: a square of side 2 with n of length 2
    // gives 16 * 0.5 / 2 = 4.
    return std::fabs(Dot(sum, n)) * 0.5 / Len(n);
}

bool InsideConvex(const std::vector<tP>& polygon, const tP& n, const tP& point, double tol)
{
    double turn = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i)
        turn += Dot(Cross(polygon[i], polygon[(i + 1) % polygon.size()]), n);
    const double sign = turn >= 0.0 ? 1.0 : -1.0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const tP a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        tP inward = Mul(Cross(n, Sub(b, a)), sign);
        const double l = Len(inward);
        // A repeated vertex gives a zero-length edge, which has no direction to test against.
        if (l == 0.0)
            continue;
        // Dividing by l makes tol a real distance. Offset along n is ignored, since inward is
        // perpendicular to it.
        if (Dot(Sub(point, a), inward) / l < -tol)
            return false;
    }
    return true;
}
} // namespace decaltest
