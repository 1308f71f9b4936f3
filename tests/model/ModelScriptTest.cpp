// Model scripts and model instances with real Lua.
#include "ModelTestSupport.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/GameFileBuffer.h"
#include "model/AnimBlender.h"
#include "model/BoneLight.h"
#include "model/ModelData.h"
#include "platform/Crt.h"
#include "platform/MsgBox.h"

#include <exception>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace modeltest;

namespace
{
// Everything a model instance needs: the demo files, the caches and both managers.
struct tWorld
{
    tWorld()
    {
        WriteDemoFiles(m_files);
        InitModelCache();
    }
    ~tWorld() { DoneModelCache(); }
    // Writes a script below the files and makes the manager see it.
    void Script(const std::string& path, const std::string& text)
    {
        m_files.Write(path, text);
        m_files.Rescan();
    }
    cClockScope m_clock;
    cFileScope m_files;
    cAnimManagerScope m_anims;
    cModelManagerScope m_models;
};

// Assertions answer Yes (go on) for a scope.
struct tAssertsGoOn
{
    tAssertsGoOn() { SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1); }
    ~tAssertsGoOn() { SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1); }
};
} // namespace

TEST(ModelScript, DemoCharacterLoadsWithItsAnimations)
{
    tWorld world;
    cModelData model;
    model.Load("objects/models/demo/model.model");
    EXPECT_EQ(model.GetKind(), 1);
    EXPECT_STREQ(model.GetName(), "demo");
    ASSERT_NE(model.GetModel(), nullptr);
    EXPECT_STREQ(model.GetModel()->GetFileName(), "objects/models/demo/demo.msh");
    ASSERT_EQ(model.GetAnimCount(), 6);
    EXPECT_STREQ(model.GetAnimName(0), "walk");
    EXPECT_EQ(model.GetAnimName(6), nullptr);
    EXPECT_EQ(model.GetAnimByIndex(-1), nullptr);
    EXPECT_EQ(model.GetAnimIndex("WAVE"), 2);
    EXPECT_EQ(model.GetAnimRecord(2)->m_loop, 0);
    EXPECT_FLOAT_EQ(model.GetAnimRecord(1)->m_blend, 0.4f);
    EXPECT_EQ(model.GetAnimSpeed("nothing"), 0.0f);
    EXPECT_EQ(model.GetCurrentAnim(), -1);
    ASSERT_EQ(model.GetLightCount(), 1);
    EXPECT_STREQ(model.GetLight(0)->m_name, "Lamp01");

    // Names ignore case; the current one is not restarted; the index form says 0.
    SetGlobalTime(1.0f);
    EXPECT_EQ(model.SetAnim("WALK"), 1);
    EXPECT_EQ(model.GetCurrentAnim(), 0);
    EXPECT_EQ(model.GetAnimStartTime(), 1.0f);
    SetGlobalTime(1.5f);
    EXPECT_EQ(model.SetAnim("walk"), 1);
    EXPECT_EQ(model.GetAnimStartTime(), 1.0f);
    EXPECT_EQ(model.SetAnimByIndex(0), 0);
    EXPECT_EQ(model.SetAnim("run"), 0);
    model.GetModel()->UpdateAnimation(1.5f);
    // From walk (0.2) to idle (0.4): the mean, 0.3.
    EXPECT_EQ(model.SetAnim("idle"), 1);
    cAnimControl* pelvis = model.GetModel()->FindBone("Bip01_Pelvis")->GetControl();
    ASSERT_EQ(pelvis->GetControlType(), ANIMCTRL_BLENDER);
    EXPECT_FLOAT_EQ(static_cast<cAnimBlender*>(pelvis)->m_blendTime, 0.3f);

    // Clean gives back the tree, the sets and the lights.
    model.Clean();
    EXPECT_EQ(model.GetKind(), 0);
    EXPECT_EQ(model.GetLightCount(), 0);
    EXPECT_EQ(model.LightsChanged(1), 1);
    EXPECT_EQ(world.m_models->GetCloneCount(), 0);
    cAnimSet* walk = world.m_anims->FindAnimation("objects/models/demo/walk.anm");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_refCount, 1) << "only the cache's own hold";
}

