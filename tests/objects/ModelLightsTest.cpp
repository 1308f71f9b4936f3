// The model's dynamic lights and their light-map arithmetic, in a built room with its light-map
// records and a real light engine: the arguments each light gives the engine for the surfaces it
// reaches (omni and spot) against the formulas evaluated here, the worked cases, degenerate bone
// lights, and a model of ten bone lights (eight slots, names shared and without case, the
// one-second linger, a later model with fewer lights, clearing).
#include "LampModel.h"
#include "ObjectsTestSupport.h"
#include "model/BoneLight.h"
#include "model/ModelData.h"
#include "objects/light/LightDynamic.h"
#include "support/EntityRegistration.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/RenderBspServices.h"
#include "world/light/LightEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <strings.h>
#include <vector>

using objtest::cScene;

namespace
{
const char* const kRoom = "room 0 0 0 1024 512 1024\ncontents 2 1\nno sky\nvis none\n";

void RegisterLightClasses()
{
    zrtest::RegisterTestEntityClass(&cObjLightPointRadial::s_replicator, &cObjEntity::s_replicator,
                                    CreatecObjLightPointRadial);
    zrtest::RegisterTestEntityClass(&cObjLightPointSpot::s_replicator,
                                    &cObjLightPointRadial::s_replicator, CreatecObjLightPointSpot);
    zrtest::RegisterTestEntityClass(&cObjLightDynamic::s_replicator,
                                    &cObjLightPointRadial::s_replicator, CreatecObjLightDynamic);
}

// The room, a light engine on it, and the frame marks of a drawing from the light's leaf.
class cLitRoom
{
public:
    cLitRoom() : m_scene(kRoom)
    {
        RegisterLightClasses();
        m_savedEngine = g_lightEngine;
        m_savedServices = g_bspLightServices;
        g_lightEngine = &m_engine;
        g_bspLightServices = &m_engine;
        m_engine.SetMap(&m_scene.m_tree);
    }
    ~cLitRoom()
    {
        for (cObjEntity* e : m_lights)
        {
            m_scene.m_tree.ClearEntity(e);
            e->InternalRelease();
        }
        m_engine.SetMap(nullptr);
        g_lightEngine = m_savedEngine;
        g_bspLightServices = m_savedServices;
    }
    cObjLightDynamic* Light(const cVector3& pos, float radius, uint32_t colour, int spot)
    {
        auto* light = static_cast<cObjLightDynamic*>(CreatecObjLightDynamic());
        m_lights.push_back(light);
        light->m_pos = pos;
        light->m_radius = radius;
        light->m_color = colour;
        light->m_bSpot = spot;
        light->m_bTurnedOn = 1;
        light->Spawn();
        return light;
    }
    // Links the light, marks the frame from its leaf and runs its update in a fresh frame.
    int Update(cObjLightDynamic* light)
    {
        light->UpdateAABB();
        m_scene.m_tree.UpdateEntity(light);
        m_scene.m_tree.DrawFromLeaf(m_scene.m_tree.GetLeaf(light->m_pos));
        m_engine.ClearDynamicLights();
        return light->UpdateLight();
    }
    // The light records of this frame by surface.
    std::map<int, tLitLight> Lit() const
    {
        std::map<int, tLitLight> out;
        for (int i = 0; i < m_engine.GetLitSurfaceCount(); ++i)
        {
            const tLitSurface& s = m_engine.GetLitSurface(i);
            for (int k = 0; k < s.m_lightCount; ++k)
                out[s.m_surface] = s.m_lights[k];
        }
        return out;
    }
    cScene m_scene;
    cLightEngine m_engine;
    std::vector<cObjEntity*> m_lights;

private:
    cLightEngine* m_savedEngine;
    cBspLightServices* m_savedServices;
};

double Dot(const cVector3& a, const cVector3& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Where the point falls in a surface's light-map page, in texels.
void Texel(const cBspTree& tree, int surface, const cVector3& p, double* u, double* v)
{
    const tBspSurface& s = tree.m_surfaces[surface];
    const tLightMapRecord& r = tree.m_lightMaps[s.m_firstLightMap + s.m_wantedVariant];
    const cVector3 d(p.x - r.m_origin.x, p.y - r.m_origin.y, p.z - r.m_origin.z);
    *u = Dot(d, r.m_axisS) * tree.m_pageWidth;
    *v = Dot(d, r.m_axisT) * tree.m_pageHeight;
}

bool BoxesMeet(const tAABB& a, const tAABB& b)
{
    return a.m_min.x <= b.m_max.x && a.m_max.x >= b.m_min.x && a.m_min.y <= b.m_max.y &&
           a.m_max.y >= b.m_min.y && a.m_min.z <= b.m_max.z && a.m_max.z >= b.m_min.z;
}
} // namespace

// An omni light half a unit over the floor with radius 2: the disc of sqrt(3.75) / e texels and
// 0.75 of each channel on the floor, nothing on the walls and the ceiling out of its reach; every
// record as the formulas give it.
TEST(DynamicLight, OmniOnTheSurfacesItReaches)
{
    cLitRoom room;
    ASSERT_TRUE(room.m_scene.m_loaded);
    const cBspTree& tree = room.m_scene.m_tree;
    ASSERT_GT(tree.m_lightMapCount, 0);
    const float e = tree.m_texelSize;
    ASSERT_GT(e, 0.0f);
    cObjLightDynamic* light = room.Light(cVector3(5.0f, 0.5f, 5.0f), 2.0f, 0x00C08040, 0);
    ASSERT_EQ(room.Update(light), 1);
    EXPECT_EQ(light->m_lightObj, 0);
    const std::map<int, tLitLight> lit = room.Lit();
    int floors = 0;
    for (int s = 0; s < tree.m_surfaceCount; ++s)
    {
        const tBspSurface& srf = tree.m_surfaces[s];
        const tBspPlane& plane = tree.m_planes[srf.m_plane];
        const double h = Dot(plane.m_normal, light->m_pos) - plane.m_dist;
        const bool reached = srf.m_firstLightMap >= 0 &&
                             srf.m_frame == int32_t(tree.m_frameCounter) &&
                             BoxesMeet(srf.m_bounds, light->m_bound) && h > 0.0 && h < 2.0;
        if (!reached)
        {
            EXPECT_EQ(lit.count(s), 0u) << "surface " << s;
            continue;
        }
        double u, v;
        Texel(tree, s, light->m_pos, &u, &v);
        const double r = std::sqrt(4.0 - h * h) / e;
        const tLightMapRecord& rec = tree.m_lightMaps[srf.m_firstLightMap + srf.m_wantedVariant];
        if (!(u + r > rec.m_x0 && u - r < rec.m_x1 && v + r > rec.m_y0 && v - r < rec.m_y1))
        {
            EXPECT_EQ(lit.count(s), 0u) << "surface " << s;
            continue;
        }
        ASSERT_EQ(lit.count(s), 1u) << "surface " << s;
        const tLitLight& l = lit.at(s);
        EXPECT_EQ(l.m_index, 0);
        EXPECT_NEAR(l.m_s, u * 256.0, 1.0);
        EXPECT_NEAR(l.m_t, v * 256.0, 1.0);
        EXPECT_EQ(l.m_inner, 0);
        EXPECT_NEAR(l.m_outer, r * 256.0, 1.0);
        EXPECT_EQ(l.m_red, int((2.0 - h) * 0xC0 / 2.0) * 256);
        EXPECT_EQ(l.m_green, int((2.0 - h) * 0x80 / 2.0) * 256);
        EXPECT_EQ(l.m_blue, int((2.0 - h) * 0x40 / 2.0) * 256);
        if (plane.m_normal.y > 0.99f)
        {
            ++floors;
            EXPECT_NEAR(h, 0.5, 1e-5);
            EXPECT_NEAR(l.m_outer, std::sqrt(3.75) / e * 256.0, 1.0);
            EXPECT_EQ(l.m_red, 144 * 256); // 0.75 x 0xC0
        }
        else
            ADD_FAILURE() << "only the floor is within reach: surface " << s;
    }
    EXPECT_GE(floors, 1);

    // A channel maximum of 15 or less adds nothing; a dark light takes no slot.
    cObjLightDynamic* dim = room.Light(cVector3(5.0f, 0.5f, 5.0f), 2.0f, 0x00141414, 0);
    ASSERT_EQ(room.Update(dim), 1);
    EXPECT_TRUE(room.Lit().empty());
    dim->m_bTurnedOn = 0;
    ASSERT_EQ(room.Update(dim), 1);
    EXPECT_EQ(dim->m_lightObj, -1);
    EXPECT_EQ(room.m_engine.GetDynamicLightCount(), 0);
}

// A spot one unit over the floor, hot spot 10 and fall-off (as stored) 20: the circle's radius
// is sin 30 = 0.5 around the hit, its inner radius 0.5 x sin 10 / sin 30, the channels whole.
TEST(DynamicLight, SpotCircleAroundTheHit)
{
    cLitRoom room;
    ASSERT_TRUE(room.m_scene.m_loaded);
    const cBspTree& tree = room.m_scene.m_tree;
    const float e = tree.m_texelSize;
    cObjLightDynamic* spot = room.Light(cVector3(5.0f, 1.0f, 5.0f), 3.0f, 0x00C08040, 1);
    spot->m_direction.Set(0.0f, -1.0f, 0.0f);
    spot->m_hotSpot = 10.0f;
    spot->m_fallOff = 20.0f;
    ASSERT_EQ(room.Update(spot), 1);
    const std::map<int, tLitLight> lit = room.Lit();
    ASSERT_FALSE(lit.empty());
    const double c = std::sin(30.0 * 0.017453292);
    for (const auto& [s, l] : lit)
    {
        const tBspPlane& plane = tree.m_planes[tree.m_surfaces[s].m_plane];
        ASSERT_GT(plane.m_normal.y, 0.99f) << "only the floor under the beam: surface " << s;
        double u, v;
        Texel(tree, s, cVector3(5.0f, 0.0f, 5.0f), &u, &v);
        const double r = c / e;
        EXPECT_NEAR(l.m_s, u * 256.0, 1.0);
        EXPECT_NEAR(l.m_t, v * 256.0, 1.0);
        EXPECT_NEAR(l.m_outer, r * 256.0, 1.0);
        EXPECT_NEAR(l.m_inner, std::sin(10.0 * 0.017453292) / c * r * 256.0, 1.0);
        EXPECT_EQ(l.m_red, 0xC0 * 256);
        EXPECT_EQ(l.m_blue, 0x40 * 256);
    }
    // Limits: without them the circle of a far wall grows; the maximum holds it.
    spot->m_direction.Set(1.0f, 0.0f, 0.0f);
    spot->m_radius = 8.0f;
    spot->m_hotSpot = 30.0f;
    spot->m_fallOff = 30.0f;
    ASSERT_EQ(room.Update(spot), 1);
    for (const auto& [s, l] : room.Lit())
        EXPECT_LE(l.m_outer, int(2.0 / e * 256.0) + 1) << s;
}

// Bone lights with radius 0, hot spot + fall-off 0 and 180: a slot, finite records, no light
// past the outer circle (UBSan watches the conversions).
namespace
{
// The level's render services with its light-map pages held in memory (32-bit texels), so the
// texels the light engine writes can be read back.
class cMemoryLightMaps : public cRenderBspServices
{
public:
    explicit cMemoryLightMaps(const cBspTree& tree)
        : m_width(tree.m_pageWidth),
          m_texels(size_t(tree.m_pageWidth) * size_t(tree.m_pageHeight), 0xDEADBEEFu)
    {
    }
    int GetLightMapBits(int) override { return 32; }
    int LockLightMap(int, const int32_t* rect, uint8_t** bits, int* pitch) override
    {
        *bits = reinterpret_cast<uint8_t*>(
            &m_texels[size_t(rect[1]) * size_t(m_width) + size_t(rect[0])]);
        *pitch = m_width * 4;
        return 1;
    }
    int UnlockLightMap(int) override { return 1; }
    int m_width;
    std::vector<uint32_t> m_texels;
};
} // namespace

// The omni light of the worked case written into the floor's light map: inside the disc (the
// larger texel difference plus half the smaller, in 8.8 fixed point) each texel is the baked texel
// plus the light's channels (0.75 of C0, 80, 40) falling off to the rim; outside it the baked
// texel itself.
TEST(DynamicLight, OmniTexelsWrittenIntoTheLightMap)
{
    cLitRoom room;
    ASSERT_TRUE(room.m_scene.m_loaded);
    const cBspTree& tree = room.m_scene.m_tree;
    ASSERT_EQ(tree.m_pageCount, 1);
    ASSERT_NE(tree.m_pages, nullptr);
    cMemoryLightMaps maps(tree);
    cBspRenderServices* saved = g_bspRenderServices;
    g_bspRenderServices = &maps;
    cObjLightDynamic* light = room.Light(cVector3(5.0f, 0.5f, 5.0f), 2.0f, 0x00C08040, 0);
    ASSERT_EQ(room.Update(light), 1);
    const std::map<int, tLitLight> lit = room.Lit();
    // The level's frame step: the visible dynamic light again, then the texels.
    cBspTree& level = room.m_scene.m_tree;
    level.m_visibleLightsB[0] = light;
    level.m_visibleLightCountB = 1;
    level.UpdateLightmap();
    level.m_visibleLightCountB = 0;
    g_bspRenderServices = saved;
    ASSERT_FALSE(lit.empty());
    const uint32_t* page = tree.GetPage(0);
    int inside = 0, centres = 0;
    for (const auto& [s, l] : lit)
    {
        const tBspSurface& srf = tree.m_surfaces[s];
        const tLightMapRecord& rec = tree.m_lightMaps[srf.m_firstLightMap + srf.m_wantedVariant];
        ASSERT_EQ(l.m_inner, 0);
        const int add[3] = {l.m_red, l.m_green, l.m_blue};
        for (int y = rec.m_y0; y < rec.m_y1; ++y)
            for (int x = rec.m_x0; x < rec.m_x1; ++x)
            {
                const size_t at = size_t(y) * size_t(tree.m_pageWidth) + size_t(x);
                const uint32_t baked = page[at], got = maps.m_texels[at];
                const long dx = std::labs(long(l.m_s) - 256L * x);
                const long dy = std::labs(long(l.m_t) - 256L * y);
                const long d = dx + dy - std::min(dx, dy) / 2;
                // The rim in true distance lies inside the octagonal one: beyond it no light.
                if (std::hypot(double(dx), double(dy)) >= l.m_outer)
                {
                    ASSERT_EQ(got, baked & 0xFFFFFFu) << x << "," << y;
                }
                for (int c = 0; c < 3; ++c)
                {
                    const int shift = 16 - 8 * c;
                    long sum = long((baked >> shift) & 0xFF) << 8;
                    if (d < l.m_outer)
                        sum += long(float(add[c]) * (1.0f - float(d) / float(l.m_outer)));
                    EXPECT_EQ(long((got >> shift) & 0xFF), std::min(255L, sum >> 8))
                        << x << "," << y << " channel " << c;
                }
                EXPECT_EQ(got >> 24, 0u);
                inside += d < l.m_outer;
                // The texel under the light: nearly the whole light on the baked value.
                if (x == int(l.m_s / 256) && y == int(l.m_t / 256))
                {
                    ++centres;
                    for (int c = 0; c < 3; ++c)
                    {
                        const int shift = 16 - 8 * c;
                        const int b = int((baked >> shift) & 0xFF);
                        EXPECT_GE(int((got >> shift) & 0xFF),
                                  std::min(255, b + int(0.85 * add[c] / 256.0)));
                    }
                }
            }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GE(centres, 1);
}

TEST(DynamicLight, DegenerateBoneLights)
{
    cLitRoom room;
    ASSERT_TRUE(room.m_scene.m_loaded);
    cObjLightDynamic* none = room.Light(cVector3(5.0f, 0.5f, 5.0f), 0.0f, 0x00FFFFFF, 0);
    ASSERT_EQ(room.Update(none), 1);
    EXPECT_EQ(none->m_lightObj, 0);
    EXPECT_TRUE(room.Lit().empty());
    none->m_bSpot = 1;
    ASSERT_EQ(room.Update(none), 1);
    EXPECT_TRUE(room.Lit().empty());

    const float angles[][2] = {{0.0f, 0.0f}, {90.0f, 90.0f}, {NAN, 10.0f}, {1e30f, -1e30f}};
    for (const auto& a : angles)
    {
        cObjLightDynamic* spot = room.Light(cVector3(5.0f, 1.0f, 5.0f), 3.0f, 0x00FFFFFF, 1);
        spot->m_direction.Set(0.0f, -1.0f, 0.0f);
        spot->m_hotSpot = a[0];
        spot->m_fallOff = a[1];
        ASSERT_EQ(room.Update(spot), 1);
        for (const auto& [s, l] : room.Lit())
        {
            EXPECT_GE(l.m_inner, 0) << a[0];
            EXPECT_LE(l.m_inner, l.m_outer) << a[0];
        }
    }
}

namespace
{
// A prop of ten bone lights under its root, two of them sharing a name ("Pair", "PAIR"); the
// model lists its lights in its own order, which puts "zNinth" and "zz" past the eighth.
void WriteLampModel(cScene& scene)
{
    objtest::WriteLampModel(scene.m_files, "lamp10",
                            {"a1", "Pair", "a2", "a3", "PAIR", "a4", "a5", "a6", "zNinth", "zz"});
}

// The mask bits of the lights of that name (letter case ignored) among the first eight.
uint8_t BitsOf(cObjEntityModel* owner, const char* name)
{
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
        if (strcasecmp(owner->m_model->GetLight(i)->GetName(), name) == 0)
            bits = uint8_t(bits | (1u << i));
    return bits;
}
} // namespace

TEST(ModelLights, EightSlotsNamesLingerAndClear)
{
    cLitRoom room;
    cScene& scene = room.m_scene;
    ASSERT_TRUE(scene.m_loaded);
    WriteLampModel(scene);
    auto* owner =
        dynamic_cast<cObjEntityModel*>(scene.Spawn("model_entity", cVector3(5.0f, 0.0f, 5.0f)));
    ASSERT_NE(owner, nullptr);
    owner->SetModel("objects/test/lamp10.model");
    ASSERT_NE(owner->m_model, nullptr);
    ASSERT_EQ(owner->m_model->GetLightCount(), 10);
    EXPECT_EQ(owner->m_lightCount, 8);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(dynamic_cast<cObjLightDynamic*>(owner->m_lights[i]), nullptr) << i;
    EXPECT_EQ(owner->GetLightMask(), 0xFF);

    // Names without case: both "Pair" lights; the ninth has no bit.
    const uint8_t pair = BitsOf(owner, "pair"), a1 = BitsOf(owner, "a1");
    ASSERT_EQ(__builtin_popcount(pair), 2);
    ASSERT_EQ(BitsOf(owner, "zNinth") | BitsOf(owner, "zz"), 0);
    owner->LightsTurnOff("pair");
    EXPECT_EQ(owner->GetLightMask(), 0xFF & ~pair);
    owner->LightsToggle("PaIr");
    EXPECT_EQ(owner->GetLightMask(), 0xFF);
    owner->LightsSetState("A1", 0);
    owner->LightsTurnOff("zNinth");
    EXPECT_EQ(owner->GetLightMask(), 0xFF & ~a1);
    owner->LightsTurnOn("a1");
    EXPECT_EQ(owner->GetLightMask(), 0xFF);

    // The bone lights' values go over; a dark light lingers one second.
    for (int i = 0; i < 10; ++i)
        objtest::LightUp(owner->m_model->GetLight(i));
    owner->m_lifeTime = 10.0;
    owner->LightsUpdate();
    owner->LightsLinkBsp();
    auto* l1 = static_cast<cObjLightDynamic*>(owner->m_lights[1]);
    EXPECT_EQ(l1->m_bTurnedOn, 1);
    EXPECT_EQ(l1->m_bSpot, 0); // node type 6: omni
    EXPECT_EQ(l1->m_color, 0x00FF7F3Fu);
    EXPECT_FLOAT_EQ(l1->m_fallOff, 15.0f);
    EXPECT_FLOAT_EQ(l1->m_hotSpot, 10.0f);
    EXPECT_FLOAT_EQ(l1->m_coneEnd, 3.0f);
    EXPECT_EQ(l1->m_nVisual, 3);
    EXPECT_FLOAT_EQ(l1->m_coneStart, 0.5f);
    EXPECT_EQ(owner->m_lightLinked[1], 1);
    EXPECT_GE(l1->m_leafLinkHead, 0);

    owner->m_model->GetLight(1)->m_intensity = 0.0f;
    owner->m_lifeTime = 10.9;
    owner->LightsUpdate();
    owner->LightsLinkBsp();
    EXPECT_EQ(l1->m_bTurnedOn, 0);
    EXPECT_EQ(owner->m_lightActive[1], 1);
    EXPECT_EQ(owner->m_lightLinked[1], 1);
    owner->m_lifeTime = 11.1;
    owner->LightsUpdate();
    owner->LightsLinkBsp();
    EXPECT_EQ(owner->m_lightActive[1], 0);
    EXPECT_EQ(owner->m_lightLinked[1], 0);
    EXPECT_EQ(l1->m_leafLinkHead, -1);

    // A cleared mask bit puts the light out at once.
    owner->LightsTurnOff(owner->m_model->GetLight(2)->GetName());
    owner->LightsUpdate();
    EXPECT_EQ(static_cast<cObjLightDynamic*>(owner->m_lights[2])->m_bTurnedOn, 0);
    EXPECT_EQ(owner->m_lightActive[2], 0);

    // A model with fewer lights: the surplus stays in its slots, out of the level.
    EXPECT_EQ(owner->m_lightLinked[7], 1);
    cObjEntity* seventh = owner->m_lights[7];
    owner->SetModel("Objects/Flags/flag_usss.model");
    EXPECT_EQ(owner->m_lightCount, 8);
    EXPECT_EQ(owner->m_lights[7], seventh);
    EXPECT_EQ(owner->m_lightLinked[7], 0);

    owner->LightsClear();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(owner->m_lights[i], nullptr);
}

// The demo character's "Lamp01" as its files give it: nothing lights it until the character's
// first frame, whose blink switches the lamp on with the shipped values (warm white, reach 2.5);
// its light stands at the lamp bone, in front of the chest, and lights the floor under it as the
// omni formulas say.
TEST(ModelLights, DemoLampLightsTheFloorUnderIt)
{
    cLitRoom room;
    cScene& scene = room.m_scene;
    ASSERT_TRUE(scene.m_loaded);
    const cBspTree& tree = scene.m_tree;
    auto* owner =
        dynamic_cast<cObjEntityModel*>(scene.Spawn("model_entity", cVector3(5.0f, 0.0f, 5.0f)));
    ASSERT_NE(owner, nullptr);
    owner->SetModel("objects/models/demo/model.model");
    ASSERT_NE(owner->m_model, nullptr);
    // What a character is: spine pose, blink, fixed bounds.
    owner->m_properties |= kPropCharacter;
    ASSERT_EQ(owner->m_lightCount, 1);
    cBoneLight* lamp = owner->m_model->GetLight(0);
    ASSERT_STREQ(lamp->GetName(), "Lamp01");
    EXPECT_EQ(lamp->m_lightKind, 1);
    EXPECT_EQ(lamp->m_intensity, 0.0f);
    EXPECT_EQ(lamp->m_radius, 0.0f);
    // A frame places the model (and its bones) at the entity.
    scene.Frame();
    owner->LightsUpdate();
    owner->LightsLinkBsp();
    auto* light = dynamic_cast<cObjLightDynamic*>(owner->m_lights[0]);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(lamp->m_intensity, 1.0f);
    EXPECT_EQ(lamp->m_radius, 2.5f);
    EXPECT_EQ(light->m_bTurnedOn, 1);
    EXPECT_EQ(light->m_bSpot, 0);
    EXPECT_EQ(light->m_color, 0x00FFE5CCu);
    EXPECT_EQ(light->m_radius, 2.5f);
    // Pelvis 0.9, spine 0.1 + 0.15, lamp 0.1 up and 0.15 out.
    EXPECT_NEAR(light->m_pos.y, 1.25f, 0.02f);
    EXPECT_NEAR(std::hypot(light->m_pos.x - 5.0f, light->m_pos.z - 5.0f), 0.15f, 0.02f);
    ASSERT_EQ(room.Update(light), 1);
    const double e = tree.m_texelSize, h = light->m_pos.y;
    int floors = 0;
    for (const auto& [s, l] : room.Lit())
    {
        const tBspSurface& srf = tree.m_surfaces[s];
        if (tree.m_planes[srf.m_plane].m_normal.y < 0.99f)
            continue;
        ++floors;
        EXPECT_NEAR(l.m_outer, std::sqrt(2.5 * 2.5 - h * h) / e * 256.0, 2.0);
        EXPECT_EQ(l.m_red, int((2.5 - h) * 0xFF / 2.5) * 256);
        EXPECT_EQ(l.m_blue, int((2.5 - h) * 0xCC / 2.5) * 256);
    }
    EXPECT_GE(floors, 1);
}
