// The level's soundscape: the declarations of "Sound\env.cfg", rooms from the level's zones,
// one instance per placement of its sound chunk, the room logic that fades ambience and selects
// the acoustic environment, and the random plays, bursts and fades of the instances.
//
// The file is data: a declaration with a bad index, a name too long for its type or a burst
// range that cannot be drawn is logged and refused or corrected, never a dialog or a write out
// of range. A level whose sound chunk has fewer records than zones gives the other rooms no
// placements and the default environment.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvBase.h"
#include "sound/drivers/SndDrvDS.h" // SndCopyText
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cstring>
#include <lua.hpp>

namespace
{
// A script number as an int. The file is data: a value beyond int (or not a number) must not
// reach a conversion that has no result. It saturates well inside int, so that the burst
// arithmetic on two counts (their difference, one more than the fewest) cannot overflow.
int ScriptInt(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    // Only a NaN differs from itself. std::clamp would hand it through, because every comparison
    // with it is false.
    if (value != value)
        return 0;
    return int(std::clamp(value, -1e9, 1e9));
}

// The declaration functions are static, so the interface they fill comes along as the first
// upvalue of the Lua closure.
cQVSoundInterface* Owner(lua_State* L)
{
    return static_cast<cQVSoundInterface*>(lua_touserdata(L, lua_upvalueindex(1)));
}
}

// The three kind tests overlap: 0 loops without a position, 1 loops in 3D, 2 plays at random
// without a position and 3 to 6 play at random in 3D. A kind outside 0 to 6 fails all three, so
// neither the room fades nor the random plays ever start it.
int cQVSoundInterface::IsEnvTypeLoopable(int kind)
{
    return kind == 0 || kind == 1;
}

int cQVSoundInterface::IsEnvType3D(int kind)
{
    return kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6;
}

// RefreshRandomSounds splits this range again: 2 to 4 are single plays, 5 and 6 are bursts.
int cQVSoundInterface::IsEnvTypeRandom(int kind)
{
    return kind >= 2 && kind <= 6;
}

// Lua 4.0 passed the upvalue after the arguments and the counts include it: n = top + 1.
int cQVSoundInterface::s_DeclareEnvironment(lua_State* L)
{
    cQVSoundInterface* self = Owner(L);
    const int n = lua_gettop(L) + 1;
    // Only logs. The refusal comes from the type test below, as a missing argument is neither a
    // number nor a string.
    if (n < 3)
        LogPrintf(LOG_SOUND, "*ERROR*: too few actual parameters in lua - Environment (ignoring)\n");
    if (lua_isnumber(L, 1) && lua_isstring(L, 2))
    {
        const double index = lua_tonumber(L, 1);
        // Tested as a double before the conversion, and in negated form so that a NaN is refused
        // as well.
        if (!(index >= 0.0 && index < double(kMaxEnvironments)))
        {
            LogPrintf(LOG_SOUND, "*ERROR*: Invalid parameters in lua - Environment (ignoring)\n");
            return 0;
        }
        char name[256];
        snprintf(name, sizeof name, "%s", lua_tostring(L, 2));
        // An exception ends here, so that it does not unwind through the Lua interpreter that
        // called this function.
        try
        {
            self->LoadEnvironmentI(int(index), name);
        }
        catch (...)
        {
            SetBackTraceCapture(0);
        }
    }
    else
        LogPrintf(LOG_SOUND, "*ERROR*: Invalid parameters in lua - Environment (ignoring)\n");
    return 0;
}

