// Linked into every fuzz target: the layers' start-up interfaces filled in as the game's start
// does (the entity registry's class list among them), before the first input.
#include "app/LayerServices.h"

namespace
{
const int s_layersInstalled = (InstallLayerServices(), 0);
}
