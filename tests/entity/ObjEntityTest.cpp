#include "EntityTestSupport.h"
#include "physics/PhysManager.h"
#include "physics/PhysObj.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

using namespace enttest;

namespace
{
const char* kTraceName = "ObjEntityTest";

// The classes are registered first because CreateEntity looks them up by name. A null target name
// leaves the key unset, while "" is still parsed, which gives tests an entity with a blank name.
// The reference passes to the manager, so callers don't release the result unless they add one of
// their own.
cTestThing* NewThing(cObjManager& manager, const char* targetName = nullptr)
{
    EnsureTestClasses();
    cTestThing* thing = static_cast<cTestThing*>(manager.CreateEntity("test_thing", 0));
    if (targetName)
        thing->ParseKey("target_name", targetName);
    manager.AddEntity(thing);
    return thing;
}

TEST(ObjEntity, StartsAsTheDataModelSays)
{
    cObjEntity* e = SNEW cObjEntity;
    EXPECT_EQ(e->m_creationKind, 1);
    // Ids use -1 for none, because 0 is a valid manager slot.
    EXPECT_EQ(e->m_id, -1);
    EXPECT_EQ(e->m_netId, -1);
    EXPECT_EQ(e->m_refCount, 1);
    EXPECT_EQ(e->m_flags, 1u);
    EXPECT_EQ(e->m_collisionType, 2);
    EXPECT_EQ(e->m_mass, 1.0f);
    EXPECT_EQ(e->m_nLastHitType, -1);
    EXPECT_EQ(e->m_deathSoundStyle, -1);
    EXPECT_EQ(e->m_deathSoundIndex, -1);
    EXPECT_EQ(e->m_leafLinkHead, -1);
    EXPECT_EQ(e->m_cacheLinkHead, -1);
    EXPECT_EQ(e->m_lightObj, -1);
    EXPECT_EQ(e->m_targets.Count(), 0);
    EXPECT_STREQ(e->GetReplicator()->m_scriptName, "base_entity");
    EXPECT_EQ(e->GetStateTable(), nullptr);
    cVector3 normal(0, 0, 0);
    // The outputs start at 5, a value the call is not expected to return, so a result left
    // unwritten shows up.
    int a = 5, b = 5, c = 5, d = 5;
    EXPECT_EQ(e->RayHit(g_vectorZero, g_axisX, nullptr, nullptr, &a, &b, &normal, &c, &d), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(normal.x, 1.0f);
    e->Release();
}

TEST(ObjEntity, ParseKeyTable)
{
    EnsureTestClasses();
    cTestThing* e = static_cast<cTestThing*>(CreatecTestThing());
    // The last column is what ParseKey returns: 1 when the class or a parent has the key, 0 when
    // none does. Case is ignored, as "ANGLE" and "Mass" show, but the name must otherwise match
    // whole, so a leading space or an added letter is refused.
    struct
    {
        const char* key;
        const char* value;
        int handled;
    } const keys[] = {
        {"position", "100 200 -300", 1},
        {"ANGLE", "10 20 30", 1},
        {"Mass", "80", 1},
        {"name", "crate", 1},
        {"target", "a,b", 1},
        {"target_name", "box", 1},
        {"used object", "lever", 1},
        {"use when die", "door", 1},
        {"death sound", "5", 1},
        {"collision type", "1", 1},
        {" position", "1 1 1", 0},
        {"positions", "1 1 1", 0},
        {"colour", "255 1 2 3", 1},
        {"bits", "6", 1},
        {"nothing", "x", 0},
    };
    for (const auto& k : keys)
        EXPECT_EQ(e->ParseKey(k.key, k.value), k.handled) << k.key;
    // Positions in level text are divided by 100, so "100 200 -300" becomes (1, 2, -3). Angles are
    // stored unscaled, in degrees. The two refused keys carried "1 1 1" and must not have changed
    // the position.
    EXPECT_FLOAT_EQ(e->m_pos.x, 1.0f);
    EXPECT_FLOAT_EQ(e->m_pos.y, 2.0f);
    EXPECT_FLOAT_EQ(e->m_pos.z, -3.0f);
    EXPECT_EQ(e->m_angle.x, 10.0f);
    EXPECT_EQ(e->m_angle.z, 30.0f);
    EXPECT_EQ(e->m_mass, 80.0f);
    EXPECT_STREQ(e->m_name, "crate");
    EXPECT_STREQ(e->m_target, "a,b");
    EXPECT_STREQ(e->m_targetName, "box");
    EXPECT_STREQ(e->m_usedObject, "lever");
    EXPECT_STREQ(e->m_activateOnDie, "door");
    EXPECT_EQ(e->m_deathSoundStyle, 5);
    EXPECT_EQ(e->m_collisionType, 1);
    EXPECT_EQ(e->m_color, 0xFF010203u);
    EXPECT_EQ(e->m_bits, 6);
    // A malformed number keeps the key's declared default and does not stop the level.
    EXPECT_EQ(e->ParseKey("mass", "heavy"), 1);
    EXPECT_EQ(e->m_mass, 1.0f);
    // Parsing a text key again replaces the earlier text.
    e->ParseKey("name", "other");
    EXPECT_STREQ(e->m_name, "other");
    e->Release();
}

TEST(ObjEntity, HealthKeyKeepsFullHealth)
{
    cObjEntity* e = SNEW cObjEntity;
    // A health of 0 means full health rather than none. Here there is no full health yet, so the
    // result is 0. "75" sets both fields, and after the drop to 10 another "0" brings m_health
    // back to 75.
    e->ParseKey("health", "0");
    EXPECT_EQ(e->m_health, 0.0f);
    e->ParseKey("health", "75");
    EXPECT_EQ(e->m_health, 75.0f);
    EXPECT_EQ(e->m_baseHealth, 75.0f);
    e->m_health = 10.0f;
    e->ParseKey("health", "0");
    EXPECT_EQ(e->m_health, 75.0f);
    e->Release();
}

TEST(ObjEntity, KeysMoveTheBody)
{
    cObjEntity* e = SNEW cObjEntity;
    cRecordingBody* body = SNEW cRecordingBody;
    // The entity takes over the body: its last Release deletes it, so the test never frees it.
    e->m_physModel = body;
    e->ParseKey("position", "50 0 100");
    e->ParseKey("mass", "80");
    e->ParseKey("angle", "0 90 0");
    // Each key reaches the body exactly once, and the position arrives already scaled: 100 in the
    // text is 1 here.
    ASSERT_EQ(body->m_positions.size(), 1u);
    EXPECT_FLOAT_EQ(body->m_positions[0].z, 1.0f);
    ASSERT_EQ(body->m_masses.size(), 1u);
    EXPECT_EQ(body->m_masses[0], 80.0f);
    ASSERT_EQ(body->m_orientations.size(), 1u);
    // Yaw 90 turns forward (row 2) to +X and right (row 0) to -Z.
    const cMatrix3& m = body->m_orientations[0];
    EXPECT_NEAR(m.m[2][0], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[2][2], 0.0f, 1e-6);
    EXPECT_NEAR(m.m[0][2], -1.0f, 1e-6);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6);
    EXPECT_EQ(e->m_angle.y, 90.0f);
    // Pitch, yaw and roll together: compare with the product Rz(roll) Rx(pitch) Ry(yaw).
    e->ParseKey("angle", "20 -35 50");
    const cMatrix3& r = body->m_orientations[1];
    // 0.017453292 is pi / 180, which turns degrees into the radians that cosf and sinf take.
    const float p = 20 * 0.017453292f, y = -35 * 0.017453292f, ro = 50 * 0.017453292f;
    // The rows are the turned axes, so the leftmost factor acts first: roll, then pitch, then yaw.
    // Using three different non-zero angles makes a wrong order or sign visible, which the single
    // yaw above could not.
    cMatrix3 rz = {{{cosf(ro), sinf(ro), 0}, {-sinf(ro), cosf(ro), 0}, {0, 0, 1}}};
    cMatrix3 rx = {{{1, 0, 0}, {0, cosf(p), sinf(p)}, {0, -sinf(p), cosf(p)}}};
    cMatrix3 ry = {{{cosf(y), 0, -sinf(y)}, {0, 1, 0}, {sinf(y), 0, cosf(y)}}};
    const cMatrix3 expected = MulMatrix33(MulMatrix33(rz, rx), ry);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r.m[i][j], expected.m[i][j], 1e-6) << i << j;
    // SetPos takes world units, so 5 arrives as 5, without the division that the key text goes
    // through.
    e->SetPos(cVector3(4, 5, 6));
    EXPECT_EQ(body->m_positions.back().y, 5.0f);
    e->Release();
}

