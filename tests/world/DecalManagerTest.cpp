// The world decal manager on the demo level: styles, material rules, the ring with its fading,
// welding, the light watch and the surface chains.

#include "world/decal/DecalManager.h"

#include "world/brushmodel/BspModelDecals.h"

#include "DecalTestSupport.h"
#include "foundation/debug/Memory.h"
#include "fx/Material.h"
#include "world/bsp/RenderBspServices.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace worldtest;
using namespace decaltest;

namespace
{
class DecalManager : public ::testing::Test
{
protected:
    // The services must be in scope while the tree loads. Light maps are masked out of the load,
    // and the scaling by 0.01 sets the units that all sizes and distances in the tests are given
    // in.
    static void SetUpTestSuite()
    {
        s_services = new cDecalServices;
        cRenderScope scope(s_services);
        s_tree = new cBspTree;
        const tLevel& level = DemoLevel();
        ASSERT_EQ(s_tree->LoadFromMemory(level.m_bytes.data(), level.m_bytes.size(),
                                         BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        s_tree->Scale(0.01f);
    }
    static void TearDownTestSuite()
    {
        delete s_tree;
        delete s_services;
    }
    // The services outlive each test, so switches that one test turned, such as light maps off or
    // a material override, are put back here. The world and the materials are in place before the
    // manager is built, and the floor is looked up last.
    void SetUp() override
    {
        m_scope = std::make_unique<cRenderScope>(s_services);
        s_services->m_lightMaps = 1;
        s_services->m_cameraFlags = 0;
        s_services->m_materialOverride.clear();
        m_savedWorld = g_world;
        g_world = s_tree;
        SetMaterials();
        m_manager = std::make_unique<cDecalManager>(s_tree, g_materials);
        FindFloor();
    }
    void TearDown() override
    {
        // The manager goes first, while the world and the render scope are still in place. After
        // that no surface may still have a chain head, or the next test's manager would start on a
        // shared tree with links to records it never laid.
        m_manager.reset();
        for (int s = 0; s < s_tree->m_surfaceCount; ++s)
            EXPECT_EQ(s_tree->m_surfaces[s].m_decalHead, -1);
        g_world = m_savedWorld;
        m_scope.reset();
    }

    std::string ShaderName(int surface) const
    {
        // Two steps lead to the name: the surface holds a slot in the tree's shader table, and
        // that entry holds the index the services know the shader by.
        return s_services->Name(s_tree->m_shaders[s_tree->m_surfaces[surface].m_shader].m_index);
    }
    int LeafAt(const cVector3& p, const cVector3& n) const
    {
        // A point on a surface lies right on the border between leaves, so it is moved 0.01 along
        // the normal to ask for the leaf on the side the surface faces. Callers treat a negative
        // result as no leaf.
        return s_tree->GetLeaf(VectorAdd(p, VectorScale(n, 0.01f)));
    }
    // A large floor surface and its middle.
    void FindFloor()
    {
        for (int s = 0; s < s_tree->m_surfaceCount; ++s)
        {
            const tAABB& b = s_tree->m_surfaces[s].m_bounds;
            // More than 1.0 in both directions leaves at least 0.5 from the middle to each side of
            // the bounds, which is ample for the 0.05 half size of the small test decal and for
            // style 15 at its largest, 0.12.
            if (ShaderName(s) == "floor" && b.m_max.x - b.m_min.x > 1.0f &&
                b.m_max.z - b.m_min.z > 1.0f)
            {
                m_floor = s;
                // A floor is flat, so the lowest y of its bounds is the height of the surface
                // itself.
                m_middle.Set((b.m_min.x + b.m_max.x) * 0.5f, b.m_min.y, (b.m_min.z + b.m_max.z) * 0.5f);
                m_floorLeaf = LeafAt(m_middle, m_up);
                return;
            }
        }
        FAIL() << "no floor";
    }
    // One small decal in the floor's middle: one record.
    void AddSmall(int style = 3)
    {
        // The last two arguments are the half size and the turn in degrees. Giving the size
        // replaces the random one that the style would choose.
        m_manager->AddDecal(m_floorLeaf, m_floor, &m_middle, &m_up, style, 0.05f, 0.0f);
    }
    // Forward and backward links of every chain equal the records the ring holds, each chain
    // oldest first.
    void CheckChains()
    {
        std::set<int> inRing;
        // The walk is bounded by the count and not by the head, because a full ring has its head
        // equal to its tail and would look empty.
        for (int k = 0, i = m_manager->Tail(); k < m_manager->Count(); ++k, i = (i + 1) % 1000)
            inRing.insert(i);
        // Age is the distance from the tail around the ring, so it still orders records after a
        // wrap. With the tail at 990, record 5 has age (5 - 990 + 1000) % 1000 = 15 and counts as
        // younger than record 999 with age 9.
        auto age = [&](int i) { return (i - m_manager->Tail() + 1000) % 1000; };
        std::set<int> inChains;
        for (int s = 0; s < s_tree->m_surfaceCount; ++s)
        {
            int prev = -1;
            for (int i = s_tree->m_surfaces[s].m_decalHead; i >= 0;
                 i = m_manager->GetDecal(i).m_next)
            {
                // Refusing a record seen before also ends the walk if a chain ever loops back on
                // itself. A failed assertion returns only from this helper, so a test that goes on
                // looping has to ask for fatal failures itself.
                ASSERT_TRUE(inChains.insert(i).second) << "record " << i << " chained twice";
                ASSERT_EQ(m_manager->GetDecal(i).m_prev, prev);
                ASSERT_EQ(m_manager->GetDecal(i).m_surface, s);
                if (prev >= 0)
                {
                    ASSERT_LT(age(prev), age(i)) << "surface " << s;
                }
                prev = i;
            }
        }
        // Equality works both ways: no live record is missing from the chains, and no chain still
        // leads to a record that has left the ring.
        ASSERT_EQ(inChains, inRing);
    }

    static cBspTree* s_tree;
    static cDecalServices* s_services;
    std::unique_ptr<cRenderScope> m_scope;
    std::unique_ptr<cDecalManager> m_manager;
    cBspTree* m_savedWorld = nullptr;
    int m_floor = -1, m_floorLeaf = -1;
    cVector3 m_middle{0, 0, 0};
    cVector3 m_up{0, 1, 0};
};
cBspTree* DecalManager::s_tree = nullptr;
cDecalServices* DecalManager::s_services = nullptr;

uint8_t Alpha(uint32_t c) { return (uint8_t)(c >> 24); }
} // namespace

TEST_F(DecalManager, StyleTable)
{
    // The range runs one past each end of the valid styles 0 to 20, so both limits are covered.
    for (int style = -1; style <= 21; ++style)
    {
        // The generator is seeded, read twice, then seeded again with the same value, so that
        // SetStyle draws the very numbers r1 and r2 already hold.
        srand(100 + style);
        int r1 = rand(), r2 = rand();
        srand(100 + style);
        float rect[4] = {-1, -1, -1, -1}, half = -1.0f;
        int shader = -2;
        cDecalManager::SetStyle(style, rect, &shader, &half);
        if (style < 0 || style > 20)
        {
            EXPECT_EQ(shader, -1) << style;
            continue;
        }
        if (style <= 15)
        {
            EXPECT_EQ(s_services->Name(shader), "fx_decal1");
            // Styles 0 to 15 are cells of a 4 by 4 sheet, the column from the remainder and the
            // row from the quotient. Style 6 gives 6 % 4 = 2 and 6 / 4 = 1, so its cell starts at
            // 0.5, 0.25.
            EXPECT_EQ(rect[0], 0.25f * (style % 4));
            EXPECT_EQ(rect[1], 0.25f * (style / 4));
            EXPECT_EQ(rect[2], rect[0] + 0.25f);
            EXPECT_EQ(rect[3], rect[1] + 0.25f);
            // The remainder lies in 0 to 0.06, so the half size runs from 0.12 to just under 0.18.
            // Styles 14 and 15 are cut to two thirds of that, 0.08 to 0.12.
            float expected = (float)(std::fmod(r1 * 0.001, 0.06) + 0.12);
            if (style >= 14)
                expected *= 0.6666667f;
            EXPECT_FLOAT_EQ(half, expected) << style;
        }
        else if (style <= 19)
        {
            // Styles 16 to 18 share one shader and 19 has its own, but all four take their size
            // from the same range, 0.22 to just under 0.28.
            EXPECT_EQ(s_services->Name(shader), style == 19 ? "fx_decalexp" : "fx_blood");
            EXPECT_FLOAT_EQ(half, (float)(std::fmod(r1 * 0.001, 0.06) + 0.22));
        }
        else
        {
            EXPECT_EQ(s_services->Name(shader), "fx_decal2");
            // Style 20 uses two draws in a fixed order: the first picks one of three columns, the
            // second the size. Swapping the draws in SetStyle would break both this check and the
            // one on the half size.
            EXPECT_EQ(rect[0], 0.125f * (r1 % 3));
            EXPECT_EQ(rect[1], 0.25f);
            EXPECT_EQ(rect[3], 0.375f);
            EXPECT_FLOAT_EQ(half, (float)(std::fmod(r2 * 0.001, 0.046) + 0.04));
        }
    }
    float rect[4], half;
    int shader;
    // No seed is set for this call, so only an upper bound is checked for the size: 0.18 times two
    // thirds is 0.12.
    cDecalManager::SetStyle(15, rect, &shader, &half);
    EXPECT_EQ(rect[0], 0.75f);
    EXPECT_EQ(rect[1], 0.75f);
    EXPECT_EQ(rect[2], 1.0f);
    EXPECT_EQ(rect[3], 1.0f);
    EXPECT_LT(half, 0.18f * 0.6666668f);
}

namespace
{
// The decal stand-in with its shader names answered by the real shader manager through the
// renderer's forwarder.
class cManagedShaderServices : public cDecalServices
{
public:
    // Only lookups by name are counted. Asking for the generation is not, so the test can tell a
    // kept slot from one that was looked up again.
    int GetShaderIndex(const char* name) override
    {
        ++m_lookups;
        return m_forward.GetShaderIndex(name);
    }
    uint64_t GetShaderNamesGeneration() override { return m_forward.GetShaderNamesGeneration(); }
    cRenderBspServices m_forward;
    int m_lookups = 0; // by name
};

// The shader manager that answers while it lives, making plain shaders of these names.
struct tShaderManagerScope
{
    // The manager that was current is saved before the body puts the new one in its place. The
    // script defines one empty shader function per name, and a name has no slot until Load is
    // called for it.
    explicit tShaderManagerScope(const std::vector<std::string>& names) : m_saved(shaderManager)
    {
        m_manager.LoadTextures(0);
        std::string text;
        for (const std::string& name : names)
            text += "function " + name + "() BeginShader() EndShader() end\n";
        EXPECT_EQ(m_manager.ExecuteBuffer(text.c_str()), 1);
        shaderManager = &m_manager;
    }
    // The body runs before the members are destroyed, so the global pointer has left this manager
    // by the time it dies. Nested scopes must end in reverse order for the right one to come back.
    ~tShaderManagerScope() { shaderManager = m_saved; }
    int Load(const char* name)
    {
        m_manager.BeginShadersLoad();
        const int slot = m_manager.LoadShader(name);
        m_manager.EndShadersLoad();
        return slot;
    }
    cShaderManager m_manager;
    cShaderManager* m_saved;
};
} // namespace

// The decal shaders' slots are kept between decals; whatever the shader manager does between
// them (a shader reloaded, freed, loaded again elsewhere, all freed, the renderer rebuilt, another
// manager or none), each decal gets the slot a lookup by name gives at that moment.
TEST_F(DecalManager, DecalShadersFollowEveryChangeOfTheShaderNames)
{
    cManagedShaderServices services;
    static_cast<cDecalServices&>(services) = *s_services;
    cRenderScope scope(&services);
    const char* const decalNames[] = {"fx_decal1", "fx_decalexp", "fx_blood", "fx_decal2"};
    // Brush models' decals have their own shaders, kept the same way.
    const char* const modelNames[] = {"fx_decal1_m", "fx_decalexp_m", "fx_blood_m",
                                      "fx_decal2_m"};
    const std::vector<std::string> names = {"fx_decal1",   "fx_decalexp",   "fx_blood",
                                            "fx_decal2",   "other1",        "other2",
                                            "fx_decal1_m", "fx_decalexp_m", "fx_blood_m",
                                            "fx_decal2_m"};
    tShaderManagerScope shaders(names);
    cShaderManager& manager = shaders.m_manager;
    // Declared after the first scope, so it is destroyed before it. It puts the first manager
    // back, and then the first scope restores the one from before the test.
    std::unique_ptr<tShaderManagerScope> second;
    auto loadAll = [&](std::initializer_list<const char*> order)
    {
        for (const char* name : order)
            shaders.Load(name);
    };
    auto free = [&](const char* name)
    {
        const int slot = manager.GetShaderIndex(name);
        // A shader may be loaded more than once and hold several references, so deleting is
        // repeated until the slot is empty or a delete is refused.
        while (manager.GetShader(slot) && manager.DeleteShader(slot) == 1)
        {
        }
    };
    struct tStep
    {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other and cannot be reordered. For example, other1 is loaded ahead
    // of fx_decal1 once that has been freed, which lets the name come back at another slot.
    const tStep steps[] = {
        {"first loads",
         [&]
         {
             loadAll({"fx_decal1", "fx_decalexp", "fx_blood", "fx_decal2", "fx_decal1_m",
                      "fx_decalexp_m", "fx_blood_m", "fx_decal2_m"});
         }},
        {"nothing changed", [] {}},
        {"one more reference", [&] { shaders.Load("fx_blood"); }},
        {"reloaded", [&] { manager.ReloadShaderByName("fx_decal1"); }},
        {"freed", [&] { free("fx_decal1"); }},
        {"loaded again elsewhere", [&] { loadAll({"other1", "fx_decal1"}); }},
        {"a brush model's freed", [&] { free("fx_blood_m"); }},
        {"and loaded again elsewhere", [&] { loadAll({"fx_blood_m"}); }},
        {"another freed", [&] { free("fx_decal2"); }},
        {"its slot taken, loaded again", [&] { loadAll({"other2", "fx_decal2"}); }},
        {"all freed", [&] { manager.DeleteAll(); }},
        {"loaded in another order",
         [&]
         {
             loadAll({"fx_decal2_m", "fx_decal2", "other1", "fx_blood", "fx_decal1",
                      "fx_decalexp", "fx_decalexp_m", "fx_decal1_m", "fx_blood_m"});
         }},
        {"renderer going",
         [&]
         {
             // The result of each lookup is used without a check. That holds because the step
             // before has loaded all eight decal names.
             for (const char* name : decalNames)
                 manager.GetShader(manager.GetShaderIndex(name))->m_bOptimised = 1;
             for (const char* name : modelNames)
                 manager.GetShader(manager.GetShaderIndex(name))->m_bOptimised = 1;
             manager.PreReset();
         }},
        {"renderer back", [&] { manager.Reset(); }},
        {"another manager",
         [&]
         {
             // Constructing the scope already makes its manager the current one. The two other
             // shaders are loaded ahead of the decals, so the decal names get slots after theirs
             // in the new manager.
             second = std::make_unique<tShaderManagerScope>(names);
             second->Load("other1");
             second->Load("other2");
             for (const char* name : decalNames)
                 second->Load(name);
             for (const char* name : modelNames)
                 second->Load(name);
         }},
        {"no manager", [&] { shaderManager = nullptr; }},
        {"the first again", [&] { shaderManager = &manager; }},
        {"the stand-in without generations", [&] { g_bspRenderServices = s_services; }},
        {"the managed services again", [&] { g_bspRenderServices = &services; }},
    };
    // Together these reach all four shader names: 3 and 0 the bullet sheet, 17 and 18 the blood,
    // 19 the explosion and 20 the second sheet.
    const int styles[] = {3, 17, 19, 20, 0, 18};
    std::set<int> decal1Slots, modelBloodSlots;
    for (const tStep& step : steps)
    {
        step.change();
        for (int style : styles)
        {
            const char* name = style <= 15 ? "fx_decal1"
                               : style == 19 ? "fx_decalexp"
                               : style == 20 ? "fx_decal2"
                                             : "fx_blood";
            float rect[4], half;
            int shader = -2;
            // The brush models' shader of the style.
            const std::string modelName = std::string(name) + "_m";
            // The expected slot is asked for directly, in the state the step left, and SetStyle
            // must then agree with it whatever it kept from earlier steps.
            const int model = g_bspRenderServices->GetShaderIndex(modelName.c_str());
            if (style == 17)
                modelBloodSlots.insert(model);
            cBspModelDecals::SetStyle(style, rect, &shader, &half);
            EXPECT_EQ(shader, model) << step.what << ", " << modelName;

            const int fresh = g_bspRenderServices->GetShaderIndex(name);
            if (style == 3)
                decal1Slots.insert(fresh);
            shader = -2;
            cDecalManager::SetStyle(style, rect, &shader, &half);
            EXPECT_EQ(shader, fresh) << step.what << ", " << name;
            const int before = m_manager->Count();
            AddSmall(style);
            // A style whose shader has no slot lays nothing at all, so the count has to stay where
            // it was.
            if (fresh < 0)
            {
                EXPECT_EQ(m_manager->Count(), before) << step.what << ", " << name;
                continue;
            }
            // There are 19 steps of 6 styles, at most 114 decals, which stays far below the 900
            // where records begin to fade, so each decal laid raises the count by exactly one.
            ASSERT_EQ(m_manager->Count(), before + 1) << step.what << ", " << name;
            // The head is the next slot to be written, so the newest record is the one before it.
            // Adding 999 instead of subtracting 1 keeps the index from going negative when the
            // head is 0.
            EXPECT_EQ(m_manager->GetDecal((m_manager->Head() + 999) % 1000).m_shader, fresh)
                << step.what << ", " << name;
        }
    }
    // The steps did move the name about: gone, and at several slots.
    EXPECT_EQ(decal1Slots.count(-1), 1u);
    // The set includes -1 for the missing name, so four entries mean at least three different real
    // slots.
    EXPECT_GE(decal1Slots.size(), 4u);
    EXPECT_EQ(modelBloodSlots.count(-1), 1u);
    EXPECT_GE(modelBloodSlots.size(), 4u);
    // While the names stay as they are, neither kind of decal looks a shader up by name.
    ASSERT_EQ(g_bspRenderServices, &services);
    float rect[4], half;
    int shader = -2;
    cDecalManager::SetStyle(3, rect, &shader, &half);
    // The count is taken only after the slots have been asked for under the current names, since
    // the first request after a change may need a lookup.
    const int lookups = services.m_lookups;
    for (int style : styles)
    {
        cDecalManager::SetStyle(style, rect, &shader, &half);
        cBspModelDecals::SetStyle(style, rect, &shader, &half);
        EXPECT_GE(shader, 0);
    }
    EXPECT_EQ(services.m_lookups, lookups);
}

TEST_F(DecalManager, StylesOnTheFloor)
{
    // Style 21 is one past the last, gets no shader and therefore leaves no record.
    m_manager->AddDecal(m_floorLeaf, m_floor, &m_middle, &m_up, 21);
    EXPECT_EQ(m_manager->Count(), 0);
    // Style 15 at its own size: one square of side 2 x half, cell (3, 3).
    srand(9);
    const float half = (float)(std::fmod(rand() * 0.001, 0.06) + 0.12) * 0.6666667f;
    // Seeded again so that AddDecal, which is given no size here, draws the same number as the
    // expected half size above.
    srand(9);
    m_manager->AddDecal(m_floorLeaf, m_floor, &m_middle, &m_up, 15);
    ASSERT_EQ(m_manager->Count(), 1);
    const tDecal& d = m_manager->GetDecal(0);
    ASSERT_EQ(d.m_vertexCount, 4);
    EXPECT_EQ(d.m_indexCount, 6);
    EXPECT_EQ(s_services->Name(d.m_shader), "fx_decal1");
    EXPECT_NEAR(VectorSubtract(d.m_vertices[0].m_pos, d.m_vertices[1].m_pos).Length(), 2 * half, 1e-5);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(d.m_vertices[i].m_u, 0.75f);
        EXPECT_GE(d.m_vertices[i].m_v, 0.75f);
        // The polygon is lifted 0.008 off the surface it lies on.
        EXPECT_NEAR(d.m_vertices[i].m_pos.y, m_middle.y + 0.008f, 1e-6);
    }
    // A polygon of n vertices is a fan of n - 2 triangles around vertex 0, so four vertices give
    // two triangles and six indices.
    const uint16_t fan[6] = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(memcmp(d.m_indices, fan, sizeof(fan)), 0);
    EXPECT_EQ(d.m_position.x, m_middle.x);
    // A negative life marks a record as permanent. It gets a positive life only once the ring is
    // crowded enough to start fading it.
    EXPECT_EQ(d.m_life, -1.0f);
    EXPECT_EQ(d.m_leaf, m_floorLeaf);
    EXPECT_EQ(s_tree->m_surfaces[m_floor].m_decalHead, 0);
    // Its colour is the light map under the hit, opaque.
    int colour = 0;
    s_tree->GetSurfaceColor(m_floor, m_middle, &colour);
    EXPECT_EQ(d.m_vertices[0].m_colour, (uint32_t)colour | 0xff000000u);
    // Out of range leaves and surfaces give nothing.
    m_manager->AddDecal(-1, m_floor, &m_middle, &m_up, 3);
    m_manager->AddDecal(m_floorLeaf, s_tree->m_surfaceCount, &m_middle, &m_up, 3);
    EXPECT_EQ(m_manager->Count(), 1);
}

TEST_F(DecalManager, MaterialRules)
{
    // Glass blends: nothing, whatever the style.
    for (int s = 0; s < s_tree->m_surfaceCount; ++s)
    {
        if (ShaderName(s) != "glass")
            continue;
        const tAABB& b = s_tree->m_surfaces[s].m_bounds;
        const cVector3 p((b.m_min.x + b.m_max.x) * 0.5f, (b.m_min.y + b.m_max.y) * 0.5f,
                         (b.m_min.z + b.m_max.z) * 0.5f);
        const cVector3 n = s_tree->m_planes[s_tree->m_surfaces[s].m_plane].m_normal;
        const int leaf = LeafAt(p, n);
        ASSERT_GE(leaf, 0);
        // Two bullet styles, one blood and the explosion are tried, so the refusal comes from the
        // surface and not from the kind of decal.
        for (int style : {0, 4, 16, 19})
            m_manager->AddDecal(leaf, s, &p, &n, style, 0.05f, 0.0f);
        EXPECT_EQ(m_manager->Count(), 0);
    }
    struct tCase
    {
        int material;
        int style;
        bool laid;
    };
    // 14 takes nothing; 11 no bullet holes but other decals; outside the table nothing.
    const tCase cases[] = {{1, 3, true},   {1, 16, true}, {14, 3, false}, {14, 16, false},
                           {11, 3, false}, {11, 19, true}, {40, 3, false}, {-3, 16, false},
                           {25, 3, false}, {25, 17, true}};
    for (const tCase& c : cases)
    {
        // The override works by shader name, so it gives the material to every surface with the
        // floor shader, the target included.
        s_services->m_materialOverride = {{"floor", c.material}};
        AddSmall(c.style);
        EXPECT_EQ(m_manager->Count(), c.laid ? 1 : 0) << c.material << " " << c.style;
        // The ring is emptied after each case, so the expected count is plainly 1 or 0.
        m_manager->DelAllDecals();
    }
}

TEST_F(DecalManager, RingFadesFromThe901stAndReplacesFromThe1001st)
{
    for (int i = 0; i < 900; ++i)
        AddSmall();
    EXPECT_EQ(m_manager->Count(), 900);
    EXPECT_EQ(m_manager->GetDecal(0).m_life, -1.0f);
    AddSmall();
    EXPECT_EQ(m_manager->Count(), 901);
    // The 901st record puts the oldest one on a life of two seconds and leaves the next oldest
    // permanent.
    EXPECT_EQ(m_manager->GetDecal(0).m_life, 2.0f);
    EXPECT_EQ(m_manager->GetDecal(1).m_life, -1.0f);
    // Alpha falls from 255 to 0 over two seconds; the decal goes when its life runs out.
    const tMemoryStatistics before = GetMemoryStatistics();
    uint8_t last = 255;
    // Seven frames of 0.25 leave 0.25 of the life. The first frame gives 1.75 / 2 * 255 = 223
    // after truncation and the last 0.25 / 2 * 255 = 31, so the record is still there and still
    // faintly visible.
    for (int frame = 0; frame < 7; ++frame)
    {
        m_manager->Update(0.25f);
        const tDecal& d = m_manager->GetDecal(0);
        const uint8_t alpha = Alpha(d.m_vertices[0].m_colour);
        EXPECT_EQ(alpha, (uint8_t)(int)((2.0f - 0.25f * (frame + 1)) / 2.0f * 255.0f));
        EXPECT_LT(alpha, last);
        last = alpha;
        EXPECT_EQ(Alpha(d.m_vertices[3].m_colour), alpha);
        EXPECT_EQ(m_manager->Count(), 901);
    }
    const tMemoryStatistics after = GetMemoryStatistics();
    // Fading rewrites the colours in place, so seven frames must not add a single allocation.
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    // The eighth frame uses up the life. The record leaves the ring and its chain together: the
    // tail moves to 1, and record 1 becomes the chain head with nothing before it.
    m_manager->Update(0.25f);
    EXPECT_EQ(m_manager->Count(), 900);
    EXPECT_EQ(m_manager->Tail(), 1);
    EXPECT_EQ(s_tree->m_surfaces[m_floor].m_decalHead, 1);
    EXPECT_EQ(m_manager->GetDecal(1).m_prev, -1);

    // Faster than they fade: the 1001st replaces the oldest at once.
    while (m_manager->Count() < 1000)
        AddSmall();
    EXPECT_EQ(m_manager->Head(), m_manager->Tail());
    const int oldest = m_manager->Tail();
    AddSmall();
    EXPECT_EQ(m_manager->Count(), 1000);
    EXPECT_EQ(m_manager->Tail(), (oldest + 1) % 1000);
    CheckChains();
}

// Under adds and frames of any length, each add past 900 records turns exactly the oldest
// permanent record into a fading one and changes no other.
TEST_F(DecalManager, EachAddPast900FadesTheOldestPermanent)
{
    std::mt19937 rng(5);
    std::vector<float> life(1000);
    for (int step = 0; step < 4000; ++step)
    {
        // About one step in eight is a frame of up to 1.5 seconds and the others add a decal, so
        // adds meet records at many stages of fading.
        if (rng() % 8 == 0)
        {
            m_manager->Update(std::uniform_real_distribution<float>(0.0f, 1.5f)(rng));
            continue;
        }
        // The lives are copied before the add, because the add may change one of them and reuse
        // the slot of another.
        for (int i = 0; i < 1000; ++i)
            life[size_t(i)] = m_manager->GetDecal(i).m_life;
        const int before = m_manager->Count();
        AddSmall();
        const int count = m_manager->Count();
        ASSERT_EQ(count, before < 1000 ? before + 1 : 1000);
        // The newest record lies count - 1 places after the tail, around the ring. With the tail
        // at 950 and 901 records it is (950 + 900) % 1000 = 850.
        const int newest = (m_manager->Tail() + count - 1) % 1000;
        int expected = -1;
        if (count > 900)
            for (int k = 0, i = m_manager->Tail(); k < count; ++k, i = (i + 1) % 1000)
                if (i == newest || life[size_t(i)] < 0.0f)
                {
                    expected = i;
                    break;
                }
        for (int k = 0, i = m_manager->Tail(); k < count; ++k, i = (i + 1) % 1000)
        {
            // For the newest record the saved life belongs to whatever used the slot earlier, so
            // the permanent value is taken instead.
            const float was = i == newest ? -1.0f : life[size_t(i)];
            ASSERT_EQ(m_manager->GetDecal(i).m_life, i == expected ? 2.0f : was)
                << "step " << step << " record " << i;
        }
    }
}

TEST_F(DecalManager, AYoungerDecalWaitsForTheOlderToGo)
{
    for (int i = 0; i < 902; ++i)
        AddSmall();
    ASSERT_EQ(m_manager->GetDecal(0).m_life, 2.0f);
    ASSERT_EQ(m_manager->GetDecal(1).m_life, 2.0f);
    // The oldest record is given a longer life by hand, so the younger one runs out first, which
    // equal lives would not allow.
    m_manager->GetDecal(0).m_life = 10.0f;
    m_manager->Update(2.5f);
    EXPECT_EQ(m_manager->GetDecal(0).m_life, 7.5f);
    // Its life of 2.0 is used up by the 2.5 seconds and stops at 0 instead of going negative,
    // which would mark it permanent again. Records leave only from the tail, so it stays in the
    // ring behind the older one.
    EXPECT_EQ(m_manager->GetDecal(1).m_life, 0.0f);
    EXPECT_EQ(m_manager->Count(), 902);
    // 8.0 is more than the 7.5 the oldest has left. Once that goes, the waiting one follows in the
    // same frame, and the tail ends at 2.
    m_manager->Update(8.0f);
    EXPECT_EQ(m_manager->Count(), 900);
    EXPECT_EQ(m_manager->Tail(), 2);
}

// At a floor-wall corner a normal at exactly 45 degrees takes both; the pieces' corner vertices
// (0.008 off each surface, 0.0113 apart) are welded together. The wall has another material than
// the floor, so its piece is dropped unless they match.
TEST_F(DecalManager, PiecesWeldAtTheCornerAndForeignMaterialsDrop)
{
    // A floor cell and the wall at its minimum x, facing +x, beside it for at least 0.4.
    int floor = -1, wall = -1;
    float z = 0.0f;
    for (int f = 0; f < s_tree->m_surfaceCount && wall < 0; ++f)
    {
        if (ShaderName(f) != "floor")
            continue;
        const tAABB& fb = s_tree->m_surfaces[f].m_bounds;
        for (int s = 0; s < s_tree->m_surfaceCount && wall < 0; ++s)
        {
            const tBspSurface& surf = s_tree->m_surfaces[s];
            const tBspPlane& p = s_tree->m_planes[surf.m_plane];
            // lo and hi bound the stretch of z that wall and floor share. More than 0.4 of it
            // leaves room for a square of side 0.3 placed in its middle.
            const float lo = std::max(surf.m_bounds.m_min.z, fb.m_min.z);
            const float hi = std::min(surf.m_bounds.m_max.z, fb.m_max.z);
            if (ShaderName(s) == "wall" && p.m_normal.x == 1.0f && p.m_dist == fb.m_min.x &&
                surf.m_bounds.m_min.y == fb.m_min.y && hi - lo > 0.4f)
            {
                floor = f;
                wall = s;
                z = (lo + hi) * 0.5f;
            }
        }
    }
    ASSERT_GE(wall, 0) << "no wall beside a floor";
    const tAABB& b = s_tree->m_surfaces[floor].m_bounds;
    m_floor = floor;
    // The hit is 0.05 from the wall and the half size is 0.15, so the square reaches past the
    // corner and has to continue on the wall.
    m_middle.Set(b.m_min.x + 0.05f, b.m_min.y, z);
    m_floorLeaf = LeafAt(m_middle, m_up);
    const cVector3 p = m_middle;
    cVector3 n(1.0f, 1.0f, 0.0f);
    n.Normalize();
    m_manager->AddDecal(m_floorLeaf, m_floor, &p, &n, 3, 0.15f, 0.0f);
    ASSERT_EQ(m_manager->Count(), 1);
    EXPECT_EQ(m_manager->GetDecal(m_manager->Tail()).m_surface, m_floor);
    m_manager->DelAllDecals();

    // With material 1 the wall matches the floor, so the same hit now keeps both pieces.
    s_services->m_materialOverride = {{"wall", 1}};
    m_manager->AddDecal(m_floorLeaf, m_floor, &p, &n, 3, 0.15f, 0.0f);
    ASSERT_EQ(m_manager->Count(), 2);
    const tDecal& a = m_manager->GetDecal(m_manager->Tail());
    const tDecal& w = m_manager->GetDecal(m_manager->Tail() + 1);
    EXPECT_EQ(std::set<std::string>({ShaderName(a.m_surface), ShaderName(w.m_surface)}),
              std::set<std::string>({"wall", "floor"}));
    int shared = 0;
    for (int i = 0; i < a.m_vertexCount; ++i)
        for (int j = 0; j < w.m_vertexCount; ++j)
        {
            const float d = VectorSubtract(a.m_vertices[i].m_pos, w.m_vertices[j].m_pos).Length();
            // Welding writes one averaged position into both vertices, so a welded pair is exactly
            // equal. Any other pair must be at least 0.016 apart, as a closer one would have been
            // welded too.
            EXPECT_TRUE(d == 0.0f || d >= 0.016f);
            shared += d == 0.0f;
        }
    // The two pieces meet along one edge, whose two ends are the shared vertices.
    EXPECT_EQ(shared, 2);
}

TEST_F(DecalManager, LightWatchRecoloursOnSwitches)
{
    for (int i = 0; i < 3; ++i)
        AddSmall();
    int lit = 0;
    s_tree->GetSurfaceColor(m_floor, m_middle, &lit);
    const uint32_t litColour = (uint32_t)lit | 0xff000000u;
    // Paints every vertex of the three records in a colour the light map does not give, so a later
    // change shows that the manager coloured them again.
    auto paint = [&](uint32_t c)
    {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < m_manager->GetDecal(k).m_vertexCount; ++i)
                m_manager->GetDecal(k).m_vertices[i].m_colour = c;
    };
    auto colourOf = [&](int k) { return m_manager->GetDecal(k).m_vertices[2].m_colour; };
    paint(0xff010203u);
    m_manager->Update(0.1f);
    EXPECT_EQ(colourOf(1), 0xff010203u); // nothing switched: no re-colouring
    // Switching the light maps off is a change as well, but there is nothing to read a colour
    // from, so the paint survives. Only switching them on again brings the lit colour back.
    s_services->m_lightMaps = 0;
    m_manager->Update(0.1f);
    EXPECT_EQ(colourOf(1), 0xff010203u); // light maps off: the colour stays
    s_services->m_lightMaps = 1;
    m_manager->Update(0.1f);
    EXPECT_EQ(colourOf(1), litColour);
    paint(0xff010203u);
    // This camera flag works like the light map switch: the colours are left alone while it is set
    // and are read again once it is cleared.
    s_services->m_cameraFlags = 0x80;
    m_manager->Update(0.1f);
    EXPECT_EQ(colourOf(2), 0xff010203u);
    s_services->m_cameraFlags = 0;
    m_manager->Update(0.1f);
    EXPECT_EQ(colourOf(2), litColour);
    // Per surface: only that surface's chain.
    paint(0xff010203u);
    // Another surface's index must leave this chain untouched, although its records are in the
    // same ring.
    m_manager->UpdateLightOnSrf(m_floor + 1);
    EXPECT_EQ(colourOf(0), 0xff010203u);
    m_manager->UpdateLightOnSrf(m_floor);
    EXPECT_EQ(colourOf(0), litColour);
    // GetSurfaceColor leaves the colour alone while the light maps are off.
    uint32_t c = 0x12345678u;
    s_services->m_lightMaps = 0;
    m_manager->GetSurfaceColor(m_floor, &m_middle, &c);
    EXPECT_EQ(c, 0x12345678u);
}

TEST_F(DecalManager, EmptyManagerKeepsItsWatchState)
{
    m_manager->Update(0.1f);
    m_manager->DelAllDecals();
    EXPECT_EQ(m_manager->Count(), 0);
    // An empty ring does not take over the new switch state: the manager still holds 1 after this
    // frame. The first frame with a record in the ring picks up the 0.
    s_services->m_lightMaps = 0;
    m_manager->Update(0.1f);
    EXPECT_EQ(m_manager->m_lightMaps, 1);
    AddSmall();
    m_manager->Update(0.1f);
    EXPECT_EQ(m_manager->m_lightMaps, 0);
}

TEST_F(DecalManager, ChainsStayConsistentUnderRandomAdds)
{
    std::mt19937 rng(3);
    std::vector<int> targets;
    for (int s = 0; s < s_tree->m_surfaceCount; ++s)
        if (ShaderName(s) == "floor" || ShaderName(s) == "wall")
            targets.push_back(s);
    int added = 0;
    for (int i = 0; i < 5000; ++i)
    {
        // Only the first 64 floor and wall surfaces are used, so the chains grow long and records
        // of many surfaces are mixed in the ring. The level must have at least that many of them.
        const int s = targets[rng() % 64];
        const tBspSurface& surf = s_tree->m_surfaces[s];
        cVector3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(surf.m_bounds.m_min[a],
                                                         surf.m_bounds.m_max[a])(rng);
        const cVector3 n = s_tree->m_planes[surf.m_plane].m_normal;
        const int leaf = LeafAt(p, n);
        // A random point in the bounds can lie outside the surface and in no leaf at all. Such
        // hits are skipped, and the count at the end makes sure that most went through.
        if (leaf < 0)
            continue;
        m_manager->AddDecal(leaf, s, &p, &n, (int)(rng() % 21));
        ++added;
        if (i % 7 == 0)
            m_manager->Update(0.3f);
        if (i % 500 == 499)
        {
            CheckChains();
            // A failure inside CheckChains returns only from that helper, so the loop has to be
            // left here.
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(added, 4000);
    CheckChains();
    m_manager->DelAllDecals();
    // The second call finds an empty ring and must leave the chain heads as they are.
    m_manager->DelAllDecals();
    for (int s = 0; s < s_tree->m_surfaceCount; ++s)
        ASSERT_EQ(s_tree->m_surfaces[s].m_decalHead, -1);
}

TEST_F(DecalManager, UpdatePosRotMovesAChain)
{
    AddSmall();
    AddSmall();
    const cVector3 before = m_manager->GetDecal(1).m_vertices[0].m_pos;
    cMatrix3 r;
    r.SetRotationDegrees(0.0f, 0.0f, 90.0f);
    const cVector3 offset(1.0f, 2.0f, 3.0f);
    // The call is given the head of a chain, not a surface. Record 1 is checked because it is
    // second in the chain, so the move must have followed the links.
    m_manager->UpdatePosRotOnSrf(s_tree->m_surfaces[m_floor].m_decalHead, offset, r);
    // The rotation about the origin comes first and the offset is added to the result, so the
    // offset itself is not turned.
    const cVector3 expected = VectorAdd(MulVectorMatrix33(before, r), offset);
    EXPECT_LT(VectorSubtract(m_manager->GetDecal(1).m_vertices[0].m_pos, expected).Length(), 1e-5f);
}

namespace
{
// Everything a laid decal holds, the polygon's bytes included.
struct tLaid
{
    int leaf, surface, prev, next, shader, indexCount;
    float life;
    cVector3 position;
    std::vector<tDecalVertex> vertices;
    std::vector<uint16_t> indices;
};

tLaid Snapshot(const tDecal& d)
{
    // The values are listed in the order of the fields. The polygon is copied out, because the
    // record's slot and its storage can be used again by later decals.
    tLaid r{d.m_leaf, d.m_surface, d.m_prev, d.m_next, d.m_shader, d.m_indexCount, d.m_life,
            d.m_position, {}, {}};
    r.vertices.assign(d.m_vertices, d.m_vertices + d.m_vertexCount);
    r.indices.assign(d.m_indices, d.m_indices + d.m_indexCount);
    return r;
}

bool SameBits(const tLaid& a, const tLaid& b)
{
    // Floating point values are compared as bytes, which is stricter than ==: 0.0 and -0.0 count
    // as different. The vertex arrays are compared only when they hold something, since an empty
    // vector may have no storage to point to.
    return a.leaf == b.leaf && a.surface == b.surface && a.prev == b.prev && a.next == b.next &&
           a.shader == b.shader && a.indexCount == b.indexCount &&
           std::memcmp(&a.life, &b.life, sizeof(float)) == 0 &&
           std::memcmp(&a.position, &b.position, sizeof(cVector3)) == 0 &&
           a.vertices.size() == b.vertices.size() &&
           (a.vertices.empty() || std::memcmp(a.vertices.data(), b.vertices.data(),
                                              sizeof(tDecalVertex) * a.vertices.size()) == 0) &&
           a.indices == b.indices;
}

// Lays seeded random hits on the tree through a fresh manager: bullet holes of every style and
// blast-sized squares (up to 1.0, turned), on the surface's plane, slanted or facing away, with
// ageing between. Gives every record each hit added, in order, then the whole ring and the
// surfaces' chain heads.
std::vector<tLaid> LayRandomDecals(cBspTree& tree, unsigned seed, int hits, int* pieces)
{
    std::vector<tLaid> log;
    cDecalManager manager(&tree, g_materials);
    std::mt19937 rng(seed);
    // Two generators are in play: the local one chooses the hits, while the styles draw from rand.
    // Both need the same seed for two runs to lay the same decals.
    srand(seed);
    *pieces = 0;
    for (int hit = 0; hit < hits; ++hit)
    {
        const tSurfaceHit random =
            RandomSurfaceHit(tree, rng, hit % 5 == 3 ? 1 : hit % 5 == 4 ? 2 : 0, 0.5f);
        const int s = random.surface;
        const cVector3 p = random.point, n = random.normal;
        const int leaf = tree.GetLeaf(VectorAdd(p, VectorScale(n, 0.01f)));
        // Remembering the head shows which records the hit adds. A head of 995 before and 4 after
        // means 9 records, 995 to 999 and then 0 to 3.
        const int before = manager.Head();
        // Every third hit takes a random style at its own random size. The others are explosions
        // with a given half size of 0.05 to 1.0 and a turn of 0 to 359 degrees.
        if (hit % 3 == 0)
            manager.AddDecal(leaf, s, &p, &n, (int)(rng() % 21));
        else
            manager.AddDecal(leaf, s, &p, &n, 19,
                             std::uniform_real_distribution<float>(0.05f, 1.0f)(rng),
                             (float)(rng() % 360));
        // Each stored piece moves the head on by one (at most 32 a hit).
        const int added = (manager.Head() - before + 1000) % 1000;
        for (int k = 0; k < added; ++k)
            log.push_back(Snapshot(manager.GetDecal((before + k) % 1000)));
        *pieces += added;
        if (hit % 11 == 0)
            manager.Update(0.25f);
    }
    for (int k = 0, i = manager.Tail(); k < manager.Count(); ++k, i = (i + 1) % 1000)
        log.push_back(Snapshot(manager.GetDecal(i)));
    // The chain heads go into the same log as pseudo records, with leaf -2 to mark them and the
    // head in the prev field. They are read while the manager still lives, since its end resets
    // them to -1.
    for (int s = 0; s < tree.m_surfaceCount; ++s)
        log.push_back(tLaid{-2, s, tree.m_surfaces[s].m_decalHead, 0, 0, 0, 0.0f, {}, {}, {}});
    return log;
}
} // namespace

// The decals laid through the tree's compact copy equal, to the bit, those laid by reading the
// level's records (the cut as it was first written): the demo level and a built grid of rooms
// like the one the effect benchmark fires into.
TEST(DecalManagerPaths, CompactCopyAndRecordsLayTheSameDecals)
{
    cDecalServices services;
    cRenderScope scope(&services);
    cBspTree* const savedWorld = g_world;
    SetMaterials();
    const struct
    {
        const char* name;
        const tLevel* level;
    } levels[] = {{"demo", &DemoLevel()}, {"grid", &Grid2()}};
    for (const auto& l : levels)
    {
        SCOPED_TRACE(l.name);
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(l.level->m_bytes.data(), l.level->m_bytes.size(),
                                      BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        tree.Scale(0.01f);
        g_world = &tree;
        tDecalClipData* const data = tree.m_decalClip;
        ASSERT_NE(data, nullptr);
        int pieces[2] = {0, 0};
        const std::vector<tLaid> compact = LayRandomDecals(tree, 37, 4000, &pieces[0]);
        // Without the compact copy the manager reads the level's records instead. The pointer is
        // only set aside and is put back before the tree goes out of scope.
        tree.m_decalClip = nullptr;
        const std::vector<tLaid> records = LayRandomDecals(tree, 37, 4000, &pieces[1]);
        tree.m_decalClip = data;
        g_world = savedWorld;
        // Enough laid to fill the ring several times over, many hits cut into several pieces.
        EXPECT_GT(pieces[0], 4000);
        // The sizes must agree before the records are compared by index. They differ as soon as
        // one hit gives another number of pieces on the two paths.
        ASSERT_EQ(compact.size(), records.size());
        for (size_t i = 0; i < compact.size(); ++i)
            ASSERT_TRUE(SameBits(compact[i], records[i])) << "record " << i;
    }
}

namespace
{
// The weld by its definition: every vertex pair of every two pieces, by distance alone.
int ReferenceWeld(int count, const tDecalPiece* pieces, tDecalVertex* vertices)
{
    int welds = 0;
    // The order of the loops is part of the result. A weld moves both vertices at once, so later
    // pairs are measured from the new positions, and the manager has to visit pairs in the same
    // order to match to the byte.
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (int i = 0; i < pieces[a].m_vertexCount; ++i)
                for (int j = 0; j < pieces[b].m_vertexCount; ++j)
                {
                    cVector3& va = vertices[pieces[a].m_firstVertex + i].m_pos;
                    cVector3& vb = vertices[pieces[b].m_firstVertex + j].m_pos;
                    if (VectorSubtract(va, vb).Length() < cDecalManager::kWeldDistance)
                    {
                        // The midpoint is worked out before either vertex is written, so both
                        // receive the same value. Vertices at x 0 and 0.01 both end at 0.005.
                        va = vb = cVector3((va.x + vb.x) * 0.5f, (va.y + vb.y) * 0.5f,
                                           (va.z + vb.z) * 0.5f);
                        ++welds;
                    }
                }
    return welds;
}
} // namespace

// A blast decal's records are the cut pieces welded by the definition (every vertex pair closer
// than the weld distance, the axis pre-test only a shortcut), those on the hit surface's
// material kept in order. Random blast-sized squares on the demo level and the two-room grid, at
// the corners and edges where pieces meet.
TEST(DecalManagerPaths, WeldedPiecesMatchTheFullPairWeld)
{
    cDecalServices services;
    services.m_lightMaps = 0; // the colour stays white: no light maps are loaded
    cRenderScope scope(&services);
    cBspTree* const savedWorld = g_world;
    SetMaterials();
    const tLevel* levels[] = {&DemoLevel(), &Grid2()};
    for (const tLevel* level : levels)
    {
        cBspTree tree;
        ASSERT_EQ(tree.LoadFromMemory(level->m_bytes.data(), level->m_bytes.size(),
                                      BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS),
                  1);
        tree.Scale(0.01f);
        g_world = &tree;
        cDecalManager manager(&tree, g_materials);
        // A surface without a shader gets material -1, so it matches only others without one.
        auto material = [&](int s)
        {
            const int shader = tree.m_surfaces[s].m_shader;
            return shader < 0 ? -1 : services.GetMaterial(tree.m_shaders[shader].m_index);
        };
        std::mt19937 rng(115);
        // Sized for the largest cut possible, as SplitRect writes its pieces' vertices into this
        // buffer and gets no size for it.
        std::vector<tDecalVertex> expected(kMaxSplitPieces * kMaxSplitVerts);
        tDecalPiece pieces[kMaxSplitPieces];
        int compared = 0, welded = 0;
        for (int hit = 0; hit < 3000; ++hit)
        {
            const int s = (int)(rng() % (unsigned)tree.m_surfaceCount);
            const tBspSurface& surf = tree.m_surfaces[s];
            // Near a corner of the surface's bounds, where squares reach its neighbours.
            cVector3 p;
            for (int a = 0; a < 3; ++a)
                p[a] = (rng() & 1) ? surf.m_bounds.m_min[a] + 0.05f : surf.m_bounds.m_max[a] - 0.05f;
            const cVector3 n = tree.m_planes[surf.m_plane].m_normal;
            const int leaf = tree.GetLeaf(VectorAdd(p, VectorScale(n, 0.01f)));
            if (leaf < 0)
                continue;
            const float h = std::uniform_real_distribution<float>(0.05f, 1.0f)(rng);
            const float angle = (float)(rng() % 360);
            const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            int count = 0;
            // Makes the same cut that AddDecal is expected to make below. The texture square, the
            // shader and the white colour must match what the manager uses for style 19, since
            // whole vertices are compared as bytes.
            SplitRect(&tree, leaf, s, &p, &n, services.GetShaderIndex("fx_decalexp"), rect, h,
                      angle, 0xffffffffu, &count, pieces, expected.data());
            // All pieces are welded before any is dropped for its material, so a kept piece may
            // have been drawn towards one that is not stored. The counter counts hits with at
            // least one weld, not the welds.
            welded += ReferenceWeld(count, pieces, expected.data()) > 0;

            const int before = manager.Head();
            manager.AddDecal(leaf, s, &p, &n, 19, h, angle);
            const int added = (manager.Head() - before + 1000) % 1000;
            // A hit that stored nothing, for instance because its material takes no decals, has no
            // records to compare.
            if (added == 0)
                continue;
            int k = 0;
            // k counts the records and q the cut pieces. Pieces of another material are passed
            // over without moving k, so the stored ones must appear in the order of the cut.
            for (int q = 0; q < count; ++q)
            {
                if (material(pieces[q].m_surface) != material(s))
                    continue;
                ASSERT_LT(k, added) << "hit " << hit;
                const tDecal& d = manager.GetDecal((before + k++) % 1000);
                ASSERT_EQ(d.m_surface, pieces[q].m_surface) << "hit " << hit;
                ASSERT_EQ(d.m_leaf, pieces[q].m_leaf) << "hit " << hit;
                ASSERT_EQ(d.m_vertexCount, pieces[q].m_vertexCount) << "hit " << hit;
                ASSERT_EQ(std::memcmp(d.m_vertices, expected.data() + pieces[q].m_firstVertex,
                                      sizeof(tDecalVertex) * (size_t)d.m_vertexCount),
                          0)
                    << "hit " << hit << " piece " << q;
            }
            // All added records must be used up, which catches pieces that were stored but should
            // have been dropped.
            ASSERT_EQ(k, added) << "hit " << hit;
            ++compared;
        }
        g_world = savedWorld;
        // Without these lower bounds the test could pass with hardly any hit compared or any
        // vertex welded.
        EXPECT_GT(compared, 1000);
        EXPECT_GT(welded, 100);
    }
}

// A full ring of decals reuses the room of the polygons it lets go: no allocation once it has
// turned, however long it runs.
TEST_F(DecalManager, ATurningRingAllocatesNothing)
{
    for (int i = 0; i < 1000; ++i)
        AddSmall();
    // Counting starts only once all 1000 slots are in use, so from here on each add replaces a
    // record and its polygon.
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 2500; ++i)
        AddSmall();
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(after.m_smalloc, before.m_smalloc);
    EXPECT_EQ(after.m_sfree, before.m_sfree);
    // 1000 adds to fill and 2500 more to turn make 3500 polygons, and every one must have found
    // room in the polygon ring.
    EXPECT_EQ(m_manager->RingPolygons(), 3500);
    EXPECT_EQ(m_manager->AllocatedPolygons(), 0);
    CheckChains();
}

// However large the polygon ring, or none at all: the same records, each polygon keeping its
// bytes while the ring wraps past it and the ones that find no room are allocated alone; all of
// it given back.
TEST_F(DecalManager, PolygonsKeepTheirBytesWhereverTheyLie)
{
    struct tCase
    {
        int bytes;
        bool wraps;     // the ring holds only part of the live polygons: it wraps
        bool overflows; // some polygons find no room
    };
    const tCase cases[] = {{cDecalManager::kPolygonBytes, true, false},
                           {4096, true, true},
                           {200, true, true},
                           {0, false, true}};
    // Holds what the first case laid. The later cases are compared with it, as the storage size
    // must not change any vertex.
    std::vector<std::vector<tDecalVertex>> firstLaid;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const tMemoryStatistics start = GetMemoryStatistics();
        std::vector<std::vector<tDecalVertex>> laid;
        {
            // The manager lives in an inner block, so its destructor has run before the
            // allocations and frees are compared.
            cDecalManager manager(s_tree, g_materials, c.bytes);
            // Each live record's polygon as it was laid.
            std::vector<std::vector<tDecalVertex>> kept(1000);
            std::vector<std::vector<uint16_t>> fans(1000);
            // Compares every live record with the copy made when it was laid, so a polygon written
            // over by a later one is noticed. No frame is run in this test, so no fading changes
            // the colours in between.
            auto check = [&]
            {
                for (int k = 0, i = manager.Tail(); k < manager.Count(); ++k, i = (i + 1) % 1000)
                {
                    const tDecal& d = manager.GetDecal(i);
                    ASSERT_EQ((size_t)d.m_vertexCount, kept[(size_t)i].size()) << "record " << i;
                    ASSERT_EQ(std::memcmp(d.m_vertices, kept[(size_t)i].data(),
                                          sizeof(tDecalVertex) * kept[(size_t)i].size()),
                              0)
                        << "record " << i;
                    ASSERT_EQ(std::vector<uint16_t>(d.m_indices, d.m_indices + d.m_indexCount),
                              fans[(size_t)i])
                        << "record " << i;
                }
            };
            std::mt19937 rng(41);
            // Each case starts both generators from the same seeds, which is what makes the laid
            // polygons comparable between the cases.
            srand(41);
            int64_t pieces = 0;
            for (int hit = 0; hit < 3000; ++hit)
            {
                const tSurfaceHit h = RandomSurfaceHit(*s_tree, rng, hit % 4 == 3 ? 1 : 0, 0.5f);
                const int leaf = LeafAt(h.point, h.normal);
                const int before = manager.Head();
                if (hit % 3 == 0)
                    manager.AddDecal(leaf, h.surface, &h.point, &h.normal, (int)(rng() % 21));
                else
                    manager.AddDecal(leaf, h.surface, &h.point, &h.normal, 19,
                                     std::uniform_real_distribution<float>(0.05f, 1.0f)(rng),
                                     (float)(rng() % 360));
                const int added = (manager.Head() - before + 1000) % 1000;
                for (int k = 0; k < added; ++k)
                {
                    const size_t i = (size_t)((before + k) % 1000);
                    const tDecal& d = manager.GetDecal((int)i);
                    // The copies are kept by slot, so laying a record in a used slot replaces the
                    // copy of the one it pushed out.
                    kept[i].assign(d.m_vertices, d.m_vertices + d.m_vertexCount);
                    fans[i].assign(d.m_indices, d.m_indices + d.m_indexCount);
                    laid.push_back(kept[i]);
                }
                pieces += added;
                // The check goes through the whole ring, so it runs on every 50th hit and once
                // more on the last.
                if (hit % 50 == 0 || hit == 2999)
                {
                    check();
                    if (HasFatalFailure())
                        return;
                }
            }
            EXPECT_GT(pieces, 3000);
            // Each piece is counted once, either as placed in the ring or as allocated alone.
            EXPECT_EQ(manager.RingPolygons() + manager.AllocatedPolygons(), pieces);
            EXPECT_EQ(manager.RingPolygons() > 0, c.bytes > 0);
            EXPECT_EQ(manager.AllocatedPolygons() > 0, c.overflows);
            // Wrapped: the polygons that went through the ring (80 bytes at least each) are more
            // than it holds at once.
            EXPECT_EQ(manager.RingPolygons() * 80 > c.bytes, c.wraps);
        }
        // Everything allocated was given back.
        const tMemoryStatistics end = GetMemoryStatistics();
        // The differences are compared, not the totals, so whatever was allocated before this case
        // does not matter.
        EXPECT_EQ(end.m_smalloc - start.m_smalloc, end.m_sfree - start.m_sfree);
        if (firstLaid.empty())
            firstLaid = laid;
        else
        {
            ASSERT_EQ(laid.size(), firstLaid.size());
            for (size_t i = 0; i < laid.size(); ++i)
                ASSERT_EQ(std::memcmp(laid[i].data(), firstLaid[i].data(),
                                      sizeof(tDecalVertex) * laid[i].size()),
                          0)
                    << "record " << i;
        }
    }
}
