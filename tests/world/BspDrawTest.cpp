// The level drawing with the recording renderer: the order of the frame (sky, opaque surfaces by
// shader and light-map page, entities, shadows, translucent surfaces and entities, rain), the
// visible-bit walk, light-map variant switches, the debug modes and the "DrawBsp" command.

#include "WorldTestSupport.h"
#include "foundation/console/ConsoleEntries.h"
#include "render/Camera.h"
#include "support/RenderRecorder.h"

#include <gtest/gtest.h>
#include <string>

using namespace worldtest;

namespace
{
// The fixture points these at its own event list and recorder, so the entity callbacks and Stamp
// can reach them without a parameter. Its destructor sets both back to null, so only one
// cDrawFixture may be alive at a time, and Stamp must not run outside its lifetime.
std::vector<std::string>* s_events = nullptr;
zrtest::cRenderRecorder* s_recorder = nullptr;

// Ties an event to the recorder's flush count at that moment: "far draw@7" was logged after seven
// flush calls. Tests can then compare entity callbacks, which create no batch here, with positions
// in the batch list.
std::string Stamp()
{
    return "@" + std::to_string(s_recorder->m_flushCalls);
}

// Logs each callback as name, call and stamp instead of drawing, so the order of s_events is the
// order in which the tree made the calls.
class cDrawEntity : public cTestEntity
{
public:
    explicit cDrawEntity(const char* name) : m_name(name) {}
    void Draw() override { s_events->push_back(m_name + " draw" + Stamp()); }
    void DrawShadow() override { s_events->push_back(m_name + " shadow" + Stamp()); }
    void PrecacheShadow() override { s_events->push_back(m_name + " precache" + Stamp()); }
    std::string m_name;
};

const tLevel& Grid4()
{
    // Built on first use and shared by the tests; each fixture loads its own tree from these
    // bytes.
    static const tLevel level = BuildGrid(4);
    return level;
}

// Member order matters: m_scope takes the address of m_services, so it must come after it. m_tree
// is last and is therefore destroyed first, while the render scope and the recorder still exist.
struct cDrawFixture
{
    cDrawFixture()
    {
        s_events = &m_events;
        s_recorder = &m_recorder;
        // A constructor cannot use the ASSERT macros because they return a value-less result, so a
        // failed load is reported here and the test carries on.
        EXPECT_EQ(m_tree.LoadFromMemory(Grid4().m_bytes.data(), Grid4().m_bytes.size(), BSP_LOAD_ALL), 1);
        m_tree.m_drawMode = 1;
    }
    ~cDrawFixture()
    {
        s_events = nullptr;
        s_recorder = nullptr;
    }
    // A camera under the first sky surface, looking up and across the room.
    cCamera SkyCamera() const
    {
        // Sky surfaces fill the draw order from position 0 up to m_skyEnd, so entry 0 is a sky
        // surface.
        const tBspSurface& sky = m_tree.m_surfaces[m_tree.m_drawOrder[0]];
        const cVector3 eye((sky.m_bounds.m_min.x + sky.m_bounds.m_max.x) / 2, sky.m_bounds.m_min.y - 150,
                           (sky.m_bounds.m_min.z + sky.m_bounds.m_max.z) / 2);
        cCamera camera;
        camera.SetProjection(90.0f, 0.75f, 1.0f, 1.0f, 20000.0f);
        // The view direction leans away from the vertical, so it is never parallel to the g_axisY
        // up vector.
        camera.SetTarget(eye, VectorAdd(eye, cVector3(0.3f, 0.6f, 0.2f)), g_axisY);
        return camera;
    }
    // Turns the shader slot of a recorded batch back into the name it was registered under, so
    // tests can sort batches by name.
    std::string ShaderName(int slot) const { return m_services.m_names[slot]; }

    std::vector<std::string> m_events;
    cRecordingRender m_services;
    cRenderScope m_scope{&m_services};
    zrtest::cRenderRecorder m_recorder;
    cBspTree m_tree;
};

// Index of the first event that starts with the prefix, or -1. Matching only the start lets
// callers leave out the stamp: "far draw" finds "far draw@9".
int Find(const std::vector<std::string>& events, const std::string& prefix)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].rfind(prefix, 0) == 0)
            return (int)i;
    return -1;
}

