/*
 * Keeps sounds as records in a table of 512 slots and plays them through whichever driver is open.
 * Init probes the driver kinds and fills the name and device lists; UseDriver then opens one and
 * builds its sounds from the slot records. Creating a sound fills a slot first and asks the driver
 * second, so slots can exist before a driver does. Play and Pause leave a pending mark on a slot,
 * and Refresh3d, which has to be called regularly, turns the mark into a real start, retires
 * sounds whose time is up and frees one-shot slots. Records of freed one-shot slots go to a small
 * pool that the next new slot draws from.
 */
#include "sound/SoundInterface.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "sound/drivers/SndDrvA3D.h"
#include "sound/drivers/SndDrvDS.h"
#include "sound/drivers/SndDrvEAX.h"
#include "sound/drivers/SndDrvEAX3.h"
#include "sound/drivers/SndDrvNone.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
tSndDriverFactory g_factory = nullptr;
}

void SetSndDriverFactory(tSndDriverFactory factory)
{
    g_factory = factory;
}

// An installed factory is asked first, and a null from it falls through to the built-in kinds, so
// a factory may replace just some of them. The caller owns the driver returned; an unknown kind
// gives null.
cSndDrvBase* CreateSndDriver(int kind)
{
    GUARD("CreateSndDriver");
    if (g_factory)
        if (cSndDrvBase* driver = g_factory(kind))
            return driver;
    switch (kind)
    {
    case 1:
        return SNEW cSndDrvNone;
    case 2:
        return SNEW cSndDrvDS;
    case 3:
        return SNEW cSndDrvA3D;
    case 4:
        return SNEW cSndDrvEAX;
    case 5:
        return SNEW cSndDrvEAX3;
    default:
        return nullptr;
    }
    UNGUARD;
}

// Percent is an amplitude ratio: 50 gives -2000 * log10(2) = -602.06, cut to -602. One percent
// gives -4000, and 0 jumps straight to the floor of -10000, since the logarithm has no value
// there.
int Vol2DB(int percent)
{
    if (percent <= 0)
        return -10000;
    if (percent >= 100)
        return 0;
    return int(-2000.0 * log10(100.0 / double(percent)));
}

// Inverts Vol2DB: -602 gives 100 / 10^0.301, just above 50, which is cut to 50. Vol2DB cuts toward
// zero, so the way back lands slightly above the old percent and the cut here restores it. Values
// quieter than -4000 come out as 0.
int DB2Vol(int attenuation)
{
    if (attenuation > 0)
        return 100;
    if (attenuation <= -10000)
        return 0;
    return int(100.0 / pow(10.0, -double(attenuation) * 0.0005));
}

// Both strings are uppercased in copies of unchanged length, so the offset found in the copy also
// holds in the caller's text. The result points into that text and lives as long as it does.
const char* stristr(const char* text, const char* part)
{
    if (!text || !part)
        return nullptr;
    std::string a(text), b(part);
    for (char& c : a)
        c = char(toupper((unsigned char)c));
    for (char& c : b)
        c = char(toupper((unsigned char)c));
    const size_t at = a.find(b);
    return at == std::string::npos ? nullptr : text + at;
}

// The driver indices start at -1, which lets GetBestDriver report failure until Init has found
// something. m_masterUnread starts at 1 so that the first driver opened has its volume read before
// it is changed.
cSoundInterface::cSoundInterface()
    : m_driver(nullptr), m_masterUnread(1), m_savedDriverVolume(0), m_masterAttenuation(0),
      m_masterPercent(100), m_effectsOffset(0.0f), m_listenerPosition(0, 0, 0),
      m_listenerVelocity(0, 0, 0), m_listenerFront(1, 0, 0), m_listenerTop(0, 1, 0),
      m_bestDriver(-1), m_bestDevice(0), m_window(nullptr), m_speakerCounter(65536), m_paused(0),
      m_globalEnvironment(0), m_globalPitch(1.0f), m_highQuality(1), m_driverCount(0),
      m_currentDriver(-1), m_currentDevice(-1)
{
    memset(m_slots, 0, sizeof m_slots);
    for (int p = 0; p <= 100; ++p)
        m_volumeTable[p] = Vol2DB(p);
    for (int s = 0; s < kMaxSets; ++s)
    {
        for (int e = 0; e < kSetEntries; ++e)
            m_sets[s][e] = -1;
        m_setCounts[s] = 0;
        m_setLastPick[s] = -1;
    }
    for (tSpeaker& speaker : m_speakers)
        speaker = tSpeaker{-1, -1, nullptr, 0};
    memset(m_environments, 0, sizeof m_environments);
    memset(m_driverNames, 0, sizeof m_driverNames);
    memset(m_driverAvailable, 0, sizeof m_driverAvailable);
    memset(m_driverKinds, 0, sizeof m_driverKinds);
    memset(m_deviceNames, 0, sizeof m_deviceNames);
    memset(m_deviceCounts, 0, sizeof m_deviceCounts);
}