// The remembered spine is the one FindBone gives for the tree held now: after a second load of
// the same file (a copy of the same master, with the first copy's layout stamp), after a rename,
// and after a new spine comes before the old one's name.
TEST(ModelScript, SpineFollowsTheTreeHeldNow)
{
    tWorld world;
    cModelData model;
    model.Load("objects/models/demo/model.model");
    ASSERT_NE(model.GetModel(), nullptr);
    ASSERT_NE(model.GetModel()->FindBone("Bip01_Spine1"), nullptr);
    EXPECT_EQ(model.GetSpineBone(), model.GetModel()->FindBone("Bip01_Spine1"));
    const uint64_t firstLayout = model.GetModel()->GetLayout();

    model.Load("objects/models/demo/model.model");
    ASSERT_NE(model.GetModel(), nullptr);
    EXPECT_EQ(model.GetModel()->GetLayout(), firstLayout) << "copies of one master";
    cBone* spine = model.GetModel()->FindBone("Bip01_Spine1");
    EXPECT_EQ(model.GetSpineBone(), spine);
    EXPECT_EQ(model.GetSpineBone(), spine) << "asked again";

    spine->SetName("Bip01_Spine1x");
    EXPECT_EQ(model.GetSpineBone(), nullptr);
    spine->SetName("Bip01_Spine1");
    EXPECT_EQ(model.GetSpineBone(), spine);

    cBone* other = SNEW cBone();
    other->SetName("Bip01_Spine1");
    spine->SetName("Bip01_Spine1x");
    spine->GetParent()->AddChild(other);
    EXPECT_EQ(model.GetSpineBone(), other);

    model.Clean();
    EXPECT_EQ(model.GetSpineBone(), nullptr);
}

TEST(ModelScript, TwoInstancesShareMastersSetsAndScripts)
{
    tWorld world;
    const int reads = GetModelScriptReads();
    {
        cModelData a, b;
        a.Load("objects/models/demo/model.model");
        b.Load("OBJECTS\\MODELS\\DEMO\\MODEL.MODEL");
        EXPECT_EQ(world.m_models->GetMasterCount(), 1);
        EXPECT_EQ(world.m_models->GetCloneCount(), 2);
        EXPECT_EQ(world.m_anims->FindAnimation("objects/models/demo/walk.anm")->m_refCount, 3);
        EXPECT_STREQ(b.GetFileName(), "OBJECTS/MODELS/DEMO/MODEL.MODEL");
    }
    EXPECT_EQ(GetModelScriptReads() - reads, 2) << "model.model and anims.model, each once";
    EXPECT_EQ(GetModelScript("objects/models/demo/model.model"), GetModelScript("OBJECTS\\MODELS\\DEMO\\MODEL.MODEL"));
    EXPECT_EQ(GetModelScript(""), nullptr);
    EXPECT_EQ(GetModelScript(nullptr), nullptr);
}

