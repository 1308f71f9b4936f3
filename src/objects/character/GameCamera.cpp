/*
 * Runs a scripted camera that holds the view while it is active. Use switches it on or off and,
 * when a link is named, looks up the model to ride. Update claims or gives up the one
 * current-camera reference shared by all cameras, then either copies the pose of the model's bones
 * or lets the path walker move the camera. GetLinkedModel makes that choice afresh on every call,
 * so a camera whose model goes away falls back to walking.
 */
#include "objects/character/GameCamera.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/character/CharacterInternal.h"
#include "objects/level/WayPoint.h"
#include "render/Render.h"

#include <cstring>

cEntityReplicator cObjCamera::s_replicator = {
    "cObjCamera",
    static_cast<int32_t>(sizeof(cObjCamera)),
    "obj_camera",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "camera",
    "target,target_name,link to",
};

cEntityClassKeys cObjCamera::s_classKeys(&cObjCamera::s_replicator, &cObjPathWalker::s_classKeys,
                                         1.0f, 1.0f, 2.0f, -1.0f, -1.0f, -1.0f);

namespace
{
// ParseKey matches on this property's name, but the replicator's key list above spells the key
// again, so a rename has to change both.
cKeyStringProperty s_keyLinkTo("link to", "Link camera to another entity", "");

int RegisterCameraKeys()
{
    cObjCamera::s_classKeys.m_keys.Add(&s_keyLinkTo);
    return cObjCamera::s_classKeys.m_keys.Count();
}
// The constant exists to run the registration during static initialisation. It must stay below
// s_classKeys and s_keyLinkTo, since objects in one source file are constructed in order of
// definition.
const int s_cameraKeyCount = RegisterCameraKeys();

// The camera the clients look through.
tEntityRef g_currentCamera;

// Matrices here keep their translation in the fourth row, not the fourth column.
cVector3 Translation(const cMatrix4& m)
{
    return cVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}
} // namespace

cObjEntity* CreatecObjCamera()
{
    GUARD("CreatecObjCamera");
    return SNEW cObjCamera;
    UNGUARD;
}

cObjCamera::cObjCamera() : m_linkTo(nullptr) {}