int StampOf(const std::string& event)
{
    // Needs an event that carries a stamp. Without '@' the search result wraps round to 0, and
    // stoi throws on the leading name.
    return std::stoi(event.substr(event.find('@') + 1));
}
} // namespace

TEST(BspDraw, FrameOrder)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    SetBspSide(0);
    const cVector3 eye = camera.m_vPos;
    auto place = [&](cDrawEntity& e, float distance, int properties)
    {
        const cVector3 p = VectorAdd(eye, VectorScale(camera.m_vDir, distance));
        e.m_pos = p;
        e.SetBox(tAABB{{p.x - 2, p.y - 2, p.z - 2}, {p.x + 2, p.y + 2, p.z + 2}});
        e.m_properties = (uint16_t)properties;
        tree.UpdateEntity(&e);
    };
    cDrawEntity opaque("opaque"), caster("caster"), nearT("near"), farT("far"), loose("loose");
    place(opaque, 40.0f, 0);
    place(caster, 50.0f, 0x40);
    // Near is placed before far, so the expected far-to-near order cannot come from insertion
    // order. Loose lies between them at 60 but lacks the 0x4000 bit, and must still be drawn after
    // both.
    place(nearT, 30.0f, 0x6000);
    place(farT, 90.0f, 0x6000);
    place(loose, 60.0f, 0x2000);
    cDrawEntity sun("sun");
    tree.SetSunEntity(&sun);
    // The hook is a plain function pointer, so the lambda may not capture anything; a static local
    // is reachable without a capture.
    static std::vector<std::string>* rainEvents = nullptr;
    rainEvents = &f.m_events;
    void (*const savedRain)(cBspTree*) = g_bspDrawRain;
    g_bspDrawRain = [](cBspTree*) { rainEvents->push_back("rain" + Stamp()); };

    // Earlier batches are dropped and the count zeroed together, so that stamps and batch indices
    // start from the same point.
    f.m_recorder.TakeBatches();
    f.m_recorder.m_flushCalls = 0;
    tree.DrawZones(1, 1);
    // The hook is global. It is restored before the first ASSERT, which could leave the test
    // early.
    g_bspDrawRain = savedRain;
    const std::vector<std::string>& ev = f.m_events;
    const auto batches = f.m_recorder.TakeBatches();
    ASSERT_FALSE(batches.empty());
    ASSERT_GT(tree.m_skyCellTotal, 0);

    // Sky cells first, drawn from the origin.
    size_t i = 0;
    while (i < batches.size() && batches[i].m_cameraPos.Length() == 0.0f)
    {
        EXPECT_NE(f.ShaderName(batches[i].m_shader).find("sky_test_"), std::string::npos);
        ++i;
    }
    EXPECT_GT(i, 0u);
    // The loop above stopped at the first batch with a camera away from the origin; none after it
    // may return there, so the sky batches form one block at the front.
    for (size_t k = i; k < batches.size(); ++k)
        EXPECT_NE(batches[k].m_cameraPos.Length(), 0.0f);

    // PrecacheShadow before anything is drawn; DrawShadow after the opaque pass and before the
    // translucent surfaces; translucent entities far to near, then the unsorted; then the rain.
    ASSERT_GE(Find(ev, "caster precache"), 0);
    // Stamp 0 means that no flush had happened yet.
    EXPECT_EQ(StampOf(ev[Find(ev, "caster precache")]), 0);
    const int opaqueDraw = Find(ev, "opaque draw");
    const int sunDraw = Find(ev, "sun draw");
    const int shadow = Find(ev, "caster shadow");
    // Find gives -1 for a missing event. This check and the chain of greater-than checks after it
    // also prove that each event exists before its index is used.
    ASSERT_GE(opaqueDraw, 0);
    ASSERT_GT(sunDraw, opaqueDraw);
    ASSERT_GT(shadow, sunDraw);
    // Strictly greater: at least one flush must lie between the sun's draw and the shadow.
    EXPECT_GT(StampOf(ev[shadow]), StampOf(ev[sunDraw]));
    const int farDraw = Find(ev, "far draw"), nearDraw = Find(ev, "near draw"), looseDraw = Find(ev, "loose draw");
    ASSERT_GT(farDraw, shadow);
    EXPECT_GT(nearDraw, farDraw);
    EXPECT_GT(looseDraw, nearDraw);
    EXPECT_GT(Find(ev, "rain"), looseDraw);
    // Opaque surface batches are all drawn before the shadow; the translucent (glass) after.
    const int shadowFlushes = StampOf(ev[shadow]);
    int glassBatches = 0;
    for (size_t k = 0; k < batches.size(); ++k)
    {
        const std::string name = f.ShaderName(batches[k].m_shader);
        if (name.find("glass") != std::string::npos)
        {
            ++glassBatches;
            // Batches flushed before the shadow have indices below its stamp. With a stamp of 12,
            // glass may appear from index 12 on.
            EXPECT_GE((int)k, shadowFlushes);
        }
    }
    EXPECT_GT(tree.m_drawCounters[BSP_DRAW_SURFACES], 0);
    // The entities are declared after the fixture and so destroyed before its tree; they are taken
    // out while both still exist.
    for (cDrawEntity* e : {&opaque, &caster, &nearT, &farT, &loose})
        tree.ClearEntity(e);
    (void)glassBatches;
}