TEST(ModelScript, SkinItemsAndWeaponAnimations)
{
    tWorld world;
    cModelData::SetSkin(7);
    EXPECT_EQ(cModelData::GetSkin(), 2);
    cModelData::SetSkin(-3);
    EXPECT_EQ(cModelData::GetSkin(), 0);
    cModelData::SetSkin(1);
    cModelData model;
    model.Load("objects/models/demo/model.model");
    EXPECT_STREQ(model.GetModel()->GetFileName(), "objects/models/demo/demo_b.msh") << "skin 1 picks the text form";
    cModelData::SetSkin(0);
    // The skin counts as it is at the load, not as it was when the instance was made; a second
    // load of the same instance takes the skin of then.
    {
        cModelData later;
        cModelData::SetSkin(1);
        later.Load("objects/models/demo/model.model");
        EXPECT_STREQ(later.GetModel()->GetFileName(), "objects/models/demo/demo_b.msh");
        cModelData::SetSkin(0);
        later.Load("objects/models/demo/model.model");
        EXPECT_STRNE(later.GetModel()->GetFileName(), "objects/models/demo/demo_b.msh");
    }

    cModelData item;
    item.Load("objects/weapons/demo/rd.model");
    EXPECT_STREQ(item.GetParent(), "Bip01_R_Hand");
    EXPECT_EQ(item.m_itemAngle.y, 90.0f);
    EXPECT_FLOAT_EQ(item.m_itemOffset.x, 0.05f);
    EXPECT_FLOAT_EQ(item.m_itemOffset.z, 0.02f);
    SetGlobalTime(3.0f);
    EXPECT_EQ(item.SetWeaponAnim("fire"), 1);
    cBone* slide = item.GetModel()->FindBone("Slide");
    ASSERT_NE(slide->GetControl(), nullptr);
    EXPECT_EQ(slide->m_startTime, 3.0f);
    SetGlobalTime(3.1f);
    EXPECT_EQ(item.SetWeaponAnimByIndex(0), 1) << "the current one restarts";
    EXPECT_EQ(slide->m_startTime, 3.1f);
    EXPECT_NE(slide->GetControl()->GetControlType(), ANIMCTRL_BLENDER) << "no blending";
    EXPECT_EQ(item.SetWeaponAnimByIndex(1), 0);
    EXPECT_EQ(item.SetWeaponAnimByIndex(-1), 0);

    // The item hangs from the carrier's hand and leaves it again.
    model.GetModel()->FindBone(item.GetParent())->AddChild(item.GetModel());
    item.Unlink();
    EXPECT_EQ(item.GetModel()->m_parent, nullptr);
}

TEST(ModelScript, CommandsAndTheirMessages)
{
    tWorld world;
    world.Script("t/partial.model", "set(\"item angle\", \"10 20\")\nanimation(\"A\", \"t/none.anm\", 0.1, 0.2, 0.5, 2.7)\n"
                                    "set(\"colour\", \"red\")\nmesh(\"objects/weapons/demo/prop.msh\")\n");
    cModelData model;
    {
        cLogCapture log;
        model.Load("t/partial.model");
        EXPECT_TRUE(log.Contains("cModelData::Set Invalid token : colour"));
    }
    EXPECT_EQ(model.m_itemAngle.x, 10.0f);
    EXPECT_EQ(model.m_itemAngle.y, 20.0f);
    EXPECT_EQ(model.m_itemAngle.z, 0.0f) << "only two numbers given";
    const tModelAnim* a = model.GetAnimRecord(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_loop, 2) << "2.7 truncated";
    EXPECT_FLOAT_EQ(a->m_speed, 0.5f);
    EXPECT_EQ(a->m_set, nullptr) << "the file does not exist";
    {
        cLogCapture log;
        EXPECT_EQ(model.SetAnim("a"), 0);
        EXPECT_EQ(model.SetAnimByIndex(0), 0);
        EXPECT_EQ(log.Text().find("animation 'A' of model 't/partial.model' has no set"),
                  log.Text().rfind("animation 'A' of model 't/partial.model' has no set"))
            << "reported once";
        EXPECT_TRUE(log.Contains("has no set"));
    }

    const struct
    {
        const char* m_script;
        const char* m_message;
    } cases[] = {
        {"model()", "Invalid parameter count (expecting 1 parameters)."},
        {"model(\"a\", \"b\")", "Invalid parameter count (expecting 1 parameters)."},
        {"parent({})", "Expecting first parameter to be a string."},
        {"mesh(nil)", "Expecting first parameter to be a string."},
        {"reference()", "Invalid parameter count (expecting 1 parameters)."},
        {"animation(\"a\")", "Invalid parameter count (expecting at least 2 parameters)."},
        {"animation({}, \"f\")", "Expecting first parameter to be a string."},
        {"animation(\"a\", {})", "Expecting second parameter to be a string."},
        {"set(\"item angle\")", "set : Invalid parameter count (expecting 2 parameters)."},
        {"set({}, \"1\")", "set : First parameter (name) is not a string."},
        {"set(\"item angle\", {})", "set : Second parameter (value) is not a string."},
        {"LoadScript()", "LoadScript : Invalid parameter count (expecting 1 parameter)."},
        {"LoadScript({})", "LoadScript : First parameter (name) is not a string."},
        {"this is not lua", "'=' expected"},
        {"LoadScript(\"t/bad13.model\")", "LoadScript : could not load 't/bad13.model'"},
        {"mesh(\"t/corrupt.msh\")", "mesh : could not load 't/corrupt.msh'"},
        {"animation(\"x\", \"t/corrupt.anm\")", "animation : could not load 't/corrupt.anm'"},
    };
    world.m_files.Write("t/corrupt.msh", "1 World A 0 0 0 x");
    world.m_files.Write("t/corrupt.anm", "1 AnimCtrl_Bogus");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        world.m_files.Write("t/bad" + std::to_string(i) + ".model", cases[i].m_script);
    world.m_files.Rescan();
    tAssertsGoOn goOn;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        const std::string name = "t/bad" + std::to_string(i) + ".model";
        SetBackTraceCapture(1);
        const std::string log = ErrorOf([&] { model.Load(name.c_str()); });
        const std::string trace = GetBackTraceText();
        SetBackTraceCapture(0);
        EXPECT_NE(log.find("crashed while loading model : '" + name + "'"), std::string::npos) << i << "\n" << log;
        EXPECT_NE(log.find(cases[i].m_message), std::string::npos) << i << "\n" << log;
        EXPECT_NE(trace.find("in function cModelData::s_Lua_Error_Processing"), std::string::npos) << i << "\n" << trace;
        // The state is still good for the next load.
        model.Load("objects/weapons/demo/rd.model");
        EXPECT_EQ(model.GetKind(), 1) << i;
    }
    model.Clean();
    EXPECT_EQ(world.m_models->GetCloneCount(), 0);
    EXPECT_EQ(world.m_models->FindMaster("t/corrupt.msh"), nullptr);
}