// The order matters: sounds are released while the driver still exists, the driver gets its volume
// back before it is deleted, and the records and texts go last.
cSoundInterface::~cSoundInterface()
{
    GUARD("cSoundInterface::~cSoundInterface");
    LogPrintf(LOG_SOUND, "Destroying sound system\n");
    // ReleaseAllSounds passes over locked slots, so the locks are dropped first.
    for (tSoundSlot* slot : m_slots)
        if (slot)
            slot->m_locked = 0;
    cSoundInterface::ReleaseAllSounds();
    if (m_driver)
    {
        m_driver->Set5(2, m_savedDriverVolume);
        SDELETE(m_driver);
        m_driver = nullptr;
    }
    for (int i = 0; i < kMaxEnvironments; ++i)
        FreeEnvironment(i);
    for (int i = 0; i < kMaxSlots; ++i)
        FreeSlotRecord(i);
    // Must follow the slot loop, because FreeSlotRecord may park one-shot records in the spare
    // pool instead of deleting them.
    FreeSpareRecords();
    for (int d = 0; d < kMaxDrivers; ++d)
    {
        SndFreeText(m_driverNames[d]);
        for (int n = 0; n < kMaxDevices; ++n)
            SndFreeText(m_deviceNames[d][n]);
    }
    for (tSpeaker& speaker : m_speakers)
    {
        SndFreeText(speaker.m_name);
        speaker.m_name = nullptr;
        speaker.m_sound = -1;
    }
    UNGUARD;
}

void cSoundInterface::FreeSpareRecords()
{
    GUARD("cSoundInterface::FreeSpareRecords");
    while (m_spareCount > 0)
    {
        tSoundSlot* s = m_spareRecords[--m_spareCount].m_record;
        SndFreeText(s->m_name);
        SDELETE(s);
    }
    UNGUARD;
}

bool cSoundInterface::IsValidSlot(int slot) const
{
    return slot >= 0 && slot < kMaxSlots && m_slots[slot] && m_slots[slot]->m_name;
}

// Puts a record with default settings into the slot, reusing a spare one when there is one. The
// slot must be empty, as its old pointer is overwritten. The name must not point into a spare
// record, whose buffer may be freed or overwritten here.
tSoundSlot* cSoundInterface::NewSlotRecord(int index, const char* name)
{
    GUARD("cSoundInterface::NewSlotRecord");
    tSoundSlot* s = nullptr;
    char* buffer = nullptr;
    if (m_spareCount > 0)
    {
        const tSpareRecord& spare = m_spareRecords[--m_spareCount];
        s = spare.m_record;
        // The capacity counts the terminator, hence the strict comparison: a buffer left by a
        // five-letter name has capacity 6 and takes five letters again, but not six.
        if (name && spare.m_nameCapacity > strlen(name))
            buffer = s->m_name;
        else
            SndFreeText(s->m_name);
    }
    else
        s = SNEW tSoundSlot;
    // Wipes the name pointer too, which is why a reusable buffer was set aside above and an
    // unusable one freed.
    memset(s, 0, sizeof *s);
    if (buffer)
    {
        strcpy(buffer, name);
        s->m_name = buffer;
    }
    else
        s->m_name = SndCopyText(name);
    // Zero could be a real handle or user id, so both get -1 for "none" after the wipe.
    s->m_handle = -1;
    s->m_effectsOffset = int(m_effectsOffset);
    s->m_pitch = m_globalPitch;
    s->m_timeLimited = 1;
    s->m_userId = -1;
    s->m_position.Set(0, 0, 0);
    s->m_velocity.Set(0, 0, 0);
    s->m_minDistance = 1.0f;
    s->m_maxDistance = 300.0f;
    s->m_roomLevel = 100;
    s->m_lastCullDistance = -1.0f;
    m_slots[index] = s;
    return s;
    UNGUARD;
}

