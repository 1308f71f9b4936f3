#include "objects/weapon/ObjStickyItem.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/PhysicsObject.h"

// The descriptor carries the item's script name and description: the bombs name it as their
// parent, and a look-up by that name finds the plain item, registered first. Its parent is known
// before registration: the bombs' kinship with every item goes through it.
cEntityReplicator cObjEntityStickyItem::s_replicator = {
    "cObjEntityStickyItem",
    static_cast<int32_t>(sizeof(cObjEntityStickyItem)),
    "item_entity",
    -1,
    &cObjEntityItem::s_replicator,
    nullptr,
    1,
    0xFFFFFF,
    "base class for items",
    "",
};

cEntityClassKeys cObjEntityStickyItem::s_classKeys(&cObjEntityStickyItem::s_replicator,
                                                   &cObjEntityItem::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                   -1.0f, -1.0f, -1.0f);

cObjEntity* CreatecObjEntityStickyItem()
{
    GUARD("CreatecObjEntityStickyItem");
    return SNEW cObjEntityStickyItem;
    UNGUARD;
}

cEntityReplicator* cObjEntityStickyItem::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityStickyItem::DumpKeys(FILE* file)
{
    GUARD("cObjEntityStickyItem::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityStickyItem::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityStickyItem::ParseKey");
    return cObjEntityItem::ParseKey(key, value);
    UNGUARD;
}

void cObjEntityStickyItem::Precache() {}

void cObjEntityStickyItem::Spawn()
{
    GUARD("cObjEntityStickyItem::Spawn");
    Precache();
    m_pickable = 0;
    UNGUARD;
}

void cObjEntityStickyItem::SetStickyWord(int value)
{
    m_stickyWord = value;
}

void cObjEntityStickyItem::InisPhysics()
{
    GUARD("cObjEntityStickyItem::InisPhysics");
    cObjEntityItem::InisPhysics();
    if (!m_model || !m_physModel)
        return;
    m_physModel->SetMass(kMass);
    // The level alone stops it; characters, movers and bodies pass through.
    m_physModel->m_testColisions = 1;
    m_physModel->m_solveColisions = 1;
    m_physModel->IgnoreMovColisions();
    m_physModel->IgnoreObjColisions();
    UNGUARD;
}

void cObjEntityStickyItem::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjEntityStickyItem::LinkWithPhysics");
    cObjEntityItem::LinkWithPhysics(manager);
    if (m_physModel && m_physModel->m_body)
        m_physModel->ForceDeactivateObject(1);
    UNGUARD;
}
