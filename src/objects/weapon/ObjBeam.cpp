/*
 * Runs a straight beam that doubles as a trip wire for the entity that owns it. Spawn casts one
 * ray from m_pos along the facing, and SetTarget stores the end point, direction, length and
 * bounds. Update repeats that ray on the server and calls the parent's Use when the length has
 * changed, while Draw turns the stored points into a line sprite. Position and angle must
 * therefore be set before Spawn. Beam and owner point at each other, so whichever is destroyed
 * first has to clear the other's link.
 */
#include "objects/weapon/ObjBeam.h"

#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXEye.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstddef>

cEntityReplicator cObjEntityBeam::s_replicator = {
    "cObjEntityBeam",
    static_cast<int32_t>(sizeof(cObjEntityBeam)),
    "beam_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "beam class",
    "",
};

cEntityClassKeys cObjEntityBeam::s_classKeys(&cObjEntityBeam::s_replicator,
                                             &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                             -1.0f, -1.0f);

// Load, Save and EnumEntities all walk this table with s_saveTableCount, which is written by hand
// and must be changed together with the rows.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityBeam::s_saveTable[] = {
    SAVE_VAR(SAVE_BOOL, cObjEntityBeam, m_autoReset, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityBeam, m_hit, 1, 4),
    // The end point keeps its saved name; the entity base already has a text called m_target.
    {SAVE_VECTOR, "m_target", static_cast<uint32_t>(offsetof(cObjEntityBeam, m_beamTarget)), 1, 0,
     12},
    SAVE_VAR(SAVE_VECTOR, cObjEntityBeam, m_targetDir, 1, 12),
    SAVE_VAR(SAVE_FLOAT, cObjEntityBeam, m_scale1, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityBeam, m_distance, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjEntityBeam, m_scale2, 1, 4),
    SAVE_VAR(SAVE_BITS, cObjEntityBeam, m_color, 1, 4),
    SAVE_VAR(SAVE_BLOCK, cObjEntityBeam, m_src, 1, 16),
    SAVE_VAR(SAVE_SHADER, cObjEntityBeam, m_nshader, 1, 4),
    SAVE_VAR(SAVE_SHADER, cObjEntityBeam, m_nshader2, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityBeam, m_parent, 1, 4),
};
SAVE_TABLE_END
const int cObjEntityBeam::s_saveTableCount = 12;

cObjEntity* CreatecObjEntityBeam()
{
    GUARD("CreatecObjEntityBeam");
    return SNEW cObjEntityBeam;
    UNGUARD;
}

cObjEntityBeam::cObjEntityBeam()
{
    m_properties |= kPropBeam;
}