// Frees the record but not the driver's sound, so callers release the handle first, while the
// record still holds it. One-shot records keep their name buffer and go to the spare pool until it
// holds 16; after that they are deleted like the others.
void cSoundInterface::FreeSlotRecord(int index)
{
    GUARD("cSoundInterface::FreeSlotRecord");
    if (!m_slots[index])
        return;
    if (m_slots[index]->m_disposable && m_spareCount < kMaxSpareRecords)
    {
        tSoundSlot* s = m_slots[index];
        // Capacity is taken from the present name, not from the original allocation. A long buffer
        // reused for a short name therefore counts as short from then on, which wastes room but
        // cannot overrun.
        m_spareRecords[m_spareCount++] = {s, s->m_name ? strlen(s->m_name) + 1 : 0};
        m_slots[index] = nullptr;
        return;
    }
    SndFreeText(m_slots[index]->m_name);
    SDELETE(m_slots[index]);
    m_slots[index] = nullptr;
    UNGUARD;
}

// Copies the texts because Init deletes the probed driver right afterwards. Devices beyond the
// sixteenth are dropped, and the stored count is the clamped one, so UseDriver rejects their
// numbers.
void cSoundInterface::QueryInfos(cSndDrvBase* driver, int position)
{
    GUARD("cSoundInterface::QueryInfos");
    const int count = std::min(driver->m_deviceCount, int(kMaxDevices));
    for (int d = 0; d < count; ++d)
    {
        SndFreeText(m_deviceNames[position][d]);
        m_deviceNames[position][d] = SndCopyText(driver->m_deviceName[d]);
    }
    m_deviceCounts[position] = count;
    SndFreeText(m_driverNames[position]);
    m_driverNames[position] = SndCopyText(driver->m_driverName);
    UNGUARD;
}

// Lends the open driver; the interface still owns it, and the pointer dies when UseDriver or
// ReleaseDriver deletes the driver.
int cSoundInterface::QueryDriver(cSndDrvBase** driver)
{
    if (!m_driver || !driver)
        return 0;
    *driver = m_driver;
    return 1;
}

// Opens each kind briefly to learn its names and whether it starts, then deletes it. No driver is
// left open, so UseDriver has to follow before anything can sound.
int cSoundInterface::Init(HWND window)
{
    GUARD("cSoundInterface::Init");
    m_window = window;
    for (int kind = 1; kind <= 5 && m_driverCount < kMaxDrivers; ++kind)
    {
        cSndDrvBase* driver = CreateSndDriver(kind);
        if (!driver)
            continue;
        const int ok = driver->Init(window, 16);
        QueryInfos(driver, m_driverCount);
        // A driver that failed to start stays in the list under its name, but its kind of -1 makes
        // UseDriver refuse it. List positions therefore need not be used as kinds: position 0
        // holds kind 1 when that kind could be created.
        m_driverKinds[m_driverCount] = ok ? kind : -1;
        m_driverAvailable[m_driverCount] = ok ? 1 : 0;
        ++m_driverCount;
        SDELETE(driver);
    }
    if (m_driverCount > 0)
    {
        m_bestDriver = 1;
        m_bestDevice = 0;
    }
    m_currentDriver = 0;
    m_currentDevice = 0;
    return m_driverCount > 0;
    UNGUARD;
}

int cSoundInterface::GetBestDriver(int* driver, int* device)
{
    if (driver)
        *driver = m_bestDriver;
    if (device)
        *device = m_bestDevice;
    return m_bestDriver >= 0;
}

