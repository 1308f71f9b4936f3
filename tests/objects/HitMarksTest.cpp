// The marks a client puts on a model entity: a brush model's decals by the material of the face hit
// (style 20 alone for a special hit, the impact effect when the material takes no decals), its exit
// sprite, and the decals other code asks for on a brush model that may lack a brush, a face or a
// shader; a character's wound and flesh sound, dead or alive.
#include "ObjectsTestSupport.h"
#include "fx/FXClientServices.h"
#include "fx/GameSettings.h"
#include "fx/Material.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"
#include "platform/Crt.h"
#include "render/ShaderManager.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// What the client's effect services were asked for.
struct tCalls
{
    std::vector<int> m_impacts; // shader of each impact
    std::vector<cVector3> m_impactDirections;
    std::vector<int> m_sprites; // style of each exit sprite
    std::vector<cVector3> m_spriteStarts, m_spriteOffsets;
    std::vector<cVector3> m_flesh;
};
tCalls* s_calls = nullptr;

class HitMarks : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMaterials();
        cShaderManager* shaders = m_scene.m_shaders.operator->();
        shaders->BeginShadersLoad();
        for (const char* name : {"fx_decal1_m", "fx_decal2_m", "fx_blood_m", "crate", "glass"})
            ASSERT_GE(shaders->LoadShader(name), 0) << name;
        shaders->EndShadersLoad();
        m_saved = g_fxClientServices;
        s_calls = &m_calls;
        g_fxClientServices.BulletImpact =
            [](const cVector3&, const cVector3&, const cVector3& d, int shader)
        {
            s_calls->m_impacts.push_back(shader);
            s_calls->m_impactDirections.push_back(d);
        };
        g_fxClientServices.LineSprite = [](const cVector3& start, const cVector3& offset, int style)
        {
            s_calls->m_sprites.push_back(style);
            s_calls->m_spriteStarts.push_back(start);
            s_calls->m_spriteOffsets.push_back(offset);
        };
        g_fxClientServices.PlayFleshHitSound = [](const cVector3& at)
        { s_calls->m_flesh.push_back(at); };
        m_entity.reset(static_cast<cObjEntityModel*>(CreatecObjEntityModel()));
        m_entity->m_properties |= kPropBrushMaterials;
        m_entity->SetModel("~pane_a");
        ASSERT_NE(m_entity->m_model, nullptr);
        m_brush = m_entity->m_model->GetBspModel();
        ASSERT_NE(m_brush, nullptr);
        ASSERT_NE(m_brush->m_decals, nullptr);
        ASSERT_GE(m_brush->m_brushCount, 1);
        ASSERT_GE(m_brush->m_brushes[0].m_sideCount, 1);
    }
    void TearDown() override
    {
        m_entity.reset();
        g_fxClientServices = m_saved;
        s_calls = nullptr;
    }
    int Decals() const { return m_brush->m_decals->Count(); }
    int NewestShader() const
    {
        const cBspModelDecals& d = *m_brush->m_decals;
        return d.Record((d.Head() + d.m_capacity - 1) % d.m_capacity).m_shader;
    }
    int Slot(const char* name) const
    {
        return m_scene.m_shaders.operator->()->GetShaderIndex(name);
    }
    tModelSide& Face(int face = 0) { return m_brush->m_brushes[0].m_sides[face]; }
    // The middle of the pane in its own frame, 0.02 behind either large face.
    static cVector3 OnFace() { return cVector3(0, 0, 0); }

    // The pane's face shader "crate" is material 7 (styles 14 and 15, exit sprite 1); "glass" is
    // material 14 (no decal styles, no exit sprite).
    objtest::cScene m_scene{"room 0 0 0 512 256 512\nmodel pane_a 200 0 200 264 128 204 crate\n",
                            "crate=7 glass=14 fx_decal1_m=0 fx_decal2_m=0 fx_blood_m=0"};
    tCalls m_calls;
    tFXClientServices m_saved{};
    std::unique_ptr<cObjEntityModel> m_entity;
    cBspModel* m_brush = nullptr;
};
} // namespace

