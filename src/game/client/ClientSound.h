#pragma once
// The game client's sound tables: the cache of the server's sounds by cache index, the sounds
// started for entities (kept at their entities each frame), and the sound sets of bullet
// impacts, shell casings and breaks chosen by surface material.
//
// Promises:
// - Every index that came from the wire is checked against its table before use.
// - An entity sound names its entity by (slot, serial), never by pointer, so a new entity at
//   the old slot is not taken for the old one.
// - Nothing here allocates per played message.
// Owned by cQVClient; main thread only.

#include <cstdint>

inline constexpr int kClientSoundCache = 512;
inline constexpr int kClientEntitySounds = 512;

// One cached sound: the template every play duplicates.
struct tClientSoundEntry
{
    int32_t m_sound = -1;
    char* m_path = nullptr;
    int32_t m_loadFlags = 0;
    float m_minDistance = -1.0f; // negative: not positional
    int32_t m_variant = -1;      // the outdoor variant of a shot, -1 for none
    int32_t m_shootSound = 0;
    int32_t m_recordFlag = 1;
};

struct tClientEntitySound
{
    int32_t m_inUse = 0;
    int32_t m_entity = -1;
    int32_t m_serial = 0;
    int32_t m_playId = 0;
    int32_t m_headHeight = 0;
};

// The material sound sets, in the order clLoadMaterialSounds fills them.
enum eMaterialSoundSet
{
    MSET_OTHER_HITS = 0,
    MSET_GLASS_HITS,
    MSET_WOOD_HITS,
    MSET_THIN_METAL_HITS,
    MSET_HEAVY_METAL_HITS,
    MSET_GROUND_HITS,
    MSET_CONCRETE_HITS,
    MSET_WATER_HITS,
    MSET_WOOD_SHELLS,
    MSET_CONCRETE_SHELLS,
    MSET_FLESH_HITS,
    MSET_WATER_ROLLOVER,
    MSET_BREAK_GLASS,
    MSET_ELECTRIC,
    MSET_COUNT,
};

// What the client refused or could not play, for tests and the statistics.
struct tClientSoundCounters
{
    int m_badCacheIndex = 0; // a load record or play message beyond the cache
    int m_emptyEntry = 0;    // a play message whose entry holds no sound
    int m_refusedName = 0;   // a dialog file name that could leave the data folder
    int m_hitsThrottled = 0; // impacts within 0.1 s of the last hit sound
};

struct tClientSoundTables
{
    tClientSoundEntry m_cache[kClientSoundCache];
    tClientEntitySound m_entitySounds[kClientEntitySounds];
    int32_t m_sets[MSET_COUNT];
    float m_lastHitTime = -1000.0f;
    tClientSoundCounters m_counters;
};

// The maximum distance of a positional sound: 20 x r up to r = 3, else 300.
float CalcMaxDistance(float minDistance);
// The environment factor (parameter 8) of a sound by its minimum distance.
void SetEnvironmentFactor(int sound, float minDistance);
// The outdoor variant of a shot's path: 1 and the variant in out (size bytes), else 0.
int GetVariant(const char* path, char* out, int size);
// Whether the path names one of the shoot sounds.
int IsShootSound(const char* path);
// The material set of a bullet impact's surface type; -1 for the silent type 14.
int HitSoundSet(int surfaceType);
// Whether a dialog file name from a server stays inside the data folder: relative, no ".."
// component, no drive letter or leading separator, shorter than 260 characters.
int IsSafeSoundFileName(const char* name);
