// Speakers (voice lines loaded on demand, eight at a time), sound sets (up to seven variants of
// one sound, picked at random without repeating the last pick) and the table of acoustic
// environments loaded into the driver.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "sound/SoundInterface.h"
#include "sound/drivers/SndDrvDS.h" // SndCopyText

#include <cstring>

// Takes the first free entry, or evicts one, and loads the line into it. The result is the
// speaker's id, not its slot; SpeakerQuery turns the id into the slot. -1 means no name, no driver
// or a sound that did not load.
int cSoundInterface::SpeakerNew(const char* name, int priority, int is3D)
{
    GUARD("cSoundInterface::SpeakerNew");
    if (!name || !m_driver)
        return -1;
    int chosen = -1;
    for (int i = 0; i < kMaxSpeakers && chosen < 0; ++i)
        if (m_speakers[i].m_sound == -1)
            chosen = i;
    if (chosen < 0)
    {
        // The oldest silent speaker, else the oldest; ages are wrapping tick differences.
        const uint32_t now = GetTickCount();
        // The ages start at -1 so that an age of 0 already counts, and >= lets the later entry win
        // a tie. A speaker whose slot is no longer valid counts as silent. With silent ages of 300
        // and 900 the second is evicted, even if a playing one has reached 5000.
        int oldestSilent = -1, oldest = -1;
        int32_t ageSilent = -1, ageAny = -1;
        for (int i = 0; i < kMaxSpeakers; ++i)
        {
            const int32_t age = TickDifference(now, m_speakers[i].m_startTime);
            const tSoundSlot* s = IsValidSlot(m_speakers[i].m_sound) ? m_slots[m_speakers[i].m_sound] : nullptr;
            const bool silent = !s || m_driver->SoundState(s->m_handle) == 0;
            if (silent && age >= ageSilent)
            {
                ageSilent = age;
                oldestSilent = i;
            }
            if (age >= ageAny)
            {
                ageAny = age;
                oldest = i;
            }
        }
        chosen = oldestSilent >= 0 ? oldestSilent : (oldest >= 0 ? oldest : 0);
        tSpeaker& speaker = m_speakers[chosen];
        // The slot number may meanwhile belong to another sound. Only if the name copied at
        // creation still matches is the sound released; otherwise the speaker just lets go of the
        // number.
        if (IsValidSlot(speaker.m_sound) && speaker.m_name &&
            strcmp(m_slots[speaker.m_sound]->m_name, speaker.m_name) == 0)
            ReleaseSound(speaker.m_sound);
        SndFreeText(speaker.m_name);
        speaker.m_name = nullptr;
        speaker.m_sound = -1;
    }
    tSpeaker& speaker = m_speakers[chosen];
    speaker.m_sound = NewSound(name, priority, is3D, 1, 0);
    // A failed load leaves m_sound at -1, so the entry stays free for the next call.
    if (speaker.m_sound == -1)
        return -1;
    speaker.m_name = SndCopyText(m_slots[speaker.m_sound]->m_name);
    speaker.m_startTime = GetTickCount();
    speaker.m_id = ++m_speakerCounter;
    return speaker.m_id;
    UNGUARD;
}

int cSoundInterface::SpeakerQuery(int id)
{
    if (id < 0)
        return -1;
    // A released speaker keeps its m_id but has m_sound at -1, so asking for it gives -1 just as
    // an unknown id does.
    for (const tSpeaker& speaker : m_speakers)
        if (speaker.m_id == id)
            return speaker.m_sound;
    return -1;
}

int cSoundInterface::SpeakerRelease(int id)
{
    GUARD("cSoundInterface::SpeakerRelease");
    if (id < 0)
        return 0;
    for (tSpeaker& speaker : m_speakers)
        if (speaker.m_id == id)
        {
            ReleaseSound(speaker.m_sound);
            SndFreeText(speaker.m_name);
            speaker.m_name = nullptr;
            // -1 is what SpeakerNew looks for, so this is the line that frees the entry.
            speaker.m_sound = -1;
            return 1;
        }
    return 0;
    UNGUARD;
}

