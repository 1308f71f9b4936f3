#pragma once
// Registering the tests' entity classes beside the game's own. The game's classes come first
// (RegisterEntityClasses); a test class then takes the next id. A test class whose script name
// the game already registers would hide the real class: that fails the running test, so the
// tests move to the real class when it comes.

#include "entity/EntityReplicator.h"

namespace zrtest
{
// The class id; the same id again for a replicator registered before; -1 (and a test failure)
// when the game's list holds a class of that script name.
int RegisterTestEntityClass(cEntityReplicator* replicator, cEntityReplicator* parent,
                            tEntityFactory factory);
} // namespace zrtest