TEST_F(HitMarks, ASpecialHitMarksAMarkedMaterialAloneAndAnUnmarkedOneWithItsImpact)
{
    ASSERT_EQ(Face().m_shader, Slot("crate"));
    const cVector3 at = OnFace();
    cVector3 world;
    TransformPoint(at, m_brush->m_renderMatrix, world);
    const cVector3 origin(world.x, world.y, world.z + 5.0f);
    // Marked material: style 20 and no impact.
    int decals = Decals();
    m_entity->BulletHitEnt(0, at, origin, 64);
    EXPECT_EQ(Decals(), decals + 1);
    EXPECT_EQ(NewestShader(), Slot("fx_decal2_m"));
    EXPECT_TRUE(m_calls.m_impacts.empty());
    // An ordinary hit: one of the material's styles (bullet holes) and the impact of that face.
    srand(5);
    m_entity->BulletHitEnt(0, at, origin, 'a');
    EXPECT_EQ(Decals(), decals + 2);
    EXPECT_EQ(NewestShader(), Slot("fx_decal1_m"));
    ASSERT_EQ(m_calls.m_impacts.size(), 1u);
    EXPECT_EQ(m_calls.m_impacts[0], Slot("crate"));
    EXPECT_NEAR(m_calls.m_impactDirections[0].z, -1.0f, 1e-5f);
    // Unmarked material: the special hit gives the impact and no decal.
    Face().m_shader = Slot("glass");
    m_entity->BulletHitEnt(0, at, origin, 64);
    EXPECT_EQ(Decals(), decals + 2);
    ASSERT_EQ(m_calls.m_impacts.size(), 2u);
    EXPECT_EQ(m_calls.m_impacts[1], Slot("glass"));
    // The exit through it: no decal, no sprite (material 14 has neither).
    m_entity->BulletOutEnt(0, at, origin, 0);
    EXPECT_EQ(Decals(), decals + 2);
    EXPECT_TRUE(m_calls.m_sprites.empty());
    // The exit through the marked face: a decal and the sprite from just past the point.
    Face().m_shader = Slot("crate");
    m_entity->BulletOutEnt(0, at, origin, 64);
    EXPECT_EQ(Decals(), decals + 3);
    EXPECT_EQ(NewestShader(), Slot("fx_decal1_m"));
    ASSERT_EQ(m_calls.m_sprites.size(), 1u);
    EXPECT_EQ(m_calls.m_sprites[0], 1);
    EXPECT_NEAR(m_calls.m_spriteStarts[0].x, world.x, 1e-4f);
    EXPECT_NEAR(m_calls.m_spriteStarts[0].z, world.z - 0.008f, 1e-4f);
    EXPECT_NEAR(m_calls.m_spriteOffsets[0].z, -0.5f, 1e-5f);
}

TEST_F(HitMarks, AddDecalNeedsTheFirstBrushItsFirstFaceAndItsShader)
{
    const cVector3 at = OnFace();
    const cVector3 normal = Face().m_plane.m_normal;
    int decals = Decals();
    m_entity->AddDecal(at, normal);
    EXPECT_EQ(Decals(), decals + 1);
    EXPECT_EQ(NewestShader(), Slot("fx_decal1_m"));
    decals = Decals();

    // A first face without a shader, a first brush without faces, a model without brushes: no
    // mark and nothing read beyond the model (the sanitizers watch).
    const int shader = Face().m_shader;
    Face().m_shader = -1;
    m_entity->AddDecal(at, normal);
    Face().m_shader = shader;
    const int sides = m_brush->m_brushes[0].m_sideCount;
    m_brush->m_brushes[0].m_sideCount = 0;
    m_entity->AddDecal(at, normal);
    m_brush->m_brushes[0].m_sideCount = sides;
    const int brushes = m_brush->m_brushCount;
    m_brush->m_brushCount = 0;
    m_entity->AddDecal(at, normal);
    m_entity->BulletHitEnt(0, at, at, 0);
    m_entity->BulletOutEnt(0, at, at, 0);
    m_brush->m_brushCount = brushes;
    EXPECT_EQ(Decals(), decals);
    EXPECT_TRUE(m_calls.m_impacts.empty());

    // A material without styles takes nothing; without the brush-material bit nothing either.
    Face().m_shader = Slot("glass");
    m_entity->AddDecal(at, normal);
    Face().m_shader = shader;
    m_entity->m_properties &= uint16_t(~kPropBrushMaterials);
    m_entity->AddDecal(at, normal);
    m_entity->BulletHitEnt(0, at, at, 0);
    EXPECT_EQ(Decals(), decals);
    EXPECT_TRUE(m_calls.m_impacts.empty());
}

namespace
{
bool HasWound(const cBone* root)
{
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (root->GetChild(i)->m_kind == BONE_KIND_WOUND)
            return true;
    return false;
}
} // namespace

TEST_F(HitMarks, ADeadCharacterIsWoundedWhenBloodIsOnAndSoundsItsFleshEitherWay)
{
    std::unique_ptr<cObjEntityModel> body(static_cast<cObjEntityModel*>(CreatecObjEntityModel()));
    body->m_properties |= kPropCharacter | kPropDeathEnded;
    body->SetModel("objects/models/m005/model.model");
    ASSERT_NE(body->m_model, nullptr);
    const cMeshModel* root = body->m_model->GetModel();
    ASSERT_NE(root, nullptr);
    body->m_pos.Set(1.0f, 0.5f, 2.0f);
    const int savedBlood = g_gameSettings.bloodWounds;
    g_gameSettings.bloodWounds = 0;
    body->BulletHitEnt(0, cVector3(0.1f, 1.2f, 0.0f), cVector3(5, 5, 5), 0);
    EXPECT_FALSE(HasWound(root));
    g_gameSettings.bloodWounds = 1;
    body->BulletHitEnt(0, cVector3(0.1f, 1.2f, 0.0f), cVector3(5, 5, 5), 64);
    g_gameSettings.bloodWounds = savedBlood;
    EXPECT_TRUE(HasWound(root));
    ASSERT_EQ(m_calls.m_flesh.size(), 2u);
    for (const cVector3& at : m_calls.m_flesh)
    {
        EXPECT_NEAR(at.x, 1.1f, 1e-5f);
        EXPECT_NEAR(at.y, 1.7f, 1e-5f);
        EXPECT_NEAR(at.z, 2.0f, 1e-5f);
    }
    // No exit marks and no effects on a character.
    body->BulletOutEnt(0, cVector3(0, 1, 0), cVector3(5, 5, 5), 0);
    EXPECT_EQ(m_calls.m_flesh.size(), 2u);
    EXPECT_TRUE(m_calls.m_impacts.empty());
    EXPECT_TRUE(m_calls.m_sprites.empty());
}
