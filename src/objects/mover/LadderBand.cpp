/*
 * Two brush entities that act on others through their physics bodies. The ladder hooks a collision
 * callback onto its body in the constructor, and each callback marks the touching entity as being
 * on a ladder; linking then gives that body the brush's shape. The rolling band reads a pivot name
 * and a speed from its keys, replaces its body in Spawn, and turns the two keys into one linear
 * velocity when it is linked. Keys must therefore be parsed and Spawn run before LinkWithPhysics,
 * since later changes to them wait for the next link.
 */
#include "objects/mover/LadderBand.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/level/BrushColModel.h"
#include "objects/level/OwnedText.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "render/Render.h"
#include "world/brushmodel/BspModel.h"

cEntityReplicator cObjLadder::s_replicator = {
    "cObjLadder",
    static_cast<int32_t>(sizeof(cObjLadder)),
    "func_ladder",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "ladder function",
    "none",
};

cEntityReplicator cObjRollingBand::s_replicator = {
    "cObjRollingBand",
    static_cast<int32_t>(sizeof(cObjRollingBand)),
    "obj_rolling_band",
    -1,
    nullptr,
    nullptr,
    4,
    0xFFFFFF,
    "rolling band",
    "pivot,speed",
};

cEntityClassKeys cObjLadder::s_classKeys(&cObjLadder::s_replicator, &cObjEntityModel::s_classKeys,
                                         1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);
cEntityClassKeys cObjRollingBand::s_classKeys(&cObjRollingBand::s_replicator,
                                              &cObjEntityModel::s_classKeys, 1.0f, 1.0f, 1.0f,
                                              -1.0f, -1.0f, -1.0f);

namespace
{
cKeyStringProperty s_keyPivot("pivot", "pivot used 2 compute the moving direction", "");
cKeyFloatProperty s_keySpeed("speed", "the speed of the rolling band", 1.0f);

// Adds the band's own keys to its key table during static initialisation. Objects in one source
// file are built in the order they are defined, so this must stay below s_classKeys and both key
// properties, or Add would work on objects not yet constructed. The table receives the addresses
// of the two properties, which live as long as the program.
int RegisterBandKeys()
{
    cObjRollingBand::s_classKeys.m_keys.Add(&s_keyPivot);
    cObjRollingBand::s_classKeys.m_keys.Add(&s_keySpeed);
    return 2;
}
// This constant exists for its initialiser: setting it is what runs RegisterBandKeys at startup.
const int s_bandKeyCount = RegisterBandKeys();

// Folds two cases into one null result, an entity without a model and a model without a brush, so
// the link methods need a single test.
cBspModel* BrushOf(cModelData* model)
{
    return model ? model->GetBspModel() : nullptr;
}
} // namespace

cObjEntity* CreatecObjLadder()
{
    GUARD("CreatecObjLadder");
    return SNEW cObjLadder;
    UNGUARD;
}