// Returns 1 only when the requested driver and device were opened. A 0 has two meanings: a
// negative index, a bad device or an unavailable driver leaves the old driver running, while an
// index past the list or a failed start replaces it with kind 1.
int cSoundInterface::UseDriver(int driverIndex, int device, int rate)
{
    GUARD("cSoundInterface::UseDriver");
    if (driverIndex < 0)
        return 0;
    const bool known = driverIndex < m_driverCount;
    if (known && (device < 0 || device >= m_deviceCounts[driverIndex]))
        return 0;
    bool fallback = !known;
    if (known)
    {
        const int kind = m_driverKinds[driverIndex];
        if (kind < 1 || kind > 5)
            return 0; // the old driver stays, and so do the indices that name it
        m_currentDriver = 0;
        m_currentDevice = 0;
        // Playing state and position have to be fetched before the old driver is deleted. Paused
        // slots are skipped because Pause has already saved their position and stopped them, so
        // asking the driver would mark them as not playing.
        for (int i = 0; i < kMaxSlots && m_driver; ++i)
        {
            tSoundSlot* s = m_slots[i];
            if (!s || s->m_paused)
                continue;
            s->m_playing = m_driver->SoundState(s->m_handle) & 1;
            if (s->m_playing)
                m_driver->Get2(s->m_handle, 23, &s->m_savedPosition);
        }
        if (m_driver)
            SDELETE(m_driver);
        m_driver = CreateSndDriver(kind);
        m_currentDriver = driverIndex;
        // The tests run in order and stop at the first failure: the driver must exist, then start,
        // then accept the device.
        if (m_driver && m_driver->Init(m_window, rate) && m_driver->Set5(31, device))
        {
            m_currentDevice = device;
            // The old handles died with the old driver. Sounds are created again from the name and
            // settings in the slot, and streams need their own call.
            for (int i = 0; i < kMaxSlots; ++i)
            {
                tSoundSlot* s = m_slots[i];
                if (!s)
                    continue;
                s->m_handle = s->m_streaming
                                  ? m_driver->NewStreamingSound(s->m_name, s->m_is3D, s->m_quality)
                                  : m_driver->NewSound(s->m_name, s->m_priority, s->m_is3D, s->m_quality);
            }
            for (int i = 0; i < kMaxSlots; ++i)
            {
                tSoundSlot* s = m_slots[i];
                if (!s || s->m_handle == -1)
                    continue;
                if (s->m_is3D)
                {
                    m_driver->Set1(s->m_handle, 4, s->m_headRelative);
                    m_driver->Set2(s->m_handle, 26, s->m_maxDistance);
                    m_driver->Set2(s->m_handle, 25, s->m_minDistance);
                    m_driver->Set4(s->m_handle, 27, s->m_position.x, s->m_position.y, s->m_position.z);
                    m_driver->Set4(s->m_handle, 28, s->m_velocity.x, s->m_velocity.y, s->m_velocity.z);
                    m_driver->Set1(s->m_handle, 8, s->m_roomLevel);
                }
                m_driver->Set1(s->m_handle, 3, s->m_priority);
                m_driver->Set1(s->m_handle, 2, s->m_volume + s->m_effectsOffset);
                m_driver->Set1(s->m_handle, 1, s->m_loop);
                m_driver->Set2(s->m_handle, 5, s->m_pitch);
                // Sounds that were playing go on from the saved position at once. Paused ones keep
                // theirs for Pause(0), and a pending start stays in the flags for the next
                // Refresh3d.
                if (s->m_playing && !s->m_paused)
                {
                    m_driver->Set2(s->m_handle, 23, s->m_savedPosition);
                    m_driver->Play(s->m_handle, 0);
                }
                float length = 0.0f;
                m_driver->Get2(s->m_handle, 24, &length);
                // The driver gives seconds and the slot keeps milliseconds, to compare with tick
                // counts: 1.5 becomes 1500.
                s->m_length = int(length * 1000.0f);
            }
            m_driver->Set8(27, m_listenerPosition.x, m_listenerPosition.y, m_listenerPosition.z);
            m_driver->Set8(28, m_listenerVelocity.x, m_listenerVelocity.y, m_listenerVelocity.z);
            m_driver->Set8(29, m_listenerFront.x, m_listenerFront.y, m_listenerFront.z);
            m_driver->Set8(30, m_listenerTop.x, m_listenerTop.y, m_listenerTop.z);
            // Read once, and before the interface writes its own attenuation below; afterwards the
            // original value could no longer be read. The destructor writes it back.
            if (m_masterUnread)
            {
                m_driver->Get3(2, &m_savedDriverVolume);
                m_masterUnread = 0;
            }
            m_driver->Set5(2, m_masterAttenuation);
            // Environment handles belong to a driver as well, so named environments are loaded
            // anew.
            for (tSoundEnvironment* e : m_environments)
                if (e && e->m_name)
                {
                    e->m_handle = m_driver->LoadEnvironment(e->m_name);
                    if (e->m_handle >= 0)
                        m_driver->Get1(e->m_handle, 13, &e->m_driverValue);
                }
            m_driver->Refresh3dSound();
            return 1;
        }
        fallback = true;
    }
    if (fallback)
    {
        m_currentDriver = 0;
        m_currentDevice = 0;
        if (m_driver)
            SDELETE(m_driver);
        m_driver = CreateSndDriver(1);
        m_driver->Init(m_window, rate);
        m_driver->Set5(31, device);
    }
    return 0;
    UNGUARD;
}

