// cQVServer's sounds: the cache of up to 512 sound files by index that the clients load, the
// play ids of played sounds, music tracks and dialog voices, and the heard-sound events the AI
// polls. The server plays nothing itself.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "game/GameMessages.h"
#include "game/WorldLists.h"
#include "game/server/QVServer.h"
#include "world/bsp/BspTree.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Play ids run from 0 to 64000, so they fit the 16-bit field of the messages and leave -1 free to
// mean that nothing was played.
constexpr int kMaxPlayId = 64000;
// The most indices a starting client's pending list takes; InternalSendLoadSound adds none beyond
// it.
constexpr int kMaxPending = 2047;
// Seconds a sound that does not loop stays audible to HearSound after it was played.
constexpr float kEventLifetime = 0.75f;
constexpr int kMaxMusicTracks = 32;

// Hearing ranges by kind: through open air and through walls.
const float kOpenRange[10] = {0, 30, 12, 8, 15, 40, 15, 10, 5, 4};
// A range of 0 is never heard, since HearSound asks for a distance below the range. Kind 1 carries
// 30 in the open and 6 through a wall; kind 2 carries 12 and nothing.
const float kBlockedRange[10] = {0, 6, 0, 0, 0, 8, 0, 1, 0, 0};

// The name-list key of a path: upper case with '\' separators, cut to the name list's length.
void KeyOf(const char* path, char* key, size_t size)
{
    // The size must be at least 1: the loop stops one short of it to keep room for the zero. The
    // cast to uint8_t keeps toupper's argument from being negative for bytes above 127.
    size_t i = 0;
    for (; path[i] && i + 1 < size; ++i)
        key[i] = path[i] == '/' ? '\\' : char(toupper(uint8_t(path[i])));
    key[i] = 0;
}

// Tries every position, ignoring case and with either separator, so "data/sound/a.wav" counts as
// having the folder and svLoadSound puts no prefix before it.
bool ContainsSoundFolder(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (strncasecmp(p, "Sound\\", 6) == 0 || strncasecmp(p, "Sound/", 6) == 0)
            return true;
    return false;
}
} // namespace

// Changes the text in place and returns the same pointer; null comes back as null.
char* strConvertBackslash(char* text)
{
    for (char* p = text; p && *p; ++p)
        if (*p == '/')
            *p = '\\';
    return text;
}

// Empties the cache and the music list without telling the clients. LoadSound relies on it to free
// the old paths before it fills the entries again.
void cQVServer::SvSoundinit()
{
    GUARD("cQVServer::SvSoundinit");
    for (tSvSoundEntry& entry : m_sounds)
        if (entry.m_inUse)
        {
            entry.m_inUse = 0;
            if (entry.m_path)
                SFREE(entry.m_path);
            entry.m_path = nullptr;
            entry.m_refCount = 0;
            entry.m_recordFlag = 1;
        }
    for (int& track : m_musicTracks)
        track = -1;
    m_musicTrackCount = 0;
    UNGUARD;
}

// One counter serves sounds, music and dialogs. m_playId keeps the id given last, which
// AddSoundEvent reads; after 64000 comes 0.
int cQVServer::NextPlayId()
{
    if (++m_playId > kMaxPlayId)
        m_playId = 0;
    return m_playId;
}

// Builds the wire record of a cache entry. Returns 0 and leaves the record unwritten when the name
// list lacks the path, so callers must test the result before using it.
int cQVServer::SoundRecordOf(int cacheIndex, const char* path, uint8_t loadFlags, float minDistance,
                             uint8_t recordFlag, tSoundLoadRecord* record)
{
    char key[260];
    KeyOf(path ? path : "", key, sizeof key);
    int nameIndex = -1;
    if (!GetSoundNameIdx(key, &nameIndex))
        return 0;
    *record = MakeSoundLoadRecord(cacheIndex, nameIndex, recordFlag ? 1 : 0,
                                  EncodeSoundDistance(minDistance), loadFlags);
    return 1;
}