TEST(ModelScript, MissingThingsLeaveAnEmptyInstance)
{
    tWorld world;
    tAssertsGoOn goOn;
    world.Script("t/nomesh.model", "model(\"nothing\")\n");
    cModelData model;
    model.Load("t/nomesh.model");
    EXPECT_EQ(model.GetKind(), 0) << "no mesh: the assertion, then kind 0";
    EXPECT_EQ(model.SetAnim("x"), 0);
    model.Load("t/missing.model");
    EXPECT_EQ(model.GetKind(), 0);
    // A brush model without a level.
    model.Load("~door1");
    EXPECT_EQ(model.GetKind(), 0);
    EXPECT_EQ(model.LightsChanged(0), 1);
    tAABB box{{1, 1, 1}, {2, 2, 2}};
    model.GetAABB(box);
    EXPECT_EQ(box.m_min.x, 1.0f) << "kind 0 writes nothing";
    EXPECT_EQ(model.GetBlend(), 0);
    model.Load(nullptr);
    EXPECT_EQ(model.GetKind(), 0);
}

namespace
{
// A game-file reader for two files the file manager does not have: reading "t/huge.model" throws
// std::bad_alloc; reading "t/arm.model" makes the allocator's next allocation fail.
char* ReaderOutOfMemory(const char* name, size_t* size)
{
    if (std::string(name) == "t/huge.model")
        throw std::bad_alloc();
    if (std::string(name) == "t/arm.model")
        FailAllocationAfter(0);
    *size = 0;
    return nullptr;
}
} // namespace