// Slot records survive without a driver, and a later UseDriver gives them new handles.
void cSoundInterface::ReleaseDriver()
{
    GUARD("cSoundInterface::ReleaseDriver");
    if (m_driver)
        SDELETE(m_driver);
    m_driver = nullptr;
    UNGUARD;
}

// Finds or fills a slot without touching the driver. Unless unique is set, a slot with exactly the
// same name is shared and keeps its own priority, 3D and quality settings. Returns -1 for a null
// name or a full table.
int cSoundInterface::InternalNewSound(const char* name, int priority, int is3D, int quality,
                                      int unique)
{
    GUARD("cSoundInterface::InternalNewSound");
    if (!name)
        return -1;
    std::string file = name;
    // With high quality off, "Sound\gun.wav" loses its first six characters and becomes
    // "Sound\11k\gun.wav", provided the file manager finds that file; otherwise the full name
    // stays.
    if (!m_highQuality && (strncasecmp(name, "Sound\\", 6) == 0 || strncasecmp(name, "Sound/", 6) == 0))
    {
        const std::string candidate = std::string("Sound\\11k\\") + (name + 6);
        if (g_fileManager && g_fileManager->FindFirst(candidate.c_str()))
            file = candidate;
    }
    // One-shot slots are not shared, since they are freed as soon as they finish and the caller's
    // index would go with them.
    if (!unique)
        for (int i = 0; i < kMaxSlots; ++i)
            if (m_slots[i] && m_slots[i]->m_name && !m_slots[i]->m_disposable &&
                strcmp(m_slots[i]->m_name, file.c_str()) == 0)
                return i;
    for (int i = 0; i < kMaxSlots; ++i)
        if (!m_slots[i])
        {
            tSoundSlot* s = NewSlotRecord(i, file.c_str());
            s->m_priority = priority;
            s->m_is3D = is3D;
            s->m_quality = quality;
            return i;
        }
    return -1;
    UNGUARD;
}

// Without a driver the slot index is still returned; its handle stays -1 and UseDriver creates the
// driver sound later.
int cSoundInterface::NewSound(const char* name, int priority, int is3D, int quality, int unique)
{
    GUARD("cSoundInterface::NewSound");
    const int index = InternalNewSound(name, priority, is3D, quality, unique);
    if (index < 0 || !m_driver)
        return index;
    tSoundSlot* s = m_slots[index];
    s->m_handle = m_driver->NewSound(s->m_name, priority, is3D, quality);
    m_driver->Set2(s->m_handle, 5, s->m_pitch);
    m_driver->Set1(s->m_handle, 2, s->m_volume + s->m_effectsOffset);
    float length = 0.0f;
    m_driver->Get2(s->m_handle, 24, &length);
    s->m_length = int(length * 1000.0f);
    return index;
    UNGUARD;
}

// Asks for a unique slot, so two streams of the same file do not share one.
int cSoundInterface::NewStreamingSound(const char* name, int is3D, int quality)
{
    GUARD("cSoundInterface::NewStreamingSound");
    const int index = InternalNewSound(name, -1, is3D, quality, 1);
    if (index < 0)
        return -1;
    tSoundSlot* s = m_slots[index];
    // Set before the driver test, so that a stream made without a driver is still recreated as a
    // stream by UseDriver.
    s->m_streaming = 1;
    if (!m_driver)
        return index;
    s->m_handle = m_driver->NewStreamingSound(s->m_name, is3D, quality);
    m_driver->Set2(s->m_handle, 5, s->m_pitch);
    m_driver->Set1(s->m_handle, 2, s->m_volume + s->m_effectsOffset);
    float length = 0.0f;
    m_driver->Get2(s->m_handle, 24, &length);
    s->m_length = int(length * 1000.0f);
    return index;
    UNGUARD;
}