TEST(BspDraw, BatchesFollowShaderAndPage)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    tree.DrawZones(1, 1);
    f.m_recorder.TakeBatches();
    // Count the (shader, page) changes along the visible draw order of the opaque range.
    int changes = 0, lastShader = -1, lastPage = -2, visible = 0;
    for (int p = tree.m_skyEnd; p < tree.m_opaqueEnd; ++p)
    {
        // One bit per draw position, 32 to a word: position 37 is bit 5 of word 1.
        if (!((tree.m_visibleSurfaceBits[p >> 5] >> (p & 31)) & 1))
            continue;
        ++visible;
        const tBspSurface& s = tree.m_surfaces[tree.m_drawOrder[p]];
        const int shader = tree.m_shaders[s.m_shader].m_index;
        const int page = s.m_firstLightMap < 0 ? -1
                                               : tree.m_pageTextures[tree.m_lightMaps[s.m_firstLightMap + s.m_currentVariant].m_page];
        // Visible surfaces with (shader, page) of (A,1), (A,2), (B,2) give three changes: the
        // start, a new page and a new shader.
        if (shader != lastShader || page != lastPage)
            ++changes;
        lastShader = shader;
        lastPage = page;
    }
    ASSERT_GT(visible, 0);
    f.m_recorder.m_flushCalls = 0;
    tree.m_drawMode = 1;
    g_detailedSky = 0;
    const int skyVisible = [&] {
        int n = 0;
        for (int p = 0; p < tree.m_skyEnd; ++p)
            n += (tree.m_visibleSurfaceBits[p >> 5] >> (p & 31)) & 1;
        return n;
    }();
    // Draws again from the visible bits that DrawZones left behind, the same bits that were
    // counted above.
    tree.Flush();
    const auto batches = f.m_recorder.TakeBatches();
    // Reset before the next ASSERT, so a failure cannot leave the global switched off for other
    // tests.
    g_detailedSky = 1;
    // Without the detailed sky the sky surfaces come first with their own shader.
    ASSERT_GT(skyVisible, 0);
    EXPECT_EQ(f.ShaderName(batches[0].m_shader), "sky_test");
    int opaque = 0;
    for (const auto& b : batches)
        opaque += f.ShaderName(b.m_shader).find("glass") == std::string::npos &&
                  f.ShaderName(b.m_shader) != "sky_test";
    // One batch per change (buffer-full flushes would add more; these surfaces are small).
    EXPECT_EQ(opaque, changes);
}