cObjEntity* CreatecObjRollingBand()
{
    GUARD("CreatecObjRollingBand");
    return SNEW cObjRollingBand;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// func_ladder.

cObjLadder::cObjLadder()
{
    m_properties |= 0x0020;
    m_physModel = SNEW cPhysicsObject(0.0f, 0);
    m_physModel->m_testColisions = ~7;
    m_physModel->m_solveColisions = ~7;
    // The body hands this pointer back to OnCollision as owner, which is how a static function
    // learns which ladder was touched.
    m_physModel->m_callbackData = this;
    m_physModel->m_colisionCallback = &cObjLadder::OnCollision;
    m_physModel->m_callbackFlags = 1;
}

cEntityReplicator* cObjLadder::GetReplicator()
{
    return &s_replicator;
}

void cObjLadder::DumpKeys(FILE* file)
{
    GUARD("cObjLadder::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

void cObjLadder::UpdatePath(cPathGrid*) {}
void cObjLadder::Precache() {}

// Drops the property bits the constructor set. The body and its callback are left as they are, so
// the ladder works without a new body here.
void cObjLadder::Spawn()
{
    m_properties = 0;
}

// Runs the entity's own link first, then shapes the body. Without a manager or a body it stops
// after that base step. With a brush the callback from the constructor stays active; without one
// it is switched off below.
void cObjLadder::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjLadder::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (!manager || !m_physModel)
        return;
    if (BrushOf(m_model))
        SetBrushColModel(manager, m_physModel, m_model);
    else
    {
        // Nothing to climb: the body is linked bare and the level is told once.
        LogPrintf(LOG_DATA, "func_ladder '%s' has no brush model ('%s'): it touches nothing\n",
                  m_name ? m_name : "", m_modelName ? m_modelName : "");
        m_physModel->m_testColisions = ~7;
        m_physModel->m_solveColisions = ~7;
        m_physModel->m_callbackFlags = 0;
    }
    m_physModel->m_colFlags = 1;
    // Done last, after shape, masks and flags are set, and on both paths, with or without a brush.
    m_physModel->ForceDeactivateObject(1);
    UNGUARD;
}

// Tells the climber, not the ladder, about the contact: owner is only checked for null. Each call
// sets the timer back to zero, so it can only grow between contacts. A contact with something that
// has no owner entity, such as the level, is ignored.
void cObjLadder::OnCollision(void* owner, void* other)
{
    if (!owner || !other)
        return;
    cObjEntity* climber = static_cast<cObjEntity*>(other);
    climber->m_bOnLadder = 1;
    climber->m_fLadderTimer = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// obj_rolling_band.

cObjRollingBand::cObjRollingBand()
{
    m_properties |= 0x0420;
}

cObjRollingBand::~cObjRollingBand()
{
    // The name is this object's own copy, made in ParseKey, so it is released here.
    FreeOwnedText(m_pivotName);
    m_pivotName = nullptr;
    m_pivotEntity.Clear();
}

cEntityReplicator* cObjRollingBand::GetReplicator()
{
    return &s_replicator;
}

void cObjRollingBand::DumpKeys(FILE* file)
{
    GUARD("cObjRollingBand::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Takes the two band keys itself and returns 1 for them; any other key, a null one included, goes
// to the model entity, whose result is passed on.
int cObjRollingBand::ParseKey(const char* key, const char* value)
{
    GUARD("cObjRollingBand::ParseKey");
    if (key && TextEqualNoCase(key, s_keyPivot.m_name))
    {
        char* text = s_keyPivot.Read(value);
        // The new text is read before the old one is freed, so a repeated key leaks nothing and
        // the last value wins. It would also hold if value pointed into the old name.
        FreeOwnedText(m_pivotName);
        m_pivotName = text;
        return 1;
    }
    if (key && TextEqualNoCase(key, s_keySpeed.m_name))
    {
        m_bandSpeed = s_keySpeed.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

void cObjRollingBand::UpdatePath(cPathGrid*) {}

// Adds no motion of its own: the velocity given to the body in LinkWithPhysics does the carrying.
void cObjRollingBand::Update(float frameTime)
{
    GUARD("cObjRollingBand::Update");
    cObjEntityModel::Update(frameTime);
    UNGUARD;
}

// Resolves the stored reference on each call instead of keeping a raw pointer, so callers must
// expect null once the pivot is gone.
cObjEntity* cObjRollingBand::GetPivot() const
{
    return m_pivotEntity.Get(GetObjMgr());
}

// Swaps whatever body the entity had for one built as a rolling band, and clears the property bits
// set in the constructor. It must run before linking, because LinkWithPhysics configures the body
// found at that time.
void cObjRollingBand::Spawn()
{
    GUARD("cObjRollingBand::Spawn");
    m_properties = 0;
    if (m_physModel)
    {
        // The manager has to let go of the old body before it is deleted, or it would keep a
        // pointer to freed memory.
        if (m_physModel->m_physManager)
            m_physModel->m_physManager->RemoveObject(m_physModel, 0, 1);
        SDELETE(m_physModel);
    }
    m_physModel = SNEW cPhysicsObject(1, 0);
    UNGUARD;
}

// Places the band and fixes its velocity, in that order, because the direction is measured from
// the body's position. A missing manager skips only the collision shape; a missing brush also
// leaves the position to the base link. Without a pivot the method ends before any speed is set.
void cObjRollingBand::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjRollingBand::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    if (!m_physModel)
        return;
    cBspModel* brush = BrushOf(m_model);
    if (manager && brush)
    {
        SetBrushColModel(manager, m_physModel, m_model);
        m_physModel->m_colFlags = 0x52;
    }
    if (brush)
    {
        m_physModel->SetPosition(brush->m_position);
        m_physModel->SetOrientation2(brush->m_rotation);
    }
    cObjEntity* pivot = FindByTargetName(m_pivotName);
    m_pivotEntity.Set(pivot);
    if (!pivot)
        return;
    const cVector3 from = m_physModel->m_body->m_pos;
    const cVector3 way = VectorSubtract(pivot->m_pos, from);
    const float length = way.Length();
    // Scaling to length one makes m_bandSpeed the full speed however far away the pivot is. For a
    // body at (0, 0, 0), a pivot at (3, 0, 4) and a speed of 2, the length is 5, the unit vector
    // (0.6, 0, 0.8) and the velocity (1.2, 0, 1.6). A pivot exactly at the body gives a zero
    // velocity instead of a division by zero.
    const cVector3 unit = length != 0.0f ? VectorScale(way, 1.0f / length) : way;
    m_physModel->SetLinearSpeed(VectorScale(unit, m_bandSpeed));
    UNGUARD;
}

void cObjRollingBand::UnlinkWithPhysics(int deleteBody)
{
    GUARD("cObjRollingBand::UnlinkWithPhysics");
    cObjEntity::UnlinkWithPhysics(deleteBody);
    UNGUARD;
}

// Draws the model, then a line from the body to the pivot's current position. If the pivot has
// moved since the link, the line follows it while the velocity does not.
void cObjRollingBand::Draw()
{
    GUARD("cObjRollingBand::Draw");
    cObjEntityModel::Draw();
    cObjEntity* pivot = GetPivot();
    if (render && m_physModel && pivot)
        render->DrawLine3D(m_physModel->m_body->m_pos, pivot->m_pos, 0xFFFF0000);
    UNGUARD;
}
