#include "model/MeshModel.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Geometry.h"
#include "model/AnimControl.h"
#include "model/BlendedMesh.h"
#include "model/ModelShaders.h"
#include "model/RigidMesh.h"
#include "model/TextureAnim.h"
#include "render/Render.h"

#include <cmath>
#include <cstring>

cMeshModel::cMeshModel()
    : m_animContext(nullptr), m_blendedMesh(nullptr), m_skeleton(nullptr), m_rigidMesh(nullptr), m_shader(-1)
{
    std::memset(m_fileName, 0, sizeof m_fileName);
}

cMeshModel::~cMeshModel()
{
    GUARD("cMeshModel::~cMeshModel");
    if (m_skeleton)
        SDELETE(m_skeleton);
    m_skeleton = nullptr;
    if (m_blendedMesh)
        m_blendedMesh->Release();
    m_blendedMesh = nullptr;
    if (m_rigidMesh)
        m_rigidMesh->Release();
    m_rigidMesh = nullptr;
    ModelDeleteShader(m_shader);
    m_shader = -1;
    if (m_animContext)
        SDELETE(m_animContext);
    m_animContext = nullptr;
    UNGUARD;
}

void cMeshModel::SetFileName(const char* name)
{
    std::memset(m_fileName, 0, sizeof m_fileName);
    if (name)
        std::strncpy(m_fileName, name, kFileNameSize - 1);
}

void cMeshModel::SetMesh(cRigidMesh* mesh)
{
    GUARD("cMeshModel::SetMesh");
    m_rigidMesh = mesh;
    if (mesh)
        mesh->GetOOBB(m_box);
    UNGUARD;
}

void cMeshModel::SetSkin(cSkeleton* skeleton, cBlendedMesh* mesh)
{
    GUARD("cMeshModel::SetSkin");
    m_skeleton = skeleton;
    m_blendedMesh = mesh;
    if (mesh)
    {
        m_animContext = mesh->CreateAnimContext(skeleton);
        for (cVector3& corner : m_box)
            corner = g_vectorZero;
    }
    UNGUARD;
}

int cMeshModel::HasMesh()
{
    return (m_rigidMesh || m_blendedMesh) ? 1 : 0;
}

int cMeshModel::GetBlend()
{
    GUARD("cMeshModel::GetBlend");
    int blend = cBone::GetBlend();
    if (m_shader != -1)
        blend |= ModelShaderBlend(m_shader);
    return blend;
    UNGUARD;
}

float cMeshModel::GetSpeakingStatus()
{
    GUARD("cMeshModel::GetSpeakingStatus");
    cBone* jaw = FindBone("Bip01_Ponytail1");
    return jaw ? jaw->GetAnimationStatus() : 1e8f;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool cMeshModel::IsLodRoot() const
{
    if (m_kind != BONE_KIND_WORLD || m_children.Count() <= 2)
        return false;
    const int first = (*m_children.Get(0))->m_kind;
    return first == BONE_KIND_LOD || first == BONE_KIND_BIP01;
}

void cMeshModel::SelectLod()
{
    GUARD("cMeshModel::SelectLod");
    // The distance from the eye to the world position as last computed.
    cVector3 eye = g_vectorZero;
    if (render)
        eye = render->m_camera.m_vPos;
    const cVector3 offset(m_tm.m[3][0] - eye.x, m_tm.m[3][1] - eye.y, m_tm.m[3][2] - eye.z);
    const float d = offset.Length();
    // Levels are 16-bit; far (or not finite) distances are the farthest level.
    uint16_t l = 0;
    if (!(d < 5.0f))
    {
        const float steps = (d - 5.0f) / 3.0f;
        l = steps < 65534.0f ? uint16_t(1 + int(steps)) : uint16_t(65535);
    }
    int n = m_children.Count() - 1;
    if ((*m_children.Get(m_children.Count() - 1))->m_kind == BONE_KIND_WOUND)
        --n;
    const int maxLevel = rMaxLodLevel, minLevel = rMinLodLevel;
    uint16_t v;
    if (maxLevel == minLevel)
        v = uint16_t(n - minLevel - 1);
    else
    {
        if (int(l) < n - minLevel)
            l = uint16_t(n - minLevel - 1);
        if (int(l) >= n - maxLevel)
            l = uint16_t(n - maxLevel - 1);
        v = uint16_t(l + maxLevel);
    }
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cBone* child = *m_children.Get(i);
        if (child->m_kind != BONE_KIND_LOD)
            continue;
        child->SetVisible(int(child->m_name[4]) - int('1') == int(v));
    }
    UNGUARD;
}

