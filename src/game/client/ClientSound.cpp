// cQVClient's sounds: the server's cached sounds loaded under the same cache indices, plays by
// play id, entity sounds kept at their entities, music tracks, dialog voices, and the surface
// sounds of bullet impacts and shell casings from the material sound sets.
#include "game/client/ClientSound.h"

#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "fx/FXClientServices.h"
#include "game/GameFlags.h"
#include "game/GameMessages.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The sound interface's parameters the client sets.
enum
{
    SP_LOOP = 1,
    SP_LEVEL = 3,
    SP_RELATIVE = 4,
    SP_GAIN = 7,
    SP_ENVIRONMENT = 8,
    SP_DISPOSABLE = 15,
    SP_PLAY_ID = 16,
    // Read and not set here: LoadSound asks it whether the file of a variant was found.
    SP_LOADED = 18,
    SP_PLAYED = 19,
    SP_CATEGORY_GAIN = 20,
    SP_MIN_DISTANCE = 25,
    SP_MAX_DISTANCE = 26,
    // Set on a sound this is the place of the sound; Get without a sound reads the listener's
    // position under the same number.
    SP_POSITION = 27,
    SP_RECORD_FLAG = 40,
};

// Used together with SP_RELATIVE, so it is a place one unit ahead of the listener and not a point
// in the level.
const cVector3 kInFront(0, 0, 1);
constexpr float kHeadOffset = 1.6f;
constexpr float kFootOffset = 0.2f;
// The least time between two bullet hit sounds, measured by m_timeSinceGameStart.
constexpr float kHitSpacing = 0.1f;
// Moves a hit sound off the surface along its normal, so that it does not lie in the wall itself.
constexpr float kHitNormalOffset = 0.05f;

struct tVariantPair
{
    // Both parts of a pair must have the same length, because GetVariant writes the second over
    // the first in place.
    const char* m_from;
    const char* m_to;
};
// The first pair whose first part occurs wins; "p1_e_s" appears twice, so the order decides.
const tVariantPair kVariants[] = {
    {"p1_e_s", "p1_e_r"}, {"p1_s", "p1_r"},     {"p1_e_s", "p1_e_r"}, {"ara_s", "ara_r"},
    {"pb_e_s", "pb_e_r"}, {"pb_s", "pb_r"},     {"arg_s", "arg_r"},   {"pg_e_s", "pg_e_r"},
    {"pg_s", "pg_r"},     {"arl_s", "arl_r"},   {"lb_s", "lb_r"},     {"arm_s", "arm_r"},
    {"smgm_s", "smgm_r"}, {"shm_s", "shm_r"},   {"smgk_s", "smgk_r"}, {"pp_e_s", "pp_e_r"},
    {"pp_s", "pp_r"},     {"srp_s", "srp_r"},   {"shr_s", "shr_r"},   {"rl_s", "rl_r"},
    {"srs_s", "srs_r"},   {"pk_s", "pk_r"},     {"as_s", "as_r"},     {"pu_s", "pu_r"},
    {"pu_e_s", "pu_e_r"}, {"smgu_s", "smgu_r"},
};

// IsShootSound looks for these anywhere in a path and ignores case, so the folder in front does
// not matter.
const char* const kShootSounds[] = {
    "p1_e_s.wav", "p1_s.wav",   "ara_f.wav",  "ara_s.wav",  "as_s.wav",   "pb_e_s.wav",
    "pb_s.wav",   "arg_f.wav",  "arg_s.wav",  "pg_e_s.wav", "pg_s.wav",   "pk_s.wav",
    "arl_f.wav",  "arl_s.wav",  "arm_f.wav",  "arm_s.wav",  "smgm_f.wav", "smgm_s.wav",
    "moss_s.wav", "smgk_f.wav", "smgk_s.wav", "smgs_f.wav", "pp_e_s.wav", "pp_s.wav",
    "srp_s.wav",  "shr_s.wav",  "srs_s.wav",  "pu_e_s.wav", "pu_s.wav",   "smgu_f.wav",
    "smgu_s.wav",
};

