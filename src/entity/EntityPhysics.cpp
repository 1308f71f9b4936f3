/*
 * Keeps one pointer to the caller's table without copying it, so the table must outlive its use;
 * EntityPhysics reports an error while it is null.
 */
#include "entity/EntityPhysics.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

namespace
{
const tEntityPhysics* s_entityPhysics = nullptr;
}

void SetEntityPhysics(const tEntityPhysics* table)
{
    s_entityPhysics = table;
}

const tEntityPhysics& EntityPhysics()
{
    GUARD("EntityPhysics");
    if (!s_entityPhysics)
        RAISE_ERROR(LOG_SYSTEM, "An entity's body was used before the physics was started\n");
    return *s_entityPhysics;
    UNGUARD;
}