void cMeshModel::DrawModel()
{
    GUARD("cMeshModel::DrawModel");
    cBone::DrawModel();
    if (rDrawTotalAABB && !m_parent && render)
    {
        tAABB total;
        GetTotalAABB(total);
        MyDrawBox(total);
    }
    if (IsLodRoot())
    {
        if (!(m_flags & BONE_VISIBLE))
            return;
        SelectLod();
    }
    if (!(m_flags & BONE_VISIBLE) || !rDrawModel)
        return;
    const float now = GetGlobalTime();
    if (m_rigidMesh)
    {
        m_rigidMesh->Draw(*GetTM(now), m_shader);
    }
    else if (m_blendedMesh && m_animContext)
    {
        m_animContext->Update();
        // The texture animation writes into this mesh's skinned vertices only during this draw.
        cSkinPublishScope publish(m_blendedMesh->m_vertexCount);
        if (m_control && m_control->GetControlType() == ANIMCTRL_TEXTURE)
        {
            int count = 0;
            if (tMeshVertex* vertices = GetPublishedSkinVertices(&count))
                static_cast<cTextureAnim*>(m_control)->Transform(now, vertices, count);
        }
        m_blendedMesh->Draw(g_identity44, m_animContext, m_shader);
    }
    UNGUARD;
}

void cMeshModel::DrawShadow(int shader)
{
    GUARD("cMeshModel::DrawShadow");
    // The children cast their shadows once; a level-of-detail root has no mesh of its own.
    cBone::DrawShadow(shader);
    if (IsLodRoot())
        return;
    if (!rDrawModel || !(m_flags & BONE_VISIBLE) || m_shader == -1 || ModelShaderBlend(m_shader) != 0)
        return;
    if (m_blendedMesh && m_animContext)
        m_blendedMesh->DrawShadow(g_identity44, m_animContext, shader);
    else if (m_rigidMesh)
        m_rigidMesh->DrawShadow(*GetTM(GetGlobalTime()), shader);
    UNGUARD;
}