TEST(ObjEntity, AngleWithoutBodyOnlyStoresDegrees)
{
    cObjEntity* e = SNEW cObjEntity;
    // The key counts as handled even with no body to turn, and 270 is kept as written, not wrapped
    // to -90.
    EXPECT_EQ(e->ParseKey("angle", "0 270 15"), 1);
    EXPECT_EQ(e->m_angle.y, 270.0f);
    EXPECT_EQ(e->m_angle.z, 15.0f);
    e->Release();
}

TEST(ObjEntity, HurtAndDie)
{
    EnsureTestClasses();
    // In these rows type 1 takes the whole amount (80 - 30 = 50), type 2 takes four fifths (80 -
    // 0.8 * 50 = 40) and type 3 takes nothing, even for 500. The last row still dies from type 3
    // because its health is already 0. Health stops at 0 instead of going negative.
    struct
    {
        float base;
        float amount;
        int type;
        float left;
        int deaths;
    } const cases[] = {
        {80, 50, 2, 40, 0}, {80, 30, 1, 50, 0}, {80, 500, 3, 80, 0},
        {80, 80, 1, 0, 1},  {80, 200, 2, 0, 1}, {0, 1, 3, 0, 1},
    };
    for (const auto& c : cases)
    {
        cTestThing* e = static_cast<cTestThing*>(CreatecTestThing());
        e->m_health = e->m_baseHealth = c.base;
        e->Hurt(c.amount, nullptr, nullptr, g_vectorZero, g_axisX, c.type);
        EXPECT_FLOAT_EQ(e->m_health, c.left) << c.base << ' ' << c.amount << ' ' << c.type;
        EXPECT_EQ(e->m_deaths, c.deaths);
        EXPECT_EQ(e->m_bDead, c.deaths);
        // The second hit must change nothing on a dead entity: no second Die, and health stays at
        // 0 rather than -10.
        e->Hurt(10, nullptr, nullptr, g_vectorZero, g_axisX, 1);
        if (c.deaths)
        {
            EXPECT_EQ(e->m_deaths, 1) << "Die runs once";
            EXPECT_EQ(e->m_health, 0.0f);
        }
        e->Release();
    }
}

