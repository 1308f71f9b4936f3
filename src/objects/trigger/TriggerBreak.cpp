/*
 * Breaks the breakable brushes within the trigger's bound when it activates. Filtering, counting
 * and waiting come from cObjTriggerCounter, which ends in the ActivateTarget overridden here; that
 * hands over to BreakDetails, which asks the world for the brushes and breaks them one by one.
 * m_bAlreadyBreak keeps the work to a single run and is the one field the save table adds to the
 * model entity's data.
 */
#include "objects/trigger/TriggerBreak.h"

#include "entity/SaveLoad.h"
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/bsp/BspTree.h"

cEntityReplicator cObjTriggerBreak::s_replicator = {
    "cObjTriggerBreak",
    static_cast<int32_t>(sizeof(cObjTriggerBreak)),
    "trigger_break",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "break brushes inside trigger (64 brushes limit)",
    "target,trigger by name,trigger by type,wait before trigger,use mode,wait before "
    "reactivation,target_name,play sound,min distance,display text",
};

cEntityClassKeys cObjTriggerBreak::s_classKeys(&cObjTriggerBreak::s_replicator,
                                               &cObjTriggerCounter::s_classKeys, 1.0f, 1.0f, 1.0f,
                                               -1.0f, -1.0f, -1.0f);

SAVE_TABLE_BEGIN
const tSaveVar cObjTriggerBreak::s_saveTable[] = {
    SAVE_VAR(SAVE_BOOL, cObjTriggerBreak, m_bAlreadyBreak, 1, 4),
};
SAVE_TABLE_END
const int cObjTriggerBreak::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

cObjEntity* CreatecObjTriggerBreak()
{
    GUARD("CreatecObjTriggerBreak");
    return SNEW cObjTriggerBreak;
    UNGUARD;
}

cEntityReplicator* cObjTriggerBreak::GetReplicator()
{
    return &s_replicator;
}

void cObjTriggerBreak::DumpKeys(FILE* file)
{
    GUARD("cObjTriggerBreak::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// The model entity's part is read first and the table's row after it, the order in which Save
// writes them. A failure in the first part ends the call with 0.
int cObjTriggerBreak::Load(FILE* file)
{
    GUARD("cObjTriggerBreak::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjTriggerBreak", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjTriggerBreak::Save(FILE* file)
{
    GUARD("cObjTriggerBreak::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjTriggerBreak", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjTriggerBreak::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjTriggerBreak::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Takes the place of the counter's version, which is not called: the brushes are the whole effect.
void cObjTriggerBreak::ActivateTarget()
{
    GUARD("cObjTriggerBreak::ActivateTarget");
    if (m_model)
        BreakDetails();
    else
        LogPrintf(LOG_TRIGGER, "cObjTriggerBreak (target name = '%s') has no model\n",
                  m_targetName ? m_targetName : "NULL");
    UNGUARD;
}

void cObjTriggerBreak::BreakDetails()
{
    GUARD("cObjTriggerBreak::BreakDetails");
    if (m_bAlreadyBreak)
        return;
    m_bAlreadyBreak = 1;
    if (!g_world)
        return;
    int brushes[kTriggerBreakMax];
    // Goes in as the room in the array and comes back as the number found. The clamp below keeps
    // the loop inside the 64 slots whatever comes back.
    int count = kTriggerBreakMax;
    g_world->BreakableInBound(&m_bound, brushes, &count);
    if (count > kTriggerBreakMax)
        count = kTriggerBreakMax;
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const int brush = brushes[i];
        // The number indexes m_brushes and m_brushPortals, so one outside 0..m_brushCount-1 is
        // skipped.
        if (brush < 0 || brush >= g_world->m_brushCount)
            continue;
        if (g_worldEntityServer.BreakBsp)
            g_worldEntityServer.BreakBsp(m_owner, brush, zero, zero, 4);
        g_world->m_brushes[brush].m_flags &= ~BSP_BRUSH_STANDING;
        // -1 stands for a brush without a portal, and also for a world without a portal table.
        const int portal = g_world->m_brushPortals ? g_world->m_brushPortals[brush] : -1;
        if (portal != -1)
            g_world->SetPortalState(portal, 1);
    }
    UNGUARD;
}