// One material sound set: its files "<prefix><n><suffix>" for n = 1..count.
struct tMaterialSet
{
    // The index into m_sets and into the table of sets to load; the rows are found by this value
    // and not by their place.
    int m_set;
    const char* m_prefix;
    int m_count;
    int m_gain;
    // Serves as the minimum distance, as the input of the environment factor and, times 300, as
    // the maximum distance.
    float m_factor;
};
const tMaterialSet kMaterialSets[MSET_COUNT] = {
    {MSET_OTHER_HITS, "Sound\\Hits\\Other", 3, 50, 1.4f},
    {MSET_GLASS_HITS, "Sound\\Hits\\Glass", 3, 50, 1.4f},
    {MSET_WOOD_HITS, "Sound\\Hits\\Wood", 4, 50, 1.4f},
    {MSET_THIN_METAL_HITS, "Sound\\Hits\\metal_thin", 4, 50, 1.4f},
    {MSET_HEAVY_METAL_HITS, "Sound\\Hits\\metal_heavy", 3, 50, 1.4f},
    {MSET_GROUND_HITS, "Sound\\Hits\\ground", 3, 50, 1.4f},
    {MSET_CONCRETE_HITS, "Sound\\Hits\\concrete", 3, 50, 1.4f},
    {MSET_WATER_HITS, "Sound\\Hits\\water", 2, 100, 0.8f},
    {MSET_WOOD_SHELLS, "Sound\\Shells\\wood_", 3, 100, 0.3f},
    {MSET_CONCRETE_SHELLS, "Sound\\Shells\\concrete_", 3, 100, 0.3f},
    {MSET_FLESH_HITS, "Sound\\Hits\\flesh", 3, 100, 1.2f},
    {MSET_WATER_ROLLOVER, "Sound\\Rollover\\water", 2, 100, 0.8f},
    {MSET_BREAK_GLASS, "Sound\\Brk\\Glass", 2, 100, 2.8f},
    {MSET_ELECTRIC, "Sound\\Brk\\el", 1, 100, 2.8f},
};

// Needs the sound interface; clLoadMaterialSounds, which calls it, has returned before this when
// there is none.
int LoadMaterialSound(const char* path, int gain, float factor)
{
    cQVSoundInterface& si = *g_soundInterface;
    const int sound = si.NewSound(path, 0xF4, 1, 1, 0);
    si.Set(sound, SP_GAIN, gain);
    SetEnvironmentFactor(sound, factor);
    si.Set(sound, SP_MIN_DISTANCE, factor);
    si.Set(sound, SP_MAX_DISTANCE, factor * 300.0f);
    return sound;
}

