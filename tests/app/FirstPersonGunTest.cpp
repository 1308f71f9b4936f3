// The first-person gun view: its bob phase, its placement at the eye, the exhaust of the demo
// weapon model ("objects/weapons/demo/rd.model", whose "ChamberExhaust" bone sits at a known
// offset) and the exhaust angles, checked against GLM over random view angles.
#include "app/FirstPersonGun.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "model/RigidMesh.h"
#include "objects/level/ObjEntityModel.h"
#include "render/ShaderManager.h"
#include "support/TestSupport.h"

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr float kTwoPi = 6.2831855f;

// A model entity that counts its updates and draws.
class cCountingModel : public cObjEntityModel
{
public:
    void Update(float frameTime) override
    {
        ++m_updates;
        cObjEntityModel::Update(frameTime);
    }
    void Draw() override { ++m_draws; }
    void LightsUpdate() override { ++m_lightUpdates; }
    int m_updates = 0, m_draws = 0, m_lightUpdates = 0;
};

// The view rotation the Part gives, built independently: yaw about y, pitch about x, roll about
// z, as glm column-vector matrices, then transposed to the game's row-vector form.
glm::mat3 GlmViewRows(float pitch, float yaw, float roll)
{
    glm::mat4 m(1.0f);
    m = glm::rotate(m, glm::radians(yaw), glm::vec3(0, 1, 0));
    m = glm::rotate(m, glm::radians(pitch), glm::vec3(1, 0, 0));
    m = glm::rotate(m, glm::radians(roll), glm::vec3(0, 0, 1));
    // Columns of m are the view's side, up and forward axes in world space.
    return glm::mat3(m);
}

class GunWithModel : public testing::Test
{
protected:
    void SetUp() override
    {
        m_files = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files.get();
        SetScriptFileReader(ReadGameFile);
        m_shaders = std::make_unique<cShaderManager>();
        m_shaders->LoadTextures(0);
        shaderManager = m_shaders.get();
        m_anims = std::make_unique<cAnimManager>();
        animManager = m_anims.get();
        m_models = std::make_unique<cModelManager>();
        modelManager = m_models.get();
        ResetGlobalTime();
    }
    void TearDown() override
    {
        m_model.reset();
        modelManager = nullptr;
        m_models.reset();
        animManager = nullptr;
        m_anims.reset();
        shaderManager = nullptr;
        m_shaders.reset();
        SetScriptFileReader(nullptr);
        g_fileManager = nullptr;
        m_files.reset();
    }
    cCountingModel* Weapon()
    {
        m_model = std::make_unique<cCountingModel>();
        m_model->SetModel("objects/weapons/demo/rd.model");
        return m_model.get();
    }

    std::unique_ptr<cFileManager> m_files;
    std::unique_ptr<cShaderManager> m_shaders;
    std::unique_ptr<cAnimManager> m_anims;
    std::unique_ptr<cModelManager> m_models;
    std::unique_ptr<cCountingModel> m_model;
};
} // namespace

TEST(FirstPersonGun, WithoutAModelNothingMoves)
{
    cFirstPersonGun gun;
    EXPECT_EQ(gun.HasGunModel(), 0);
    gun.UpdatePos(cVector3(1, 2, 3), cVector3(10, 20, 0), 1, 1, 0.5f);
    EXPECT_EQ(gun.GetBobPhase(), 0.0f);
    gun.Draw();
    gun.UpdateAnimation();
    // The light operations do nothing without a model (mended: the Part leaves them unchecked).
    gun.LightsLink();
    gun.LightsLinkBsp();
    gun.LightsUnlinkBsp();
    gun.LightsUpdate();
    gun.LightsSetBits(0x0F);
    EXPECT_EQ(gun.LightsGetBits(), 0);
    gun.LightsTurnOn("Flashlight");
    gun.LightsTurnOff("Flashlight");
    gun.LightsToggle("Flashlight");
    EXPECT_EQ(gun.GetOwnerId(), 0xFFFF);
}

TEST(FirstPersonGun, BobPhaseTable)
{
    cCountingModel model;
    cFirstPersonGun gun;
    gun.SetGunModel(&model);
    const struct
    {
        float m_from;
        int m_moving, m_running;
        float m_time;
        float m_to;
    } cases[] = {
        {0.0f, 1, 0, 0.5f, 4.0f},                 // walking half a second
        {0.0f, 1, 1, 0.5f, 5.5f},                 // running
        {6.0f, 1, 0, 1.375f, 17.0f - kTwoPi},     // one subtraction only
        {4.0f, 0, 0, 0.1f, kTwoPi - 4.0f - 0.5f}, // mirrored, then settled
        {2.0f, 0, 0, 0.1f, 1.5f},                 // below pi: settles only
        {1.0f, 0, 0, 5.0f, 0.0f},                 // passes 0: exactly 0
        {0.0f, 0, 0, 1.0f, 0.0f},                 // at rest stays
    };
    for (const auto& c : cases)
    {
        gun.SetBobPhase(c.m_from);
        gun.UpdatePos(cVector3(0, 0, 0), cVector3(0, 0, 0), c.m_moving, c.m_running, c.m_time);
        EXPECT_NEAR(gun.GetBobPhase(), c.m_to, 1e-4f)
            << c.m_from << " " << c.m_moving << c.m_running;
    }
    EXPECT_EQ(model.m_updates, 7);
}