TEST(BspDraw, VisibleBitRanges)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    tree.DrawZones(1, 0);
    ASSERT_GT(tree.m_drawOrderCount, 200);
    // Rounds up to whole words: 37 positions need two.
    const int words = (tree.m_drawOrderCount + 31) / 32;
    for (int w = 0; w < words; ++w)
        tree.m_visibleSurfaceBits[w] = 0xffffffffu;
    const struct
    {
        // Chosen around the 32-bit word edges: inside a word, exactly one word, across an edge,
        // over three words, ending on an edge, a word's first bit, plus an empty and a reversed
        // range.
        int m_first, m_end;
    } ranges[] = {{3, 5}, {0, 32}, {31, 33}, {5, 70}, {64, 64}, {33, 96}, {96, 97}, {40, 39}, {100, 200}};
    for (const auto& r : ranges)
    {
        const int before = tree.m_drawCounters[BSP_DRAW_SURFACES];
        tree.FlushSurfaces(r.m_first, r.m_end);
        // The counter accumulates, so the difference is compared. {5, 70} must add 65, and the
        // reversed {40, 39} nothing.
        EXPECT_EQ(tree.m_drawCounters[BSP_DRAW_SURFACES] - before, std::max(0, r.m_end - r.m_first))
            << r.m_first << ".." << r.m_end;
    }
    // Drawing may only read the visible bits, not clear them.
    for (int w = 0; w < words; ++w)
        EXPECT_EQ(tree.m_visibleSurfaceBits[w], 0xffffffffu);
    // The end lies 40 positions beyond the draw order; the call only has to return.
    tree.FlushSurfaces(tree.m_drawOrderCount - 3, tree.m_drawOrderCount + 40);
}

TEST(BspDraw, VariantSwitchMovesLightMapCoordinatesOnce)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const int s = Grid4().m_model.m_switchedSurfaces[0];
    tBspSurface& surface = tree.m_surfaces[s];
    ASSERT_GE(surface.m_drawPosition, 0);
    const tLightMapRecord& r0 = tree.m_lightMaps[surface.m_firstLightMap];
    const tLightMapRecord& r1 = tree.m_lightMaps[surface.m_firstLightMap + 1];
    // A copy, because the switch rewrites the stored vertices in place.
    const tBspVertex before = tree.GetSurfaceVertices(s)[0];
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    tree.DrawZones(1, 0);
    f.m_recorder.TakeBatches();
    const int words = (tree.m_drawOrderCount + 31) / 32;
    // Makes the switched surface the only visible one and flushes just its position, so the
    // returned batches belong to it alone.
    auto drawIt = [&]
    {
        for (int w = 0; w < words; ++w)
            tree.m_visibleSurfaceBits[w] = 0;
        tree.m_visibleSurfaceBits[surface.m_drawPosition >> 5] |= 1u << (surface.m_drawPosition & 31);
        tree.FlushSurfaces(surface.m_drawPosition, surface.m_drawPosition + 1);
        return f.m_recorder.TakeBatches();
    };
    surface.m_wantedVariant = 1; // changed while out of view
    auto batches = drawIt();
    EXPECT_EQ(surface.m_currentVariant, 1);
    // The old variant's offset is taken off and the new one added. With offsets 0.25 and 0.5, a U
    // of 0.3 becomes 0.55.
    EXPECT_FLOAT_EQ(tree.GetSurfaceVertices(s)[0].m_lightUV[0], before.m_lightUV[0] + r1.m_offsetU - r0.m_offsetU);
    EXPECT_FLOAT_EQ(tree.GetSurfaceVertices(s)[0].m_lightUV[1], before.m_lightUV[1] + r1.m_offsetV - r0.m_offsetV);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_lightMap, tree.m_pageTextures[r1.m_page]);
    // Wanted and current variant now agree, so a second draw must not shift the coordinates again.
    drawIt();
    EXPECT_FLOAT_EQ(tree.GetSurfaceVertices(s)[0].m_lightUV[0], before.m_lightUV[0] + r1.m_offsetU - r0.m_offsetU);
    surface.m_wantedVariant = 0;
    drawIt();
    EXPECT_FLOAT_EQ(tree.GetSurfaceVertices(s)[0].m_lightUV[0], before.m_lightUV[0]);
}

