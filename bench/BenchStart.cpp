// Linked into every benchmark: the start-up interfaces of the layers it links filled in as the
// game's start does (the entity registry's class list among them when it links the objects),
// before the first benchmark runs.
#include "support/LayerStart.h"

namespace
{
const int s_layersInstalled = (InstallLinkedLayerServices(), 0);
}