void cMeshModel::DrawAsFX(const cMatrix4& transform, uint32_t color)
{
    GUARD("cMeshModel::DrawAsFX");
    if (m_rigidMesh && render)
        render->DrawMeshAsFX(transform, m_rigidMesh->m_vertices, m_rigidMesh->m_vertexCount, m_rigidMesh->m_indices,
                             m_rigidMesh->m_triangleCount * 3, m_shader, color);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Cloning

cBone* cMeshModel::Clone(cBone* newRoot)
{
    GUARD("cMeshModel::Clone");
    cMeshModel* copy = SNEW cMeshModel();
    try
    {
        if (m_blendedMesh)
        {
            copy->m_blendedMesh = m_blendedMesh;
            m_blendedMesh->AddRef();
        }
        if (m_rigidMesh)
        {
            copy->m_rigidMesh = m_rigidMesh;
            m_rigidMesh->AddRef();
        }
        if (m_shader != -1)
        {
            copy->m_shader = m_shader;
            ModelAddShaderRef(m_shader);
        }
        CopyTo(copy, newRoot ? newRoot : copy);
        if (!m_parent)
        {
            // Every node and every skeleton bone of the copy is looked up by name: the names
            // are indexed once instead of walking the tree for each.
            const cBoneNameIndex index(copy);
            const cBoneNameIndex::cScope scope(&index);
            CopyModelData(copy);
        }
    }
    catch (...)
    {
        SDELETE(copy);
        throw;
    }
    return copy;
    UNGUARD;
}

void cMeshModel::CopyModelData(cBone* newRoot)
{
    GUARD("cMeshModel::CopyModelData");
    cMeshModel* copy = dynamic_cast<cMeshModel*>(FindBoneIndexed(newRoot, m_name));
    if (copy && (m_skeleton || copy->m_blendedMesh))
    {
        // Two nodes of one name (a second "MeshDummy") find the same copy: give back what an
        // earlier pass gave it before it takes new ones.
        if (copy->m_animContext)
            SDELETE(copy->m_animContext);
        copy->m_animContext = nullptr;
        if (copy->m_skeleton)
            SDELETE(copy->m_skeleton);
        copy->m_skeleton = nullptr;
        if (m_skeleton)
            copy->m_skeleton = m_skeleton->Clone(newRoot);
        if (copy->m_blendedMesh)
            copy->m_animContext = copy->m_blendedMesh->CreateAnimContext(copy->m_skeleton);
    }
    cBone::CopyModelData(newRoot);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Rays

int cMeshModel::RayHitCorners(const cVector3* c, const cVector3& origin, const cVector3& direction, cVector3& point,
                              int* degenerate)
{
    const cVector3 ax = VectorSubtract(c[0], c[1]);
    const cVector3 ay = VectorSubtract(c[0], c[4]);
    const cVector3 az = VectorSubtract(c[0], c[3]);
    tBox box;
    box.m_extents[0] = ax.Length() / 2.0f;
    box.m_extents[1] = ay.Length() / 2.0f;
    box.m_extents[2] = az.Length() / 2.0f;
    *degenerate = box.m_extents[0] == 0.0f || box.m_extents[1] == 0.0f || box.m_extents[2] == 0.0f;
    if (*degenerate)
        return 0;
    box.m_center.Set((c[0].x + c[6].x) / 2.0f, (c[0].y + c[6].y) / 2.0f, (c[0].z + c[6].z) / 2.0f);
    box.m_axes[0] = ax;
    box.m_axes[1] = ay;
    box.m_axes[2] = az;
    for (cVector3& axis : box.m_axes)
        axis.Normalize();
    box.m_radius = 0.0f;
    // The ray test reads the centre, the extents and the axes only: the corners and face
    // planes TransformBox would derive are not needed here.
    // A ray that starts inside hits at its origin.
    cVector3 local;
    World2Local(origin, box, box.m_axes, local);
    if (std::fabs(local.x) <= box.m_extents[0] && std::fabs(local.y) <= box.m_extents[1] &&
        std::fabs(local.z) <= box.m_extents[2])
    {
        point = origin;
        return 1;
    }
    tRay ray;
    MakeRay(origin, VectorAdd(origin, direction), ray);
    cVector3 hit;
    if (!RayInBox(ray, box, hit))
        return 0;
    // The crossing of smallest parameter may lie behind the origin: not a hit.
    if (DotProduct(VectorSubtract(hit, origin), direction) < 0.0f)
        return 0;
    point = hit;
    return 1;
}

namespace
{
// A cheap reject before the box test: a rectangular box lies within the sphere through its
// corners about its centre (a sheared one need not: see cBone::m_boxSheared). 1 when the ray may
// still cross the box ahead of the origin closer than `best` (a distance), 0 when it cannot. The
// slack keeps rounding from rejecting a box the exact test would take.
int MayHitBox(const cVector3* c, const cVector3& origin, const cVector3& direction, float dirLength2, float best)
{
    const cVector3 centre((c[0].x + c[6].x) * 0.5f, (c[0].y + c[6].y) * 0.5f, (c[0].z + c[6].z) * 0.5f);
    const cVector3 diagonal = VectorSubtract(c[0], c[6]);
    const float radius = 0.5f * std::sqrt(DotProduct(diagonal, diagonal)) * 1.001f + 1e-6f;
    const cVector3 toCentre = VectorSubtract(centre, origin);
    const float along = DotProduct(toCentre, direction);
    const float distance2 = DotProduct(toCentre, toCentre);
    // Wholly behind the origin (an origin inside the sphere never is).
    if (along < 0.0f && along * along > radius * radius * dirLength2)
        return 0;
    // The line passes the sphere.
    if (distance2 * dirLength2 - along * along > radius * radius * dirLength2)
        return 0;
    // Every point of the sphere is at least as far as the best hit so far.
    const float nearest = best + radius;
    return distance2 <= nearest * nearest;
}
} // namespace

cBone* cMeshModel::RayHitBone(const cVector3& origin, const cVector3& direction, cVector3& hitPoint,
                              cVector3* localPoint)
{
    GUARD("cMeshModel::RayHitBone");
    if (!(m_flags & BONE_VISIBLE))
        return nullptr;
    if (cBone* hit = cBone::RayHitBone(origin, direction, hitPoint, localPoint))
        return hit;
    hitPoint = VectorAdd(origin, VectorScale(direction, 1000.0f));
    const float now = GetGlobalTime();
    GetRoot()->UpdateAnimation(now);
    if (m_blendedMesh && m_skeleton)
    {
        cBone* result = nullptr;
        const float dirLength2 = DotProduct(direction, direction);
        float best = VectorSubtract(hitPoint, origin).Length();
        for (int i = 0; i < m_skeleton->Count(); ++i)
        {
            cBone* bone = *m_skeleton->Get(i);
            cVector3 corners[8];
            // The reject reads the diagonal only: the whole box is built for the few it passes.
            bone->GetOOBBDiagonal(corners[0], corners[6]);
            // A sheared box may reach outside that sphere: the box test alone decides.
            if (!bone->m_boxSheared && !MayHitBox(corners, origin, direction, dirLength2, best))
                continue;
            bone->GetOOBB(corners);
            cVector3 point;
            int degenerate = 0;
            if (!RayHitCorners(corners, origin, direction, point, &degenerate))
                continue;
            const float distance = VectorSubtract(point, origin).Length();
            if (distance < best)
            {
                best = distance;
                hitPoint = point;
                result = bone;
            }
        }
        if (result && localPoint)
        {
            // Into the bone's space, then back into the skinned mesh's bind space; the pose is
            // the one the loop read (cached for this time), so only the nearest is converted.
            cVector3 inBone;
            TransformPoint(hitPoint, InvertMatrix(*result->GetTM(now)), inBone);
            TransformPoint(inBone, InvertMatrix(result->m_boxMatrix), *localPoint);
        }
        return result;
    }
    if (m_rigidMesh)
    {
        cVector3 corners[8];
        GetOOBB(corners);
        cVector3 point;
        int degenerate = 0;
        if (!RayHitCorners(corners, origin, direction, point, &degenerate))
            return nullptr;
        if (VectorSubtract(point, origin).Length() < VectorSubtract(hitPoint, origin).Length())
        {
            hitPoint = point;
            return this;
        }
    }
    return nullptr;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Wounds

int cMeshModel::CreateWound(const cVector3& point, int shader)
{
    GUARD("cMeshModel::CreateWound");
    cMeshModel* wound = nullptr;
    cMeshModel* target = nullptr;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cBone* child = *m_children.Get(i);
        if (child->m_kind == BONE_KIND_WOUND && !wound)
            wound = dynamic_cast<cMeshModel*>(child);
        if (std::strcmp(child->m_name, "LOD_1") == 0 && !target)
            target = dynamic_cast<cMeshModel*>(child);
    }
    if (!target)
    {
        for (int i = 0; i < m_children.Count() && !target; ++i)
        {
            cMeshModel* child = dynamic_cast<cMeshModel*>(*m_children.Get(i));
            if (child && child->HasMesh() && child->m_blendedMesh)
                target = child;
        }
    }
    if (!target || !target->m_blendedMesh || !target->m_skeleton)
        return 0;
    bool created = false;
    if (!wound)
    {
        wound = SNEW cMeshModel();
        try
        {
            wound->SetName("Wound");
            wound->CalcBoneCode();
            wound->m_kind = BONE_KIND_WOUND;
            wound->m_skeleton = target->m_skeleton->Clone(this);
            wound->m_blendedMesh = SNEW cBlendedMesh();
            wound->m_shader = shader;
            ModelAddShaderRef(shader);
        }
        catch (...)
        {
            SDELETE(wound);
            throw;
        }
        AddChild(wound);
        created = true;
    }
    uint8_t* flags = target->m_animContext ? target->m_animContext->GetWoundFlags() : nullptr;
    const int added = wound->m_blendedMesh->CreateWound(point, target->m_blendedMesh, flags);
    if (added)
    {
        if (!wound->m_animContext)
            wound->m_animContext = wound->m_blendedMesh->CreateAnimContext(wound->m_skeleton);
    }
    else if (created)
    {
        wound->UnlinkFromParent();
        SDELETE(wound);
    }
    return added;
    UNGUARD;
}