// Returns the cache index, or 0xFFFF for a null name, a file the name list lacks, or a full cache.
// Each successful call takes one reference, to be given back with SvReleaseSound.
uint16_t cQVServer::svLoadSound(const char* fileName, uint8_t loadFlags, float minDistance,
                                uint8_t recordFlag)
{
    GUARD("cQVServer::svLoadSound");
    if (!fileName)
        return 0xFFFF;
    char path[300];
    // "a.wav" becomes "Sound\a.wav", while a name that already has the folder is kept as it is.
    snprintf(path, sizeof path, ContainsSoundFolder(fileName) ? "%s" : "Sound\\%s", fileName);
    char key[260];
    KeyOf(path, key, sizeof key);
    int nameIndex = -1;
    if (!GetSoundNameIdx(key, &nameIndex))
    {
        LogPrintf(LOG_SOUND, "Could not find file '%s'\n", key);
        return 0xFFFF;
    }
    // The whole cache is searched for the path before a free entry is taken, because a free entry
    // may lie before the one that already holds it. The compare is on the prefixed path, so
    // "a.wav" and "Sound\a.wav" share an entry.
    for (int i = 0; i < kSoundCacheSize; ++i)
        if (m_sounds[i].m_inUse && m_sounds[i].m_path && strcmp(m_sounds[i].m_path, path) == 0)
        {
            ++m_sounds[i].m_refCount;
            InternalSendLoadSound(i, path, loadFlags, minDistance, recordFlag);
            return uint16_t(i);
        }
    for (int i = 0; i < kSoundCacheSize; ++i)
        if (!m_sounds[i].m_inUse)
        {
            tSvSoundEntry& entry = m_sounds[i];
            const size_t length = strlen(path) + 1;
            // The entry owns this copy; SvReleaseSound or SvSoundinit frees it.
            entry.m_path = static_cast<char*>(SMALLOC(length));
            memcpy(entry.m_path, path, length);
            entry.m_inUse = 1;
            entry.m_refCount = 1;
            entry.m_loadFlags = loadFlags;
            entry.m_minDistance = minDistance;
            entry.m_recordFlag = recordFlag;
            InternalSendLoadSound(i, path, loadFlags, minDistance, recordFlag);
            return uint16_t(i);
        }
    return 0xFFFF;
    UNGUARD;
}

void cQVServer::InternalSendLoadSound(int cacheIndex, const char* path, uint8_t loadFlags,
                                      float minDistance, uint8_t recordFlag)
{
    GUARD("cQVServer::InternalSendLoadSound");
    tSoundLoadRecord record;
    // Outside a started game nothing is sent or queued; the entry just stays in the cache, where
    // SvSendLoadSoundList finds it.
    if (GetState() != Server_GameStarted ||
        !SoundRecordOf(cacheIndex, path, loadFlags, minDistance, recordFlag, &record))
        return;
    cGameMsgWriter out(m_broadcast);
    WriteLoadSoundMsg(out, record);
    // SendClientMessages copies m_broadcast only to clients in ClientInfo_GameStarted. A client
    // still starting would miss this load, so its index is kept for SvSendCachedSounds2Client.
    for (auto& [id, info] : m_clients)
    {
        if (info.m_state != ClientInfo_GameStarting)
            continue;
        // An index is queued once however often its sound is loaded; the record is built from the
        // entry when the list is sent.
        bool listed = false;
        for (int i = 0; i < info.m_pendingSoundCount && !listed; ++i)
            listed = info.m_pendingSounds[i] == cacheIndex;
        if (!listed && info.m_pendingSoundCount < kMaxPending)
            info.m_pendingSounds[info.m_pendingSoundCount++] = uint16_t(cacheIndex);
    }
    UNGUARD;
}

