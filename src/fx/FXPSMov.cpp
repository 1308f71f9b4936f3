#include "fx/FXPSMov.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

cEntityReplicator cObjFXPSMov::s_replicator = {
    "cObjFXPSMov",
    static_cast<int32_t>(sizeof(cObjFXPSMov)),
    "fx_ps_mov",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FFFF,
    "fx_ps_mov",
    "target,script name",
};
cEntityClassKeys cObjFXPSMov::s_classKeys(&cObjFXPSMov::s_replicator, &cObjFXPSSystem::s_classKeys,
                                          1, 1, 1, -1, -1, -1);

cObjFXPSMov::cObjFXPSMov()
    : m_fSpeed(0.1f), m_wayPointId(-1), m_wayPointSerial(0), m_lastPos(0.0f, 0.0f, 0.0f)
{
    m_properties |= 0x10;
}

cObjFXPSMov::~cObjFXPSMov() = default;

cEntityReplicator* cObjFXPSMov::GetReplicator()
{
    return &s_replicator;
}

void cObjFXPSMov::DumpKeys(FILE* file)
{
    GUARD("cObjFXPSMov::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXPSMov::ParseKey(const char* key, const char* value)
{
    return cObjFXPSSystem::ParseKey(key, value);
}

void cObjFXPSMov::Draw()
{
    cObjFXPSSystem::Draw();
}

void cObjFXPSMov::Update(float seconds)
{
    GUARD("cObjFXPSMov::Update");
    if (m_owner && m_owner->IsServer())
    {
        UpdateTravel(seconds);
        return;
    }
    // The origin counts as unset: the first update takes the position it was given.
    if (m_lastPos.x == 0.0f && m_lastPos.y == 0.0f && m_lastPos.z == 0.0f)
        m_lastPos = m_pos;
    const cVector3 d = VectorSubtract(m_pos, m_lastPos);
    for (int i = 0; i < m_nParticles; ++i)
    {
        cVector3& p = m_pParticles[i].pos;
        p.Set(p.x + d.x, p.y + d.y, p.z + d.z);
    }
    m_lastPos = m_pos;
    cObjFXPSSystem::Update(seconds);
    UNGUARD;
}

namespace
{
// The way-point id of a system that reached the end of its path.
constexpr int32_t kPathEnded = -2;
} // namespace

float (*g_wayPointLegSpeed)(const cObjEntity* wayPoint) = nullptr;

cObjEntity* cObjFXPSMov::WayPoint() const
{
    if (!m_owner || m_wayPointId < 0 || !g_wayPointLegSpeed)
        return nullptr;
    cObjEntity* entity = m_owner->GetEntity(m_wayPointId);
    if (!entity || entity->m_serial != m_wayPointSerial)
        return nullptr;
    return entity;
}

void cObjFXPSMov::HeadFor(cObjEntity* entity)
{
    if (entity && entity->IsEntityKindOf("info_way_point"))
    {
        m_wayPointId = entity->m_id;
        m_wayPointSerial = entity->m_serial;
    }
    else
    {
        m_wayPointId = -1;
        m_wayPointSerial = 0;
    }
}

void cObjFXPSMov::UpdateTravel(float seconds)
{
    GUARD("cObjFXPSMov::UpdateTravel");
    // The end of a path that leads nowhere: the system stays there.
    if (m_wayPointId == kPathEnded)
        return;
    cObjEntity* target = WayPoint();
    if (!target)
    {
        // The first way point, once: the system jumps there and takes its speed. A way point
        // that left the table counts as none.
        HeadFor(m_target && *m_target ? FindByTargetName(m_target) : nullptr);
        target = WayPoint();
        if (!target)
        {
            cObjFXPSSystem::Update(seconds);
            return;
        }
        m_pos = target->m_pos;
        m_fSpeed = g_wayPointLegSpeed(target);
    }
    cVector3 d = VectorSubtract(target->m_pos, m_pos);
    const float dist = d.Length();
    if (dist > 0.0f)
        d = VectorScale(d, 1.0f / dist);
    const float step = seconds * m_fSpeed;
    if (step >= dist)
    {
        // Arrived: the rest of the step is not carried over.
        m_pos = target->m_pos;
        m_fSpeed = g_wayPointLegSpeed(target);
        HeadFor(target->m_target && *target->m_target ? target->FindByTargetName(target->m_target)
                                                      : nullptr);
        if (m_wayPointId == -1)
            m_wayPointId = kPathEnded;
    }
    else
        m_pos = VectorAdd(m_pos, VectorScale(d, step));
    m_localBound.m_min.Set(-3.0f, -3.0f, -3.0f);
    m_localBound.m_max.Set(3.0f, 3.0f, 3.0f);
    UNGUARD;
}

cObjEntity* CreatecObjFXPSMov()
{
    GUARD("CreatecObjFXPSMov");
    return SNEW cObjFXPSMov;
    UNGUARD;
}
