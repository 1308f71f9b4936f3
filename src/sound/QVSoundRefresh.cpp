// The game's once-a-frame sound step: the listener followed through the level's rooms, the
// random and fading environment sounds, occlusion from the level's line of sight, the end of
// each sound, culling by distance, and the starts played since the last frame.

#include "foundation/debug/Guard.h"
#include "platform/Time.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvBase.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>

namespace
{
// Scales occlusion by the sound's minimum distance, so sounds that carry far are muffled less, and
// from 15 up not at all. Each limit belongs to the next band: exactly 3.0 gives 0.5 or 0.4, the
// one band where the room flag matters.
float OcclusionFactor(float minimum, bool room)
{
    if (minimum < 1.0f)
        return 1.3f;
    if (minimum < 3.0f)
        return 1.0f;
    if (minimum < 7.0f)
        return room ? 0.5f : 0.4f;
    if (minimum < 10.0f)
        return 0.1f;
    if (minimum < 15.0f)
        return 0.05f;
    return 0.0f;
}

float Distance(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
}

// For each active slot the order is occlusion, end, culling, start. A sound therefore starts with
// its occlusion already set, and a restart requested by HasFinished or RefreshCulling is served in
// the same pass.
int cQVSoundInterface::Refresh3d()
{
    GUARD("cQVSoundInterface::Refresh3d");
    const uint32_t now = GetTickCount();
    if (!m_driver)
    {
        // The clock moves on without a driver too, so the first real refresh does not count the
        // silent time as elapsed.
        m_lastRefresh = now;
        return 0;
    }
    const bool soundData = m_level && m_level->m_soundZones && m_level->m_soundZoneCount > 0;
    bool simple = !soundData;
    // Cleared on every refresh, because only the branch that follows the listener makes
    // m_listenerLeaf match the current position; LineOfSight relies on this.
    m_sightLeafKnown = 0;
    if (!soundData)
    {
        const tSoundEnvironment* environment = Environment(m_defaultEnvironment);
        if (!m_defaultApplied && environment)
            m_driver->Set5(8, environment->m_handle);
        // Set whether or not the environment was found, so the default is tried once and not every
        // frame.
        m_defaultApplied = 1;
    }
    else if (m_envSoundEnabled)
    {
        if (m_listenerPosition.x != m_lastListenerPosition.x ||
            m_listenerPosition.y != m_lastListenerPosition.y ||
            m_listenerPosition.z != m_lastListenerPosition.z)
        {
            m_listenerLeaf = m_level->GetLeaf(m_listenerPosition, 0);
            m_lastListenerPosition = m_listenerPosition;
        }
        m_sightLeafKnown = 1;
        bool skipRandom = false;
        if (m_listenerLeaf != m_previousLeaf)
        {
            // Such a leaf lies in no room: m_currentRoom keeps its value, the simple occlusion is
            // used and random and fading sounds wait.
            if (m_listenerLeaf < 0 || m_listenerLeaf >= m_level->m_leafCount)
            {
                simple = true;
                skipRandom = true;
            }
            else
                RefreshRoom(&m_currentRoom);
        }
        // While paused, m_lastRefresh still advances below, so the pause is not added to the fades
        // afterwards.
        if (!skipRandom && !m_paused)
        {
            // A clock replaced in a test or stopped at a breakpoint must not jump the fades.
            const int elapsed = std::clamp(int(TickDifference(now, m_lastRefresh)), 0, 1000);
            RefreshRandomSounds(m_currentRoom, elapsed);
            RefreshFadingSounds(elapsed);
        }
    }

    bool started = false;
    for (int i = 0; i < kMaxSlots; ++i)
    {
        tSoundSlot* s = m_slots[i];
        // A paused slot keeps its pending flag and starts once it is resumed.
        if (!s || s->m_paused || !(s->m_playing || (s->m_flags & SLOT_START_PENDING)))
            continue;
        // Stays 0 for head-relative sounds, which keeps them within range in the culling test.
        float distance = 0.0f;
        if (s->m_is3D && !s->m_headRelative)
        {
            distance = Distance(m_listenerPosition, s->m_position);
            if (simple)
                RefreshOcclusionIF(i, distance);
            else
                RefreshOcclusionIIF(m_currentRoom, i, distance);
        }
        else
        {
            m_driver->Set1(s->m_handle, 8, s->m_roomLevel);
            m_driver->Set1(s->m_handle, 9, 0);
            m_driver->Set1(s->m_handle, 12, 0);
        }
        if (HasFinished(i, now))
        {
            ReleaseSound(i);
            continue;
        }
        if (s->m_cull && s->m_is3D && !RefreshCulling(i, distance))
        {
            ReleaseSound(i);
            continue;
        }
        if (s->m_flags & SLOT_START_PENDING)
        {
            // A distant, quiet one-shot is never given to the driver but is still marked as
            // playing. On the next refresh HasFinished finds it silent and ends it, releasing it
            // if disposable.
            const bool unheard = s->m_is3D && s->m_minDistance <= 8.0f && distance >= 80.0f &&
                                 !s->m_loop && !s->m_headRelative;
            if (!unheard)
            {
                // A loop already marked as playing comes here after culling or a restart request.
                // Its position is read and set again before Play so that it goes on from there.
                if (s->m_playing && s->m_loop)
                {
                    float position = 0.0f;
                    m_driver->Get2(s->m_handle, 23, &position);
                    m_driver->Set2(s->m_handle, 23, position);
                    m_driver->Play(s->m_handle, 0);
                }
                else
                    m_driver->Play(s->m_handle, 1);
            }
            s->m_flags &= ~SLOT_START_PENDING;
            s->m_playing = 1;
            // The five-second limit in HasFinished counts from here, so a restart begins it anew.
            s->m_startTime = now;
            started = true;
        }
    }
    if (!started)
        m_driver->Refresh3dSound();
    m_lastRefresh = now;
    return 1;
    UNGUARD;
}

// Occlusion is continuous across the bands: before scaling, both formulas give -3600 at 40 and
// -6000 at 72, so a sound moving away does not jump there. With a minimum distance of 5 and d =
// 20, it is (-1800 - 900) * 0.5 = -1350.
void cQVSoundInterface::RefreshOcclusionIIF(int, int slot, float d)
{
    GUARD("cQVSoundInterface::RefreshOcclusionIIF");
    tSoundSlot* s = m_slots[slot];
    const float f = OcclusionFactor(s->m_minDistance, true);
    int room, occlusion, obstruction;
    if (LineOfSight(s))
    {
        room = s->m_roomLevel - 2000;
        occlusion = 0;
        obstruction = 0;
    }
    else if (d < 40.0f)
    {
        room = s->m_roomLevel - 4000;
        occlusion = int((-1800.0f - 45.0f * d) * f);
        obstruction = -500;
    }
    else if (d < 72.0f)
    {
        room = s->m_roomLevel - 6000;
        occlusion = int((-600.0f - 75.0f * d) * f);
        obstruction = -800;
    }
    else
    {
        room = -10000;
        occlusion = int((30000.0f - 500.0f * d) * f);
        obstruction = -1000;
    }
    m_driver->Set1(s->m_handle, 8, room);
    m_driver->Set1(s->m_handle, 9, occlusion);
    m_driver->Set1(s->m_handle, 12, obstruction);
    UNGUARD;
}

// Uses the same occlusion curve as RefreshOcclusionIIF but is milder otherwise: a visible sound
// keeps its full room level, the middle band takes off 5000 instead of 6000, and obstruction
// begins only at 40.
void cQVSoundInterface::RefreshOcclusionIF(int slot, float d)
{
    GUARD("cQVSoundInterface::RefreshOcclusionIF");
    tSoundSlot* s = m_slots[slot];
    const float f = OcclusionFactor(s->m_minDistance, false);
    int room, occlusion, obstruction;
    if (LineOfSight(s))
    {
        room = s->m_roomLevel;
        occlusion = 0;
        obstruction = 0;
    }
    else if (d < 40.0f)
    {
        room = s->m_roomLevel - 4000;
        occlusion = int((-1800.0f - 45.0f * d) * f);
        obstruction = 0;
    }
    else if (d < 72.0f)
    {
        room = s->m_roomLevel - 5000;
        occlusion = int((-600.0f - 75.0f * d) * f);
        obstruction = -500;
    }
    else
    {
        room = -10000;
        occlusion = int((30000.0f - 500.0f * d) * f);
        obstruction = -800;
    }
    m_driver->Set1(s->m_handle, 8, room);
    m_driver->Set1(s->m_handle, 9, occlusion);
    m_driver->Set1(s->m_handle, 12, obstruction);
    UNGUARD;
}

int cQVSoundInterface::LineOfSight(tSoundSlot* s)
{
    // Without a level there is no line of sight to test: the sound counts as visible.
    if (!m_level)
        return 1;
    tSightCache& c = s->m_sight;
    const cVector3& at = m_listenerPosition;
    if (c.m_valid && c.m_generation == m_levelGeneration && c.m_source.x == s->m_position.x &&
        c.m_source.y == s->m_position.y && c.m_source.z == s->m_position.z)
    {
        const float dx = at.x - c.m_listener.x, dy = at.y - c.m_listener.y, dz = at.z - c.m_listener.z;
        // An unmoved listener needs no leaf check, so this also works when the leaf is not known.
        if (dx == 0.0f && dy == 0.0f && dz == 0.0f)
            return c.m_visible;
        // Within a step only in the same leaf: a step through a doorway or round a corner gets
        // a fresh answer.
        if (m_sightLeafKnown && c.m_leaf >= 0 && c.m_leaf == m_listenerLeaf &&
            dx * dx + dy * dy + dz * dz <= kSightStep * kSightStep)
            return c.m_visible;
    }
    c.m_visible = m_level->Point2Point(at, s->m_position, 0) ? 1 : 0;
    // Stored only when a test is made, so small steps add up: after three steps of 0.1 in one
    // direction the distance is 0.3, beyond kSightStep, and the sight is tested again.
    c.m_listener = at;
    c.m_source = s->m_position;
    c.m_generation = m_levelGeneration;
    // With -1 the leaf comparison above fails, so this answer is reused only for exactly the same
    // listener position.
    c.m_leaf = m_sightLeafKnown ? m_listenerLeaf : -1;
    c.m_valid = 1;
    return c.m_visible;
}

// Returns 1 when Refresh3d must release the slot. A finished one-shot that is not disposable just
// loses m_playing and stays loaded for another Play.
int cQVSoundInterface::HasFinished(int slot, uint32_t now)
{
    GUARD("cQVSoundInterface::HasFinished");
    tSoundSlot* s = m_slots[slot];
    if (!s->m_playing)
        return 0;
    if (!s->m_loop)
    {
        if (!(m_driver->SoundState(s->m_handle) & 1))
        {
            s->m_playing = 0;
            return s->m_disposable ? 1 : 0;
        }
        return 0;
    }
    // Ends disposable, time-limited loops after more than 5000 ms; streaming sounds are exempt.
    if (s->m_disposable && !s->m_streaming && s->m_timeLimited &&
        TickDifference(now, s->m_startTime) > 5000)
    {
        s->m_playing = 0;
        return 1;
    }
    if (m_driver->SoundState(s->m_handle) & 4)
        s->m_flags |= SLOT_START_PENDING;
    return 0;
    UNGUARD;
}

// Returns 0 only for a disposable one-shot about to start beyond its maximum distance. Loops are
// never released here; they switch between heard and culled through SLOT_CULLED.
int cQVSoundInterface::RefreshCulling(int slot, float distance)
{
    GUARD("cQVSoundInterface::RefreshCulling");
    tSoundSlot* s = m_slots[slot];
    const float M = s->m_maxDistance;
    // Fades over the last quarter of the range. With M = 40 and d = 35 the volume drops by 5 / 10
    // * 1500 = 750, and at 40 by the full 1500.
    auto cullVolume = [&](float d) {
        return int(float(s->m_volume) - (d - 0.75f * M) / (0.25f * M) * 1500.0f);
    };
    if (!s->m_loop)
    {
        // A one-shot is judged only when it is due to start; once playing, it runs to its end at
        // any distance.
        if ((s->m_flags & SLOT_START_PENDING) && distance > M)
        {
            s->m_flags &= ~SLOT_START_PENDING;
            if (s->m_disposable)
                return 0;
        }
        return 1;
    }
    if (!(s->m_flags & SLOT_CULLED))
    {
        if (!s->m_playing && distance > M)
        {
            s->m_flags |= SLOT_CULLED;
            s->m_flags &= ~SLOT_START_PENDING;
            // Marked as playing although the driver was not started, because Refresh3d skips slots
            // that are neither playing nor pending and the loop could then never come back into
            // range.
            s->m_playing = 1;
            return 1;
        }
        if (s->m_playing && distance > M)
        {
            m_driver->Stop(s->m_handle);
            s->m_flags |= SLOT_CULLED;
            return 1;
        }
        // Changes of up to 0.2 are ignored, which spares the driver a volume call for every tiny
        // movement.
        if (distance <= 0.75f * M || fabsf(distance - s->m_lastCullDistance) <= 0.2f)
            return 1;
        m_driver->Set1(s->m_handle, 2, cullVolume(distance));
        s->m_lastCullDistance = distance;
        return 1;
    }
    // A loop stops beyond M but returns only below 0.95 of it: with M = 40, out past 40 and back
    // under 38. The gap keeps a listener at the edge from switching it on and off.
    if (distance >= 0.95f * M)
        return 1;
    s->m_flags &= ~SLOT_CULLED;
    s->m_flags |= SLOT_START_PENDING;
    if (fabsf(distance - s->m_lastCullDistance) <= 0.2f)
        return 1;
    if (distance > 0.75f * M)
        m_driver->Set1(s->m_handle, 2, cullVolume(distance));
    else if (s->m_lastCullDistance > 0.75f * M)
        m_driver->Set1(s->m_handle, 2, s->m_volume);
    s->m_lastCullDistance = distance;
    return 1;
    UNGUARD;
}

void SoundListenerFrame(const cVector3& position, const cVector3& front, const cVector3& top,
                        const cMatrix4* view)
{
    GUARD("SoundListenerFrame");
    if (!g_soundInterface)
        return;
    // The listener has to be updated before Refresh3d, which measures distances, leaf and sight
    // from it; the other way round, sounds would lag a frame behind the camera.
    g_soundInterface->Set(27, &position);
    g_soundInterface->Set(29, &front);
    g_soundInterface->Set(30, &top);
    g_soundInterface->SetListenerMatrix(view);
    g_soundInterface->Refresh3d();
    UNGUARD;
}
