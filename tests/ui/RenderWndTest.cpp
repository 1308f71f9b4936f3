// The model preview window on llvmpipe with the demo character: the framing (its box's middle at
// eye level, at the window's distance, turned to the viewer) against the model's own box, the
// renderer's viewport and camera unchanged by a draw while the one directional light and the
// ambient 0 stay, the model's pixels inside the window's rectangle only, the empty name, a
// window of no area, and two previews keeping their own animation time.
#include "ui/RenderWnd.h"

#include "ControlsSupport.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "render/dx/RenderDX.h"

#include <cmath>
#include <cstring>

using namespace uitest;

namespace
{
const char* kModel = "objects/models/demo/model.model";

class Preview : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Start(640, 480, true));
        m_savedAnims = animManager;
        m_savedModels = modelManager;
        const char* kTraceName = "Preview::SetUp";
        animManager = m_anims = SNEW cAnimManager();
        modelManager = m_models = SNEW cModelManager();
        InitModelCache();
        ResetGlobalTime();
    }
    void TearDown() override
    {
        // The previews go with the host's dialogs, before the managers their models use.
        delete m_host;
        m_host = nullptr;
        DoneModelCache();
        const char* kTraceName = "Preview::TearDown";
        SDELETE(m_models);
        SDELETE(m_anims);
        modelManager = m_savedModels;
        animManager = m_savedAnims;
        ControlsFixture::TearDown();
    }
    cRenderWnd* Window(cDialog* d, float x, float y, float w, float h)
    {
        const char* kTraceName = "Preview::Window";
        cRenderWnd* r = SNEW cRenderWnd(d);
        r->SetWnd(x, y, w, h, -1);
        d->AddChild(r);
        return r;
    }
    // The model's box now, at the current time.
    static tAABB Box(cRenderWnd* r)
    {
        tAABB box = {};
        r->GetModelData()->GetAABB(box);
        return box;
    }
    cAnimManager* m_anims = nullptr;
    cModelManager* m_models = nullptr;
    cAnimManager* m_savedAnims = nullptr;
    cModelManager* m_savedModels = nullptr;
};
} // namespace

TEST_F(Preview, TheBoxMiddleIsAtEyeLevelInFrontOfTheCamera)
{
    cDialog* d = OpenDialog();
    cRenderWnd* r = Window(d, 100, 100, 160, 240);
    r->SetModel(kModel);
    ASSERT_NE(r->GetModelData()->GetModel(), nullptr);
    for (const char* anim : {"idle", "walk"})
    {
        s_now += 333;
        r->SetAnimation(anim);
        const tAABB box = Box(r);
        EXPECT_NEAR((box.m_min.y + box.m_max.y) * 0.5f, 0.0f, 1e-3f) << anim;
        EXPECT_GT(box.m_max.y - box.m_min.y, 0.5f);
        // In front of the camera, at the window's distance from it.
        EXPECT_NEAR(r->GetModelData()->GetModel()->GetTM(GetGlobalTime())->m[3][2], 5.5f, 1e-4f);
        EXPECT_GT(box.m_min.z, 4.0f);
        // Turned half a turn about the vertical axis: x and z flip, y stays.
        const cMatrix4* tm = r->GetModelData()->GetModel()->GetTM(GetGlobalTime());
        EXPECT_NEAR(tm->m[0][0], -1.0f, 1e-4f);
        EXPECT_NEAR(tm->m[2][2], -1.0f, 1e-4f);
        EXPECT_NEAR(tm->m[1][1], 1.0f, 1e-4f);
    }
    // An empty name changes nothing; a new model alone is not framed again.
    const float z = r->GetModelData()->GetModel()->GetTM(GetGlobalTime())->m[3][2];
    r->SetAnimation("");
    r->SetAnimation(nullptr);
    EXPECT_FLOAT_EQ(r->GetModelData()->GetModel()->GetTM(GetGlobalTime())->m[3][2], z);
    r->SetModel(kModel);
    EXPECT_NEAR(r->GetModelData()->GetModel()->GetTM(GetGlobalTime())->m[3][2], 0.0f, 1e-4f);
}