void cQVServer::SvReleaseSound(int cacheIndex)
{
    GUARD("cQVServer::SvReleaseSound");
    if (cacheIndex < 0 || cacheIndex >= kSoundCacheSize || !m_sounds[cacheIndex].m_inUse)
        return;
    tSvSoundEntry& entry = m_sounds[cacheIndex];
    // Only the last reference frees the entry: after three loads of one file, the first two
    // releases end here and the third tells the clients.
    if (--entry.m_refCount > 0)
        return;
    cGameMsgWriter out(m_broadcast);
    WriteReleaseSoundMsg(out, uint16_t(cacheIndex));
    entry.m_inUse = 0;
    if (entry.m_path)
        SFREE(entry.m_path);
    entry.m_path = nullptr;
    UNGUARD;
}

// Plays at a fixed position. Returns the play id for the later stop and change calls, or -1 when
// the index is out of range or its entry is not in use.
int cQVServer::SvSendPlaySound(int cacheIndex, const cVector3& pos, uint8_t gain, uint8_t looping,
                               int kind)
{
    GUARD("cQVServer::SvSendPlaySound");
    if (cacheIndex < 0 || cacheIndex >= kSoundCacheSize || !m_sounds[cacheIndex].m_inUse)
        return -1;
    tPlaySoundMsg m;
    m.m_cacheIndex = uint16_t(cacheIndex);
    m.m_playId = uint16_t(NextPlayId());
    m.m_pos = pos;
    m.m_gain = gain;
    m.m_looping = looping;
    cGameMsgWriter out(m_broadcast);
    WritePlaySoundMsg(out, SvMsg_PlaySound, m);
    // Must come after NextPlayId and before another id is drawn, because the event is filed under
    // m_playId. The same holds for the return value.
    AddSoundEvent(kind, pos, -1, looping);
    return m_playId;
    UNGUARD;
}

// As above, but tied to an entity, whose slot goes into both the message and the AI's event.
// Entity -1 is refused, as it marks an event without an entity.
int cQVServer::SvSendPlaySound(int cacheIndex, int entity, const cVector3& pos, uint8_t gain,
                               uint8_t looping, int kind)
{
    GUARD("cQVServer::SvSendPlaySound");
    if (cacheIndex < 0 || cacheIndex >= kSoundCacheSize || entity == -1 ||
        !m_sounds[cacheIndex].m_inUse)
        return -1;
    tPlaySoundMsg m;
    m.m_cacheIndex = uint16_t(cacheIndex);
    m.m_playId = uint16_t(NextPlayId());
    m.m_entity = uint16_t(entity);
    m.m_pos = pos;
    m.m_gain = gain;
    m.m_looping = looping;
    cGameMsgWriter out(m_broadcast);
    WritePlaySoundMsg(out, SvMsg_PlaySoundWithEnt, m);
    AddSoundEvent(kind, pos, entity, looping);
    return m_playId;
    UNGUARD;
}

void cQVServer::BroadcastPlayId(eGameMessageId id, int playId)
{
    cGameMsgWriter out(m_broadcast);
    WritePlayIdMsg(out, id, uint16_t(playId));
}

void cQVServer::svStopSound(int playId)
{
    // -1 is what a failed play returns, so callers can pass that result on without testing it.
    if (playId == -1 || playId > kMaxPlayId)
        return;
    BroadcastPlayId(SvMsg_StopSound, playId);
    // The AI's event goes with the sound; a looping one does not age and would otherwise be heard
    // on.
    m_soundEvents.Erase(playId);
}

void cQVServer::svStopLoopingSound(int playId)
{
    if (playId == -1 || playId > kMaxPlayId)
        return;
    BroadcastPlayId(SvMsg_StopLoopingSound, playId);
    // The event is erased at once, so the AI stops hearing the loop from this call on.
    m_soundEvents.Erase(playId);
}

void cQVServer::svSetSoundPos(int playId, const cVector3& pos)
{
    if (playId == -1 || playId > kMaxPlayId)
        return;
    cGameMsgWriter out(m_broadcast);
    WriteSoundChangeMsg(out, SvMsg_SetSoundPos, {uint16_t(playId), pos, 255});
    // The event moves too, so HearSound measures from the new place. An event may be absent: kind
    // 0 makes none, and one that does not loop expires.
    if (tSoundEvent* event = m_soundEvents.Find(playId))
        event->m_pos = pos;
}