TEST(ModelScript, NoExceptionOfACommandCrossesTheScript)
{
    tWorld world;
    // Whatever a command meets, std::bad_alloc from below or the allocator's own failure report,
    // comes back to the script as a Lua error raised once the exception is over: the load fails
    // with the command's message, no exception stays in flight, and the instance's state serves
    // the next load.
    world.Script("t/huge_loader.model", "LoadScript(\"t/huge.model\")\n");
    world.Script("t/oom.model", "LoadScript(\"t/arm.model\")\nmodel(\"named\")\n");
    cModelData model;
    SetGameFileReader(ReaderOutOfMemory);
    for (const auto& [name, message] :
         {std::pair<const char*, const char*>{"t/huge_loader.model",
                                              "LoadScript : could not load 't/huge.model'"},
          {"t/oom.model", "model : out of memory"}})
    {
        const std::string log = ErrorOf([&] { model.Load(name); });
        FailAllocationAfter(-1);
        SetBackTraceCapture(0);
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_NE(log.find("Error while running the chunk in script"), std::string::npos) << log;
        EXPECT_EQ(std::current_exception(), nullptr) << "a handler was left without ending it";
        model.Load("objects/weapons/demo/rd.model");
        EXPECT_EQ(model.GetKind(), 1);
    }
    SetGameFileReader(nullptr);
    model.Clean();
    EXPECT_EQ(world.m_models->GetCloneCount(), 0);
}

TEST(ModelScript, AModelMadeAfterOthersSeesNoneOfTheirScriptsGlobals)
{
    tWorld world;
    // Each first script leaves a global behind, by ending, by failing half way or by failing in a
    // nested load; the next models' scripts ask for it and name themselves by what they find.
    world.Script("t/leaves.model",
                 "left = 1\nmodel(\"first\")\nmesh(\"objects/weapons/demo/prop.msh\")\n");
    world.Script("t/fails.model", "left = 1\nmodel(\"first\")\nnothing_here()\n");
    world.Script("t/nested.model", "left = 1\nLoadScript(\"t/nested.model\")\n");
    world.Script("t/asks.model", "if left then model(\"leak\") else model(\"clean\") end\n"
                                 "left = 2\nmesh(\"objects/weapons/demo/prop.msh\")\n");
    for (const char* first : {"t/leaves.model", "t/fails.model", "t/nested.model"})
    {
        // More models at once than are ever kept for later, made and deleted twice over.
        for (int round = 0; round < 2; ++round)
        {
            {
                cModelData firsts[12];
                for (cModelData& m : firsts)
                    ErrorOf([&] { m.Load(first); });
            }
            cModelData next[12];
            for (int i = 0; i < 12; ++i)
            {
                next[i].Load("t/asks.model");
                EXPECT_STREQ(next[i].GetName(), "clean")
                    << first << " round " << round << " model " << i;
                EXPECT_EQ(next[i].GetKind(), 1);
            }
            // The script's globals are the instance's own for its later loads.
            next[0].Load("t/asks.model");
            EXPECT_STREQ(next[0].GetName(), "leak") << first;
        }
    }
    EXPECT_EQ(world.m_models->GetCloneCount(), 0);
}

TEST(ModelScript, ASelfIncludingScriptFailsCleanly)
{
    tWorld world;
    world.Script("t/self.model", "mesh(\"objects/weapons/demo/prop.msh\")\nLoadScript(\"t/self.model\")\n");
    cModelData model;
    const std::string log = ErrorOf([&] { model.Load("t/self.model"); });
    EXPECT_NE(log.find("crashed while loading model : 't/self.model'"), std::string::npos);
    model.Load("objects/weapons/demo/rd.model");
    EXPECT_EQ(model.GetKind(), 1);
    model.Clean();
    EXPECT_EQ(world.m_models->GetCloneCount(), 0);
}

