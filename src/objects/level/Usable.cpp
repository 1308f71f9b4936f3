/*
 * Implements two level objects that react to their first accepted use and ignore later ones. Keys
 * set the fields, Spawn sets the property bits that let queries find the object, and Use fires the
 * targets and then sets m_bUsed. The brush also flips its visibility, while the panel gets a
 * physics body in its constructor that LinkWithPhysics later shapes and fixes in place. m_bUsed is
 * in both save tables, so an object used before a save does not fire again after a load.
 */
#include "objects/level/Usable.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/level/BrushColModel.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"

#include <cstring>

cEntityReplicator cObjUsable::s_replicator = {
    "cObjUsable",
    static_cast<int32_t>(sizeof(cObjUsable)),
    "obj_usable",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "usable object",
    "target,target_name,show object",
};

cEntityReplicator cObjUsablePannel::s_replicator = {
    "cObjUsablePannel",
    static_cast<int32_t>(sizeof(cObjUsablePannel)),
    "obj_usable_pannel",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "usable object with collision",
    "target,target_name,use mode",
};

cEntityClassKeys cObjUsable::s_classKeys(&cObjUsable::s_replicator, &cObjEntityModel::s_classKeys,
                                         1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjUsablePannel::s_classKeys(&cObjUsablePannel::s_replicator,
                                               &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f,
                                               -1.0f, -1.0f, -1.0f);

// Flags declared as int32_t take 4 bytes in the tables although their type is SAVE_BOOL. The
// starting visibility is saved along with m_bUsed because Use reads it to choose which way to
// flip.
SAVE_TABLE_BEGIN
const tSaveVar cObjUsable::s_saveTable[] = {
    SAVE_VAR(SAVE_BOOL, cObjUsable, m_bInitialyVisible, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjUsable, m_bUsed, 1, 4),
};
const tSaveVar cObjUsablePannel::s_saveTable[] = {
    SAVE_VAR(SAVE_BOOL, cObjUsablePannel, m_bUsed, 1, 4),
    SAVE_VAR(SAVE_INT, cObjUsablePannel, m_nUseMode2, 1, 4),
};
SAVE_TABLE_END
const int cObjUsable::s_saveTableCount = 2;
// Written by hand, as is the count above: a row added to either table needs its count raised, or
// the row is left out.
const int cObjUsablePannel::s_saveTableCount = 2;

namespace
{
cKeyChoiceProperty s_keyShowObject("show object", "object is visible when level starts", 1,
                                   NewItemListElement(0, "no",
                                                      NewItemListElement(1, "yes", nullptr)));
// The chosen value is handed unchanged to ActivateTargets. The default 1 (ON) equals the starting
// value of m_nUseMode2.
cKeyChoiceProperty s_keyPanelUseMode(
    "use mode", "Action to be applied on the target", 1,
    NewItemListElement(1, "ON",
                       NewItemListElement(2, "OFF", NewItemListElement(3, "TOGGLE", nullptr))));

// Runs while statics are built and so has to stay below the two key objects and the class lists.
int RegisterUsableKeys()
{
    cObjUsable::s_classKeys.m_keys.Add(&s_keyShowObject);
    cObjUsablePannel::s_classKeys.m_keys.Add(&s_keyPanelUseMode);
    return 2;
}
const int s_usableKeyCount = RegisterUsableKeys();

} // namespace

cObjEntity* CreatecObjUsable()
{
    GUARD("CreatecObjUsable");
    return SNEW cObjUsable;
    UNGUARD;
}

cObjEntity* CreatecObjUsablePannel()
{
    GUARD("CreatecObjUsablePannel");
    return SNEW cObjUsablePannel;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// obj_usable.

cEntityReplicator* cObjUsable::GetReplicator()
{
    return &s_replicator;
}

void cObjUsable::DumpKeys(FILE* file)
{
    GUARD("cObjUsable::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjUsable::ParseKey(const char* key, const char* value)
{
    GUARD("cObjUsable::ParseKey");
    if (key && TextEqualNoCase(key, s_keyShowObject.m_name))
    {
        m_bInitialyVisible = s_keyShowObject.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

int cObjUsable::Load(FILE* file)
{
    GUARD("cObjUsable::Load");
    // The base part comes first, in the same order as in Save, since both work through one file.
    // If it fails, the fields of this class are left alone and the failure is passed up.
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjUsable", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjUsable::Save(FILE* file)
{
    GUARD("cObjUsable::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjUsable", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Base entities are listed first, then those of this class's save table. The leading :: is needed
// because the method's own name hides the free function.
void cObjUsable::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjUsable::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjUsable::Precache() {}

void cObjUsable::ShowObject()
{
    // Only the three visibility bits change. Starting from 0x0008 (hidden), clearing that bit and
    // adding 0x0010 and 0x0400 gives 0x0410. The cast brings the int result back to the 16-bit
    // field.
    m_properties = uint16_t((m_properties & ~kPropHidden) | kPropShown | kPropQueried);
}

void cObjUsable::HideObject()
{
    // The exact reverse of ShowObject: 0x0410 becomes 0x0418 with the hidden bit, then 0x0008 once
    // the other two are cleared.
    m_properties = uint16_t((m_properties | kPropHidden) & ~(kPropShown | kPropQueried));
}

// The visibility bits are set before the base class's Spawn, so it already sees the object's
// starting state.
void cObjUsable::Spawn()
{
    GUARD("cObjUsable::Spawn");
    AcquireTargets();
    if (m_bInitialyVisible)
        ShowObject();
    else
        HideObject();
    cObjEntityModel::Spawn();
    UNGUARD;
}

void cObjUsable::Use(int, cObjEntity* activator)
{
    GUARD("cObjUsable::Use");
    if (m_bUsed)
        return;
    // Without a target name anyone may use the object, even a null activator. A refused use
    // returns before m_bUsed is set, so the right activator can still come later.
    if (m_targetName && *m_targetName)
    {
        // A plain substring test, as the levels expect ("panel1" is found in "panel10").
        if (!activator || !activator->m_target || !*activator->m_target ||
            !strstr(activator->m_target, m_targetName))
            return;
    }
    // The caller's mode is ignored: targets get 1, the value the use mode list calls ON.
    ActivateTargets(1, m_target);
    // The flip goes by the starting visibility, not the current bits. That holds because this
    // point is reached once: a start value of 1 hides the object, 0 shows it.
    if (m_bInitialyVisible)
        HideObject();
    else
        ShowObject();
    m_bUsed = 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// obj_usable_pannel.

cObjUsablePannel::cObjUsablePannel()
{
    m_properties |= kPropQueried | 0x0020;
    // The body exists from construction on, but its brush shape, collision flags and final mass
    // are set in LinkWithPhysics.
    m_physModel = SNEW cPhysicsObject(m_mass, 0.1f, 0.1f, 0.1f, 0);
    m_physModel->m_testColisions = ~7;
    // No damage method is overridden in this class; the panel relies on its huge health not to
    // break.
    m_health = 9999999.0f;
    m_baseHealth = 9999999.0f;
}

cEntityReplicator* cObjUsablePannel::GetReplicator()
{
    return &s_replicator;
}

void cObjUsablePannel::DumpKeys(FILE* file)
{
    GUARD("cObjUsablePannel::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjUsablePannel::ParseKey(const char* key, const char* value)
{
    GUARD("cObjUsablePannel::ParseKey");
    if (key && TextEqualNoCase(key, s_keyPanelUseMode.m_name))
    {
        m_nUseMode2 = s_keyPanelUseMode.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

int cObjUsablePannel::Load(FILE* file)
{
    GUARD("cObjUsablePannel::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjUsablePannel", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjUsablePannel::Save(FILE* file)
{
    GUARD("cObjUsablePannel::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjUsablePannel", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjUsablePannel::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjUsablePannel::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjUsablePannel::Precache() {}

void cObjUsablePannel::Spawn()
{
    GUARD("cObjUsablePannel::Spawn");
    Precache();
    // Set in the constructor too; repeating it makes the panel visible to queries even if
    // m_properties was changed in between.
    m_properties |= kPropQueried;
    UNGUARD;
}

void cObjUsablePannel::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjUsablePannel::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    // The base class is linked first in any case; a panel without a body skips just the steps that
    // follow.
    if (!m_physModel)
        return;
    SetBrushColModel(manager, m_physModel, m_model);
    m_physModel->m_colFlags = m_collisionType;
    // Zero mass makes the body static and replaces the m_mass it was built with, so the panel
    // cannot be pushed.
    m_physModel->SetMass(0.0f);
    m_physModel->ForceDeactivateObject(1);
    UNGUARD;
}

// Both arguments are ignored. A panel set to OFF sends 2 to its targets even when it is itself
// used with mode 1.
void cObjUsablePannel::Use(int, cObjEntity*)
{
    GUARD("cObjUsablePannel::Use");
    if (m_bUsed)
        return;
    ActivateTargets(m_nUseMode2, m_target);
    m_bUsed = 1;
    UNGUARD;
}