// The entry owns its path. Free it before the entry is overwritten, or the pointer is lost.
void FreePath(tClientSoundEntry& entry)
{
    GUARD("FreeSoundPath");
    if (entry.m_path)
        SFREE(entry.m_path);
    entry.m_path = nullptr;
    UNGUARD;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The effect entities' casing sound goes to the running client.
void FXPlayShellSound(int material, const cVector3& position)
{
    // The hook stays installed after ClSoundInit, so a casing may land when no client runs; it is
    // then silent.
    if (g_client)
        g_client->ClPlayShellSound(material, position);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers.

float CalcMaxDistance(float minDistance)
{
    // Up to 3 the reach grows with the distance: 2 gives 40 and 3 gives 60. Anything above 3 jumps
    // to 300. Used for the copies that are played; the loaded sounds themselves get 300 times
    // their minimum distance.
    return minDistance <= 3.0f ? minDistance * 20.0f : 300.0f;
}

void SetEnvironmentFactor(int sound, float minDistance)
{
    if (!g_soundInterface)
        return;
    // The factor is 30 plus 20 per unit: 0 gives 30 and 2 gives 70. At 4 the formula reaches 110,
    // the value held from there on.
    if (minDistance > 4.0f)
        g_soundInterface->Set(sound, SP_ENVIRONMENT, 110);
    else
        g_soundInterface->Set(sound, SP_ENVIRONMENT, int(minDistance * 20.0f + 30.0f));
}

// Writes the path of the second version of a sound: "p1_s.wav" becomes "p1_r.wav". Returns 0 and
// leaves out untouched when no pair occurs in the path or the buffer is too small.
int GetVariant(const char* path, char* out, int size)
{
    if (!path || !out || size <= 0)
        return 0;
    for (const tVariantPair& pair : kVariants)
    {
        const char* at = stristr(path, pair.m_from);
        if (!at)
            continue;
        const size_t length = strlen(path);
        // The 1 is for the terminator. A path that does not fit ends the search, since another
        // pair would give the same length.
        if (length + 1 > size_t(size))
            return 0;
        memcpy(out, path, length + 1);
        // Only the matched letters are overwritten; the rest of the name and the terminator stay
        // from the copy.
        memcpy(out + (at - path), pair.m_to, strlen(pair.m_to));
        return 1;
    }
    return 0;
}

// LoadSound keeps the answer in the cache entry, so this search through the names is not made at
// every shot.
int IsShootSound(const char* path)
{
    if (!path)
        return 0;
    for (const char* name : kShootSounds)
        if (stristr(path, name))
            return 1;
    return 0;
}

// Must agree with the table of present sets in clLoadMaterialSounds: a surface type sent to a set
// that was not loaded for it finds only -1 there.
int HitSoundSet(int surfaceType)
{
    switch (surfaceType)
    {
    case 1:
        return MSET_WOOD_HITS;
    case 2:
    case 10:
    case 12:
        return MSET_CONCRETE_HITS;
    case 3:
        return MSET_GLASS_HITS;
    case 4:
        return MSET_THIN_METAL_HITS;
    case 8:
        return MSET_GROUND_HITS;
    case 9:
        return MSET_HEAVY_METAL_HITS;
    case 11:
        return MSET_WATER_HITS;
    case 31:
        return MSET_FLESH_HITS;
    case 14:
        // No set at all: ClPlayHitSound plays nothing for this type.
        return -1;
    default:
        return MSET_OTHER_HITS;
    }
}

// Accepts a relative path only, with no step up to a parent folder. ClLoadAndPlaySound asks this
// before a name from a message reaches the sound interface.
int IsSafeSoundFileName(const char* name)
{
    if (!name || !name[0])
        return 0;
    // Looks at no more than 260 characters, so a name without an end is not followed further. The
    // longest accepted name has 259.
    const size_t length = strnlen(name, 260);
    if (length >= 260)
        return 0;
    // Refuses a path that starts at a root, and with the colon one that names a drive.
    if (IsSeparator(name[0]) || strchr(name, ':'))
        return 0;
    // No ".." component: between separators (or the ends), exactly two dots.
    const char* component = name;
    for (const char* p = name;; ++p)
        if (!*p || IsSeparator(*p))
        {
            // Tested at each separator and once more at the end, so a last component of ".." is
            // caught too. "a\..\b" is refused, while "a..b" and "..." pass, as they are ordinary
            // names.
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return 0;
            if (!*p)
                break;
            component = p + 1;
        }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The tables.

void cQVClient::ClSoundInit()
{
    GUARD("cQVClient::ClSoundInit");
    // Overwrites the entries without giving anything back, so sounds and paths that are still held
    // must go through ClSoundReleaseAll first.
    for (tClientSoundEntry& entry : m_sound.m_cache)
        entry = tClientSoundEntry();
    for (tClientEntitySound& e : m_sound.m_entitySounds)
        e = tClientEntitySound();
    for (int32_t& set : m_sound.m_sets)
        set = -1;
    // Far enough in the past that the first hit passes the spacing test even at time 0.
    m_sound.m_lastHitTime = -1000.0f;
    m_sound.m_counters = tClientSoundCounters();
    g_fxClientServices.PlayShellSound = FXPlayShellSound;
    UNGUARD;
}

void cQVClient::ClSoundReleaseAll()
{
    GUARD("cQVClient::ClSoundReleaseAll");
    for (tClientSoundEntry& entry : m_sound.m_cache)
    {
        // The sounds can be given back only while the interface exists, but the paths are the
        // client's own memory and are freed in either case.
        if (g_soundInterface)
        {
            if (entry.m_sound != -1)
                g_soundInterface->ReleaseSound(entry.m_sound);
            if (entry.m_variant != -1)
                g_soundInterface->ReleaseSound(entry.m_variant);
        }
        FreePath(entry);
        entry = tClientSoundEntry();
    }
    if (g_soundInterface)
    {
        g_soundInterface->RSRelease();
        g_soundInterface->SpeakerReleaseAll();
    }
    // RSRelease has ended the random sets, so their numbers must not be used again.
    for (int32_t& set : m_sound.m_sets)
        set = -1;
    UNGUARD;
}

// Fills one cache slot. A minimum distance of 0 or more makes a sound with a place in the level,
// with a variant if one exists; a negative one makes a plain sound. Returns 0 only for an index
// out of range: a missing sound interface still gives 1.
int cQVClient::LoadSound(int index, const char* path, int loadFlags, float minDistance,
                         int recordFlag)
{
    GUARD("cQVClient::LoadSound");
    // The index comes from the server's message and is checked before it touches the table.
    if (index < 0 || index >= kClientSoundCache)
    {
        LogPrintf(LOG_SOUND, "Client: sound cache index %d out of range\n", index);
        ++m_sound.m_counters.m_badCacheIndex;
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SOUND_INDEX);
        return 0;
    }
    tClientSoundEntry& entry = m_sound.m_cache[index];
    // A reload of an index gives its old sounds back first: nobody else holds their slots.
    if (g_soundInterface)
    {
        if (entry.m_sound != -1)
            g_soundInterface->ReleaseSound(entry.m_sound);
        if (entry.m_variant != -1)
            g_soundInterface->ReleaseSound(entry.m_variant);
    }
    FreePath(entry);
    entry = tClientSoundEntry();
    entry.m_minDistance = minDistance;
    // A null path is stored as an empty string, so the entry owns a path after every load.
    const size_t length = path ? strlen(path) : 0;
    entry.m_path = static_cast<char*>(SMALLOC(length + 1));
    memcpy(entry.m_path, path ? path : "", length + 1);
    entry.m_loadFlags = loadFlags;
    entry.m_recordFlag = recordFlag;
    // The path and the settings are noted, but without the interface no sound is made.
    if (!g_soundInterface)
        return 1;
    cQVSoundInterface& si = *g_soundInterface;
    if (minDistance >= 0.0f)
    {
        entry.m_sound = si.NewSound(entry.m_path, loadFlags, 1, 1, 0);
        si.Set(entry.m_sound, SP_RECORD_FLAG, recordFlag);
        si.Set(entry.m_sound, SP_MIN_DISTANCE, minDistance);
        si.Set(entry.m_sound, SP_MAX_DISTANCE, minDistance * 300.0f);
        SetEnvironmentFactor(entry.m_sound, minDistance);
        char variant[1024];
        if (GetVariant(entry.m_path, variant, sizeof variant))
        {
            entry.m_variant = si.NewSound(variant, loadFlags, 1, 1, 0);
            // Many sounds have no second file. The variant is kept only if its file was loaded;
            // otherwise it is given back, and -1 makes ClPlaySoundWithEnt use the ordinary sound.
            int loaded = 0;
            si.Geti(entry.m_variant, SP_LOADED, &loaded);
            if (!loaded)
            {
                si.ReleaseSound(entry.m_variant);
                entry.m_variant = -1;
            }
        }
        entry.m_shootSound = IsShootSound(entry.m_path);
    }
    else
        entry.m_sound = si.NewSound(entry.m_path, loadFlags, 0, 1, 0);
    return 1;
    UNGUARD;
}

// One load record: 1 when it was loaded; a record naming no listed file is skipped (0), with
// the log line when logMissing.
int cQVClient::LoadSoundRecord(const tSoundLoadRecord& record, bool logMissing)
{
    const char* name = nullptr;
    const int nameIndex = SoundRecordNameIndex(record);
    // The record carries an index into the list of sound names, not a name, so that list must have
    // arrived before.
    if (!GetSoundNameIdx(nameIndex, &name) || !name)
    {
        if (logMissing)
            LogPrintf(LOG_SOUND, "Client: could not find sound name with index %d\n", nameIndex);
        return 0;
    }
    // LoadSound copies the name, so the entry does not depend on the list afterwards.
    return LoadSound(SoundRecordCacheIndex(record), name, record.m_loadFlags,
                     DecodeSoundDistance(SoundRecordDistanceByte(record)), SoundRecordFlag(record));
}

// Returns 1 only if every record was read and loaded. A record with an unknown name makes the
// result 0, but the ones after it are still loaded.
int cQVClient::clLoadSoundList()
{
    GUARD("cQVClient::clLoadSoundList");
    const int count = ReadSoundListCount(m_reader);
    int allLoaded = 1;
    for (int i = 0; i < count; ++i)
    {
        tSoundLoadRecord record;
        // After a record cut short the reader's place is no longer sure, so the list ends here.
        if (!ReadSoundLoadRecord(m_reader, &record))
            return 0;
        if (!LoadSoundRecord(record, true))
            allLoaded = 0;
    }
    return allLoaded;
    UNGUARD;
}

void cQVClient::ClLoadNewSound()
{
    GUARD("cQVClient::ClLoadNewSound");
    tSoundLoadRecord record;
    if (ReadSoundLoadRecord(m_reader, &record))
        LoadSoundRecord(record, false);
    UNGUARD;
}

void cQVClient::ReceiveLoadSoundList()
{
    GUARD("cQVClient::ReceiveLoadSoundList");
    const int count = ReadSoundListCount(m_reader);
    // Unlike clLoadSoundList this reports nothing back: a record that names no listed file is
    // passed over without a log line.
    for (int i = 0; i < count; ++i)
        ClLoadNewSound();
    UNGUARD;
}

// Loads a hit set only if a shader of the level has a surface that uses it. Runs after the level's
// shaders are there, since they are what it looks through.
void cQVClient::clLoadMaterialSounds()
{
    GUARD("cQVClient::clLoadMaterialSounds");
    for (int32_t& set : m_sound.m_sets)
        set = -1;
    if (!g_soundInterface)
        return;
    // The surface types of the level's shaders (mesh copies and other buffer types skipped).
    bool seen[33] = {};
    if (shaderManager)
        for (int slot = 0; slot < cShaderManager::kMaxShaders; ++slot)
        {
            const cShader* shader = shaderManager->GetShader(slot);
            if (!shader || shader->m_nType != SHADER_BSP || shader->m_nBspSource >= 0)
                continue;
            const int type = shader->m_nMaterial;
            // Types 0 to 31 have a place of their own; anything else, such as -1 or 40, is
            // gathered in place 32.
            seen[type >= 0 && type < 32 ? type : 32] = true;
        }
    // Types from 13 up and those out of range have no hit set to themselves here, so any of them
    // calls for the general one.
    bool above12 = seen[32];
    for (int t = 13; t < 32; ++t)
        above12 = above12 || seen[t];
    // In the order of the MSET numbers, since it is read by m_set. The first seven depend on the
    // surfaces seen; the other seven, such as water, casings and flesh, are loaded for every
    // level.
    const bool present[MSET_COUNT] = {
        seen[0] || seen[5] || seen[6] || seen[7] || seen[11] || above12,
        seen[3],
        seen[1],
        seen[4],
        seen[9],
        seen[8],
        seen[2] || seen[10] || seen[12],
        true,
        true,
        true,
        true,
        true,
        true,
        true,
    };
    cQVSoundInterface& si = *g_soundInterface;
    for (const tMaterialSet& row : kMaterialSets)
    {
        if (!present[row.m_set])
            continue;
        const int set = si.RSAlloc();
        m_sound.m_sets[row.m_set] = set;
        // The file numbers start at 1: the glass row with a count of 3 loads Glass1.wav to
        // Glass3.wav. The random set holds them, and RSGet later picks from it.
        for (int n = 1; n <= row.m_count; ++n)
        {
            char path[64];
            snprintf(path, sizeof path, "%s%d.wav", row.m_prefix, n);
            si.RSPut(set, LoadMaterialSound(path, row.m_gain, row.m_factor));
        }
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Playing.

const tClientSoundEntry* cQVClient::PlayableEntry(int index)
{
    // Both refusals count towards the same refused-message total, but each has a counter of its
    // own: an index beyond the table here, a slot without a sound below.
    if (index >= kClientSoundCache)
    {
        ++m_sound.m_counters.m_badCacheIndex;
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SOUND_INDEX);
        return nullptr;
    }
    const tClientSoundEntry& entry = m_sound.m_cache[index];
    if (entry.m_sound == -1)
    {
        ++m_sound.m_counters.m_emptyEntry;
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SOUND_INDEX);
        return nullptr;
    }
    // Points into the cache itself, so it must not be kept beyond the next load of that index.
    return &entry;
}

void cQVClient::PlaySound()
{
    GUARD("cQVClient::PlaySound");
    tPlaySoundMsg m;
    // The read stands first in the condition on purpose: the message's bytes must be taken from
    // the stream even when paused or without sound, or the next message would be read from the
    // wrong place.
    if (!ReadPlaySoundMsg(m_reader, SvMsg_PlaySound, &m) || m_bPaused || !g_soundInterface)
        return;
    const tClientSoundEntry* entry = PlayableEntry(m.m_cacheIndex);
    if (!entry)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    // A copy is played, so the same cached sound can be heard several times at once, each with its
    // own gain and place; marked disposable, it need not be given back here.
    const int sound = si.Duplicate(entry->m_sound);
    si.Set(sound, SP_DISPOSABLE, 1);
    // The server's number for this play. The later stop, gain and position messages find the sound
    // by it through GetById.
    si.Set(sound, SP_PLAY_ID, int(m.m_playId));
    si.Set(sound, SP_MIN_DISTANCE, entry->m_minDistance);
    si.Set(sound, SP_MAX_DISTANCE, CalcMaxDistance(entry->m_minDistance));
    si.Set(sound, SP_PLAYED, 1);
    si.Set(sound, SP_RECORD_FLAG, entry->m_recordFlag);
    si.Set(sound, SP_GAIN, int(m.m_gain));
    si.Set(sound, SP_POSITION, &m.m_pos);
    si.Set(sound, SP_LOOP, int(m.m_looping));
    si.Play(sound);
    UNGUARD;
}

bool cQVClient::IsOwnView(int entity) const
{
    // True only while the player sees through his own eyes; with g_otherView set, his sounds have
    // a place in the level like anybody's.
    return entity == m_playerEntity && !g_otherView;
}

bool cQVClient::ListenerOutdoors(const cVector3& messagePos) const
{
    if (!g_world || !g_soundInterface)
        return false;
    cVector3 at = messagePos;
    // In the own view the listener's position decides; in another view the position from the
    // message is used.
    if (!g_otherView)
        g_soundInterface->Get(SP_POSITION, &at);
    const int leaf = g_world->GetLeaf(at);
    // The leaf and the zone are both used as indices, so each is checked first, and a point in
    // neither counts as indoors.
    if (leaf < 0 || leaf >= g_world->m_leafCount)
        return false;
    const int zone = g_world->m_leaves[leaf].m_zone;
    if (zone < 0 || zone >= g_world->m_zoneCount)
        return false;
    // The sound interface's rooms are the level's zones; "Outdoor" names them.
    return g_soundInterface->IsOutdoor(zone) != 0;
}

// Places a played sound: at the listener for the local player's own view, else at its entity
// (head or feet; 1 when it is to be kept there), else at the message's position.
int cQVClient::PlaceSound(int sound, int entity, const cVector3& pos, bool head, int loadFlags)
{
    // Needs the sound interface, which the callers have checked.
    cQVSoundInterface& si = *g_soundInterface;
    if (IsOwnView(entity))
    {
        si.Set(sound, SP_RELATIVE, 1);
        si.Set(sound, SP_LEVEL, loadFlags + 3);
        si.Set(sound, SP_POSITION, &kInFront);
        // Relative to the listener it needs no moving, so the caller does not keep it at the
        // entity.
        return 0;
    }
    si.Set(sound, SP_RELATIVE, 0);
    if (const cObjEntity* e = GetEntity(entity))
    {
        // The height is added to y: an entity at y = 2 sounds from 3.6 at the head and from 2.2 at
        // the feet.
        const cVector3 at(e->m_pos.x, e->m_pos.y + (head ? kHeadOffset : kFootOffset), e->m_pos.z);
        si.Set(sound, SP_POSITION, &at);
        return 1;
    }
    si.Set(sound, SP_POSITION, &pos);
    return 0;
}

void cQVClient::RememberEntitySound(int entity, int playId, bool head)
{
    const cObjEntity* e = GetEntity(entity);
    if (!e)
        return;
    // Takes the first free slot. With none free the sound still plays but stays where it was
    // placed.
    for (tClientEntitySound& slot : m_sound.m_entitySounds)
        if (!slot.m_inUse)
        {
            slot.m_inUse = 1;
            slot.m_entity = entity;
            // An entity slot can be used again by another entity. ClRefreshSound compares the
            // serial, so the sound does not jump to the newcomer.
            slot.m_serial = e->m_serial;
            slot.m_playId = playId;
            slot.m_headHeight = head ? 1 : 0;
            return;
        }
}

void cQVClient::ClPlaySoundWithEnt()
{
    GUARD("cQVClient::ClPlaySoundWithEnt");
    tPlaySoundMsg m;
    if (!ReadPlaySoundMsg(m_reader, SvMsg_PlaySoundWithEnt, &m) || m_bPaused || !g_soundInterface)
        return;
    const tClientSoundEntry* entry = PlayableEntry(m.m_cacheIndex);
    if (!entry)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    int source = entry->m_sound;
    // The variant is for the own player's sounds heard outdoors; everybody else's keep the
    // ordinary one.
    if (entry->m_variant != -1 && int(m.m_entity) == m_playerEntity && ListenerOutdoors(m.m_pos))
        source = entry->m_variant;
    const int sound = si.Duplicate(source);
    si.Set(sound, SP_DISPOSABLE, 1);
    si.Set(sound, SP_PLAY_ID, int(m.m_playId));
    si.Set(sound, SP_MIN_DISTANCE, entry->m_minDistance);
    si.Set(sound, SP_MAX_DISTANCE, CalcMaxDistance(entry->m_minDistance));
    si.Set(sound, SP_PLAYED, 1);
    si.Set(sound, SP_RECORD_FLAG, entry->m_recordFlag);
    if (entry->m_shootSound)
        si.Set(sound, SP_CATEGORY_GAIN, si.m_settings.ShootGain);
    // Gains above 100 carry a sound at the feet.
    const bool head = m.m_gain <= 100;
    // One number carries gain and place: 80 is gain 80 at the head, 181 is gain 80 at the feet,
    // and 101 is gain 0 at the feet.
    si.Set(sound, SP_GAIN, head ? int(m.m_gain) : int(m.m_gain) - 101);
    si.Set(sound, SP_LOOP, int(m.m_looping));
    const int keep = PlaceSound(sound, m.m_entity, m.m_pos, head, entry->m_loadFlags);
    si.Play(sound);
    // Only a sound placed at an entity is kept, so that ClRefreshSound moves it along.
    if (keep)
        RememberEntitySound(m.m_entity, m.m_playId, head);
    UNGUARD;
}

// Plays a voice by file name, past the sound cache. Unlike the other plays it does not ask for the
// pause.
void cQVClient::ClLoadAndPlaySound()
{
    GUARD("cQVClient::ClLoadAndPlaySound");
    tPlayDialogMsg m;
    if (!ReadPlayDialogMsg(m_reader, &m))
        return;
    // The name comes from the message, so it is judged before anything is opened; a refusal is
    // logged without the name and counted.
    if (!IsSafeSoundFileName(m.m_name))
    {
        LogPrintf(LOG_SOUND, "Client: refused sound file name\n");
        ++m_sound.m_counters.m_refusedName;
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SOUND_NAME);
        return;
    }
    if (!g_soundInterface)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    const float distance = DecodeSoundDistance(m.m_distance);
    int sound = -1;
    int keep = 0;
    // A distance of 0 or more gives the voice a place, at the head of its entity if there is one.
    // A negative one plays it plainly, and it is then not kept at an entity.
    if (distance >= 0.0f)
    {
        sound = si.SpeakerQuery(si.SpeakerNew(m.m_name, m.m_loadFlags, 1));
        si.Set(sound, SP_MIN_DISTANCE, distance);
        si.Set(sound, SP_MAX_DISTANCE, distance * 300.0f);
        SetEnvironmentFactor(sound, distance);
        keep = PlaceSound(sound, m.m_entity, m.m_pos, true, m.m_loadFlags);
    }
    else
        sound = si.SpeakerQuery(si.SpeakerNew(m.m_name, m.m_loadFlags, 0));
    si.Set(sound, SP_PLAY_ID, int(m.m_playId));
    si.Set(sound, SP_GAIN, int(m.m_gain));
    si.Set(sound, SP_LOOP, 0);
    si.Play(sound);
    if (keep)
        RememberEntitySound(m.m_entity, m.m_playId, true);
    UNGUARD;
}

void cQVClient::StopSound()
{
    // Read before the interface is looked at, so the number leaves the stream even without sound.
    const int playId = ReadPlayIdMsg(m_reader);
    if (g_soundInterface)
        g_soundInterface->Stop(g_soundInterface->GetById(playId));
}

void cQVClient::StopLoopingSound()
{
    const int playId = ReadPlayIdMsg(m_reader);
    // Only the repeating is ended; the sound is not cut off.
    if (g_soundInterface)
        g_soundInterface->Set(g_soundInterface->GetById(playId), SP_LOOP, 0);
}

// One body for three messages, told apart by id: the position message skips the gain, the gain
// message skips the position, and the third sets both.
void cQVClient::SetSoundChange(int id)
{
    GUARD("cQVClient::SetSoundChange");
    tSoundChangeMsg m;
    if (!ReadSoundChangeMsg(m_reader, eGameMessageId(id), &m) || !g_soundInterface)
        return;
    const int sound = g_soundInterface->GetById(m.m_playId);
    if (id != SvMsg_SetSoundPos)
        g_soundInterface->Set(sound, SP_GAIN, int(m.m_gain));
    if (id != SvMsg_SetSoundGain)
        g_soundInterface->Set(sound, SP_POSITION, &m.m_pos);
    UNGUARD;
}

void cQVClient::ClPlaySoundTrack()
{
    GUARD("cQVClient::ClPlaySoundTrack");
    tMusicTrackMsg m;
    ReadMusicTrackMsg(m_reader, &m);
    char file[32];
    // The message carries a number and not a file name: track 5 plays Music\5.wav.
    snprintf(file, sizeof file, "Music\\%i.wav", int(m.m_track));
    // StartMusic asserts the interface; without one there is nothing to start.
    ASSERT(g_soundInterface);
    if (!g_soundInterface)
        return;
    const int sound = StartMusic(file, m.m_looped);
    // Gives the track the server's play number.
    g_soundInterface->Set(sound, SP_PLAY_ID, int(m.m_playId));
    UNGUARD;
}

void cQVClient::ClStopSoundTrack()
{
    StopMusicI(ReadPlayIdMsg(m_reader));
}

void cQVClient::ClStopLoopingSoundTrack()
{
    StopLoopingMusicI(ReadPlayIdMsg(m_reader));
}

void cQVClient::ClPlayHitSound(int surfaceType, const cVector3& point, const cVector3& normal)
{
    GUARD("cQVClient::ClPlayHitSound");
    if (m_bPaused || !g_soundInterface)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    // Type 0 is heard up to 12 units away at half gain, any other type up to 3 units at full gain.
    const float range = surfaceType == 0 ? 12.0f : 3.0f;
    const int base = surfaceType == 0 ? 50 : 100;
    cVector3 listener(0, 0, 0);
    si.Get(SP_POSITION, &listener);
    const float d = VectorSubtract(point, listener).Length();
    if (d > range)
        return;
    const float now = m_timeSinceGameStart;
    // Many hits can land at once, as from a burst. One within 0.1 of the last accepted hit is
    // dropped and counted, and it does not put the next one off.
    if (now - m_sound.m_lastHitTime < kHitSpacing)
    {
        ++m_sound.m_counters.m_hitsThrottled;
        return;
    }
    // Set before the sound is looked up, so a hit on a silent surface also starts the spacing.
    m_sound.m_lastHitTime = now;
    const int set = HitSoundSet(surfaceType);
    if (set < 0)
        return;
    const int pick = si.RSGet(m_sound.m_sets[set]);
    if (pick == -1)
        return;
    cVector3 n = normal;
    n.Normalize();
    const int sound = si.Duplicate(pick);
    si.Set(sound, SP_DISPOSABLE, 1);
    const cVector3 at(point.x + n.x * kHitNormalOffset, point.y + n.y * kHitNormalOffset,
                      point.z + n.z * kHitNormalOffset);
    si.Set(sound, SP_POSITION, &at);
    // Full gain holds for the first two thirds of the range, rounded down: 8 of 12 units, or 2 of
    // 3.
    const float fade = std::floor(2.0f * range / 3.0f);
    int gain = base;
    // Falls in a straight line to nothing over the last third: with range 12 and gain 50, a hit 10
    // units away loses about 25 and one at 12 loses it all.
    if (d > fade)
        gain = base - int((float(base) / range) * 3.0f * (d - fade));
    si.Set(sound, SP_GAIN, gain);
    si.Play(sound);
    UNGUARD;
}

void cQVClient::ClPlayShellSound(int surfaceType, const cVector3& point)
{
    GUARD("cQVClient::ClPlayShellSound");
    if (m_bPaused || !g_soundInterface)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    cVector3 listener(0, 0, 0);
    si.Get(SP_POSITION, &listener);
    const float d = VectorSubtract(point, listener).Length();
    // Casings are heard up to 12 units away, and type 16 makes no sound.
    if (d > 12.0f || surfaceType == 16)
        return;
    // Only wood has casing sounds of its own; every other surface uses those of concrete.
    const int set = m_sound.m_sets[surfaceType == 1 ? MSET_WOOD_SHELLS : MSET_CONCRETE_SHELLS];
    const int pick = si.RSGet(set);
    if (pick == -1)
        return;
    const int sound = si.Duplicate(pick);
    si.Set(sound, SP_DISPOSABLE, 1);
    si.Set(sound, SP_POSITION, &point);
    // Full gain up to 8 units, then 25 less per unit: 50 at 10 units and 0 at 12.
    si.Set(sound, SP_GAIN, d > 8.0f ? 100 - int((d - 8.0f) * 25.0f) : 100);
    si.Play(sound);
    UNGUARD;
}

// -1 for a number out of range, the same answer as for a set that was not loaded.
int cQVClient::GetMaterialSoundSet(int set) const
{
    return set >= 0 && set < MSET_COUNT ? m_sound.m_sets[set] : -1;
}

// Moves the kept sounds to where their entities are now. It must run regularly, or a sound stays
// behind while its entity walks on.
void cQVClient::ClRefreshSound(float)
{
    GUARD("cQVClient::ClRefreshSound");
    if (!g_soundInterface)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    for (tClientEntitySound& slot : m_sound.m_entitySounds)
    {
        if (!slot.m_inUse)
            continue;
        const int sound = si.GetById(slot.m_playId);
        const cObjEntity* e = GetEntity(slot.m_entity);
        // The slot is freed when the sound has ended, the entity has gone, or another entity has
        // taken its place.
        if (sound == -1 || !e || e->m_serial != slot.m_serial)
        {
            slot = tClientEntitySound();
            continue;
        }
        // The view can change while a sound plays, so whether it is relative to the listener is
        // decided anew each time, not just at the start.
        if (IsOwnView(slot.m_entity))
        {
            si.Set(sound, SP_RELATIVE, 1);
            si.Set(sound, SP_POSITION, &kInFront);
        }
        else
        {
            si.Set(sound, SP_RELATIVE, 0);
            // The same head and foot heights as in PlaceSound, so the sound does not jump at the
            // first refresh.
            const cVector3 at(e->m_pos.x,
                              e->m_pos.y + (slot.m_headHeight ? kHeadOffset : kFootOffset),
                              e->m_pos.z);
            si.Set(sound, SP_POSITION, &at);
        }
    }
    UNGUARD;
}

void cQVClient::InstallSoundHandlers()
{
    m_handlers[SvMsg_PlaySound] = Entry<OnSound<&cQVClient::PlaySound>>;
    m_handlers[SvMsg_StopSound] = Entry<OnSound<&cQVClient::StopSound>>;
    m_handlers[SvMsg_StopLoopingSound] = Entry<OnSound<&cQVClient::StopLoopingSound>>;
    // The three change messages share SetSoundChange; the id is given along because that method
    // chooses the fields by it.
    m_handlers[SvMsg_SetSoundPos] = Entry<OnSoundChange<SvMsg_SetSoundPos>>;
    m_handlers[SvMsg_SetSoundGain] = Entry<OnSoundChange<SvMsg_SetSoundGain>>;
    m_handlers[SvMsg_SetSoundPosGain] = Entry<OnSoundChange<SvMsg_SetSoundPosGain>>;
    m_handlers[SvMsg_PlayMusicTrack] = Entry<OnSound<&cQVClient::ClPlaySoundTrack>>;
    m_handlers[SvMsg_LoadSound] = Entry<OnSound<&cQVClient::ClLoadNewSound>>;
    m_handlers[SvMsg_PlayDialog] = Entry<OnSound<&cQVClient::ClLoadAndPlaySound>>;
    m_handlers[SvMsg_PlaySoundWithEnt] = Entry<OnSound<&cQVClient::ClPlaySoundWithEnt>>;
    m_handlers[SvMsg_StopMusicTrack] = Entry<OnSound<&cQVClient::ClStopSoundTrack>>;
    m_handlers[SvMsg_StopLoopingMusicTrack] = Entry<OnSound<&cQVClient::ClStopLoopingSoundTrack>>;
    m_handlers[SvMsg_SoundList] = Entry<OnSound<&cQVClient::ReceiveLoadSoundList>>;
}