// Events hold no gain, so a change here does not alter what the AI hears.
void cQVServer::svSetSoundGain(int playId, uint8_t gain)
{
    if (playId == -1 || playId > kMaxPlayId)
        return;
    cGameMsgWriter out(m_broadcast);
    WriteSoundChangeMsg(out, SvMsg_SetSoundGain, {uint16_t(playId), cVector3(0, 0, 0), gain});
}

void cQVServer::svSetSoundPosGain(int playId, const cVector3& pos, uint8_t gain)
{
    if (playId == -1 || playId > kMaxPlayId)
        return;
    cGameMsgWriter out(m_broadcast);
    WriteSoundChangeMsg(out, SvMsg_SetSoundPosGain, {uint16_t(playId), pos, gain});
}

// Draws its id from the shared counter but files no event, so the AI does not hear music.
int cQVServer::SvSendPlayMusicTrack(uint8_t track, uint8_t looped)
{
    cGameMsgWriter out(m_broadcast);
    const int playId = NextPlayId();
    WriteMusicTrackMsg(out, {track, uint16_t(playId), looped});
    return playId;
}

void cQVServer::SvSendStopMusicTrack(uint16_t playId)
{
    BroadcastPlayId(SvMsg_StopMusicTrack, playId);
}

void cQVServer::SvSendStopLoopingMusicTrack(uint16_t playId)
{
    BroadcastPlayId(SvMsg_StopLoopingMusicTrack, playId);
}

// A dialog bypasses the cache: the message carries the file name itself, so no svLoadSound is
// needed before it and no reference is taken.
int cQVServer::SvPlayDialog(const char* fileName, uint8_t loadFlags, int entity,
                            const cVector3& pos, float minDistance, uint8_t gain, int kind)
{
    GUARD("cQVServer::SvPlayDialog");
    if (!fileName)
        return -1;
    const int playId = NextPlayId();
    // Built as a reliable message of its own instead of going into m_broadcast, which travels in
    // the unreliable per-frame message.
    StartMessage(0);
    cGameMsgWriter out(GetMessageStream());
    WritePlayDialogMsg(out, fileName, uint16_t(playId), uint16_t(entity), pos,
                       EncodeSoundDistance(minDistance), loadFlags, gain);
    EndMessage(-1, kGameMsgReliable, 1);
    // Kind 0 is silent to the AI. Otherwise the event does not loop and expires after
    // kEventLifetime, however long the voice lasts.
    if (kind != 0)
        m_soundEvents.Set(playId, {pos, kind, 0, 0.0f, entity});
    return playId;
    UNGUARD;
}

void cQVServer::SvSendLoadSoundList()
{
    GUARD("cQVServer::SvSendLoadSoundList");
    // The count goes first; a record the name list lacks is replaced by nothing, so the count
    // is written again once the records are known.
    cByteStream& stream = GetMessageStream();
    // The caller may already have written to the stream, so the place of the count is remembered.
    // With 5 bytes before it, the count takes bytes 5 and 6 and the records start at 7.
    const int countAt = stream.GetLength();
    cGameMsgWriter out(stream);
    out.WriteU16(0);
    uint16_t count = 0;
    for (int i = 0; i < kSoundCacheSize; ++i)
    {
        const tSvSoundEntry& entry = m_sounds[i];
        if (!entry.m_inUse)
            continue;
        tSoundLoadRecord record;
        const int listed = SoundRecordOf(i, entry.m_path, entry.m_loadFlags, entry.m_minDistance,
                                         entry.m_recordFlag, &record);
        ASSERT(listed && "bInFileList");
        if (!listed)
            continue;
        WriteSoundLoadRecord(out, record);
        ++count;
    }
    const int end = stream.GetLength();
    stream.Seek(countAt, 0);
    stream.Write(&count, 2);
    // Back to the end, or the next write would land on the first record.
    stream.Seek(end, 0);
    UNGUARD;
}