// Copies the sound's settings but not its position, velocity, user id, lock or one-shot mark,
// which start from the defaults. The copy is an ordinary sound even when the source is a stream.
// Returns -1 when no slot is free.
int cSoundInterface::Duplicate(int source)
{
    GUARD("cSoundInterface::Duplicate");
    if (source < 0 || source >= kMaxSlots || !m_slots[source])
        return -1;
    const tSoundSlot* from = m_slots[source];
    for (int i = 0; i < kMaxSlots; ++i)
    {
        if (m_slots[i])
            continue;
        tSoundSlot* s = NewSlotRecord(i, from->m_name);
        s->m_is3D = from->m_is3D;
        s->m_priority = from->m_priority;
        s->m_loop = from->m_loop;
        s->m_volume = from->m_volume;
        s->m_roomLevel = from->m_roomLevel;
        s->m_minDistance = from->m_minDistance;
        s->m_maxDistance = from->m_maxDistance;
        s->m_quality = from->m_quality;
        s->m_pitch = from->m_pitch;
        s->m_effectsOffset = from->m_effectsOffset;
        s->m_timeLimited = from->m_timeLimited;
        s->m_length = from->m_length;
        if (m_driver)
        {
            s->m_handle = m_driver->NewSound(s->m_name, s->m_priority, s->m_is3D, s->m_quality);
            m_driver->Set1(s->m_handle, 2, s->m_volume + s->m_effectsOffset);
            m_driver->Set1(s->m_handle, 1, s->m_loop);
            m_driver->Set1(s->m_handle, 8, s->m_roomLevel);
            m_driver->Set2(s->m_handle, 25, s->m_minDistance);
            m_driver->Set2(s->m_handle, 26, s->m_maxDistance);
        }
        return i;
    }
    return -1;
    UNGUARD;
}

// Locked slots are left alone. The driver's sound is stopped and released first, because its
// handle is lost with the record.
void cSoundInterface::ReleaseSound(int index)
{
    GUARD("cSoundInterface::ReleaseSound");
    if (index < 0 || index >= kMaxSlots || !m_slots[index] || m_slots[index]->m_locked)
        return;
    if (m_driver)
    {
        m_driver->Stop(m_slots[index]->m_handle);
        m_driver->ReleaseSound(m_slots[index]->m_handle);
    }
    FreeSlotRecord(index);
    UNGUARD;
}

// Locked sounds survive this, but the sets are emptied regardless.
void cSoundInterface::ReleaseAllSounds()
{
    GUARD("cSoundInterface::ReleaseAllSounds");
    for (int i = 0; i < kMaxSlots; ++i)
    {
        if (!m_slots[i] || m_slots[i]->m_locked)
            continue;
        if (m_driver)
            m_driver->ReleaseSound(m_slots[i]->m_handle);
        FreeSlotRecord(i);
    }
    for (int s = 0; s < kMaxSets; ++s)
    {
        for (int e = 0; e < kSetEntries; ++e)
            m_sets[s][e] = -1;
        m_setCounts[s] = 0;
    }
    UNGUARD;
}

// Only marks the slot, so several calls before the next Refresh3d give one start. A sound with no
// driver handle is refused with 0.
int cSoundInterface::Play(int index)
{
    GUARD("cSoundInterface::Play");
    if (index < 0 || index >= kMaxSlots || !m_slots[index] || !m_driver ||
        m_slots[index]->m_handle == -1)
        return 0;
    tSoundSlot* s = m_slots[index];
    s->m_savedPosition = 0.0f;
    s->m_paused = 0;
    s->m_flags |= SLOT_START_PENDING;
    return 1;
    UNGUARD;
}

// Clearing the flags also cancels a start still pending, so Play followed by Stop makes no sound.
// A one-shot slot is released here unless locked, and its index must not be used afterwards.
int cSoundInterface::Stop(int index)
{
    GUARD("cSoundInterface::Stop");
    if (index < 0 || index >= kMaxSlots || !m_slots[index] || !m_driver)
        return 0;
    tSoundSlot* s = m_slots[index];
    s->m_flags = 0;
    s->m_playing = 0;
    if (s->m_disposable)
    {
        ReleaseSound(index);
        return 1;
    }
    return m_driver->Stop(s->m_handle);
    UNGUARD;
}

int cSoundInterface::Stop()
{
    GUARD("cSoundInterface::StopAll");
    for (int i = 0; i < kMaxSlots; ++i)
        Stop(i);
    Refresh3d();
    return 1;
    UNGUARD;
}