TEST(FirstPersonGun, PlacementAtTheEyeWithTheBob)
{
    cCountingModel model;
    cFirstPersonGun gun;
    gun.SetGunModel(&model);
    gun.UpdatePos(cVector3(1, 2, 3), cVector3(0, 0, 0), 0, 0, 0.016f);
    EXPECT_NEAR(model.m_pos.x, 1.0017f, 1e-6f);
    EXPECT_NEAR(model.m_pos.y, 2.0f, 1e-6f);
    EXPECT_NEAR(model.m_pos.z, 3.0f, 1e-6f);
    // Turned by the view: yaw 90 puts the side axis along -z; the angles stay as given.
    gun.SetBobPhase(0.0f);
    gun.UpdatePos(cVector3(0, 0, 0), cVector3(0, 90, 0), 0, 0, 0.016f);
    EXPECT_NEAR(model.m_pos.x, 0.0f, 1e-6f);
    EXPECT_NEAR(model.m_pos.z, -0.0017f, 1e-6f);
    EXPECT_EQ(model.m_angle.y, 90.0f);
    // Half way through a step the gun is lifted by the up amplitude.
    gun.SetBobPhase(kTwoPi / 4.0f - 0.5f * 8.0f * 0.0f);
    gun.UpdatePos(cVector3(0, 0, 0), cVector3(0, 0, 0), 1, 0, 0.0f);
    EXPECT_NEAR(model.m_pos.y, 0.0009f, 1e-6f);
    EXPECT_NEAR(model.m_pos.x, 0.0f, 1e-6f);
    gun.Draw();
    EXPECT_EQ(model.m_draws, 1);
}

TEST(FirstPersonGun, ExhaustAnglesTable)
{
    const struct
    {
        cVector3 m_view, m_expected;
    } cases[] = {
        {cVector3(30, 200, 0), cVector3(30, -160, 0)},
        {cVector3(-20, 45, 10), cVector3(-20, 45, 10)},
        {cVector3(100, 0, 0), cVector3(80, 180, 180)},
    };
    for (const auto& c : cases)
    {
        const cVector3 a =
            cFirstPersonGun::AnglesOfRotation(cFirstPersonGun::ViewRotation(c.m_view));
        EXPECT_NEAR(a.x, c.m_expected.x, 1e-3f);
        // 180 and -180 name the same turn.
        EXPECT_NEAR(std::fmod(a.y - c.m_expected.y + 540.0f, 360.0f) - 180.0f, 0.0f, 1e-3f) << a.y;
        EXPECT_NEAR(std::fmod(a.z - c.m_expected.z + 540.0f, 360.0f) - 180.0f, 0.0f, 1e-3f) << a.z;
    }
}

TEST(FirstPersonGun, ExhaustAnglesRebuildTheViewAxes)
{
    std::mt19937 random(39);
    std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const cVector3 view(angle(random), angle(random), angle(random));
        const cMatrix3 r = cFirstPersonGun::ViewRotation(view);
        // The game's rotation is the independent one.
        const glm::mat3 g = GlmViewRows(view.x, view.y, view.z);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(r.m[row][k], g[row][k], 2e-5f)
                    << view.x << " " << view.y << " " << view.z;
        const cVector3 a = cFirstPersonGun::AnglesOfRotation(r);
        ASSERT_GE(a.x, -90.0f);
        ASSERT_LE(a.x, 90.0f);
        const glm::mat3 back = GlmViewRows(a.x, a.y, a.z);
        for (int row : {1, 2}) // up and forward
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(back[row][k], g[row][k], 2e-3f)
                    << view.x << " " << view.y << " " << view.z;
    }
}

