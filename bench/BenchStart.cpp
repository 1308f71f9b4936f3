// Linked into every benchmark: the layers' start-up interfaces filled in as the game's start does
// (the entity registry's class list among them), before the first benchmark runs.
#include "app/LayerServices.h"

namespace
{
const int s_layersInstalled = (InstallLayerServices(), 0);
}
