/*
 * Hands tests one shared AI replicator, passing it for registration on every call.
 */
#include "TestBaseAI.h"

#include "ObjectsTestSupport.h"
#include "entity/EntityReplicator.h"
#include "support/EntityRegistration.h"

cEntityReplicator* TestBaseAIReplicator()
{
    // Static, so the returned address outlives the call.
    static cEntityReplicator s_baseAI = {
        "cObjBaseAI", 0, "obj_baseai", -1, nullptr, nullptr, 2, 0, "test AI base", ""};
    objtest::RegisterObjectTestClasses();
    zrtest::RegisterTestEntityClass(&s_baseAI, &cObjCharacter::s_replicator, nullptr);
    return &s_baseAI;
}