TEST(ObjEntity, DeathActivatesItsTargets)
{
    cObjManager manager;
    cTestThing* victim = NewThing(manager);
    // The door has to be in the victim's manager, since targets are searched for there.
    cTestThing* door = NewThing(manager, "door");
    victim->ParseKey("use when die", "door");
    victim->Hurt(1, nullptr, nullptr, g_vectorZero, g_axisX, 1);
    ASSERT_EQ(door->m_uses.size(), 1u);
    EXPECT_EQ(door->m_uses[0].mode, 1);
    // The dead entity itself is the activator, not the attacker, which is null here.
    EXPECT_EQ(door->m_uses[0].activator, victim);
}

TEST(ObjEntity, ReleaseDeletesOnceAtZero)
{
    cObjEntity* e = SNEW cObjEntity;
    e->AddRef();
    // Release returns the references left, so 0 tells the caller that the entity is gone and the
    // pointer must not be used again.
    EXPECT_EQ(e->Release(), 1);
    // The counter is static and shared by all entities, so the test compares with its value just
    // before the last Release.
    const int before = cObjEntity::s_deletedCount;
    EXPECT_EQ(e->Release(), 0);
    EXPECT_EQ(cObjEntity::s_deletedCount, before + 1);

    // A count already at 0 is an error report and nothing is deleted.
    cObjEntity* broken = SNEW cObjEntity;
    broken->m_refCount = 0;
    EXPECT_THROW(broken->Release(), cBackTraceException);
    EXPECT_EQ(cObjEntity::s_deletedCount, before + 1);
    // The count is put back to 1 so that the final Release can delete the entity normally.
    broken->m_refCount = 1;
    broken->Release();
}