TEST(ModelScript, LightListsInNameOrder)
{
    tWorld world;
    // Two lights gathered out of name order: the list is sorted, and a change reported each time.
    modelbuild::tMeshFile mesh;
    mesh.m_bones = {modelbuild::tBoneRecord{"World", "Zeta", 6, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                    modelbuild::tBoneRecord{"World", "alpha", 7, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    world.m_files.Write("t/lights.msh", modelbuild::WriteMeshBinary(mesh));
    world.Script("t/lights.model", "mesh(\"t/lights.msh\")\n");
    cModelData model;
    model.Load("t/lights.model");
    ASSERT_EQ(model.GetLightCount(), 2);
    EXPECT_STREQ(model.GetLight(0)->m_name, "alpha");
    EXPECT_EQ(model.LightsChanged(1), 1);
    EXPECT_EQ(model.LightsChanged(0), 0);
    model.UpdateLights();
    EXPECT_EQ(model.LightsChanged(0), 1) << "gathered out of name order: a change every time";
}

#include "LevelBuilder.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"
#include "world/bsp/BspTree.h"
#include "render/Shader.h"
#include "support/RenderRecorder.h"

namespace
{
// Draw of a '~' model through the recording renderer: one mesh per shader with the render
// matrix, the draw value handed to the colour stages first, the side darts of rDrawPlanes, the
// decals with the render matrix as the world matrix of their batch and the identity after them.
void DrawBrushModel(cModelData& door)
{
    cBspModel* model = door.GetBspModel();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->m_meshCount, 0);
    cShaderScope shaders;
    shaders->BeginShadersLoad();
    const int paint = shaders->LoadShader("demo_prop"), mark = shaders->LoadShader("fx_blood_m");
    shaders->EndShadersLoad();
    ASSERT_GE(paint, 0);
    cShader* shader = shaders->GetShader(paint);
    while (shader->m_nPasses[0] < 2)
        ASSERT_EQ(shader->AddPass(), 1);
    shader->m_pass[0][0]->m_nLightType = SHADER_CUSTOM;
    shader->m_pass[0][0]->m_diffuse[1] = 0.25f;
    shader->m_pass[0][0]->m_diffuse[2] = 0.5f;
    shader->m_pass[0][0]->m_diffuse[3] = 0.75f;
    shader->m_pass[0][1]->m_nLightType = SHADER_VERTEX_LIGHT;
    for (int i = 0; i < model->m_meshCount; ++i)
        model->m_meshes[i].m_shader = i == 0 ? paint : -1;
    tBspMeshVertex* vertices = static_cast<tBspMeshVertex*>(SMALLOC(3 * sizeof(tBspMeshVertex)));
    uint16_t* indices = static_cast<uint16_t*>(SMALLOC(3 * sizeof(uint16_t)));
    for (int i = 0; i < 3; ++i)
    {
        vertices[i] = tBspMeshVertex{cVector3(float(i), 1.0f, 0.0f), cVector3(0.0f, 0.0f, 1.0f), 0.0f, 0.0f};
        indices[i] = uint16_t(i);
    }
    model->m_decals->AddDecalData(0, 0, mark, vertices, 3, indices, 3, cVector3(0.0f, 0.0f, 0.0f));

    zrtest::cRenderRecorder recorder(1, 2, 3);
    recorder.m_lineShaders.insert(1);
    door.SetPos(cVector3(2.0f, 0.5f, 0.0f));
    model->SetDrawColor(0.375f);
    door.Draw();
    ASSERT_EQ(recorder.m_meshes.size(), 1u) << "meshes without a shader draw nothing";
    const zrtest::tRecordedMesh& drawn = recorder.m_meshes[0];
    EXPECT_EQ(drawn.m_shader, paint);
    EXPECT_EQ(drawn.m_world.m[3][0], 2.0f);
    EXPECT_EQ(drawn.m_world.m[3][1], 0.5f);
    EXPECT_EQ(std::memcmp(&drawn.m_world, &model->m_renderMatrix, sizeof(cMatrix4)), 0);
    ASSERT_EQ(drawn.m_vertices.size(), size_t(model->m_meshes[0].m_vertexCount));
    EXPECT_EQ(std::memcmp(drawn.m_vertices.data(), model->m_meshes[0].m_vertices,
                          drawn.m_vertices.size() * sizeof(tMeshVertex)),
              0);
    EXPECT_EQ(drawn.m_indices.size(), size_t(model->m_meshes[0].m_indexCount));
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(shader->m_pass[0][p]->m_diffuse[0], 0.375f) << p;
        EXPECT_EQ(shader->m_pass[0][p]->m_diffuse[3], 0.75f) << p;
    }
    std::vector<zrtest::tRecordedBatch> batches = recorder.TakeBatches();
    ASSERT_EQ(batches.size(), 1u) << "the decal";
    EXPECT_EQ(batches[0].m_shader, mark);
    EXPECT_EQ(batches[0].m_vertexCount, 3);
    EXPECT_EQ(std::memcmp(&batches[0].m_flushMatrix, &model->m_renderMatrix, sizeof(cMatrix4)), 0);
    EXPECT_EQ(std::memcmp(&render->m_flushMatrix, &g_identity44, sizeof(cMatrix4)), 0);

    while (model->m_decals->Count())
        model->m_decals->DelDecal();

    // The side marks: every side with points lies on its world plane, one dart (five lines)
    // each.
    int sides = 0;
    for (int b = 0; b < model->m_brushCount; ++b)
        for (int s = 0; s < model->m_brushes[b].m_sideCount; ++s)
            sides += model->m_brushes[b].m_sides[s].m_pointCount > 0;
    const int saved = rDrawPlanes;
    rDrawPlanes = 1;
    door.Draw();
    rDrawPlanes = saved;
    batches = recorder.TakeBatches();
    int lineVertices = 0;
    for (const auto& batch : batches)
        if (batch.m_shader == 1)
            lineVertices += batch.m_vertexCount;
    EXPECT_GT(sides, 0);
    EXPECT_EQ(lineVertices, sides * 10);
    for (int i = 0; i < model->m_meshCount; ++i)
        model->m_meshes[i].m_shader = -1;
    shaders->DeleteShader(paint);
    shaders->DeleteShader(mark);
    EXPECT_EQ(shaders.TotalRefs(), 0);
}
} // namespace

TEST(ModelScript, BrushModelsOfTheLevel)
{
    tWorld world;
    cLevelBuilder builder;
    tBuiltLevel built;
    std::string error;
    ASSERT_EQ(builder.Build(MakeGridLevel(2), built, error), 1) << error;
    const std::vector<uint8_t> bytes = WriteLevel(built);
    cBspTree tree;
    ASSERT_EQ(tree.LoadFromMemory(bytes.data(), bytes.size(), BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS)), 1);
    tree.Scale(0.01f);
    cBspTree* saved = g_world;
    g_world = &tree;
    {
        cModelData door;
        door.Load("~door1");
        EXPECT_EQ(door.GetKind(), 2);
        EXPECT_EQ(door.GetModel(), nullptr);
        EXPECT_EQ(door.LightsChanged(1), 1);
        tAABB before;
        door.GetAABB(before);
        door.SetPos(cVector3(1.0f, 0.0f, 0.0f));
        tAABB after;
        door.GetAABB(after);
        EXPECT_GT(after.m_max.x - after.m_min.x, 0.0f);
        EXPECT_EQ(door.GetBlend(), 0);
        EXPECT_EQ(door.SetAnim("x"), 0) << "no animations on a brush model";
        DrawBrushModel(door);
        tAssertsGoOn goOn;
        door.Load("~no_such_door");
        EXPECT_EQ(door.GetKind(), 0);
    }
    g_world = saved;
    tree.Free();
}

