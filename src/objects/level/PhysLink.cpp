/*
 * Level entities that tie physics bodies together through a joint. Parsed keys name two other
 * entities and give the joint's settings; Spawn looks the names up, builds a joint and hands it to
 * TakeJoint, and LinkWithPhysics registers it with the physics manager, so it has to find the
 * joint already made. The base class owns the joint and the target names and does the removing,
 * saving, loading and drawing for the derived links. These add their own keys and saved fields and
 * decide in Spawn which joint, if any, they make.
 */
#include "objects/level/PhysLink.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "physics/Spring.h"
#include "render/Render.h"

// ---------------------------------------------------------------------------------------------
// Class data.

namespace
{
constexpr uint32_t kLinkColour = 0x7FFF7F;
constexpr const char* kLinkDescription = "RUNO, add description here !!!";
} // namespace

// Written out by hand because the macro below fits the derived links only: the base has cObjEntity
// as its parent and passes other values.
cEntityReplicator cObjPhysLink::s_replicator = {
    "cObjPhysLink",
    static_cast<int32_t>(sizeof(cObjPhysLink)),
    "phys_link",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "base class to implement links between objects",
    "",
};
// The parent's key set is passed by address, which chains the classes: a spring's keys lead to
// these, and these to cObjEntity's.
cEntityClassKeys cObjPhysLink::s_classKeys(&cObjPhysLink::s_replicator, &cObjEntity::s_classKeys,
                                           1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

// Defines the class data and the small functions that differ between links only by class name,
// script name and key list. #cls turns the class name into text, so cObjPhysLinkHinge gets the
// replicator name "cObjPhysLinkHinge" and the factory CreatecObjPhysLinkHinge. The key list is
// plain text: it neither registers nor parses a key, so a new key also needs a descriptor, a place
// in RegisterPhysLinkKeys and a branch in ParseKey.
#define ZR_PHYS_LINK_CLASS(cls, script, keyList)                                                   \
    cEntityReplicator cls::s_replicator = {#cls,                                                   \
                                           static_cast<int32_t>(sizeof(cls)),                      \
                                           script,                                                 \
                                           -1,                                                     \
                                           nullptr,                                                \
                                           nullptr,                                                \
                                           2,                                                      \
                                           kLinkColour,                                            \
                                           kLinkDescription,                                       \
                                           keyList};                                               \
    cEntityClassKeys cls::s_classKeys(&cls::s_replicator, &cObjPhysLink::s_classKeys, 0.5f, 0.5f,  \
                                      0.5f, -0.5f, -0.5f, -0.5f);                                  \
    cEntityReplicator* cls::GetReplicator()                                                        \
    {                                                                                              \
        return &s_replicator;                                                                      \
    }                                                                                              \
    void cls::DumpKeys(FILE* file)                                                                 \
    {                                                                                              \
        GUARD(#cls "::DumpKeys");                                                                  \
        DumpClassKeys(file, s_classKeys);                                                          \
        UNGUARD;                                                                                   \
    }                                                                                              \
    cObjEntity* Create##cls()                                                                      \
    {                                                                                              \
        GUARD("Create" #cls);                                                                      \
        return SNEW cls;                                                                           \
        UNGUARD;                                                                                   \
    }

// The list names the keys meant for a class, not all it accepts: a spring given "min angle" still
// stores it, since its ParseKey falls back to the base's.
ZR_PHYS_LINK_CLASS(cObjPhysLinkSpring, "phys_link_spring", "object 1,object 2,damping,elasticity")
ZR_PHYS_LINK_CLASS(cObjPhysLinkBallAndSocket, "phys_link_ballandsocket",
                   "object 1,object 2,min angle,max angle")
ZR_PHYS_LINK_CLASS(cObjPhysLinkPendulum, "phys_link_pendulum", "object 1,object 2")
ZR_PHYS_LINK_CLASS(cObjPhysLinkHinge, "phys_link_hinge",
                   "object 1,object 2,axe,min angle,max angle")
ZR_PHYS_LINK_CLASS(cObjPhysLinkUniversal, "phys_link_universal", "object 1,object 2")
ZR_PHYS_LINK_CLASS(cObjPhysLinkPrismatic, "phys_link_prismatic", "object 1,pivot 1,pivot 2")
#undef ZR_PHYS_LINK_CLASS

SAVE_TABLE_BEGIN
const tSaveVar cObjPhysLink::s_saveTable[] = {
    SAVE_VAR(SAVE_JOINT, cObjPhysLink, m_joint, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjPhysLink, m_target1, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjPhysLink, m_target2, 1, 8),
    SAVE_VAR(SAVE_FLOAT, cObjPhysLink, m_linkMinAngle, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjPhysLink, m_linkMaxAngle, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjPhysLink, m_rotationAxe, 1, 12),
};
// Holds the spring's own fields only. The base's table is saved and loaded by the base's own call,
// so a field repeated here would be handled twice.
const tSaveVar cObjPhysLinkSpring::s_saveTable[] = {
    SAVE_VAR(SAVE_FLOAT, cObjPhysLinkSpring, m_damping, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjPhysLinkSpring, m_elasticity, 1, 4),
};
const tSaveVar cObjPhysLinkPrismatic::s_saveTable[] = {
    SAVE_VAR(SAVE_STRING, cObjPhysLinkPrismatic, m_pivot1, 1, 8),
    SAVE_VAR(SAVE_STRING, cObjPhysLinkPrismatic, m_pivot2, 1, 8),
};
SAVE_TABLE_END
const int cObjPhysLink::s_saveTableCount = int(sizeof(s_saveTable) / sizeof(s_saveTable[0]));
// Inside a member's initializer the bare name s_saveTable means this class's table, not the
// base's, so the count here is 2. The table must be defined above, as sizeof needs its full
// length.
const int cObjPhysLinkSpring::s_saveTableCount = int(sizeof(s_saveTable) / sizeof(s_saveTable[0]));
const int cObjPhysLinkPrismatic::s_saveTableCount =
    int(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

namespace
{
// Each descriptor serves twice, in the class key lists and in ParseKey, so a key's name is spelled
// in one place for both.
cKeyStringProperty s_keyObject1("object 1", "first object to be linked by joint", "");
cKeyStringProperty s_keyObject2("object 2", "second object to be linked by joint", "");
cKeyFloatProperty s_keyMinAngle("min angle", "min angle", 0.0f);
cKeyFloatProperty s_keyMaxAngle("max angle", "max angle", 360.0f);
cKeyVectorProperty s_keyAxe("axe", "rotation axe", 0.0f, 0.0f, 0.0f);
cKeyFloatProperty s_keyDamping("damping", "damping factor", 0.5f);
cKeyFloatProperty s_keyElasticity("elasticity", "elasticity factor", 1.0f);
cKeyStringProperty s_keyPivot1("pivot 1", "pivot 1", "");
cKeyStringProperty s_keyPivot2("pivot 2", "pivot 2", "");

// Puts the two names, the angles and the axe on the base's list, shared by every link, and the
// remaining keys on the list of the one class that parses them.
int RegisterPhysLinkKeys()
{
    cKeyList& base = cObjPhysLink::s_classKeys.m_keys;
    base.Add(&s_keyObject1);
    base.Add(&s_keyObject2);
    base.Add(&s_keyMinAngle);
    base.Add(&s_keyMaxAngle);
    base.Add(&s_keyAxe);
    cObjPhysLinkSpring::s_classKeys.m_keys.Add(&s_keyDamping);
    cObjPhysLinkSpring::s_classKeys.m_keys.Add(&s_keyElasticity);
    cObjPhysLinkPrismatic::s_classKeys.m_keys.Add(&s_keyPivot1);
    cObjPhysLinkPrismatic::s_classKeys.m_keys.Add(&s_keyPivot2);
    return base.Count();
}
// The initializer exists to run the registration before main. Objects in one source file are
// initialized in order of definition, so this must stay below both the descriptors and the class
// key sets it uses.
const int s_physLinkKeyCount = RegisterPhysLinkKeys();

// Takes ownership of text: the old text is freed and the new pointer stored without a copy, so
// text must come from the allocator SFREE matches. Null just clears the field. Passing the field's
// own pointer would store freed memory.
void ReplaceText(char*& field, char* text)
{
    GUARD("ReplaceText");
    if (field)
        SFREE(field);
    field = text;
    UNGUARD;
}

// A text key into its field; 1 when the key was this one.
int ParseText(const cKeyStringProperty& property, const char* key, const char* value, char*& field)
{
    // Tested before Read is called, so no text is allocated for a key that belongs to another
    // descriptor.
    if (!TextEqualNoCase(key, property.m_name))
        return 0;
    // A key given twice keeps its last value; the earlier text is freed here.
    ReplaceText(field, property.Read(value));
    return 1;
}
} // namespace

cObjEntity* CreatecObjPhysLink()
{
    GUARD("CreatecObjPhysLink");
    return SNEW cObjPhysLink;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The base.

cObjPhysLink::cObjPhysLink() {}

cObjPhysLink::~cObjPhysLink()
{
    GUARD("cObjPhysLink::~cObjPhysLink");
    if (m_joint)
    {
        // The manager must let go of the joint before it is deleted, or it would keep a pointer to
        // freed memory. The delete that follows relies on RemoveJoint leaving the joint itself
        // alive.
        if (cPhysManager* manager = m_joint->GetPhysManager())
            manager->RemoveJoint(m_joint, 0);
        SDELETE(m_joint);
        m_joint = nullptr;
    }
    ReplaceText(m_target1, nullptr);
    ReplaceText(m_target2, nullptr);
    UNGUARD;
}

cEntityReplicator* cObjPhysLink::GetReplicator()
{
    return &s_replicator;
}

void cObjPhysLink::DumpKeys(FILE* file)
{
    GUARD("cObjPhysLink::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 once a key is taken. Keys unknown here go on to cObjEntity, so a derived link tries
// its own keys first and then calls this.
int cObjPhysLink::ParseKey(const char* key, const char* value)
{
    GUARD("cObjPhysLink::ParseKey");
    // Derived classes pass a null key down to here, where it is refused before any comparison.
    if (!key)
        return 0;
    if (ParseText(s_keyObject1, key, value, m_target1) ||
        ParseText(s_keyObject2, key, value, m_target2))
        return 1;
    if (TextEqualNoCase(key, s_keyMinAngle.m_name))
    {
        m_linkMinAngle = s_keyMinAngle.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyMaxAngle.m_name))
    {
        m_linkMaxAngle = s_keyMaxAngle.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAxe.m_name))
    {
        m_rotationAxe = s_keyAxe.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

// Reads in the order Save writes: the entity's fields, then the link's, then those of the derived
// class. Changing one side alone would misread the file.
int cObjPhysLink::Load(FILE* file)
{
    GUARD("cObjPhysLink::Load");
    if (!cObjEntity::Load(file))
        return 0;
    // The saved link names its joint in the physics world's table; one the link made itself
    // and no world holds would be lost.
    cJoint* own = m_joint;
    const int loaded = LoadFields(file, "cObjPhysLink", this, s_saveTable, s_saveTableCount);
    // A joint still in m_joint after loading is in use, and one that a manager holds may not be
    // deleted under it, so both are spared. The test runs even when LoadFields failed, which is
    // why its result is returned only afterwards.
    if (own && own != m_joint && !own->GetPhysManager())
        SDELETE(own);
    return loaded;
    UNGUARD;
}

int cObjPhysLink::Save(FILE* file)
{
    GUARD("cObjPhysLink::Save");
    if (!cObjEntity::Save(file))
        return 0;
    return SaveFields(file, "cObjPhysLink", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// The leading :: on the second call selects the free function; without it the name would find this
// member instead.
void cObjPhysLink::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjPhysLink::EnumEntities");
    cObjEntity::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Empty, so a link does no work of its own per update and does not call cObjEntity::Update either.
void cObjPhysLink::Update(float) {}

void cObjPhysLink::LinkWithPhysics(cPhysManager* manager)
{
    GUARD("cObjPhysLink::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    // A joint that already has a manager is skipped, so a repeated call does not add it twice.
    // With no joint yet, only the entity part is linked.
    if (manager && m_joint && !m_joint->GetPhysManager())
        manager->AddJoint(m_joint);
    UNGUARD;
}

// With deleteJoint zero the joint is only taken out of its manager and stays with the link, so a
// later LinkWithPhysics can add it again. Otherwise it is freed too, and m_joint is cleared so
// that the destructor does not free it a second time.
void cObjPhysLink::UnlinkWithPhysics(int deleteJoint)
{
    GUARD("cObjPhysLink::UnlinkWithPhysics");
    if (m_joint)
    {
        if (cPhysManager* manager = m_joint->GetPhysManager())
            manager->RemoveJoint(m_joint, 0);
        if (deleteJoint)
        {
            SDELETE(m_joint);
            m_joint = nullptr;
        }
    }
    // Last, the reverse of LinkWithPhysics, which links the entity first and the joint after it.
    cObjEntity::UnlinkWithPhysics(deleteJoint);
    UNGUARD;
}

// Draws the joint as a white line, for types 0 and 2 only; a universal link, type 6, shows
// nothing. The casts hold because the joint's type decides which constraint class it carries, as
// the Spawn methods also assume.
void cObjPhysLink::Draw()
{
    GUARD("cObjPhysLink::Draw");
    if (!render || !m_joint || !m_joint->m_pConstraint)
        return;
    const cConstraint* constraint = m_joint->m_pConstraint;
    const cPhysObj* b1 = constraint->Body(0);
    // A joint whose names found nothing was never given bodies, so there is no end to draw from.
    if (!b1)
        return;
    if (m_joint->m_type == 0)
    {
        const cSpring* spring = static_cast<const cSpring*>(constraint);
        // The anchor is in the body's own space: it is rotated by the body's orientation, then
        // moved to its position. For an unrotated body at (10, 0, 0), an anchor of (0, 1, 0) gives
        // (10, 1, 0); the zero anchor set by Spawn gives the body's position itself.
        const cVector3 from =
            VectorAdd(b1->m_pos, MulVectorMatrix33(spring->m_anchor1, b1->m_orientation2));
        const cPhysObj* b2 = constraint->Body(1);
        // Without a second body the second anchor is already a world point, since Spawn stores the
        // other entity's position there, and must not be transformed.
        const cVector3 to =
            b2 ? VectorAdd(b2->m_pos, MulVectorMatrix33(spring->m_anchor2, b2->m_orientation2))
               : spring->m_anchor2;
        render->DrawLine3D(from, to, 0xFFFFFFFF);
    }
    else if (m_joint->m_type == 2)
    {
        const cPendulum* pendulum = static_cast<const cPendulum*>(constraint);
        const cVector3 from =
            VectorAdd(b1->m_pos, MulVectorMatrix33(pendulum->m_attach, b1->m_orientation2));
        // The pivot is a fixed world point, so only the attachment on the body is transformed.
        render->DrawLine3D(from, pendulum->m_pivot, 0xFFFFFFFF);
    }
    UNGUARD;
}

// Sets both pointers on every call, so callers may pass them uninitialized, but either can come
// back null and has to be tested.
void cObjPhysLink::FindLinked(cObjEntity*& e1, cObjEntity*& e2)
{
    GUARD("cObjPhysLink::FindLinked");
    e1 = FindByTargetName(m_target1);
    e2 = FindByTargetName(m_target2);
    UNGUARD;
}

// Makes the link the owner of joint and disposes of the previous one, so a second Spawn does not
// leak the first joint. The new joint is not registered here; that is left to LinkWithPhysics. It
// must not be the joint already held, which would be deleted and then stored.
void cObjPhysLink::TakeJoint(cJoint* joint)
{
    GUARD("cObjPhysLink::TakeJoint");
    if (m_joint)
    {
        if (cPhysManager* manager = m_joint->GetPhysManager())
            manager->RemoveJoint(m_joint, 0);
        SDELETE(m_joint);
    }
    m_joint = joint;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The spring.

int cObjPhysLinkSpring::ParseKey(const char* key, const char* value)
{
    GUARD("cObjPhysLinkSpring::ParseKey");
    if (key && TextEqualNoCase(key, s_keyDamping.m_name))
    {
        m_damping = s_keyDamping.Read(value);
        return 1;
    }
    if (key && TextEqualNoCase(key, s_keyElasticity.m_name))
    {
        m_elasticity = s_keyElasticity.Read(value);
        return 1;
    }
    // Reached by a null key as well, which the base refuses.
    return cObjPhysLink::ParseKey(key, value);
    UNGUARD;
}

int cObjPhysLinkSpring::Load(FILE* file)
{
    GUARD("cObjPhysLinkSpring::Load");
    if (!cObjPhysLink::Load(file))
        return 0;
    return LoadFields(file, "cObjPhysLinkSpring", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjPhysLinkSpring::Save(FILE* file)
{
    GUARD("cObjPhysLinkSpring::Save");
    if (!cObjPhysLink::Save(file))
        return 0;
    return SaveFields(file, "cObjPhysLinkSpring", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjPhysLinkSpring::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjPhysLinkSpring::EnumEntities");
    cObjPhysLink::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Chooses between two ways to hang the spring: between two bodies, or from one body to a fixed
// point. The joint is made and owned before the choice, so m_joint is set even when neither
// applies.
void cObjPhysLinkSpring::Spawn()
{
    GUARD("cObjPhysLinkSpring::Spawn");
    cObjEntity *e1, *e2;
    FindLinked(e1, e2);
    cPhysicsObject* body1 = e1 ? e1->m_physModel : nullptr;
    cPhysicsObject* body2 = e2 ? e2->m_physModel : nullptr;
    // Type 0 carries a cSpring, which the cast below and Draw both depend on.
    cJoint* joint = SNEW cJoint(0);
    TakeJoint(joint);
    const cVector3 zero(0.0f, 0.0f, 0.0f);
    cSpring* spring = static_cast<cSpring*>(joint->m_pConstraint);
    if (body1 && body2)
    {
        joint->SetBodies(body1, body2);
        // Zero anchors attach the spring at the two bodies' positions.
        spring->Init(m_elasticity, m_damping, &zero, &zero);
    }
    else if ((body1 && e2) || (body2 && e1))
    {
        // One body hangs from the other entity's position (a lamp without a body). A name that
        // finds no entity leaves the joint without bodies.
        const cVector3 point = body1 ? e2->m_pos : e1->m_pos;
        // The one body goes in the first slot whichever key named it, because Draw needs a first
        // body. If object 1 has no body and stands at (0, 3, 0) while object 2 has one, body2
        // becomes the first body and (0, 3, 0) the second anchor.
        joint->SetBodies(body1 ? body1 : body2, nullptr);
        spring->Init(m_elasticity, m_damping, &zero, &point);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The pendulum and the universal joint; the three links without a joint.

void cObjPhysLinkPendulum::Spawn()
{
    GUARD("cObjPhysLinkPendulum::Spawn");
    cObjEntity *e1, *e2;
    FindLinked(e1, e2);
    cPhysicsObject* body1 = e1 ? e1->m_physModel : nullptr;
    cPhysicsObject* body2 = e2 ? e2->m_physModel : nullptr;
    // Type 2 carries a cPendulum, matching the cast below and the one in Draw.
    cJoint* joint = SNEW cJoint(2);
    TakeJoint(joint);
    // Both or neither, or a pivot name that finds nothing: a joint without bodies.
    if ((body1 != nullptr) == (body2 != nullptr) || !e1 || !e2)
        return;
    cPhysicsObject* body = body1 ? body1 : body2;
    // Exactly one entity has a body by now, and the other gives the pivot. If object 1 has the
    // body and object 2 stands at (2, 5, 0), the body swings about (2, 5, 0). The pivot is read
    // once, at spawn, so it does not follow that entity afterwards.
    const cVector3 pivot = body1 ? e2->m_pos : e1->m_pos;
    joint->SetBodies(body, nullptr);
    body->DontTestBspColisions();
    static_cast<cPendulum*>(joint->m_pConstraint)->Init(&pivot, 0.0f, 0.0f, 0.0f);
    UNGUARD;
}

void cObjPhysLinkUniversal::Spawn()
{
    GUARD("cObjPhysLinkUniversal::Spawn");
    cObjEntity *e1, *e2;
    FindLinked(e1, e2);
    cPhysicsObject* body1 = e1 ? e1->m_physModel : nullptr;
    cPhysicsObject* body2 = e2 ? e2->m_physModel : nullptr;
    cJoint* joint = SNEW cJoint(6);
    TakeJoint(joint);
    // Unlike the spring and the pendulum, this link puts no entity position in place of a missing
    // body; each slot takes its own name's body or null.
    joint->SetBodies(body1, body2);
    // The rod needs both ends: level data never reaches the joint's own assertion.
    if (body1 && body2)
        joint->m_pConstraint->Init();
    UNGUARD;
}

// Makes no joint, though the base still parses and saves the angles.
void cObjPhysLinkBallAndSocket::Spawn() {}

void cObjPhysLinkHinge::Spawn() {}

// ---------------------------------------------------------------------------------------------
// The prismatic link.

cObjPhysLinkPrismatic::~cObjPhysLinkPrismatic()
{
    // Only the two texts this class adds; the base destructor runs next and frees the joint and
    // the target names.
    GUARD("cObjPhysLinkPrismatic::~cObjPhysLinkPrismatic");
    ReplaceText(m_pivot1, nullptr);
    ReplaceText(m_pivot2, nullptr);
    UNGUARD;
}

int cObjPhysLinkPrismatic::ParseKey(const char* key, const char* value)
{
    GUARD("cObjPhysLinkPrismatic::ParseKey");
    // The null test comes first because ParseText compares the key without checking it.
    if (key && (ParseText(s_keyPivot1, key, value, m_pivot1) ||
                ParseText(s_keyPivot2, key, value, m_pivot2)))
        return 1;
    return cObjPhysLink::ParseKey(key, value);
    UNGUARD;
}

// Follows the order of Save below: the base's part first, and nothing more is read once that has
// failed.
int cObjPhysLinkPrismatic::Load(FILE* file)
{
    GUARD("cObjPhysLinkPrismatic::Load");
    if (!cObjPhysLink::Load(file))
        return 0;
    return LoadFields(file, "cObjPhysLinkPrismatic", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjPhysLinkPrismatic::Save(FILE* file)
{
    GUARD("cObjPhysLinkPrismatic::Save");
    if (!cObjPhysLink::Save(file))
        return 0;
    return SaveFields(file, "cObjPhysLinkPrismatic", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjPhysLinkPrismatic::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjPhysLinkPrismatic::EnumEntities");
    cObjPhysLink::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjPhysLinkPrismatic::Spawn() {}