TEST(ObjEntity, KindTestsFollowTheParents)
{
    EnsureTestClasses();
    // Both tests climb from the object's class to its parents, but IsEntityKindOf compares script
    // names and IsClassKindOf compares C++ class names. Script names are case-sensitive here,
    // unlike key names and target names. "cTestChild2" shows that a longer name with the same
    // beginning is no match.
    cObjEntity* child = cTestChild::s_replicator.CreateObject();
    EXPECT_EQ(child->IsEntityKindOf("test_child"), 1);
    EXPECT_EQ(child->IsEntityKindOf("test_thing"), 1);
    EXPECT_EQ(child->IsEntityKindOf("base_entity"), 1);
    EXPECT_EQ(child->IsEntityKindOf("test_item"), 0);
    EXPECT_EQ(child->IsEntityKindOf("TEST_THING"), 0);
    EXPECT_EQ(child->IsClassKindOf("cTestThing"), 1);
    EXPECT_EQ(child->IsClassKindOf("cObjEntity"), 1);
    EXPECT_EQ(child->IsClassKindOf("cTestChild2"), 0);
    child->Release();
}

TEST(ObjEntity, FindNextTargetVisitsEachMatchOnce)
{
    cObjManager manager;
    cTestThing* source = NewThing(manager);
    source->SetTargetEntity("Lamp");
    cTestThing* a = NewThing(manager, "lamp");
    NewThing(manager, "other");
    cTestThing* b = NewThing(manager, "LAMP");
    NewThing(manager);
    std::vector<cObjEntity*> seen;
    // Null starts the search at the first slot, and passing the last match goes on after it. If
    // the given entity were searched again, this loop would never end.
    for (cObjEntity* e = source->FindNextTarget(nullptr); e; e = source->FindNextTarget(e))
        seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<cObjEntity*>{a, b}));
    EXPECT_EQ(source->FindByTargetName("lAmP"), a);
    EXPECT_EQ(source->FindByTargetName("none"), nullptr);
    // A null target matches nothing, not even the entity above that was added without a target
    // name.
    source->SetTargetEntity(nullptr);
    EXPECT_EQ(source->FindNextTarget(nullptr), nullptr);
    // This entity is in no manager, so it has nothing to search and both lookups return null.
    cObjEntity* loose = SNEW cObjEntity;
    loose->SetTargetEntity("lamp");
    EXPECT_EQ(loose->FindNextTarget(nullptr), nullptr);
    EXPECT_EQ(loose->FindByTargetName("lamp"), nullptr);
    loose->Release();
}