TEST_F(Preview, ADrawLeavesViewportAndCameraAndKeepsThePixelsInside)
{
    cDialog* d = OpenDialog();
    cRenderWnd* r = Window(d, 200, 120, 160, 240);
    r->SetModel(kModel);
    r->SetAnimation("idle");
    m_dx->m_nDisplayWidth = 1280;
    m_dx->m_nDisplayHeight = 1024;
    ASSERT_TRUE(m_dx->BeginFrame(0xFF000000));
    int32_t before[4];
    m_dx->GetViewportRect(before);
    const cCamera camera = m_dx->m_camera;
    r->Draw();
    int32_t after[4];
    m_dx->GetViewportRect(after);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(memcmp(&camera.m_mProj, &m_dx->m_camera.m_mProj, sizeof camera.m_mProj), 0);
    EXPECT_EQ(memcmp(&camera.m_mView, &m_dx->m_camera.m_mView, sizeof camera.m_mView), 0);
    EXPECT_FLOAT_EQ(m_dx->m_camera.m_fFov, camera.m_fFov);
    EXPECT_FLOAT_EQ(m_dx->m_camera.m_fAspect, camera.m_fAspect);
    EXPECT_FLOAT_EQ(r->m_ratio, (1024.0f * 4.0f) / (1280.0f * 3.0f));
    // One directional light and no ambient, as the preview left them.
    ASSERT_EQ(m_dx->m_nLights, 1);
    EXPECT_EQ(m_dx->m_lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(m_dx->m_lights[0].Direction.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(m_dx->m_lights[0].Direction.z, 0.70710677f, 1e-6f);
    EXPECT_FLOAT_EQ(m_dx->m_lights[0].Diffuse.a, 0.0f);
    DWORD ambient = 1;
    m_dx->d3dd->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0u);
    m_dx->Flush();
    const std::vector<uint8_t> p = ReadPixels();
    m_dx->EndFrame(0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const bool lit = (Pixel(p, x, y) & 0xFFFFFF) != 0;
            const bool in = x >= 200 && x < 360 && y >= 120 && y < 360;
            (in ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
}

TEST_F(Preview, AWindowOfNoAreaTouchesNothingAndTwoPreviewsKeepTheirOwnTime)
{
    cDialog* d = OpenDialog();
    cRenderWnd* none = Window(d, 10, 10, 0.5f, 100);
    none->SetModel(kModel);
    m_dx->ClearAllLights();
    int32_t before[4];
    m_dx->GetViewportRect(before);
    none->Draw();
    EXPECT_EQ(m_dx->m_nLights, 0);
    int32_t after[4];
    m_dx->GetViewportRect(after);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);

    cRenderWnd* a = Window(d, 10, 10, 100, 200);
    cRenderWnd* b = Window(d, 200, 10, 100, 200);
    a->SetModel(kModel);
    b->SetModel(kModel);
    a->SetAnimation("walk");
    s_now += 700;
    b->SetAnimation("idle");
    // Each draw keeps its own window's offset: b drawn later does not move a's.
    s_now += 300;
    ASSERT_TRUE(m_dx->BeginFrame(0xFF000000));
    a->Draw();
    const float first = GetGlobalTime();
    EXPECT_NEAR(a->m_timeOffset, first - a->GetModelData()->GetModel()->m_startTime, 1e-5f);
    s_now += 500;
    b->Draw();
    m_dx->EndFrame(0);
    const float second = GetGlobalTime();
    EXPECT_NEAR(b->m_timeOffset, second - b->GetModelData()->GetModel()->m_startTime, 1e-5f);
    EXPECT_NEAR(a->m_timeOffset, first - a->GetModelData()->GetModel()->m_startTime, 1e-5f);
    EXPECT_NEAR(second - first, 0.5f, 1e-4f);
}
