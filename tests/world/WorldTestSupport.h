#pragma once
// Helpers of the world tests: levels from the builder, a recording stand-in for the shader and
// texture managers, test entities, and brute-force references for the tree's queries.

#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspEntityLink.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace worldtest
{
// Load flags for a tree that is queried but never drawn.
constexpr int kNoRender = BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS);

// A built level and its file bytes.
struct tLevel
{
    tBuiltLevel m_model;
    std::vector<uint8_t> m_bytes;
};

tLevel BuildLevel(const tLevelDescription& description);
tLevel BuildGrid(int rooms);
// The two-room grid (glass pane in the doorway, a crate, the demo's brush models), built once.
const tLevel& Grid2();

// Owns a brush model the tree handed out.
struct tModelDeleter
{
    void operator()(cBspModel* m) const
    {
        static constexpr const char* kTraceName = "test";
        SDELETE(m);
    }
};
using tModelPtr = std::unique_ptr<cBspModel, tModelDeleter>;
// The small levels the tests and the fuzz seeds use: (name, description text).
const std::vector<std::pair<std::string, std::string>>& SmallLevels();

// The chunks of a level file: kind -> payload bytes (first occurrence).
std::map<int, std::vector<uint8_t>> SplitChunks(const std::vector<uint8_t>& bytes);
// A file made of the given chunks in the given order.
std::vector<uint8_t> JoinChunks(const std::vector<std::pair<int, std::vector<uint8_t>>>& chunks);

// Shader and texture manager stand-in: slots by name, blend 0x2 for names with "glass", material
// 3 for "glass", no shadows from "A_Invisible"; counts every call.
class cRecordingRender : public cBspRenderServices
{
public:
    void BeginShadersLoad() override { ++m_begin; }
    void EndShadersLoad() override { ++m_end; }
    int LoadShader(const char* name) override;
    int DeleteShader(int slot) override;
    int CastShadows(int slot) override;
    int GetBlend(int slot) override;
    int GetMaterial(int slot) override;
    int LoadLightMap(const uint32_t* texels, int width, int height) override;
    void DeleteTexture(int slot) override { ++m_texturesDeleted; }

    std::vector<std::string> m_names;
    std::vector<int> m_refs;
    int m_begin = 0, m_end = 0, m_texturesLoaded = 0, m_texturesDeleted = 0;
    std::vector<uint32_t> m_firstTexels;
};

// Installs the stand-in for a scope.
class cRenderScope
{
public:
    explicit cRenderScope(cBspRenderServices* services) : m_saved(g_bspRenderServices)
    {
        g_bspRenderServices = services;
    }
    ~cRenderScope() { g_bspRenderServices = m_saved; }

private:
    cBspRenderServices* m_saved;
};

// Captures log lines for a scope.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    bool Contains(const std::string& text) const;
    std::string Text() const;

private:
    // A capture made inside another takes the lines until it ends; then the outer one goes on.
    std::string m_text;
    std::string* m_outer;
};

// An entity with a box, visible to rays; counts its own line-of-sight tests and can run a query
// of its own from inside them.
class cTestEntity : public cObjEntity
{
public:
    cTestEntity();
    void SetBox(const tAABB& box) { m_bound = box; }
    int Point2Point(const cVector3& a, const cVector3& b) override;

    int m_blocks = 0; // 1: its own line test reports blocked
    int m_point2PointCalls = 0;
    cBspTree* m_reenter = nullptr; // when set, its line test casts a ray through this tree
};

// --- brute-force references over a loaded tree's records ---

struct tOracleHit
{
    int m_kind = -2; // -2 none, -1 starts inside, BSP_HIT_WORLD/SKY/BRUSH/ENTITY
    float m_t = 0.0f;
    cVector3 m_point{0, 0, 0};
    int m_surface = -1;
    int m_brush = -1;
    cObjEntity* m_entity = nullptr;
};

// The nearest hit along start + direction * t, 0 <= t <= length, over every solid-bordering leaf
// surface (world), every standing brush the mask selects, and the given entities' boxes.
tOracleHit OracleRay(const cBspTree& tree, const cVector3& start, const cVector3& direction,
                     float length, int mask, const std::vector<cObjEntity*>& entities);
// A point inside one of the level's air boxes (away from the shell).
cVector3 RandomAirPoint(const tBuiltLevel& level, std::mt19937& rng);
cVector3 RandomDirection(std::mt19937& rng);
// The leaf a point lies in by a scan of every leaf's bounds (-1 none): the point must lie inside
// strictly or on a face whose plane sends it to the leaf (the back side).
int OracleLeaf(const cBspTree& tree, const cVector3& point);
// A closed zone portal is opaque: the ray eye + dir * s meets its quad (grown by 0.5) before
// distance t.
bool CrossesClosedPortal(const cBspTree& tree, const cVector3& eye, const cVector3& dir, float t);
} // namespace worldtest