TEST(ObjEntity, ActivateTargetsSplitsAtCommas)
{
    cObjManager manager;
    cTestThing* source = NewThing(manager);
    cTestThing* a = NewThing(manager, "alpha");
    cTestThing* b1 = NewThing(manager, "beta");
    cTestThing* b2 = NewThing(manager, "Beta");
    // Spaces belong to the name, so " alpha" and "alpha" are different targets.
    cTestThing* spaced = NewThing(manager, " alpha");
    cTestThing* blank = NewThing(manager, "");
    // The list splits into "alpha", "", "BETA" and "alpha". The first and last use a once each,
    // "BETA" uses both betas because case is ignored, and the empty part is skipped rather than
    // matched with the blank name.
    EXPECT_EQ(source->ActivateTargets(3, "alpha,,BETA,alpha"), 1);
    EXPECT_EQ(a->m_uses.size(), 2u) << "named twice, used twice";
    EXPECT_EQ(b1->m_uses.size(), 1u);
    EXPECT_EQ(b2->m_uses.size(), 1u);
    EXPECT_EQ(spaced->m_uses.size(), 0u);
    EXPECT_EQ(blank->m_uses.size(), 0u);
    EXPECT_EQ(a->m_uses[0].mode, 3);
    EXPECT_EQ(a->m_uses[0].activator, source);
    source->ActivateTargets(1, " alpha");
    EXPECT_EQ(spaced->m_uses.size(), 1u);
    EXPECT_EQ(a->m_uses.size(), 2u);
    // Null and empty lists also return 1, so the result does not tell whether anything was used.
    EXPECT_EQ(source->ActivateTargets(1, nullptr), 1);
    EXPECT_EQ(source->ActivateTargets(1, ""), 1);
    // A part longer than 255 characters is cut to 255.
    const std::string longName(300, 'x');
    cTestThing* cut = NewThing(manager, std::string(255, 'x').c_str());
    source->ActivateTargets(1, longName.c_str());
    EXPECT_EQ(cut->m_uses.size(), 1u);

    source->SetTargetEntity("beta,alpha,beta");
    // Targets are collected part by part and, within a part, in slot order. Duplicates stay, so
    // "beta,alpha,beta" gives five entries.
    source->AcquireTargets();
    std::vector<cObjEntity*> targets;
    for (int i = 0; i < source->m_targets.Count(); ++i)
        targets.push_back(*source->m_targets.Get(i));
    EXPECT_EQ(targets, (std::vector<cObjEntity*>{b1, b2, a, b1, b2}));
    source->SetTargetEntity("");
    // The old targets are dropped first, so an empty list leaves none behind.
    source->AcquireTargets();
    EXPECT_EQ(source->m_targets.Count(), 0);
}

TEST(ObjEntity, ImpulseGoesToTheBody)
{
    cObjEntity* e = SNEW cObjEntity;
    e->Impulse(g_vectorZero, cVector3(0, 0, 2), 5.0f); // no body: nothing
    cRecordingBody* body = SNEW cRecordingBody;
    e->m_physModel = body;
    // The direction is normalised before scaling: (0, 0, 2) with strength 5 gives z = 5, not 10.
    // The position (9, 9, 9) does not show in the offset's x or z.
    e->Impulse(cVector3(9, 9, 9), cVector3(0, 0, 2), 5.0f);
    // A zero direction has no length to divide by; the body still gets the call, but with a zero
    // impulse instead of NaN.
    e->Impulse(g_vectorZero, cVector3(0, 0, 0), 5.0f);
    ASSERT_EQ(body->m_impulses.size(), 2u);
    EXPECT_FLOAT_EQ(body->m_impulses[0].z, 5.0f);
    EXPECT_EQ(body->m_offsets[0].x, 0.0f);
    EXPECT_EQ(body->m_offsets[0].z, 0.0f);
    EXPECT_EQ(body->m_impulses[1].z, 0.0f);
    e->Release();
}

