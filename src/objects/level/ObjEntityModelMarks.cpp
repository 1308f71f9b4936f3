// The model entity's shadows and hit marks: the blob shadow or the shadows projected from the
// strongest lights, the bullet-hit and exit messages (sent by the server, shown by each client as
// wounds, decals, impact effects and exit sprites), and the marks other code puts on the entity.
#include "entity/ObjManager.h"
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "fx/FXClientServices.h"
#include "fx/GameSettings.h"
#include "fx/Material.h"
#include "fx/Shadow.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/ObjectVars.h"
#include "objects/level/ObjEntityModel.h"
#include "platform/Crt.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/brushmodel/BspModel.h"
#include "world/brushmodel/BspModelDecals.h"
#include "world/bsp/BspShadow.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"

namespace
{
// The decal style of a special (at-sign) hit.
constexpr int kSpecialHitDecal = 20;
constexpr uint8_t kSpecialHit = 64;

// The projection of the entity's shadow bound from a stored shadow light.
void ProjectShadow(const D3DLIGHT8& light, const tAABB& bound, tShadowProjection* out, int draw)
{
    const float box[6] = {bound.m_min.x, bound.m_min.y, bound.m_min.z,
                          bound.m_max.x, bound.m_max.y, bound.m_max.z};
    if (light.Type == D3DLIGHT_DIRECTIONAL)
        g_world->DirLightProjectBound(
            cVector3(light.Direction.x, light.Direction.y, light.Direction.z), 5.0f, 0, box, out,
            draw);
    else
        g_world->PointLightProjectBound(
            cVector3(light.Position.x, light.Position.y, light.Position.z), light.Range, 0, box,
            out, draw);
}

// The face of a brush-model surface (brush << 16 | face), or null when it does not exist.
const tModelSide* FaceOf(const cBspModel* model, uint32_t surface)
{
    const int brush = int(surface >> 16), face = int(surface & 0xFFFF);
    if (!model || brush < 0 || brush >= model->m_brushCount)
        return nullptr;
    const tModelBrush& b = model->m_brushes[brush];
    if (face < 0 || face >= b.m_sideCount)
        return nullptr;
    return &b.m_sides[face];
}

// The material of a shader slot, or null.
const tMaterial* MaterialOf(int shader)
{
    const cShader* s = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    if (!s || s->m_nMaterial < 0 || s->m_nMaterial >= kMaterialCount)
        return nullptr;
    return &g_materials[s->m_nMaterial];
}

// A decal style chosen among the material's.
int RandomStyle(const tMaterial& material)
{
    const int count = material.nDecals < 16 ? material.nDecals : 16;
    return material.decals[rand() % count];
}

// A hit on a brush model taken to world space: the point by the model's matrix, the normal by its
// rotation, and the unit direction from the shot's origin to the point (zero when they meet).
void WorldHit(const cBspModel& model, const cVector3& point, const cVector3& normal,
              const cVector3& origin, cVector3* at, cVector3* n, cVector3* direction)
{
    TransformPoint(point, model.m_renderMatrix, *at);
    RotateVector(normal, model.m_renderMatrix, *n);
    *direction = VectorSubtract(*at, origin);
    const float length = direction->Length();
    *direction = length > 0.0f ? VectorScale(*direction, 1.0f / length) : cVector3(0, 0, 0);
}

// Whether the entity belongs to the game server's table (its marks are the clients').
bool OnServer(const cObjEntity* entity)
{
    const cObjManager* manager = entity->GetObjMgr();
    return manager && const_cast<cObjManager*>(manager)->IsServer();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shadows.

void cObjEntityModel::PrecacheShadow()
{
    GUARD("cObjEntityModel::PrecacheShadow");
    if (g_shadowMode != 2 || !m_shadow || !m_model || !g_lightEngine || !g_world)
        return;
    m_model->GetAABB(m_shadowBound);
    g_lightEngine->LightsOnBound(m_bound);
    g_lightEngine->GatherShadowLights();
    int count = g_lightEngine->GetLightsCount();
    if (count > g_rModelMaxShadows)
        count = g_rModelMaxShadows;
    if (count > kModelLights)
        count = kModelLights;
    m_shadowCount = count < 0 ? 0 : count;
    for (int i = 0; i < m_shadowCount; ++i)
    {
        m_shadowShader[i] = g_lightEngine->GetShadowShader();
        if (m_shadowShader[i] == -1)
            continue;
        g_lightEngine->GetShadowLight(i, &m_shadowLight[i]);
        tShadowProjection projection = {};
        ProjectShadow(m_shadowLight[i], m_shadowBound, &projection, 0);
        if (!render)
            continue;
        // The model seen from the light, into the shadow texture, with a parallel camera.
        const cCamera saved = render->m_camera;
        int32_t viewport[4];
        render->GetViewportRect(viewport);
        render->SetViewPortRect(nullptr);
        cCamera light = saved;
        light.SetWidthHeight(projection.m_width, projection.m_height);
        light.SetParalel();
        light.SetTarget(projection.m_eye, VectorAdd(projection.m_eye, projection.m_direction),
                        projection.m_axisB);
        render->SetCamera(&light);
        if (render->SetRenderTarget(m_shadowShader[i], 0, 0, 0))
        {
            render->Clear(1, 1.0f, 0x00000000, 0);
            m_model->DrawShadow(g_lightEngine->GetRenderWithShader());
            render->RestoreRenderTarget();
        }
        cCamera restored = saved;
        restored.SetProjection();
        render->SetCamera(&restored);
        render->SetViewPortRect(viewport);
    }
    UNGUARD;
}

void cObjEntityModel::DrawShadow()
{
    GUARD("cObjEntityModel::DrawShadow");
    if (!m_shadow)
        return;
    if (g_shadowMode == 1)
    {
        cVector3 at;
        GetGunPos(at);
        at.y += 0.012f;
        m_shadow->Draw(at, m_angle.y);
    }
    else if (g_shadowMode == 2 && render && g_world)
    {
        for (int i = 0; i < m_shadowCount && i < kModelLights; ++i)
        {
            if (m_shadowShader[i] == -1)
                continue;
            tShadowProjection projection = {};
            ProjectShadow(m_shadowLight[i], m_shadowBound, &projection, 1);
            if (projection.m_vertexCount <= 0 || projection.m_indexCount <= 0 ||
                !projection.m_vertices || !projection.m_indices)
                continue;
            render->SetShader(m_shadowShader[i]);
            render->PushDynamicElements(projection.m_vertices, projection.m_vertexCount,
                                        projection.m_indices, projection.m_indexCount,
                                        int(sizeof(tShadowVertex)), 0);
        }
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Bullet hits.

void cObjEntityModel::SendBulletHitEnt(uint32_t surface, cVector3 point, cVector3 origin,
                                       uint8_t kind)
{
    GUARD("cObjEntityModel::SendBulletHitEnt");
    if (g_worldEntityServer.SendBulletEnt)
        g_worldEntityServer.SendBulletEnt(GetObjMgr(), 0, m_id, surface, point, origin, kind);
    UNGUARD;
}

void cObjEntityModel::SendBulletOutEnt(uint32_t surface, cVector3 point, cVector3 origin,
                                       uint8_t kind)
{
    GUARD("cObjEntityModel::SendBulletOutEnt");
    if (g_worldEntityServer.SendBulletEnt)
        g_worldEntityServer.SendBulletEnt(GetObjMgr(), 1, m_id, surface, point, origin, kind);
    UNGUARD;
}

int cObjEntityModel::Wound(const cVector3& point)
{
    GUARD("cObjEntityModel::Wound");
    cMeshModel* root = m_model ? m_model->GetModel() : nullptr;
    if (!root || !shaderManager || !g_gameSettings.bloodWounds)
        return 0;
    const int shader = shaderManager->GetShaderIndex("fx_blood_m");
    if (shader == -1)
        return 0;
    return root->CreateWound(point, shader);
    UNGUARD;
}

void cObjEntityModel::BulletHitEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t kind)
{
    GUARD("cObjEntityModel::BulletHitEnt");
    if (OnServer(this) || !m_model || !shaderManager)
        return;
    if (m_properties & kPropCharacter)
    {
        if (!m_model->GetModel())
            return;
        // Dead bodies are wounded too; the flesh sounds whether or not a wound was made.
        Wound(point);
        if (g_fxClientServices.PlayFleshHitSound)
            g_fxClientServices.PlayFleshHitSound(VectorAdd(m_pos, point));
        return;
    }
    cBspModel* brushModel = m_model->GetBspModel();
    if (!(m_properties & kPropBrushMaterials) || !brushModel)
        return;
    const tModelSide* face = FaceOf(brushModel, surface);
    if (!face || face->m_shader < 0)
        return;
    const tMaterial* material = MaterialOf(face->m_shader);
    cVector3 normal = face->m_plane.m_normal;
    if (material && material->nDecals > 0)
    {
        // A special hit on a marked material leaves its own mark and nothing else.
        if (kind == kSpecialHit)
        {
            if (brushModel->m_decals)
                brushModel->m_decals->AddDecal(point, normal, kSpecialHitDecal);
            return;
        }
        if (brushModel->m_decals)
            brushModel->m_decals->AddDecal(point, normal, RandomStyle(*material));
    }
    if (g_fxClientServices.BulletImpact)
    {
        cVector3 at, n, direction;
        WorldHit(*brushModel, point, normal, origin, &at, &n, &direction);
        g_fxClientServices.BulletImpact(at, n, direction, face->m_shader);
    }
    UNGUARD;
}

void cObjEntityModel::BulletOutEnt(uint32_t surface, cVector3 point, cVector3 origin, uint8_t)
{
    GUARD("cObjEntityModel::BulletOutEnt");
    if (OnServer(this) || !m_model || !shaderManager || (m_properties & kPropCharacter))
        return;
    cBspModel* brushModel = m_model->GetBspModel();
    if (!(m_properties & kPropBrushMaterials) || !brushModel)
        return;
    const tModelSide* face = FaceOf(brushModel, surface);
    if (!face || face->m_shader < 0)
        return;
    const tMaterial* material = MaterialOf(face->m_shader);
    cVector3 normal = face->m_plane.m_normal;
    if (material && material->nDecals > 0 && brushModel->m_decals)
        brushModel->m_decals->AddDecal(point, normal, RandomStyle(*material));
    if (material && material->nExitSprite != -1 && g_fxClientServices.LineSprite)
    {
        cVector3 at, n, direction;
        WorldHit(*brushModel, point, normal, origin, &at, &n, &direction);
        g_fxClientServices.LineSprite(VectorAdd(at, VectorScale(direction, 0.008f)),
                                      VectorScale(direction, 0.5f), material->nExitSprite & 0xFF);
    }
    UNGUARD;
}

void cObjEntityModel::AddDecal(const cVector3& point, const cVector3& normal)
{
    GUARD("cObjEntityModel::AddDecal");
    if (!m_model)
        return;
    if (m_properties & kPropCharacter)
    {
        Wound(point);
        return;
    }
    cBspModel* brushModel = m_model->GetBspModel();
    if (!(m_properties & kPropBrushMaterials) || !brushModel || !brushModel->m_decals)
        return;
    // The first face of the first brush names the material; a model without one takes none.
    const tModelSide* face = FaceOf(brushModel, 0);
    if (!face || face->m_shader < 0)
        return;
    const tMaterial* material = MaterialOf(face->m_shader);
    if (!material || material->nDecals <= 0)
        return;
    cVector3 n = normal;
    brushModel->m_decals->AddDecal(point, n, RandomStyle(*material));
    UNGUARD;
}
