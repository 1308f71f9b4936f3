/*
 * Shows one 3D model inside a menu window. SetAnimation picks the pose and uses its bounding box
 * to place and turn the model, so SetModel has to come first; Draw then renders it with its own
 * camera, light and viewport. The two share m_timeOffset: Draw records how long the animation has
 * run, and the next SetAnimation passes a time that far back, so a new animation takes over at the
 * same elapsed time.
 */
#include "ui/RenderWnd.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "render/Camera.h"
#include "render/Render.h"

#include <cmath>

cRenderWnd::cRenderWnd(cWnd* parent)
    : cWnd(parent), m_model(nullptr), m_fov(20.0f), m_distance(5.5f), m_timeOffset(0.0f),
      m_ratio(1.0f)
{
    GUARD("cRenderWnd::cRenderWnd");
    m_model = SNEW cModelData();
    UNGUARD;
}

cRenderWnd::~cRenderWnd()
{
    GUARD("cRenderWnd::~cRenderWnd");
    if (m_model)
        SDELETE(m_model);
    m_model = nullptr;
    UNGUARD;
}

void cRenderWnd::SetModel(const char* name)
{
    GUARD("cRenderWnd::SetModel");
    m_model->Load(name);
    UNGUARD;
}

void cRenderWnd::SetAnimation(const char* name)
{
    GUARD("cRenderWnd::SetAnimation");
    if (!name || !name[0])
        return;
    cMeshModel* tree = m_model->GetModel();
    if (tree)
        tree->SetAnimationAtTime(GetGlobalTime() - m_timeOffset, m_model->GetAnim(name), 1, 0.0f,
                                 m_model->GetAnimSpeed(name));
    else
        m_model->SetAnim(name);
    // The pose now, at the origin: the root's height at this time.
    UpdateGlobalTime(1);
    // Moved to the origin before measuring, so an earlier placement does not enter the root height
    // or the box.
    m_model->SetPos(cVector3(0.0f, 0.0f, 0.0f));
    float ty = 0.0f;
    if (tree)
    {
        const float now = GetGlobalTime();
        tree->UpdateAnimation(now);
        ty = tree->GetTM(now)->m[3][1];
    }
    tAABB box = {cVector3(0.0f, 0.0f, 0.0f), cVector3(0.0f, 0.0f, 0.0f)};
    // The height set below equals ty minus the box's middle: with ty 1 and a box from 0 to 1.8 it
    // is 0.1.
    m_model->GetAABB(box);
    // The middle of the box's height at the camera's eye level.
    m_model->SetPos(cVector3(0.0f, -0.5f * ((box.m_max.y - ty) - (ty - box.m_min.y)), m_distance));
    // Half a turn about the vertical axis: the front faces the camera.
    cMatrix3 turn;
    turn.SetRotationYX(std::sin(float(M_PI)), std::cos(float(M_PI)), std::sin(0.0f),
                       std::cos(0.0f));
    m_model->SetRot(turn);
    UNGUARD;
}

void cRenderWnd::Draw()
{
    GUARD("cRenderWnd::Draw");
    if (!m_visible || !render || !m_model)
        return;
    const cCamera saved = render->m_camera;
    float gx, gy;
    GetGlobalPos(&gx, &gy);
    const int32_t viewport[4] = {int32_t(gx), int32_t(gy), int32_t(gx + m_width),
                                 int32_t(gy + m_height)};
    // Leaves before any renderer state is changed, and keeps the aspect division below from
    // dividing by zero.
    if (viewport[2] - viewport[0] < 1 || viewport[3] - viewport[1] < 1)
        return;
    render->ClearAllLights();
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    // Makes the direction unit length: two components of about 0.707.
    const float d = 1.0f / std::sqrt(2.0f);
    light.Direction = D3DVECTOR{-d, 0.0f, d};
    render->AddLight(&light);
    // Relates the display to 4:3: 800 by 600 gives 1, 1920 by 1080 gives 0.75.
    m_ratio = render->m_nDisplayWidth > 0 && render->m_nDisplayHeight > 0
                  ? float(render->m_nDisplayHeight * 4) / float(render->m_nDisplayWidth * 3)
                  : 1.0f;
    cCamera camera = saved;
    camera.SetAspect(float(viewport[3] - viewport[1]) / float(viewport[2] - viewport[0]));
    camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
    camera.SetRotation(0.0f, 0.0f, 0.0f);
    camera.SetFov(m_fov);
    render->SetCamera(&camera);
    int32_t previous[4];
    // Read before the window's own rectangle is set, so it can be put back afterwards.
    render->GetViewportRect(previous);
    render->SetViewPortRect(viewport);
    render->SetAmbient(0);
    UpdateGlobalTime(1);
    if (cMeshModel* tree = m_model->GetModel())
    {
        const float now = GetGlobalTime();
        tree->UpdateAnimation(now);
        m_timeOffset = now - tree->m_startTime;
    }
    m_model->Draw();
    // Flushed while this viewport and camera are still set, so anything the renderer has queued is
    // drawn with them.
    render->Flush();
    render->SetViewPortRect(previous);
    // The working camera goes back to the screen's aspect; the renderer gets its own camera
    // back.
    camera.SetAspect(float(UiScreenHeight()) / float(UiScreenWidth()));
    render->SetCamera(&saved);
    UNGUARD;
}