// Streams are left running. A paused slot keeps m_playing set, and that pair of marks tells the
// resume pass which sounds to bring back. Asking for the state already in force does nothing, so a
// second pause cannot overwrite the saved positions.
int cSoundInterface::Pause(int on)
{
    GUARD("cSoundInterface::Pause");
    if (on && !m_paused)
    {
        for (int i = 0; i < kMaxSlots; ++i)
        {
            tSoundSlot* s = m_slots[i];
            if (!s || s->m_streaming || !s->m_playing)
                continue;
            if (m_driver)
            {
                m_driver->Get2(s->m_handle, 23, &s->m_savedPosition);
                m_driver->Stop(s->m_handle);
            }
            s->m_paused = 1;
        }
        m_paused = 1;
    }
    else if (!on && m_paused)
    {
        for (int i = 0; i < kMaxSlots; ++i)
        {
            tSoundSlot* s = m_slots[i];
            if (!s || s->m_streaming || !s->m_paused || !s->m_playing)
                continue;
            if (m_driver)
                m_driver->Set2(s->m_handle, 23, s->m_savedPosition);
            s->m_paused = 0;
            // Resuming goes through the pending mark, so the sound restarts at the next Refresh3d;
            // a culled sound is not marked.
            if (!(s->m_flags & SLOT_CULLED))
                s->m_flags |= SLOT_START_PENDING;
        }
        m_paused = 0;
    }
    return 1;
    UNGUARD;
}

// Ends sounds by elapsed time instead of asking the driver, then frees idle one-shots and lastly
// starts pending sounds.
int cSoundInterface::Refresh3d()
{
    GUARD("cSoundInterface::Refresh3d");
    const uint32_t now = GetTickCount();
    if (!m_driver)
        return 1;
    m_driver->Refresh3dSound();
    for (int i = 0; i < kMaxSlots; ++i)
    {
        tSoundSlot* s = m_slots[i];
        if (!s)
            continue;
        // With a length of 1500 and a start at tick 1000, the sound still counts as playing at
        // 2500 and ends at 2501. The wrapping difference keeps this right when the tick counter
        // passes zero.
        if (s->m_playing && TickDifference(now, s->m_startTime) > s->m_length)
        {
            s->m_playing = 0;
            if (s->m_disposable)
            {
                ReleaseSound(i);
                continue;
            }
        }
        // The pending test keeps a one-shot alive between Play and its start. One that has not
        // been played by the time of this call is released.
        if (!s->m_playing && s->m_disposable && !(s->m_flags & SLOT_START_PENDING))
        {
            ReleaseSound(i);
            continue;
        }
        if (s->m_flags & SLOT_START_PENDING)
        {
            m_driver->Play(s->m_handle, 1);
            s->m_flags &= ~SLOT_START_PENDING;
            s->m_playing = 1;
            // Counted from the real start, not from the call to Play, so waiting for the refresh
            // does not shorten the sound.
            s->m_startTime = now;
        }
    }
    return 1;
    UNGUARD;
}

// The first match wins if ids repeat. New slots carry -1, so looking up -1 finds a slot that was
// given no id.
int cSoundInterface::GetById(int id)
{
    for (int i = 0; i < kMaxSlots; ++i)
        if (m_slots[i] && m_slots[i]->m_userId == id)
            return i;
    return -1;
}

// Ignores case, unlike the sharing test in InternalNewSound. "Sound\11k\gun.wav" is looked up as
// "Sound\gun.wav": the nine matched characters give way to "Sound".
int cSoundInterface::GetByName(const char* name)
{
    GUARD("cSoundInterface::GetByName");
    if (!name)
        return -1;
    std::string wanted = name;
    // A low-rate copy's name finds its high-quality slot: "Sound" and what follows the match.
    if (const char* at = stristr(name, "Sound\\11k"))
        wanted = std::string("Sound") + (at + 9);
    for (int i = 0; i < kMaxSlots; ++i)
        if (m_slots[i] && m_slots[i]->m_name && strcasecmp(m_slots[i]->m_name, wanted.c_str()) == 0)
            return i;
    return -1;
    UNGUARD;
}

// Affects sounds created from now on. Existing slots keep the file name chosen at creation, and
// UseDriver rebuilds them from that name.
void cSoundInterface::SetHighQuality(int on)
{
    m_highQuality = on;
}

int cSoundInterface::GetHighQuality()
{
    return m_highQuality;
}