cObjCamera::~cObjCamera()
{
    GUARD("cObjCamera::~cObjCamera");
    // Slot and serial must both match, so deleting a camera that is not current leaves the view
    // with its holder.
    if (g_currentCamera.IsSet() && g_currentCamera.m_id == m_id &&
        g_currentCamera.m_serial == m_serial)
        g_currentCamera.Clear();
    if (m_linkTo)
        SFREE(m_linkTo);
    m_linkTo = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjCamera::GetReplicator()
{
    return &s_replicator;
}

void cObjCamera::DumpKeys(FILE* file)
{
    GUARD("cObjCamera::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjCamera::ParseKey(const char* key, const char* value)
{
    GUARD("cObjCamera::ParseKey");
    if (key && TextEqualNoCase(key, s_keyLinkTo.m_name))
    {
        // The text from Read belongs to the camera, which frees it in the destructor; a repeated
        // key frees the earlier text first.
        char* text = s_keyLinkTo.Read(value);
        if (m_linkTo)
            SFREE(m_linkTo);
        m_linkTo = text;
        return 1;
    }
    return cObjPathWalker::ParseKey(key, value);
    UNGUARD;
}

cObjCamera* cObjCamera::GetCurrent(cObjManager* manager)
{
    return dynamic_cast<cObjCamera*>(g_currentCamera.Get(manager));
}

cObjEntityModel* cObjCamera::GetLinkedModel(cBone** position, cBone** target) const
{
    GUARD("cObjCamera::GetLinkedModel");
    // Both outputs are nulled before any early return, so callers never see stale bones. Either
    // pointer may be null, as when Use only asks whether the link works.
    if (position)
        *position = nullptr;
    if (target)
        *target = nullptr;
    if (!m_linkTo || !*m_linkTo)
        return nullptr;
    cObjEntityModel* model = dynamic_cast<cObjEntityModel*>(m_linkedModel.Get(GetObjMgr()));
    cBone* root = model && model->m_model ? model->m_model->GetModel() : nullptr;
    cBone* eye = root ? root->FindBone("Camera01") : nullptr;
    if (!eye)
        return nullptr;
    if (position)
        *position = eye;
    if (target)
        *target = root->FindBone("Camera01.Target");
    return model;
    UNGUARD;
}

void cObjCamera::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjCamera::Use");
    cObjManager* manager = GetObjMgr();
    if (mode == 1)
    {
        // An entity that was the last to switch the camera on cannot do so twice running; another
        // activator, or none, can.
        if (m_bActive || (activator && activator == m_lastActivator.Get(manager)))
            return;
        m_lastActivator.Set(activator);
        m_bActive = 1;
        m_health = 1.0f;
        m_currentWayPoint.Clear();
        m_previousWayPoint.Clear();
        m_linkedModel.Clear();
        if (m_linkTo && *m_linkTo)
        {
            SendCameraMode(0);
            // During a bone ride this way point only supplies the camera mode that Update sends,
            // because the walker's own update is not run.
            m_currentWayPoint.Set(FindWayPoint(m_target));
            cObjEntity* linked = FindEntity(m_linkTo);
            cObjEntityModel* model = linked && linked->IsEntityKindOf("model_entity")
                                         ? dynamic_cast<cObjEntityModel*>(linked)
                                         : nullptr;
            if (model && model->m_model && model->m_model->GetModel())
            {
                m_linkedModel.Set(model);
                if (!GetLinkedModel(nullptr, nullptr))
                {
                    // Without the position bone the ride is dropped and the way point with it, so
                    // Update takes the walking branch with no current way point. The model is
                    // still used below.
                    m_currentWayPoint.Clear();
                    m_linkedModel.Clear();
                }
                model->Use(1, activator);
            }
        }
        // A zero-length update claims the view at once instead of at the next frame; m_bActive
        // must already be set.
        Update(0.0f);
    }
    else if (mode == 2)
    {
        // The entity that switched the camera on cannot switch it off: after A starts it, mode 2
        // from A is ignored and mode 2 from B stops it.
        if (m_bActive && activator != m_lastActivator.Get(manager))
            m_bActive = 0;
    }
    UNGUARD;
}

void cObjCamera::Update(float frameTime)
{
    GUARD("cObjCamera::Update");
    cObjManager* manager = GetObjMgr();
    cObjCamera* current = GetCurrent(manager);
    if (m_bActive)
    {
        if (current != this)
        {
            // The old camera is switched off before the reference moves; otherwise its next update
            // would find it active and take the view back.
            if (current)
                current->m_bActive = 0;
            g_currentCamera.Set(this);
        }
    }
    else if (current == this)
        g_currentCamera.Clear();
    // Resolved again because the reference may just have changed: inactive cameras stop here, as
    // does one that Set could not name for want of a manager.
    if (GetCurrent(manager) != this)
        return;
    if (cEntityServer* server = EntityServerOf(this))
        server->SetViewEntity(this, 1);
    cBone* position = nullptr;
    cBone* target = nullptr;
    cObjEntityModel* model = GetLinkedModel(&position, &target);
    if (!model)
    {
        cObjPathWalker::Update(frameTime);
        return;
    }
    if (const cObjWayPoint* way = GetCurrentWayPoint())
        SendCameraMode(way->m_cameraMode);
    FollowBones(model->m_model->GetModel(), position, target);
    UNGUARD;
}

void cObjCamera::FollowBones(cBone* root, cBone* position, cBone* target)
{
    GUARD("cObjCamera::FollowBones");
    const float t = GetGlobalTime();
    // One time value serves the animation and both bones, so eye and target belong to the same
    // instant.
    root->UpdateAnimation(t);
    const cMatrix4 eye = *position->GetTM(t);
    m_pos = Translation(eye);
    float roll, pitch, yaw;
    if (target)
    {
        cVector3 d = VectorSubtract(Translation(*target->GetTM(t)), m_pos);
        d.Normalize();
        cMatrix3 look;
        DirectionToMatrix(d, look);
        MatrixToAngles(look, roll, pitch, yaw);
    }
    else
        MatrixToAngles(eye, roll, pitch, yaw);
    // Angles are stored as pitch, yaw, roll, not in the order MatrixToAngles returns them: roll 5,
    // pitch 10, yaw 90 becomes (10, 90, 5).
    m_angle.Set(pitch, yaw, roll);
    UNGUARD;
}

void cObjCamera::Draw()
{
    GUARD("cObjCamera::Draw");
    if (!render || GetCurrent(GetObjMgr()) != this)
        return;
    cBone* position = nullptr;
    cBone* target = nullptr;
    if (!GetLinkedModel(&position, &target) || !target)
        return;
    const float t = GetGlobalTime();
    m_pos = Translation(*position->GetTM(t));
    // The offset is not normalised, so its length is the distance from eye to target.
    render->DrawDart(m_pos, VectorSubtract(Translation(*target->GetTM(t)), m_pos), 0xFFFF0000,
                     1.0f);
    UNGUARD;
}