// Sends a client the sounds loaded while it was starting, as queued by InternalSendLoadSound. With
// an empty queue the message still goes out, with a count of 0.
void cQVServer::SvSendCachedSounds2Client(int clientId)
{
    GUARD("cQVServer::SvSendCachedSounds2Client");
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    StartMessage(0);
    cByteStream& stream = GetMessageStream();
    cGameMsgWriter out(stream);
    out.WriteU8(SvMsg_SoundList);
    out.WriteU16(0);
    uint16_t count = 0;
    for (int i = 0; i < info->m_pendingSoundCount; ++i)
    {
        const int index = info->m_pendingSounds[i];
        const tSvSoundEntry& entry = m_sounds[index % kSoundCacheSize];
        tSoundLoadRecord record;
        const int listed =
            entry.m_inUse && SoundRecordOf(index, entry.m_path, entry.m_loadFlags,
                                           entry.m_minDistance, entry.m_recordFlag, &record);
        ASSERT(listed && "bInFileList");
        if (!listed)
            continue;
        WriteSoundLoadRecord(out, record);
        ++count;
    }
    const int end = stream.GetLength();
    // The count follows the one-byte message type, hence offset 1; this needs a stream that was
    // empty when the type was written.
    stream.Seek(1, 0);
    stream.Write(&count, 2);
    stream.Seek(end, 0);
    EndMessage(clientId, kGameMsgReliable, 0);
    // Emptied once sent, so a later call carries only what was queued since.
    info->m_pendingSoundCount = 0;
    UNGUARD;
}

void cQVServer::SvRefreshMusic(float gameTime)
{
    GUARD("cQVServer::SvRefreshMusic");
    // The first call only starts the clock; no track plays before the delay has passed.
    if (!m_bMusicStarted)
    {
        m_bMusicStarted = 1;
        m_musicLast = gameTime;
        m_musicDelay = 30.0f + float(rand()) * 0.001f;
    }
    // The game time can be lower than at the last call. With a last time of 500 and a time of 10,
    // the wait would last until the clock had passed 500 again, so it starts anew from 10.
    if (gameTime < m_musicLast)
        m_musicLast = gameTime;
    if (gameTime - m_musicLast <= m_musicDelay)
        return;
    // With no tracks set, the list is looked at again in 30 seconds.
    if (m_musicTrackCount == 0)
    {
        m_musicDelay = 30.0f;
        m_musicLast = gameTime;
        return;
    }
    int pick = 0;
    // Draws until the position differs from the last one. With a single track that would never
    // end, so position 0 is taken without drawing.
    if (m_musicTrackCount > 1)
        do
            pick = rand() % m_musicTrackCount;
        while (pick == m_musicLastPick);
    // This is the position in the list, not the track number, so a number listed twice can play
    // twice in a row.
    m_musicLastPick = pick;
    SvSendPlayMusicTrack(uint8_t(m_musicTracks[pick]), 0);
    m_musicLast = gameTime;
    m_musicDelay = 120.0f + float(rand()) * 0.003f;
    UNGUARD;
}

// Replaces the whole list; null just empties it. The text holds numbers parted by commas: "3,x,12"
// gives tracks 3 and 12, as a piece that does not start with a number is skipped.
void cQVServer::MusicSetTracks(const char* text)
{
    GUARD("cQVServer::MusicSetTracks");
    for (int& track : m_musicTracks)
        track = -1;
    m_musicTrackCount = 0;
    if (!text)
        return;
    bool cut = false;
    for (const char* piece = text; piece;)
    {
        const char* comma = strchr(piece, ',');
        char number[64];
        const size_t length = comma ? size_t(comma - piece) : strlen(piece);
        // The piece is copied out, at most 63 characters, so that the scan cannot run past the
        // comma into the next one.
        snprintf(number, sizeof number, "%.*s", int(length < 63 ? length : 63), piece);
        int value = 0;
        if (sscanf(number, "%d\n", &value) == 1)
        {
            if (m_musicTrackCount < kMaxMusicTracks)
                m_musicTracks[m_musicTrackCount++] = value;
            else
                cut = true;
        }
        piece = comma ? comma + 1 : nullptr;
    }
    if (cut)
        LogPrintf(LOG_SERVER, "music track list cut to 32\n");
    UNGUARD;
}