TEST(ObjEntity, PhysicsLinkAndUnlink)
{
    // The world must outlive the entity, because deleting the body takes it out of the world.
    cPhysManager world(4, 0);
    cObjEntity* e = SNEW cObjEntity;
    e->LinkWithPhysics(&world); // no body: nothing
    EXPECT_EQ(world.m_nObjects, 0);
    cRecordingBody* body = SNEW cRecordingBody;
    e->m_physModel = body;
    e->LinkWithPhysics(nullptr);
    EXPECT_EQ(body->m_physManager, nullptr);
    e->LinkWithPhysics(&world);
    EXPECT_EQ(body->m_physManager, &world);
    EXPECT_EQ(body->m_entity, e);
    // The index kept in the body leads back to the same object in the world, so removal can find
    // its slot.
    EXPECT_EQ(world.GetObject(body->m_body->m_index), body);
    // Linking again to the same world must not add the body a second time.
    e->LinkWithPhysics(&world);
    EXPECT_EQ(world.m_nObjects, 1);
    e->UnlinkWithPhysics(0);
    EXPECT_EQ(e->m_physModel, body) << "kept without the delete flag";
    EXPECT_EQ(world.m_nObjects, 0);
    e->LinkWithPhysics(&world);
    EXPECT_EQ(world.m_nObjects, 1);
    e->Release(); // deletes the body and takes it out of the world
    EXPECT_EQ(world.m_nObjects, 0);
}

TEST(ObjEntity, UpdateAndBounds)
{
    cObjEntity* e = SNEW cObjEntity;
    e->Update(0.25f);
    e->Update(0.5f);
    EXPECT_DOUBLE_EQ(e->m_lifeTime, 0.75);
    e->m_localBound = tAABB{{-1, 0, -2}, {1, 3, 2}};
    // UpdateAABB moves the local box to the position: min x is 10 - 1 = 9, max y is 20 + 3 = 23
    // and min z is 30 - 2 = 28.
    e->SetPos(cVector3(10, 20, 30));
    e->UpdateAABB();
    EXPECT_EQ(e->m_bound.m_min.x, 9.0f);
    EXPECT_EQ(e->m_bound.m_max.y, 23.0f);
    EXPECT_EQ(e->m_bound.m_min.z, 28.0f);
    cVector3 gun;
    // GetGunPos fills the caller's vector and returns a reference to that same vector, so the
    // result lives only as long as the argument. For the base entity the height is that of the
    // position, with no offset.
    EXPECT_EQ(&e->GetGunPos(gun), &gun);
    EXPECT_EQ(gun.y, 20.0f);
    e->Release();
}

TEST(ObjEntity, BlockNodesBuildsTheGridBox)
{
    cServicesScope services;
    // A cell size of 1 makes half a cell 0.5, the figure used in the sums below.
    g_gridCalls.m_cell = 1.0f;
    cObjEntity* e = SNEW cObjEntity;
    e->m_bound = tAABB{{0.2f, -1.0f, 1.0f}, {2.9f, 4.0f, 1.4f}};
    e->BlockNodes(nullptr, 1);
    EXPECT_EQ(g_gridCalls.m_updates, 0);
    e->BlockNodes(AsGrid(&g_gridCalls), 1);
    EXPECT_EQ(g_gridCalls.m_updates, 1);
    // x: ceil(0.2) = 1, 1 - 0.2 > 0.5 so 1 - 0.5 - 1 = -0.5; floor(2.9) = 2, 0.9 > 0.5 so 2 + 0.5
    // + 1.
    EXPECT_FLOAT_EQ(e->m_blockBox.m_min.x, -0.5f);
    EXPECT_FLOAT_EQ(e->m_blockBox.m_max.x, 3.5f);
    // z: ceil(1.0) = 1, 0 <= 0.5 so 0.5; floor(1.4) = 1, 0.4 <= 0.5 so 1.5.
    EXPECT_FLOAT_EQ(e->m_blockBox.m_min.z, 0.5f);
    EXPECT_FLOAT_EQ(e->m_blockBox.m_max.z, 1.5f);
    // Only x and z are fitted to the grid; the height is copied unchanged. The bound itself is
    // also remembered unrounded, as the 2.9 below shows.
    EXPECT_EQ(e->m_blockBox.m_min.y, -1.0f);
    EXPECT_EQ(e->m_blockBox.m_max.y, 4.0f);
    EXPECT_EQ(e->m_lastBlockBound.m_max.x, 2.9f);
    e->BlockNodes(AsGrid(&g_gridCalls), 0);
    EXPECT_EQ(g_gridCalls.m_releases, 1);
    EXPECT_EQ(e->m_blockBox.m_max.x, 0.0f);
    e->BlockNodes(AsGrid(&g_gridCalls), 1);
    // Destroying a blocking entity gives its nodes back even when it is dead.
    e->m_bDead = 1;
    // On a dead entity an explicit unblock does nothing, so the count stays at 1. The release
    // comes with the deletion below.
    e->BlockNodes(AsGrid(&g_gridCalls), 0);
    EXPECT_EQ(g_gridCalls.m_releases, 1);
    e->Release();
    EXPECT_EQ(g_gridCalls.m_releases, 2);
}

