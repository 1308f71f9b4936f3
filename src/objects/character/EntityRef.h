#pragma once
// tEntityRef: another entity named by its slot in the entity manager and the serial it had
// there. Entities go away at any frame (the server removes them after their update, a level
// change removes them all), so characters, walkers and cameras keep this pair and resolve it at
// every use instead of holding a pointer across frames. A removed entity, or a new one in the
// same slot, resolves to null. Plain data; main thread only.

#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"

struct tEntityRef
{
    int32_t m_id = -1;
    int32_t m_serial = -1;

    // Names the entity, or nothing for null or an entity that is in no manager.
    void Set(cObjEntity* entity)
    {
        if (entity && entity->GetObjMgr() && entity->m_id >= 0)
        {
            m_id = entity->m_id;
            m_serial = entity->m_serial;
        }
        else
            Clear();
    }
    void Clear()
    {
        m_id = -1;
        m_serial = -1;
    }
    bool IsSet() const { return m_id >= 0; }
    // The entity when the manager still holds it in its slot with the same serial, else null.
    cObjEntity* Get(const cObjManager* manager) const
    {
        if (!manager || m_id < 0)
            return nullptr;
        cObjEntity* entity = manager->GetEntity(m_id);
        return entity && entity->m_serial == m_serial ? entity : nullptr;
    }
};