int cQVSoundInterface::s_DeclareEnvironmentSound(lua_State* L)
{
    cQVSoundInterface* self = Owner(L);
    const int n = lua_gettop(L) + 1;
    if (n < 3)
        LogPrintf(LOG_SOUND,
                  "*ERROR*: too few actual parameters in lua - Environment sound (ignoring)\n");
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2))
    {
        LogPrintf(LOG_SOUND, "*ERROR*: Invalid parameters in lua - Environment sound (ignoring)\n");
        return 0;
    }
    const double index = lua_tonumber(L, 1);
    const char* file = lua_tostring(L, 2);
    // A name cut to fit would load another file: refused whole.
    if (!(index >= 0.0 && index < double(kMaxTypes)) || strlen(file) + 6 > 255)
    {
        LogPrintf(LOG_SOUND, "*ERROR*: Invalid parameters in lua - Environment sound (ignoring)\n");
        return 0;
    }
    envSndProto& t = self->m_types[int(index)];
    char name[256];
    snprintf(name, sizeof name, "Sound\\%s", file);
    try
    {
        // The copy is made before the old name is freed, so a failed copy leaves the type with its
        // previous name and values.
        char* copy = SndCopyText(name);
        SndFreeText(t.name);
        t.name = copy;
    }
    catch (...)
    {
        SetBackTraceCapture(0);
        return 0;
    }
    // Every value is reset first, so declaring a type again does not inherit optional values from
    // its earlier declaration.
    t.kind = 0;
    t.minDistance = 1.0f;
    t.roomLevel = 0;
    t.frequency = 0.05f;
    t.minCount = 2;
    t.maxCount = 5;
    t.pitchVariation = 0;
    // As n is one more than the argument count, n > 3 means that a third argument is there; the
    // tests below follow the same pattern.
    if (n > 3)
        t.kind = ScriptInt(L, 3);
    if (n > 4)
        t.minDistance = float(lua_tonumber(L, 4));
    if (n > 5)
        t.roomLevel = ScriptInt(L, 5);
    // Needs the kind read above. The other kinds keep the defaults for these four values, whatever
    // the script passes.
    if (IsEnvTypeRandom(t.kind))
    {
        if (n > 6)
            t.frequency = float(lua_tonumber(L, 6));
        if (n > 7)
            t.minCount = ScriptInt(L, 7);
        if (n > 8)
            t.maxCount = ScriptInt(L, 8);
        if (n > 9)
            t.pitchVariation = ScriptInt(L, 9);
        if (!(t.minCount < t.maxCount))
        {
            // The burst length is drawn modulo maxCount - minCount: keep it above zero.
            LogPrintf(LOG_SOUND, "ASSERTION FAILED : "
                                 "_this->envSndProto[index].minCount<_this->envSndProto[index]."
                                 "maxCount\n");
            // With both counts at 5 the maximum becomes 6, and the draw can then only give a burst
            // of 5.
            t.maxCount = t.minCount + 1;
        }
    }
    return 0;
}

int cQVSoundInterface::s_DeclareOutdoor(lua_State* L)
{
    cQVSoundInterface* self = Owner(L);
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i)
    {
        // Tests the actual type, so a string that looks like a number is passed over without a
        // message.
        if (lua_type(L, i) != LUA_TNUMBER)
            continue;
        const double room = lua_tonumber(L, i);
        // A fraction is cut off, so 2.7 marks room 2. A NaN fails the comparison and is logged.
        if (room >= 0.0 && room < double(kMaxOutdoor))
            self->m_outdoor[int(room)] = 1;
        else
            LogPrintf(LOG_SOUND, "*ERROR*: Invalid parameters in lua - Outdoor (ignoring)\n");
    }
    return 0;
}

void cQVSoundInterface::LoadEnvironmentI(int index, const char* name)
{
    GUARD("cQVSoundInterface::LoadEnvironmentI");
    // Repeats the range check of the script function for callers that come here directly.
    if (index < 0 || index >= kMaxEnvironments || !name)
        return;
    FillEnvironment(index, name);
    UNGUARD;
}

