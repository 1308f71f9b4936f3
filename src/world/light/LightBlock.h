#pragma once
// The static light block of a level's LIGHT chunk is outside input: the light engine walks it by
// each light's own size and switches surfaces by the links it names. CheckStaticLightBlock
// proves, before any light reads it, that the walk stays inside the block and every link stays
// inside the level:
// - the ambient colour and the light count fit, and the lights end where the block ends (or
//   four bytes before, the light engine's own GetSize);
// - every light's type is 0, 1 or 3, and every directional light stands before every other;
// - every record, its link count and its links lie inside the block;
// - every linked surface exists and has a light map, every bit is 0..31, and the highest variant
//   the bits linked to a surface can form (first record + OR of its bits) is a record of the
//   level.

#include "world/bsp/BspRecords.h"

#include <cstddef>
#include <cstdint>

// 1 sound; 0 with the reason in why.
int CheckStaticLightBlock(const uint8_t* block, int size, const tBspSurface* surfaces,
                          int surfaceCount, int lightMapCount, char* why, size_t whySize);

// The record length of a light of the type with n links, -1 for an unknown type.
int StaticLightRecordSize(int type, int64_t links);
