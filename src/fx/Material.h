#pragma once
// The material table (world/decal/MaterialRecord.h: the record), by the material number a
// surface's shader script sets. The values belong to the code; SetMaterials writes them at every
// level load. Global, main thread only.

#include "world/decal/MaterialRecord.h"

extern tMaterial g_materials[kMaterialCount];

// Fills all 32 records; calling it again gives the same table.
void SetMaterials();