// Frees only the lists of instance numbers; the instances and their sounds are released by
// LoadEnvSounds. m_roomCount must still be the count the lists were made with, so a new level's
// count may be set only after this call.
void cQVSoundInterface::FreeRooms()
{
    GUARD("cQVSoundInterface::FreeRooms");
    if (m_rooms)
    {
        for (int r = 0; r < m_roomCount; ++r)
            if (m_rooms[r])
                SFREE(m_rooms[r]);
        SFREE(m_rooms);
    }
    if (m_roomCounts)
        SFREE(m_roomCounts);
    m_rooms = nullptr;
    m_roomCounts = nullptr;
    m_roomCount = 0;
    UNGUARD;
}

// Takes over a new level, or null for none. Everything remembered about the listener's place is
// reset, because leaf and room numbers of the old level mean nothing in the new one.
void cQVSoundInterface::SetBSP(cBspTree* level)
{
    GUARD("cQVSoundInterface::SetBSP");
    m_defaultApplied = 0;
    m_level = level;
    ++m_levelGeneration;
    m_listenerLeaf = -1;
    m_currentRoom = -1;
    // Unlike the -1 just given to m_listenerLeaf, so the two leaves compare as different, although
    // RefreshRoom takes both as room -1.
    m_previousLeaf = -2;
    // Moves the remembered position 10000 away on each axis, so that a comparison with the current
    // position shows a large move.
    m_lastListenerPosition.Set(m_lastListenerPosition.x + 10000.0f,
                               m_lastListenerPosition.y + 10000.0f,
                               m_lastListenerPosition.z + 10000.0f);
    m_envSoundEnabled = 0;
    // Without a level every sound slot is stopped, not just the ambience.
    if (!level)
        for (int i = 0; i < kMaxSlots; ++i)
            Stop(i);
    // Also needed for a null level, as this call releases the old level's instances and room lists
    // before it looks for a new one.
    LoadEnvSounds();
    UNGUARD;
}

void cQVSoundInterface::LoadEnvSounds()
{
    GUARD("cQVSoundInterface::LoadEnvSounds");
    // Set before any instance is made, because NewEnvSound and ScheduleNext count the first play
    // time from it.
    m_lastRefresh = GetTickCount();
    FreeRooms();
    for (tEnvSound& instance : m_instances)
        if (instance.m_sound != -1)
        {
            // Shared 2D slots are released once, by their owner.
            if (instance.m_owner == int(&instance - m_instances))
                ReleaseSound(instance.m_sound);
            // A sound of -1 is what marks an instance as free for NewEnvSound.
            instance.m_sound = -1;
            instance.m_burstSound = -1;
            instance.m_owner = -1;
        }
    // Comes after the release above, so a level without sound records still ends up with no
    // instances and no rooms.
    if (!m_level || !m_level->m_soundZones || m_level->m_soundZoneCount <= 0)
        return;
    m_roomCount = std::max(0, int(m_level->m_zoneCount));
    if (m_roomCount == 0)
        return;
    m_rooms = static_cast<int**>(SMALLOC(sizeof(int*) * size_t(m_roomCount)));
    m_roomCounts = static_cast<int*>(SMALLOC(sizeof(int) * size_t(m_roomCount)));
    for (int r = 0; r < m_roomCount; ++r)
    {
        // Both entries are given values before any of the early exits, so the refresh methods and
        // FreeRooms never read an unset one.
        m_rooms[r] = nullptr;
        m_roomCounts[r] = 0;
        if (r >= m_level->m_soundZoneCount)
            continue;
        const tBspSoundZone& zone = m_level->m_soundZones[r];
        // The count comes from the level data; it is held to 0 to 32 before it sizes the list and
        // runs the loop over m_sources.
        const int count = std::clamp(int(zone.m_sourceCount), 0, 32);
        m_roomCounts[r] = count;
        if (count == 0)
            continue;
        m_rooms[r] = static_cast<int*>(SMALLOC(sizeof(int) * size_t(count)));
        for (int p = 0; p < count; ++p)
        {
            const int source = zone.m_sources[p];
            // A placement with a bad source number, or one that NewEnvSound refuses, stays in the
            // list as -1, and the refresh loops skip it.
            m_rooms[r][p] = -1;
            if (source < 0 || source >= m_level->m_soundSourceCount)
                continue;
            const tBspSoundSource& placement = m_level->m_soundSources[source];
            const float position[3] = {placement.m_pos.x, placement.m_pos.y, placement.m_pos.z};
            // The first value of the placement selects the declared type, the second is its volume
            // in this room.
            m_rooms[r][p] = NewEnvSound(placement.m_value[0], placement.m_value[1], position);
        }
    }
    UNGUARD;
}