void cSoundInterface::SpeakerReleaseAll()
{
    GUARD("cSoundInterface::SpeakerReleaseAll");
    for (tSpeaker& speaker : m_speakers)
    {
        if (speaker.m_sound != -1)
            ReleaseSound(speaker.m_sound);
        SndFreeText(speaker.m_name);
        speaker.m_name = nullptr;
        speaker.m_sound = -1;
    }
    UNGUARD;
}

int cSoundInterface::RSAlloc()
{
    // A count of 0 is what marks a set as free. Nothing is reserved: until RSPut adds a member,
    // the next call gives the same set again.
    for (int s = 0; s < kMaxSets; ++s)
        if (m_setCounts[s] == 0)
            return s;
    return -1;
}

int cSoundInterface::RSPut(int set, int slot)
{
    // The count after adding must stay below kSetEntries, so a set takes at most kSetEntries - 1
    // members. Slot -1, the mark of a failed load, is refused and never becomes a variant.
    if (slot == -1 || set < 0 || set >= kMaxSets || m_setCounts[set] + 1 >= kSetEntries)
        return 0;
    m_sets[set][m_setCounts[set]++] = slot;
    return 1;
}

int cSoundInterface::RSGet(int set)
{
    if (set < 0 || set >= kMaxSets || m_setCounts[set] == 0)
        return -1;
    const int count = m_setCounts[set];
    // A set whose members all equal the last pick has nothing else to give.
    bool other = false;
    // The same slot can be in a set more than once. Without this test the draw below would never
    // end on a set such as {4, 4} after a pick of 4.
    for (int i = 0; i < count; ++i)
        other = other || m_sets[set][i] != m_setLastPick[set];
    int pick = m_setLastPick[set];
    if (other)
        do
        {
            // Draws until the pick changes: from {4, 9, 9} after a 9 only 4 can come out.
            pick = m_sets[set][rand() % count];
        } while (pick == m_setLastPick[set] && count > 1);
    m_setLastPick[set] = pick;
    return pick;
}

void cSoundInterface::RSRelease(int set)
{
    GUARD("cSoundInterface::RSRelease");
    if (set < 0 || set >= kMaxSets || m_setCounts[set] == 0)
        return;
    for (int i = 0; i < m_setCounts[set]; ++i)
        ReleaseSound(m_sets[set][i]);
    // The zero count hands the set back to RSAlloc.
    m_setCounts[set] = 0;
    UNGUARD;
}

void cSoundInterface::RSRelease()
{
    for (int s = 0; s < kMaxSets; ++s)
        RSRelease(s);
}

void cSoundInterface::FreeEnvironment(int index)
{
    GUARD("cSoundInterface::FreeEnvironment");
    if (!m_environments[index])
        return;
    // The name is an allocation of its own and goes before the entry that points to it. The index
    // is not checked here, so callers must keep it below kMaxEnvironments.
    SndFreeText(m_environments[index]->m_name);
    SDELETE(m_environments[index]);
    m_environments[index] = nullptr;
    UNGUARD;
}

void cSoundInterface::FillEnvironment(int index, const char* name)
{
    GUARD("cSoundInterface::FillEnvironment");
    FreeEnvironment(index);
    tSoundEnvironment* e = SNEW tSoundEnvironment;
    e->m_name = SndCopyText(name);
    e->m_handle = -1;
    // Set before the driver is asked, because a driver may leave it unwritten: the A3D driver's
    // Get1 gives 1 and writes nothing, so the 0 stays.
    e->m_driverValue = 0;
    if (m_driver)
    {
        e->m_handle = m_driver->LoadEnvironment(name);
        m_driver->Get1(e->m_handle, 13, &e->m_driverValue);
    }
    m_environments[index] = e;
    UNGUARD;
}

int cSoundInterface::LoadEnvironment(const char* name)
{
    GUARD("cSoundInterface::LoadEnvironment");
    if (!name)
        return -1;
    // The result is an index into m_environments, not the driver's handle, which stays in the
    // entry. A name already present gives its old index without a second load, and a full table
    // gives -1.
    for (int i = 0; i < kMaxEnvironments; ++i)
        if (m_environments[i] && m_environments[i]->m_name && strcmp(m_environments[i]->m_name, name) == 0)
            return i;
    for (int i = 0; i < kMaxEnvironments; ++i)
        if (!m_environments[i])
        {
            FillEnvironment(i, name);
            return i;
        }
    return -1;
    UNGUARD;
}