TEST_F(GunWithModel, TheDemoWeaponsExhaustFollowsItsBone)
{
    cCountingModel* weapon = Weapon();
    ASSERT_NE(weapon->m_model, nullptr);
    cBone* tree = weapon->m_model->GetModel();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->FindBone("ChamberExhaust"), nullptr);
    cFirstPersonGun gun;
    gun.SetGunModel(weapon);
    const cVector3 eye(4, 1.5f, -2);
    const cVector3 view(-20, 45, 10);
    gun.UpdatePos(eye, view, 0, 0, 0.016f);
    // The bone's world position, as the model placed it.
    const cVector3 expected =
        tree->FindBone("ChamberExhaust")->GetTM(GetGlobalTime())->GetTranslation();
    EXPECT_NEAR(gun.GetExhaustPos().x, expected.x, 1e-5f);
    EXPECT_NEAR(gun.GetExhaustPos().y, expected.y, 1e-5f);
    EXPECT_NEAR(gun.GetExhaustPos().z, expected.z, 1e-5f);
    // Near the eye: the bone is a few centimetres from the model's origin.
    const float dx = gun.GetExhaustPos().x - eye.x, dy = gun.GetExhaustPos().y - eye.y,
                dz = gun.GetExhaustPos().z - eye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(0.12f * 0.12f + 0.04f * 0.04f),
                0.01f);
    EXPECT_NEAR(gun.GetExhaustAngles().x, -20.0f, 1e-3f);
    EXPECT_NEAR(gun.GetExhaustAngles().y, 45.0f, 1e-3f);
    EXPECT_NEAR(gun.GetExhaustAngles().z, 10.0f, 1e-3f);
    gun.UpdateAnimation();

    // The light mask goes through the model's light byte.
    gun.LightsSetBits(0x05);
    EXPECT_EQ(gun.LightsGetBits(), 0x05);
    EXPECT_EQ(weapon->GetLightMask(), 0x05);
    gun.LightsUpdate();
    EXPECT_EQ(weapon->m_lightUpdates, 1);

    // A bone tree without the bone: both exhaust values become zero; no tree keeps them.
    cCountingModel bare;
    gun.SetGunModel(&bare);
    gun.UpdatePos(eye, view, 0, 0, 0.016f);
    EXPECT_NEAR(gun.GetExhaustAngles().y, 45.0f, 1e-3f);
    cCountingModel character;
    character.SetModel("objects/models/demo/model.model");
    ASSERT_NE(character.m_model, nullptr);
    gun.SetGunModel(&character);
    gun.UpdatePos(eye, view, 0, 0, 0.016f);
    EXPECT_EQ(gun.GetExhaustAngles().x, 0.0f);
    EXPECT_EQ(gun.GetExhaustAngles().y, 0.0f);
    EXPECT_EQ(gun.GetExhaustPos().x, 0.0f);
}

namespace
{
// Every rigid mesh of a bone tree, as the model places it: each object's vertices in the world.
void CollectMeshes(cBone* bone, float now, std::vector<std::vector<cVector3>>& out)
{
    if (auto* node = dynamic_cast<cMeshModel*>(bone); node && node->m_rigidMesh)
    {
        std::vector<cVector3> points;
        const cMatrix4& tm = *node->GetTM(now);
        for (int i = 0; i < node->m_rigidMesh->m_vertexCount; ++i)
        {
            const tMeshVertex& v = node->m_rigidMesh->m_vertices[i];
            cVector3 p;
            TransformPoint(cVector3(v.x, v.y, v.z), tm, p);
            points.push_back(p);
        }
        out.push_back(points);
    }
    for (int i = 0; i < bone->GetChildCount(); ++i)
        CollectMeshes(bone->GetChild(i), now, out);
}
} // namespace

// What the player holds is seen: every object of every first-person model lies ahead of the
// eye and low, inside the view (a model placed around the eye lies behind the near plane, and an
// object turned about its node lies behind the eye). Empty hands are two fists in view and
// nothing in a character's hand, whose own hand shows.
TEST_F(GunWithModel, EveryFirstPersonModelIsHeldInView)
{
    const char* const kModels[] = {
        "objects/weapons/m4/st.model",
        "objects/weapons/M9/st.model",
        "objects/weapons/MP_5C/st.model",
        "objects/weapons/M25/st.model",
        "objects/weapons/M590/st.model",
        "objects/weapons/knife/st.model",
        "objects/weapons/RPGL/st.model",
        "objects/weapons/grenadelauncher/st.model",
        "objects/weapons/fraggrenade/fraggren.model",
        "objects/weapons/laserbomb/laserbomb.model",
        "objects/weapons/Detonator/st.model",
        "objects/weapons/laserdesignator/st.model",
        "objects/weapons/none/none.model",
    };
    for (const char* path : kModels)
    {
        SCOPED_TRACE(path);
        cCountingModel weapon;
        weapon.SetModel(path);
        ASSERT_NE(weapon.m_model, nullptr);
        cFirstPersonGun gun;
        gun.SetGunModel(&weapon);
        gun.UpdatePos(cVector3(0, 0, 0), cVector3(0, 0, 0), 0, 0, 0.016f);
        std::vector<std::vector<cVector3>> meshes;
        CollectMeshes(weapon.m_model->GetModel(), GetGlobalTime(), meshes);
        ASSERT_FALSE(meshes.empty());
        for (const std::vector<cVector3>& points : meshes)
        {
            cVector3 centre(0, 0, 0);
            for (const cVector3& p : points)
                centre = VectorAdd(centre, VectorScale(p, 1.0f / float(points.size())));
            // Ahead of the eye, below the line of sight, inside the view's cone.
            EXPECT_GT(centre.z, 0.1f);
            EXPECT_LT(centre.y, 0.0f);
            EXPECT_LT(std::fabs(centre.x), centre.z);
            EXPECT_LT(-centre.y, centre.z);
        }
    }
    cCountingModel held;
    held.SetModel("objects/weapons/none/nonerd.model");
    ASSERT_NE(held.m_model, nullptr);
    std::vector<std::vector<cVector3>> meshes;
    CollectMeshes(held.m_model->GetModel(), GetGlobalTime(), meshes);
    EXPECT_TRUE(meshes.empty());
}