// Draws the next play time from the last refresh. A frequency of 0.05 spreads the wait evenly over
// 0 to 20 seconds: a draw of 16384 is about half, divided by 0.05 it is 10, so the wait is about
// 10000 ms.
void cQVSoundInterface::ScheduleNext(tEnvSound& instance)
{
    const envSndProto& type = m_types[instance.m_type];
    // A type that never plays has no next time to draw.
    if (!(type.frequency > 0.0f))
        return;
    // A rate so small that the wait leaves int means "not in this session": capped at 10^9 ms.
    const float wait = std::min(float(rand()) / 32767.0f / type.frequency * 1000.0f, 1e9f);
    instance.m_nextTime = m_lastRefresh + uint32_t(int(wait));
}

// Makes one instance for a placement and answers its index, or -1 when the type was never
// declared, the table is full or the sound could not be made.
int cQVSoundInterface::NewEnvSound(int typeIndex, int number, const float* position)
{
    GUARD("cQVSoundInterface::NewEnvSound");
    if (typeIndex < 0 || typeIndex >= kMaxTypes || !m_types[typeIndex].name || !position)
        return -1;
    const envSndProto& type = m_types[typeIndex];
    // Instances of a type without 3D share one sound slot. LoadEnvSounds fills an emptied table
    // from the front, so the first match is the instance that made the slot and is its own owner.
    int owner = -1;
    if (!IsEnvType3D(type.kind))
        for (int i = 0; i < kMaxInstances && owner < 0; ++i)
            if (m_instances[i].m_sound != -1 && m_instances[i].m_type == typeIndex)
                owner = i;
    // The free entry is looked for before the sound is made, so a full table does not leave a
    // sound slot that no instance refers to.
    int index = -1;
    for (int i = 0; i < kMaxInstances && index < 0; ++i)
        if (m_instances[i].m_sound == -1)
            index = i;
    if (index < 0)
        return -1;
    int slot;
    if (owner >= 0)
        slot = m_instances[owner].m_sound;
    else
        slot = NewSound(type.name, IsEnvType3D(type.kind) ? 64 : 256, IsEnvType3D(type.kind), 0, 1);
    if (slot < 0)
        return -1;
    // Level coordinates are scaled by a hundredth for the sound interface, so 250 becomes 2.5.
    const float x = position[0] * 0.01f, y = position[1] * 0.01f, z = position[2] * 0.01f;
    Set(slot, 1, IsEnvTypeLoopable(type.kind));
    Set(slot, 25, type.minDistance);
    Set(slot, 8, type.roomLevel);
    Set(slot, 27, x, y, z);
    tEnvSound& instance = m_instances[index];
    instance.m_sound = slot;
    // The owner's entry holds the fade of a shared slot and is the one that releases it. An
    // instance with its own slot owns itself.
    instance.m_owner = owner >= 0 ? owner : index;
    instance.m_fadeLevel = 0.0f;
    instance.m_fading = 0;
    // At least 1, because a fade whose target is 0 ends by stopping the sound, and entering the
    // room would then silence it.
    instance.m_volume = std::max(1, number);
    instance.m_type = typeIndex;
    instance.m_burstActive = 0;
    instance.m_burstSound = -1;
    instance.m_position[0] = x;
    instance.m_position[1] = y;
    instance.m_position[2] = z;
    // Gives the time a defined value even for a type with no positive frequency, for which
    // ScheduleNext returns without setting one.
    instance.m_nextTime = m_lastRefresh;
    ScheduleNext(instance);
    return index;
    UNGUARD;
}