TEST(ObjEntity, RemovalUnlinksFromTheLeaves)
{
    cServicesScope services;
    cObjManager manager;
    cTestThing* linked = NewThing(manager);
    // The extra reference keeps the entity alive after removal, so its link fields can still be
    // read.
    linked->AddRef();
    // A head other than -1 marks the entity as linked, so setting the field is enough to make
    // removal clear the links.
    linked->m_leafLinkHead = 3;
    manager.RemoveEntity2(linked, 1);
    EXPECT_EQ(g_gridCalls.m_clears, 1);
    EXPECT_EQ(linked->m_leafLinkHead, -1);
    // The leaf head is already -1 here, so the cache head alone has to make deletion clear the
    // links a second time.
    linked->m_cacheLinkHead = 2;
    linked->Release();
    EXPECT_EQ(g_gridCalls.m_clears, 2);
}

TEST(ObjEntity, EntitiesInSphereNeedTheFlagAndTheSight)
{
    cServicesScope services;
    cObjManager manager;
    cTestThing* centre = NewThing(manager);
    cTestThing* near = NewThing(manager);
    cTestThing* far = NewThing(manager);
    cTestThing* unflagged = NewThing(manager);
    // An entity needs bit 0x10 to be reported. The unflagged one is the closest, at distance 1,
    // and is still left out.
    centre->m_flags |= 0x10;
    near->m_flags |= 0x10;
    far->m_flags |= 0x10;
    // (3, 4) is exactly 5 away and counts as inside, while (3, 4.1) is about 5.08 away and does
    // not. The null tree passed below means that no sight check is made.
    near->m_pos.Set(3, 4, 0);
    far->m_pos.Set(3, 4.1f, 0);
    unflagged->m_pos.Set(1, 0, 0);
    cObjEntity* out[8];
    EXPECT_EQ(centre->GetEntitiesInSphere(out, 8, 5.0f, nullptr), 1);
    EXPECT_EQ(out[0], near);
    tFakeTree tree;
    tree.m_manager = &manager;
    // Every line is now reported as blocked, so the entity found before drops out.
    tree.m_linesClear = false;
    EXPECT_EQ(centre->GetEntitiesInSphere(out, 8, 5.0f, AsTree(&tree)), 0);
    cObjEntity* loose = SNEW cObjEntity;
    EXPECT_EQ(loose->GetEntitiesInSphere(out, 8, 5.0f, nullptr), 0);
    loose->Release();
}

// The scan measures from the query point, never from the asking entity.
TEST(ObjEntity, SphereScanMeasuresFromThePoint)
{
    cObjManager manager;
    cTestThing* asker = NewThing(manager);
    cTestThing* target = NewThing(manager);
    // Asker and query point are far apart: measured from the asker, the target would lie about 90
    // away and be missed. Neither has bit 0x10 set, so this query does not ask for it. m_dist2 is
    // the squared distance.
    asker->m_pos.Set(100, 0, 0);
    target->m_pos.Set(10, 0, 1);
    tEntityInSphere out[4];
    ASSERT_EQ(asker->RetEntitiesInSphere(cVector3(10, 0, 0), out, 4, 2.0f, nullptr), 1);
    EXPECT_EQ(out[0].m_entity, target);
    EXPECT_FLOAT_EQ(out[0].m_dist2, 1.0f);
    EXPECT_EQ(asker->RetEntitiesInSphere(cVector3(100, 0, 0), out, 4, 2.0f, nullptr), 0)
        << "never itself";
    cObjEntity* loose = SNEW cObjEntity;
    EXPECT_EQ(loose->RetEntitiesInSphere(cVector3(10, 0, 0), out, 4, 2.0f, nullptr), 0);
    loose->Release();
}