TEST(ModelScript, ShutdownWithClonesMidBlendInTheManagersOrder)
{
    cClockScope clock;
    cFileScope files;
    WriteDemoFiles(files);
    const int64_t before = GetMemoryStatistics().m_total;
    InitModelCache();
    {
        cAnimManager* anims = SNEW cAnimManager();
        cModelManager* models = SNEW cModelManager();
        cAnimManager* savedAnims = animManager;
        cModelManager* savedModels = modelManager;
        animManager = anims;
        modelManager = models;
        cModelData* a = SNEW cModelData();
        cModelData* b = SNEW cModelData();
        a->Load("objects/models/demo/model.model");
        b->Load("objects/models/demo/model.model");
        SetGlobalTime(1.0f);
        a->SetAnim("walk");
        b->SetAnim("walk");
        SetGlobalTime(1.5f);
        a->GetModel()->UpdateAnimation(1.5f);
        a->SetAnim("wave");
        ASSERT_EQ(a->GetModel()->FindBone("Bip01_R_UpperArm")->GetControl()->GetControlType(), ANIMCTRL_BLENDER);
        // The render shutdown: the model manager first (every clone gives its controllers and
        // blenders back while the sets and the pool exist), then the animation manager. The
        // instances go afterwards, with no managers left.
        SDELETE(models);
        modelManager = nullptr;
        SDELETE(anims);
        animManager = nullptr;
        SDELETE(a);
        SDELETE(b);
        animManager = savedAnims;
        modelManager = savedModels;
    }
    DoneModelCache();
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

namespace
{
// A model script declaring the animations of these names, in order.
std::string AnimationScript(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "animation(\"" + name + "\", \"t/none.anm\", 0.1, 0.2, 1, 1)\n";
    return text;
}

// What a search of the list in order answers: the first record of the name, in any case.
int FirstOfName(cModelData& model, const std::string& name)
{
    for (int i = 0; i < model.GetAnimCount(); ++i)
        if (_stricmp(model.GetAnimName(i), name.c_str()) == 0)
            return i;
    return -1;
}
} // namespace

// A long list of animations is searched through a table: each name, in any case, finds the first
// record of that name, as a search of the list in order does; names the list lacks find nothing.
// After the instance loads another script of as many animations with other names, the look-ups
// follow the new list.
TEST(ModelScript, AnimationNamesOfLongListsAsTheListInOrder)
{
    tWorld world;
    const std::vector<std::string> first = {
        "walk", "Run",  "RUN", "idle", "crouch_walk", "run_strafe_left_crouch",
        "Walk", "jump", "die", "fire", "reload",      "Idle",
        "wave", "a",    "A",   "b"};
    std::vector<std::string> second = first;
    for (std::string& name : second)
        name = "x_" + name;
    world.Script("t/first.model", AnimationScript(first));
    world.Script("t/second.model", AnimationScript(second));
    const std::vector<std::string> queries = {
        "walk",  "WALK", "run", "Run", "idle",   "IDLE",  "crouch_walk", "Run_Strafe_Left_Crouch",
        "jump",  "b",    "B",   "a",   "x_walk", "X_RUN", "nothing",     "",
        "walk ", "wal",  "x_"};
    cModelData model;
    cLogCapture log; // the missing files and sets
    for (const char* path : {"t/first.model", "t/second.model", "t/first.model"})
    {
        model.Load(path);
        ASSERT_EQ(model.GetAnimCount(), int(first.size())) << path;
        for (const std::string& query : queries)
            EXPECT_EQ(model.GetAnimIndex(query.c_str()), FirstOfName(model, query))
                << path << " " << query;
    }
    EXPECT_EQ(model.GetAnimIndex("RUN"), 1) << "the first of the name";
    EXPECT_EQ(model.GetAnimIndex("A"), 13);
    EXPECT_EQ(model.GetAnimIndex(nullptr), -1);
}

// The last names asked for are remembered with their answers for the list they were asked of:
// names asked again and again, in turns, in any case, follow each list the instance loads, also
// lists of the same length with other names, short lists and long ones, and names too long to
// remember.
TEST(ModelScript, AnimationNamesAskedAgainFollowTheList)
{
    tWorld world;
    const std::string longName = "a_name_longer_than_twenty_three";
    world.Script("t/short.model", AnimationScript({"walk", "run", "idle"}));
    world.Script("t/other.model", AnimationScript({"x", "y", "walk"}));
    std::vector<std::string> many = {"fire", "reload", "idle", "x", longName};
    for (int i = 0; i < 12; ++i)
        many.push_back("n" + std::to_string(i));
    many.push_back("walk");
    world.Script("t/long.model", AnimationScript(many));
    // Each round ends with the names the next one starts with.
    const std::vector<std::string> queries = {"walk", "x",    "run", "walk",   "y",
                                              "WALK", "idle", "zzz", longName, longName,
                                              "n7",   "walk", "x"};
    cModelData model;
    cLogCapture log; // the missing files and sets
    for (const char* path : {"t/short.model", "t/other.model", "t/short.model", "t/long.model",
                             "t/other.model", "t/long.model", "t/short.model"})
    {
        model.Load(path);
        for (int round = 0; round < 2; ++round)
            for (const std::string& query : queries)
                EXPECT_EQ(model.GetAnimIndex(query.c_str()), FirstOfName(model, query))
                    << path << " " << query;
    }
}