// Finds the listener's room from its leaf. On a change of room it starts the fades of the looping
// sounds and selects the acoustic environment; the fades themselves are carried out by
// RefreshFadingSounds.
void cQVSoundInterface::RefreshRoom(int* room)
{
    GUARD("cQVSoundInterface::RefreshRoom");
    const int leaves = m_level ? m_level->m_leafCount : 0;
    const int newRoom = m_listenerLeaf >= 0 && m_listenerLeaf < leaves
                            ? m_level->m_leaves[m_listenerLeaf].m_zone
                            : -1;
    if (room)
        *room = newRoom;
    const int previousRoom = m_previousLeaf >= 0 && m_previousLeaf < leaves
                                 ? m_level->m_leaves[m_previousLeaf].m_zone
                                 : -1;
    // Rooms are compared, not leaves, so moving between two leaves of one room restarts no fade.
    if (newRoom != previousRoom)
    {
        const tSoundEnvironment* environment = nullptr;
        if (newRoom < 0 || newRoom >= m_roomCount)
            environment = Environment(m_defaultEnvironment);
        else
        {
            // The old room must be faded out before the new one is faded in. Where both use one
            // shared sound, the second call replaces the first: at level 60 with a new volume of
            // 80, the target goes to 0 and then to 80, and the sound rises from 60 without a
            // break.
            if (previousRoom >= 0 && previousRoom < m_roomCount && m_rooms)
                for (int i = 0; i < m_roomCounts[previousRoom]; ++i)
                {
                    const int e = m_rooms[previousRoom] ? m_rooms[previousRoom][i] : -1;
                    if (e >= 0 && IsEnvTypeLoopable(m_types[m_instances[e].m_type].kind))
                    {
                        const int owner = m_instances[e].m_owner;
                        Fade(e, int(m_instances[owner].m_fadeLevel), 0);
                    }
                }
            if (m_rooms)
                for (int i = 0; i < m_roomCounts[newRoom]; ++i)
                {
                    const int e = m_rooms[newRoom] ? m_rooms[newRoom][i] : -1;
                    if (e >= 0 && IsEnvTypeLoopable(m_types[m_instances[e].m_type].kind))
                    {
                        // The level is read from the owner, since that is the only entry
                        // RefreshFadingSounds moves. The target is the instance's own volume, so
                        // one shared sound can have a different loudness in each room.
                        const int owner = m_instances[e].m_owner;
                        Fade(e, int(m_instances[owner].m_fadeLevel), m_instances[e].m_volume);
                    }
                }
            // A room beyond the sound records has the default environment.
            int index = m_defaultEnvironment;
            if (newRoom < m_level->m_soundZoneCount)
            {
                // An environment number out of range leaves the default in place.
                const int wanted = m_level->m_soundZones[newRoom].m_environment;
                if (wanted >= 0 && wanted < kMaxEnvironments)
                    index = wanted;
            }
            environment = Environment(index);
        }
        if (environment && m_driver)
            m_driver->Set5(8, environment->m_handle);
    }
    m_previousLeaf = m_listenerLeaf;
    UNGUARD;
}

// Only notes the fade in the owner's entry and sets m_anyFading, without which RefreshFadingSounds
// returns at once. A fade already running is replaced.
void cQVSoundInterface::Fade(int instance, int start, int target)
{
    if (instance < 0 || instance >= kMaxInstances)
        return;
    const int owner = m_instances[instance].m_owner;
    if (owner < 0 || owner >= kMaxInstances)
        return;
    tEnvSound& o = m_instances[owner];
    o.m_fading = 1;
    m_anyFading = 1;
    o.m_fadeStart = start;
    o.m_fadeLevel = float(start);
    o.m_fadeTarget = target;
}