// Files what HearSound will report under the id NextPlayId gave last. Kind 0 means the AI is not
// to hear the sound.
void cQVServer::AddSoundEvent(int kind, const cVector3& pos, int entity, int looping)
{
    if (kind == 0)
        return;
    m_soundEvents.Set(m_playId, {pos, kind, looping, 0.0f, entity});
}

void cQVServer::AgeSoundEvents(float frameTime)
{
    // Ages first and erases after. With frames of 0.25 s an event goes on the third call, when its
    // age reaches 0.75. Looping events stay until they are stopped or the table is cleared.
    for (cSoundEventTable::tEntry& entry : m_soundEvents)
        if (!entry.second.m_looping)
            entry.second.m_age += frameTime;
    m_soundEvents.EraseIf(
        [](const cSoundEventTable::tEntry& entry)
        { return !entry.second.m_looping && entry.second.m_age >= kEventLifetime; });
}

void cQVServer::ClearSoundEvents()
{
    m_soundEvents.clear();
}

// Copies the events the listener can hear, at most capacity of them, and returns how many. Once
// the output is full the remaining events are not tested.
int cQVServer::HearSound(const cVector3& listener, tSoundEvent* out, int capacity)
{
    GUARD("cQVServer::HearSound");
    if (!g_world || !out)
        return 0;
    int copied = 0;
    for (auto it = m_soundEvents.begin(); it != m_soundEvents.end() && copied < capacity; ++it)
    {
        tSoundEvent& event = it->second;
        // A kind outside the tables is treated as 0, whose range of 0 is never heard.
        const int kind = event.m_kind >= 0 && event.m_kind <= 9 ? event.m_kind : 0;
        const float d = VectorSubtract(listener, event.m_pos).Length();
        float range;
        if (g_world->Point2Point(listener, event.m_pos, 0))
            range = kOpenRange[kind] * (1.0f + float(rand() % 100) * 0.0025f);
        else
            range = kBlockedRange[kind];
        if (d < range)
        {
            // The event is a reference into the table, so the change lasts. Kind 9 must first be
            // heard within its own short range, 4 in the open; that listener already gets kind 3,
            // and later calls use kind 3's range of 8.
            if (event.m_kind == 9)
                event.m_kind = 3;
            out[copied++] = event;
        }
    }
    return copied;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The quick-save record of the cache: i32 count of entries in use, then per entry in index
// order i32 index, i32 path length with its zero, the path, u8 load flags, f32 minimum distance,
// i32 reference count, u8 record flag; little-endian.

namespace
{
// Counts the closing zero, as does the length stored in the file.
constexpr int kMaxSavedPath = 260;

bool PutBytes(FILE* file, const void* bytes, size_t size)
{
    return fwrite(bytes, 1, size, file) == size;
}

bool PutI32(FILE* file, int32_t value)
{
    // Split by shifts of an unsigned value, so the file's byte order does not depend on the
    // machine: 0x0200 is written as 00 02 00 00.
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return PutBytes(file, b, 4);
}

bool GetBytes(FILE* file, void* bytes, size_t size)
{
    return fread(bytes, 1, size, file) == size;
}

bool GetI32(FILE* file, int32_t* value)
{
    uint8_t b[4];
    // On a short read the value is left as it was.
    if (!GetBytes(file, b, 4))
        return false;
    *value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool PutF32(FILE* file, float value)
{
    // The float's bits are copied, not converted, so the value read back is exactly the one saved.
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return PutI32(file, int32_t(bits));
}

bool GetF32(FILE* file, float* value)
{
    int32_t bits;
    if (!GetI32(file, &bits))
        return false;
    memcpy(value, &bits, 4);
    return true;
}
} // namespace

// Returns 1 when all was written, and 0 for a null file or a failed write, which may leave part of
// the record in the file.
int cQVServer::SaveSound(FILE* file)
{
    GUARD("cQVServer::SaveSound");
    if (!file)
        return 0;
    // The count is taken before the entries are written because LoadSound reads exactly that many.
    int32_t count = 0;
    for (const tSvSoundEntry& entry : m_sounds)
        count += entry.m_inUse ? 1 : 0;
    bool ok = PutI32(file, count);
    for (int i = 0; ok && i < kSoundCacheSize; ++i)
    {
        const tSvSoundEntry& entry = m_sounds[i];
        if (!entry.m_inUse)
            continue;
        const char* path = entry.m_path ? entry.m_path : "";
        const size_t length = strlen(path) + 1;
        // The order of this chain is the file format and must match LoadSound's reads; the first
        // failure skips the rest and ends the loop.
        ok = PutI32(file, i) && PutI32(file, int32_t(length)) && PutBytes(file, path, length) &&
             PutBytes(file, &entry.m_loadFlags, 1) && PutF32(file, entry.m_minDistance) &&
             PutI32(file, entry.m_refCount) && PutBytes(file, &entry.m_recordFlag, 1);
    }
    return ok ? 1 : 0;
    UNGUARD;
}

int cQVServer::LoadSound(FILE* file)
{
    GUARD("cQVServer::LoadSound");
    if (!file)
        return 0;
    // A save file is outside input: everything is read and checked before the cache changes.
    struct tRead
    {
        int32_t m_index;
        char m_path[kMaxSavedPath];
        uint8_t m_loadFlags;
        float m_minDistance;
        int32_t m_refCount;
        uint8_t m_recordFlag;
    };
    int32_t count = 0;
    // Bounded before it sizes the vector, and no more entries than the cache has can be valid.
    if (!GetI32(file, &count) || count < 0 || count > kSoundCacheSize)
        return 0;
    std::vector<tRead> entries(static_cast<size_t>(count));
    bool seen[kSoundCacheSize] = {};
    for (tRead& r : entries)
    {
        int32_t length = 0;
        // The order matters: the index is checked before it is used on seen, and the length before
        // that many bytes go into m_path. The last byte must be zero, which bounds the strlen
        // below. A repeated index fails, as its second entry would overwrite the first one's path.
        if (!GetI32(file, &r.m_index) || r.m_index < 0 || r.m_index >= kSoundCacheSize ||
            seen[r.m_index] || !GetI32(file, &length) || length < 1 || length > kMaxSavedPath ||
            !GetBytes(file, r.m_path, size_t(length)) || r.m_path[length - 1] != 0 ||
            !GetBytes(file, &r.m_loadFlags, 1) || !GetF32(file, &r.m_minDistance) ||
            !GetI32(file, &r.m_refCount) || !GetBytes(file, &r.m_recordFlag, 1))
            return 0;
        seen[r.m_index] = true;
    }
    // Reached only when every entry was read and accepted, so a failed load leaves the current
    // cache as it was.
    SvSoundinit();
    for (const tRead& r : entries)
    {
        // Each sound returns to its saved index, so indices held from before the save still fit.
        // No load message is sent here.
        tSvSoundEntry& entry = m_sounds[r.m_index];
        const size_t length = strlen(r.m_path) + 1;
        entry.m_path = static_cast<char*>(SMALLOC(length));
        memcpy(entry.m_path, r.m_path, length);
        entry.m_inUse = 1;
        entry.m_loadFlags = r.m_loadFlags;
        entry.m_minDistance = r.m_minDistance;
        entry.m_refCount = r.m_refCount;
        entry.m_recordFlag = r.m_recordFlag;
    }
    return 1;
    UNGUARD;
}
