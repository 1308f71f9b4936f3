#include "entity/EntityServices.h"

// Empty until the owning subsystems install their functions.
tEntityServices g_entityServices = {};