// Picks a point around the listener. On x and y the distance is 10 to 59.95, with the sign taken
// from the draw being odd or even: 301 gives 0.5 * (30.1 + 20) = 25.05, 300 gives -25. On z the
// point is always 10 to 59.95 to the positive side.
void cQVSoundInterface::RandomPoint(float* point)
{
    const int r1 = rand() % 1000, r2 = rand() % 1000, r3 = rand() % 1000;
    point[0] = m_listenerPosition.x + (r1 & 1 ? 0.5f : -0.5f) * (float(r1) * 0.1f + 20.0f);
    point[1] = m_listenerPosition.y + (r2 & 1 ? 0.5f : -0.5f) * (float(r2) * 0.1f + 20.0f);
    point[2] = m_listenerPosition.z + float(r3) * 0.05f + 10.0f;
}

void cQVSoundInterface::RefreshRandomSounds(int room, int)
{
    GUARD("cQVSoundInterface::RefreshRandomSounds");
    if (room < 0 || room >= m_roomCount || !m_rooms)
    {
        // Recorded here too, so that coming back into a real room counts as a change of room.
        m_lastRandomRoom = room;
        return;
    }
    // On the first pass in a new room, overdue sounds are only given a new time. Otherwise all
    // those that fell due while the listener was elsewhere would start together.
    const bool sameRoom = room == m_lastRandomRoom;
    for (int i = 0; i < m_roomCounts[room]; ++i)
    {
        const int e = m_rooms[room] ? m_rooms[room][i] : -1;
        if (e < 0)
            continue;
        tEnvSound& instance = m_instances[e];
        const envSndProto& type = m_types[instance.m_type];
        if (!IsEnvTypeRandom(type.kind) || !(type.frequency > 0.0f))
            continue;
        if (type.kind >= 2 && type.kind <= 4)
        {
            if (TickDifference(instance.m_nextTime, m_lastRefresh) < 0)
            {
                // Drawn before anything can fail, so a play that gets no copy waits for its next
                // turn instead of being tried again on every refresh.
                ScheduleNext(instance);
                if (!sameRoom)
                    continue;
                // The instance's own sound serves as a pattern and a copy is played, so a new play
                // can overlap one that is still sounding.
                const int copy = Duplicate(instance.m_sound);
                if (copy < 0)
                    continue;
                // The copy's number is not kept once it plays, so it is marked disposable for the
                // interface to release.
                Set(copy, 15, 1);
                float point[3] = {instance.m_position[0], instance.m_position[1], instance.m_position[2]};
                if (type.kind == 4)
                    RandomPoint(point);
                Set(copy, 27, point[0], point[1], point[2]);
                if (type.pitchVariation)
                {
                    // Two of the five draws give 1.5, the other three 1.0. The variation value
                    // only switches this on; its size has no effect.
                    const int r = rand() % 5;
                    Set(copy, 5, r == 3 || r == 4 ? 1.5f : 1.0f);
                }
                Play(copy);
            }
            continue;
        }
        // A burst plays one copy several times in a row, so its number is kept in m_burstSound
        // until the last play is over.
        if (instance.m_burstActive)
        {
            // The copy may have been released elsewhere in the meantime; the burst then ends, and
            // a later one makes a new copy.
            if (!IsValidSlot(instance.m_burstSound))
            {
                instance.m_burstSound = -1;
                instance.m_burstActive = 0;
                continue;
            }
            const tSoundSlot* burst = m_slots[instance.m_burstSound];
            // A start still pending counts as playing; otherwise the same play would be counted
            // twice.
            if (!IsValidSlot(instance.m_sound) || burst->m_playing || (burst->m_flags & SLOT_START_PENDING))
                continue;
            // The first play was started together with the burst, so this counts finished plays.
            // With a length of 3, the counts 1 and 2 start another play and 3 releases the copy,
            // which makes three plays in all.
            if (++instance.m_burstPlays < instance.m_burstLength)
                Play(instance.m_burstSound);
            else
            {
                ReleaseSound(instance.m_burstSound);
                instance.m_burstSound = -1;
                instance.m_burstActive = 0;
            }
            continue;
        }
        // The same condition as for the single plays, with the arguments and the sign both turned
        // round.
        if (TickDifference(m_lastRefresh, instance.m_nextTime) > 0)
        {
            ScheduleNext(instance);
            if (!sameRoom)
                continue;
            const int copy = Duplicate(instance.m_sound);
            if (copy < 0)
                continue;
            instance.m_burstSound = copy;
            Set(copy, 27, instance.m_position[0], instance.m_position[1], instance.m_position[2]);
            Play(copy);
            instance.m_burstPlays = 0;
            // The maximum itself is never drawn: with 2 and 5 the length is 2, 3 or 4. The
            // declaration keeps the difference above zero, without which the modulo would divide
            // by zero.
            instance.m_burstLength = rand() % (type.maxCount - type.minCount) + type.minCount;
            instance.m_burstActive = 1;
            // One point is drawn for the whole burst, whereas kind 4 draws a new one for each
            // play. Kind 5 stays at its placement.
            if (type.kind == 6)
            {
                float point[3];
                RandomPoint(point);
                Set(copy, 27, point[0], point[1], point[2]);
            }
        }
    }
    m_lastRandomRoom = room;
    UNGUARD;
}

