/*
 * Moves a scripted model along way points once something uses it. Spawn starts the idle animation,
 * Use sets or clears m_bActive, and Update does nothing until that flag is set. While active, the
 * path walker first advances m_pos and m_angle, which Update then copies to the model's root bone.
 * Draw adds a label with the model's name.
 */
#include "objects/character/NonHumanActor.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/ObjectVars.h"
#include "render/Font.h"

cEntityReplicator cObjNonHumanActor::s_replicator = {
    "cObjNonHumanActor",
    static_cast<int32_t>(sizeof(cObjNonHumanActor)),
    "obj_nonhuman_actor",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "nonhuman actor",
    "model_name,target,target_name",
};

cEntityClassKeys cObjNonHumanActor::s_classKeys(&cObjNonHumanActor::s_replicator,
                                                &cObjPathWalker::s_classKeys, 1.25f, 1.25f, 1.25f,
                                                -1.25f, -1.25f, -1.25f);

cObjEntity* CreatecObjNonHumanActor()
{
    GUARD("CreatecObjNonHumanActor");
    return SNEW cObjNonHumanActor;
    UNGUARD;
}

cObjNonHumanActor::cObjNonHumanActor()
{
    // Adds one bit and keeps those the base constructors set.
    m_properties |= 0x04;
}

cObjNonHumanActor::~cObjNonHumanActor() {}

cEntityReplicator* cObjNonHumanActor::GetReplicator()
{
    return &s_replicator;
}

void cObjNonHumanActor::DumpKeys(FILE* file)
{
    GUARD("cObjNonHumanActor::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjNonHumanActor::ParseKey(const char* key, const char* value)
{
    GUARD("cObjNonHumanActor::ParseKey");
    return cObjPathWalker::ParseKey(key, value);
    UNGUARD;
}

void cObjNonHumanActor::Spawn()
{
    GUARD("cObjNonHumanActor::Spawn");
    // Calls the model entity's Spawn directly, bypassing the path walker level.
    cObjEntityModel::Spawn();
    SetAnim("idle");
    UNGUARD;
}

void cObjNonHumanActor::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjNonHumanActor::Use");
    if (mode == 1 && !m_bActive)
    {
        // The last activator is remembered after a stop. If A starts the actor and B stops it, A
        // cannot start it again, but B can.
        if (!activator || activator != m_lastActivator.Get(GetObjMgr()))
        {
            m_bActive = 1;
            m_health = 1.0f;
            m_currentWayPoint.Clear();
            m_lastActivator.Set(activator);
        }
        // Also reached when the start was refused; Update then returns at once because m_bActive
        // is still 0.
        Update(0.0f);
    }
    else if (mode == 2 && m_bActive && activator != m_lastActivator.Get(GetObjMgr()))
        m_bActive = 0;
    UNGUARD;
}

void cObjNonHumanActor::Update(float frameTime)
{
    GUARD("cObjNonHumanActor::Update");
    if (!m_bActive)
        return;
    cObjPathWalker::Update(frameTime);
    // m_bActive is not tested again after the walk, so a step that clears it still places the
    // model at its final position.
    if (cBone* root = m_model ? m_model->GetModel() : nullptr)
    {
        root->SetPos(m_pos);
        cMatrix3 turn;
        // m_angle holds pitch, yaw, roll in x, y, z, while this call takes roll first, hence z, x,
        // y.
        turn.SetRotationDegrees(m_angle.z, m_angle.x, m_angle.y);
        root->SetRot(turn);
    }
    UNGUARD;
}

void cObjNonHumanActor::Draw()
{
    GUARD("cObjNonHumanActor::Draw");
    if (m_modelName && *m_modelName && g_gameFont)
    {
        cFont* font = g_gameFont;
        // The font is shared, so its scales are saved here and put back after the label is drawn
        // at 3.0.
        const float scaleX = font->m_fScaleX, scaleY = font->m_fScaleY;
        font->m_colour = 0xFFFFFFFF;
        font->m_fScaleX = font->m_fScaleY = 3.0f;
        font->TextF3D(m_pos.x, m_pos.y, m_pos.z, "%s", m_modelName);
        font->m_fScaleX = scaleX;
        font->m_fScaleY = scaleY;
    }
    cObjEntityModel::Draw();
    UNGUARD;
}