cObjEntityBeam::~cObjEntityBeam()
{
    GUARD("cObjEntityBeam::~cObjEntityBeam");
    // The owner forgets the beam first, so it never marks a freed beam for removal.
    if (cBeamOwner* owner = dynamic_cast<cBeamOwner*>(m_parent))
        owner->RemoveBeam();
    // A laser bomb's RemoveBeam has already cleared this link through SetObjParent; the line still
    // matters for a parent that is not a cBeamOwner, where the cast gives null.
    m_parent = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjEntityBeam::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityBeam::DumpKeys(FILE* file)
{
    GUARD("cObjEntityBeam::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityBeam::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityBeam::ParseKey");
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityBeam::Load(FILE* file)
{
    GUARD("cObjEntityBeam::Load");
    // Base fields come first, in the order Save writes them, and a failed base load stops before
    // the beam's own fields are read.
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityBeam", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityBeam::Save(FILE* file)
{
    GUARD("cObjEntityBeam::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityBeam", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBeam::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityBeam::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityBeam::Precache() {}

void cObjEntityBeam::Spawn()
{
    GUARD("cObjEntityBeam::Spawn");
    Precache();
    m_properties |= kPropBeamSpawned;
    InitTarget();
    // Without a shader manager the index is -1, and Draw skips negative indices.
    SetShader(shaderManager ? shaderManager->GetShaderIndex("red_laser") : -1);
    UNGUARD;
}

// The bounds are the strip's own (SetTarget), never the model's.
void cObjEntityBeam::UpdateAABB() {}

void cObjEntityBeam::UpdatePath(cPathGrid*) {}

void cObjEntityBeam::InitTarget()
{
    GUARD("cObjEntityBeam::InitTarget");
    const cMatrix3 rotation = EntityAnglesToMatrix(m_angle);
    cVector3 d(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]);
    if (d.Length() != 0.0f)
        d.Normalize();
    tRayHit hit{};
    // With a surface 10 units away the end point and m_distance come out at 9.99. Update measures
    // the raw hit, 10, so the resting difference is 0.01; a pull-back above the 0.05 tolerance
    // would trip the beam at once. On a miss the zero length keeps Update from testing.
    if (g_world && g_world->RayHit(m_pos, d, kRayLength, &hit, kRayMask) == 1)
        SetTarget(VectorSubtract(hit.m_point, VectorScale(d, 0.01f)), d);
    else
        m_distance = 0.0f;
    UNGUARD;
}

void cObjEntityBeam::SetTarget(const cVector3& target, const cVector3& direction)
{
    GUARD("cObjEntityBeam::SetTarget");
    m_distance = VectorSubtract(target, m_pos).Length();
    m_beamTarget = target;
    m_targetDir = direction;
    // Sorted per axis because the beam may run toward smaller coordinates: from x 5 to x 2 gives a
    // minimum of 2 and a maximum of 5.
    m_bound.m_min =
        cVector3(fminf(m_pos.x, target.x), fminf(m_pos.y, target.y), fminf(m_pos.z, target.z));
    m_bound.m_max =
        cVector3(fmaxf(m_pos.x, target.x), fmaxf(m_pos.y, target.y), fmaxf(m_pos.z, target.z));
    UNGUARD;
}

void cObjEntityBeam::SetShader(int shader)
{
    m_nshader = shader;
}

void cObjEntityBeam::SetSrc(float u0, float v0, float u1, float v1)
{
    m_src[0] = u0;
    m_src[1] = v0;
    m_src[2] = u1;
    m_src[3] = v1;
}

void cObjEntityBeam::SetScale(float start, float end)
{
    m_scale1 = start;
    m_scale2 = end;
}

void cObjEntityBeam::SetObjParent(cObjEntity* parent)
{
    m_parent = parent;
}

void cObjEntityBeam::SetColor(int color)
{
    m_color = color;
}

void cObjEntityBeam::Update(float frameTime)
{
    GUARD("cObjEntityBeam::Update");
    m_lifeTime += frameTime;
    if (m_flags & kEntityFlagRemove)
        return;
    // Only the game server trips beams; a client draws them.
    if (!m_owner || !m_owner->IsServer())
        return;
    // The negated test also stops a NaN length.
    if (!(m_distance > kTripTolerance) || !g_world)
        return;
    tRayHit hit{};
    if (g_world->RayHit(m_pos, m_targetDir, kRayLength, &hit, kRayMask) != 1)
        return;
    const float e = VectorSubtract(hit.m_point, m_pos).Length();
    // A nearer and a farther hit both count: with m_distance 9.99, a hit at 4 differs by 5.99 and
    // one at 12 by 2.01. A laser bomb's Use flags this beam for removal, so the next Update
    // returns at its first test.
    if (fabsf(e - m_distance) > kTripTolerance && m_parent)
        m_parent->Use(0, nullptr);
    UNGUARD;
}

void cObjEntityBeam::Draw()
{
    GUARD("cObjEntityBeam::Draw");
    if (m_flags & kEntityFlagRemove)
        return;
    const bool nightVision = g_fxEye && g_fxEye->m_bNightVision && g_fxEye->m_bNightVisionAllowed;
    // Rewritten on each draw that gets this far, so a colour given to SetColor lasts only until
    // then.
    m_color = static_cast<int32_t>(nightVision ? kColourNightVision : kColourRed);
    if (m_nshader < 0 || !render)
        return;
    const tTextureRect uv{m_src[0], m_src[1], m_src[2], m_src[3]};
    render->DrawLineSprite(m_pos, m_beamTarget, m_scale1, m_scale2, static_cast<uint32_t>(m_color),
                           uv, m_nshader);
    UNGUARD;
}