// Moves each running fade on by the elapsed milliseconds. All rooms are visited, not just the
// listener's, because the sounds of the room just left are still fading out.
void cQVSoundInterface::RefreshFadingSounds(int elapsed)
{
    GUARD("cQVSoundInterface::RefreshFadingSounds");
    if (!m_rooms || !m_anyFading)
        return;
    bool any = false;
    for (int r = 0; r < m_roomCount; ++r)
        for (int i = 0; i < m_roomCounts[r]; ++i)
        {
            const int e = m_rooms[r] ? m_rooms[r][i] : -1;
            // Only the owner's entry carries a fade, and it stands in one room list once, so a
            // shared sound is moved once a call however many rooms use it.
            if (e < 0 || m_instances[e].m_owner != e || !m_instances[e].m_fading)
                continue;
            tEnvSound& instance = m_instances[e];
            // A fade that begins at silence has to start the sound, because a fade down to 0 stops
            // it.
            if (instance.m_fadeStart == 0 && instance.m_fadeLevel == 0.0f)
                Play(instance.m_sound);
            const float target = float(instance.m_fadeTarget);
            // The step is a share of the whole span, so a rise takes one second and a fall two,
            // whatever the volumes. With 50 ms elapsed, 0 to 80 gains 4 a call and 80 to 0 loses
            // 2.
            if (instance.m_fadeStart < instance.m_fadeTarget)
                instance.m_fadeLevel = std::min(
                    target, instance.m_fadeLevel +
                                float(instance.m_fadeTarget - instance.m_fadeStart) * 0.001f * float(elapsed));
            else if (instance.m_fadeStart > instance.m_fadeTarget)
                instance.m_fadeLevel = std::max(
                    target, instance.m_fadeLevel -
                                float(instance.m_fadeStart - instance.m_fadeTarget) * 0.0005f * float(elapsed));
            Set(instance.m_sound, 7, int(instance.m_fadeLevel));
            // The comparison can be exact, because min and max above return the target itself once
            // it is reached. A fade whose start equals its target takes neither branch and ends
            // here on its first call.
            if (instance.m_fadeLevel == target)
            {
                if (instance.m_fadeTarget == 0)
                    Stop(instance.m_sound);
                instance.m_fading = 0;
            }
            else
                any = true;
        }
    // Once no fade is left, later calls return at the top until Fade sets the mark again.
    m_anyFading = any ? 1 : 0;
    UNGUARD;
}
