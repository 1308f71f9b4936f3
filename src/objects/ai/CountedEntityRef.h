#pragma once
// cCountedEntityRef: one counted reference to an entity, held by an AI field. Storing takes the
// new reference before giving back the old one (storing the entity already held never frees
// it); clearing and destruction give it back. Not copyable: each holder owns its reference.

#include "entity/ObjEntity.h"

class cCountedEntityRef
{
public:
    cCountedEntityRef() = default;
    ~cCountedEntityRef() { Clear(); }
    cCountedEntityRef(const cCountedEntityRef&) = delete;
    cCountedEntityRef& operator=(const cCountedEntityRef&) = delete;

    // A null entity only clears.
    void Set(cObjEntity* entity)
    {
        if (entity)
            entity->AddRef();
        cObjEntity* old = m_entity;
        m_entity = entity;
        if (old)
            old->InternalRelease();
    }
    void Clear()
    {
        cObjEntity* old = m_entity;
        m_entity = nullptr;
        if (old)
            old->InternalRelease();
    }
    cObjEntity* Get() const { return m_entity; }

private:
    cObjEntity* m_entity = nullptr;
};