// On a level, the leaf path finds what the scan finds (the leaf path may add the asker).
TEST(ObjEntity, SphereLeafPathEqualsScanPath)
{
    cServicesScope services;
    cObjManager manager;
    tFakeTree tree;
    tree.m_manager = &manager;
    // random(90) gives values from -45 to 45, so the things and query points all lie inside this
    // level and the leaf path can answer.
    tree.m_level = tAABB{{-50, -50, -50}, {50, 50, 50}};
    // A fixed seed gives the same layout on each run with the same C library, so a failure can be
    // repeated.
    srand(7);
    auto random = [](float range) { return (rand() / float(RAND_MAX) - 0.5f) * range; };
    std::vector<cTestThing*> things;
    for (int i = 0; i < 300; ++i)
    {
        cTestThing* t = NewThing(manager);
        t->m_pos.Set(random(90), random(90), random(90));
        t->m_localBound = tAABB{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        // Writing m_pos directly does not move m_bound, so the box has to be brought up to date
        // before the tree is asked.
        t->UpdateAABB();
        things.push_back(t);
    }
    // The arrays are static to keep them off the stack, and 1024 entries are more than the 300
    // things could fill.
    static tEntityInSphere leaf[1024], scan[1024];
    int compared = 0;
    for (int q = 0; q < 200; ++q)
    {
        cTestThing* asker = things[q];
        const cVector3 point(random(90), random(90), random(90));
        // The radius comes to 15 plus or minus 10, so from 5 to 25.
        const float radius = 5 + random(20) + 10;
        const int calls = tree.m_entsInBoundCalls;
        const int nLeaf = asker->RetEntitiesInSphere(point, leaf, 1024, radius, AsTree(&tree));
        const int nScan = asker->RetEntitiesInSphere(point, scan, 1024, radius, nullptr);
        // Exactly one bound query shows that the first call took the leaf path and the second,
        // with no tree, did not.
        EXPECT_EQ(tree.m_entsInBoundCalls, calls + 1);
        // Sets are compared because the two paths may report in different orders. The asker is
        // skipped on the leaf side only, since the scan leaves it out already.
        std::set<cObjEntity*> a, b;
        for (int i = 0; i < nLeaf; ++i)
            if (leaf[i].m_entity != asker)
                a.insert(leaf[i].m_entity);
        for (int i = 0; i < nScan; ++i)
            b.insert(scan[i].m_entity);
        EXPECT_EQ(a, b) << q;
        compared += nScan;
    }
    // This guards against a run in which nearly all results were empty and the sets matched
    // trivially.
    EXPECT_GT(compared, 100);
    // The second form on the leaf path drops what is out of sight.
    tree.m_linesClear = false;
    EXPECT_EQ(things[0]->RetEntitiesInSphere2(things[1]->m_pos, leaf, 1024, 1.0f, AsTree(&tree)),
              0);
    tree.m_linesClear = true;
    EXPECT_GE(things[0]->RetEntitiesInSphere2(things[1]->m_pos, leaf, 1024, 1.0f, AsTree(&tree)),
              1);
    // Outside the level the scan answers.
    EXPECT_EQ(things[0]->RetEntitiesInSphere(cVector3(500, 0, 0), leaf, 1024, 1.0f, AsTree(&tree)),
              0);
    // The radius covers the whole level, but the result stops at the array's capacity of 1.
    EXPECT_EQ(things[0]->RetEntitiesInSphere(things[1]->m_pos, leaf, 1, 1000.0f, AsTree(&tree)), 1);
}
} // namespace