TEST(BspDraw, DebugModesAndTheCommand)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    tree.DrawZones(1, 1);
    f.m_recorder.TakeBatches();
    struct
    {
        int m_mode;
        int m_lines; // -1: the zone portals walked decide
        bool m_triangles;
    } const modes[] = {{4, 1, true}, {8, -1, true}, {32, 0, true}, {16, 1, false}, {64, 1, false}, {2, 0, false}};
    for (const auto& m : modes)
    {
        tree.m_drawMode = m.m_mode;
        tree.Flush();
        bool lines = false, triangles = false, other = false;
        for (const auto& b : f.m_recorder.TakeBatches())
        {
            if (b.m_shader == g_lineShader)
                lines = true;
            else if (b.m_shader == g_triangleShader)
            {
                triangles = true;
                for (const tRenderVertex& v : b.RenderVertices())
                {
                    // The top byte is alpha, so debug triangles must be fully opaque.
                    EXPECT_EQ(v.color >> 24, 0xffu);
                    if (m.m_mode == 32)
                    {
                        // Bits 16 to 23 must equal bits 0 to 7 in this mode; the byte between them
                        // is not compared.
                        EXPECT_EQ((v.color >> 16) & 255, v.color & 255);
                    }
                }
            }
            else
                other = true;
        }
        if (m.m_lines >= 0)
        {
            EXPECT_EQ(lines, m.m_lines == 1) << m.m_mode;
        }
        EXPECT_EQ(triangles, m.m_triangles) << m.m_mode;
        // Any other shader would mean that ordinary level surfaces were still drawn in a debug
        // mode.
        EXPECT_FALSE(other) << m.m_mode;
    }
    const struct
    {
        // The argument is not the mode value: 3 selects 16 and 4 selects 8. The two invalid rows
        // expect 8 because a rejected argument leaves the mode of the row before, so the row order
        // matters.
        int m_argument, m_mode;
        const char* m_message;
    } commands[] = {{1, 1, "BSP render mode = _BSPDRAWTEXTURE"},
                    {2, 4, "BSP render mode = _BSPDRAWLEAFS"},
                    {3, 16, "BSP render mode = _BSPDRAWWIRE"},
                    {4, 8, "BSP render mode = _BSPDRAWZONES"},
                    {0, 8, "invalid BSP render mode (valid modes are from 1 to 4)"},
                    {5, 8, "invalid BSP render mode (valid modes are from 1 to 4)"}};
    for (const auto& c : commands)
    {
        EXPECT_STREQ(BspDrawModeCommand(&tree, c.m_argument), c.m_message);
        EXPECT_EQ(tree.m_drawMode, c.m_mode);
    }
}

TEST(BspDraw, DrawPathMarksWithoutEntitiesAndRenderNullDrawsNothing)
{
    cDrawFixture f;
    cBspTree& tree = f.m_tree;
    const cCamera camera = f.SkyCamera();
    f.m_recorder.SetCamera(&camera);
    SetBspSide(0);
    cDrawEntity e("e");
    const cVector3 ahead = VectorAdd(camera.m_vPos, VectorScale(camera.m_vDir, 40.0f));
    e.SetBox(tAABB{{ahead.x - 2, ahead.y - 2, ahead.z - 2}, {ahead.x + 2, ahead.y + 2, ahead.z + 2}});
    tree.UpdateEntity(&e);
    tree.Draw();
    EXPECT_EQ(Find(f.m_events, "e draw"), -1);
    EXPECT_EQ(tree.m_skyCellTotal, 0);
    EXPECT_GT(tree.m_drawCounters[BSP_DRAW_SURFACES], 0);
    // Sky surfaces are not drawn on this path with the detailed sky on.
    for (const auto& b : f.m_recorder.TakeBatches())
        EXPECT_EQ(f.ShaderName(b.m_shader).find("sky"), std::string::npos);

    // "rZones" off draws through Draw: no entity either.
    tree.UpdateEntity(&e);
    rZones = 0;
    DrawBspFrame(&tree);
    rZones = 1;
    EXPECT_EQ(Find(f.m_events, "e draw"), -1);
    DrawBspFrame(&tree);
    // The same entity is drawn once rZones is on again, which shows that it was in view and that
    // the earlier -1 results came from the path taken.
    EXPECT_GE(Find(f.m_events, "e draw"), 0);
    tree.ClearEntity(&e);

    // The camera outside every leaf falls back to Draw and flushes twice.
    cCamera outside = camera;
    // Far outside the grid along x, so that no leaf contains the camera.
    outside.SetPosition(cVector3(-100000.0f, 0.0f, 0.0f));
    f.m_recorder.SetCamera(&outside);
    const uint32_t before = tree.m_doubleFlushes;
    tree.DrawZones(1, 1);
    EXPECT_EQ(tree.m_doubleFlushes, before + 1);
}
