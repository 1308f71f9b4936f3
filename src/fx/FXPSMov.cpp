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
        // No way point to follow: a plain particle system on the server too.
        cObjFXPSSystem::Update(seconds);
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

cObjEntity* CreatecObjFXPSMov()
{
    GUARD("CreatecObjFXPSMov");
    return SNEW cObjFXPSMov;
    UNGUARD;
}
