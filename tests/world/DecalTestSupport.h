#pragma once
// Helpers of the decal and brush-model decal tests: the demo level, a shader stand-in that knows
// the decal shaders and the materials of the level script, and an independent convex clipper.

#include "WorldTestSupport.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace decaltest
{
// The demo level as levelbuild makes it from tools/levelbuild/demo.lvl.
const worldtest::tLevel& DemoLevel();

// Shader slots by name (the level's shaders from 0 and the decal shaders "fx_decal1" 1000,
// "fx_blood" 1001, "fx_decalexp" 1002, "fx_decal2" 1003 and their "_m" mesh variants 1004 to
// 1007; nothing else is loaded), blend 0x2 for glass
// and water, materials as the level script sets them (wall 2, floor 1, crate 4, glass 3, door 2),
// and the renderer's light-map switch and camera flags.
class cDecalServices : public worldtest::cRecordingRender
{
public:
    int GetBlend(int slot) override;
    int GetMaterial(int slot) override;
    int GetShaderIndex(const char* name) override;
    int GetLightMapSwitch() override { return m_lightMaps; }
    int GetCameraFlags() override { return m_cameraFlags; }
    // The slot's name, "" for none.
    std::string Name(int slot) const;

    int m_lightMaps = 1;
    int m_cameraFlags = 0;
    // Decal shaders that are not loaded.
    std::vector<std::string> m_unloaded;
    // Material overrides by shader name.
    std::vector<std::pair<std::string, int>> m_materialOverride;
};

// A seeded hit on a random surface of the tree: a point inside the surface's bounds and its
// plane's normal (kind 0), that normal tilted by tilt times a random direction (kind 1), or any
// direction (kind 2).
struct tSurfaceHit
{
    int surface;
    cVector3 point;
    cVector3 normal;
};
tSurfaceHit RandomSurfaceHit(const cBspTree& tree, std::mt19937& rng, int kind, float tilt);

// --- a test-side polygon toolkit in double precision ---
struct tP
{
    double x, y, z;
};
inline tP P(const cVector3& v) { return {v.x, v.y, v.z}; }
inline tP Sub(const tP& a, const tP& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline tP Add(const tP& a, const tP& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline tP Mul(const tP& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const tP& a, const tP& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline tP Cross(const tP& a, const tP& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Len(const tP& a) { return std::sqrt(Dot(a, a)); }

// Sutherland-Hodgman: the part of the subject polygon inside the convex clip polygon, both
// lying in the plane of normal n (the clip wound either way).
std::vector<tP> ClipConvex(const std::vector<tP>& subject, const std::vector<tP>& clip,
                           const tP& n);
double Area(const std::vector<tP>& polygon, const tP& n);
// 1 when the point lies inside the convex polygon (either winding) or within tol of it.
bool InsideConvex(const std::vector<tP>& polygon, const tP& n, const tP& point, double tol);
} // namespace decaltest
