#pragma once
// cSoundInterface: the driver-independent sound layer. Everything else names a sound by its slot
// index (0 to 511, -1 for none) and never sees a driver handle. The interface keeps each sound's
// settings in its slot, so it can drop the driver, create another and rebuild every sound on it,
// playing ones included. It probes the five driver kinds, opens the one the settings choose and
// falls back to "No sound" when that fails; every play, stop and parameter goes through it.
//
// Promises:
// - Invalid slot indices and a missing driver are answered with 0, -1 or nothing; never raised.
// - A sound played starts at the next Refresh3d, not at once.
// - Tick counts are the 32-bit GetTickCount, compared by their wrapping difference.
// The game runs the derived cQVSoundInterface; main thread only.

#include "foundation/math/Vector3.h"
#include "platform/Win.h"

#include <cstdint>

class cSndDrvBase;
class cMatrix4;

// The refresh's last line-of-sight answer for a slot, and what it was taken for: the level (by
// its load generation), the listener's position and leaf, and the sound's position.
struct tSightCache
{
    cVector3 m_listener;
    cVector3 m_source;
    uint32_t m_generation;
    int m_leaf; // -1: the listener's leaf was not known
    int m_visible;
    int m_valid;
};

struct tSoundSlot
{
    char* m_name;
    int m_handle;
    int m_priority;
    int m_volume;
    int m_loop;
    int m_effectsOffset;
    float m_pitch;
    int m_timeLimited;
    int m_disposable;
    int m_userId;
    int m_is3D;
    cVector3 m_position;
    cVector3 m_velocity;
    float m_minDistance;
    float m_maxDistance;
    int m_headRelative;
    int m_quality;
    int m_roomLevel;
    int m_cull;
    int m_playing;
    uint32_t m_startTime;
    int m_length;
    float m_savedPosition;
    float m_lastCullDistance;
    int m_paused;
    int m_flags; // 1 start pending, 2 culled
    int m_locked;
    int m_streaming;
    int m_effectsExempt;
    int m_streamLoop;
    // Kept by the game's refresh beside the record (zeroed with it: no answer yet).
    tSightCache m_sight;
};

enum
{
    SLOT_START_PENDING = 1,
    SLOT_CULLED = 2,
};

struct tSpeaker
{
    int m_id;
    int m_sound; // -1: the speaker is free
    char* m_name;
    uint32_t m_startTime; // tick count (a float in the old layout lost precision after 4.7 h)
};

struct tSoundEnvironment
{
    char* m_name;
    int m_handle;
    int m_driverValue;
};

// Makes the driver of a kind (1 none, 2 DirectSound, 3 A3D, 4 EAX 2.0, 5 EAX 3.0); a test may
// install its own factory, which probing and UseDriver then both use. Null: the built-in one.
typedef cSndDrvBase* (*tSndDriverFactory)(int kind);
void SetSndDriverFactory(tSndDriverFactory factory);
cSndDrvBase* CreateSndDriver(int kind);

class cSoundInterface
{
public:
    static constexpr int kMaxSlots = 512;
    static constexpr int kMaxSets = 32;
    static constexpr int kSetEntries = 8;
    static constexpr int kMaxSpeakers = 8;
    static constexpr int kMaxEnvironments = 128;
    static constexpr int kMaxDrivers = 8;
    static constexpr int kMaxDevices = 16;

    cSoundInterface();

    // The operations in the order of their virtual slots.
    virtual int InternalNewSound(const char* name, int priority, int is3D, int quality, int unique);
    virtual ~cSoundInterface();
    virtual int Init(HWND window);
    virtual int GetBestDriver(int* driver, int* device);
    virtual int UseDriver(int driver, int device, int rate);
    virtual void ReleaseDriver();
    virtual int NewSound(const char* name, int priority, int is3D, int quality, int unique);
    virtual int Duplicate(int slot);
    virtual void ReleaseSound(int slot);
    virtual void ReleaseAllSounds();
    virtual int NewStreamingSound(const char* name, int is3D, int quality);
    virtual int Play(int slot);
    virtual int Stop();
    virtual int Stop(int slot);
    virtual int Refresh3d();
    virtual int RSAlloc();
    virtual int RSPut(int set, int slot);
    virtual int RSGet(int set);
    virtual void RSRelease(int set);
    virtual void RSRelease();
    virtual int SpeakerNew(const char* name, int priority, int is3D);
    virtual int SpeakerRelease(int id);
    virtual int SpeakerQuery(int id);
    virtual void SpeakerReleaseAll();
    virtual int LoadEnvironment(const char* name);
    virtual int Pause(int on);
    virtual int Set(int id, int value);
    virtual int Set(int slot, int id, int value);
    virtual int Set(int id, float value);
    virtual int Set(int slot, int id, float value);
    virtual int Set(int id, float x, float y, float z);
    virtual int Set(int id, const cVector3* value);
    virtual int Set(int slot, int id, float x, float y, float z);
    virtual int Set(int slot, int id, const cVector3* value);
    virtual int Get(int id, cVector3* value);
    virtual int Get(int id, float* value);
    virtual int Get(int id, int* value);
    virtual int Get3f(int slot, int id, float* x, float* y, float* z);
    virtual int Getf(int slot, int id, float* value);
    virtual int Geti(int slot, int id, int* value);
    virtual void SetListenerMatrix(const cMatrix4* matrix);
    virtual int GetById(int id);
    virtual int GetByName(const char* name);
    virtual void SetHighQuality(int on);
    virtual int GetHighQuality();

    void QueryInfos(cSndDrvBase* driver, int position);
    int QueryDriver(cSndDrvBase** driver);
    bool IsValidSlot(int slot) const;

    // Read by the options dialogs, the statistics and the tests.
    const tSoundSlot* Slot(int slot) const
    {
        return slot >= 0 && slot < kMaxSlots ? m_slots[slot] : nullptr;
    }
    cSndDrvBase* Driver() const { return m_driver; }
    int DriverCount() const { return m_driverCount; }
    const char* DriverName(int i) const { return i >= 0 && i < kMaxDrivers ? m_driverNames[i] : nullptr; }
    int DriverKind(int i) const { return i >= 0 && i < kMaxDrivers ? m_driverKinds[i] : 0; }
    int DriverAvailable(int i) const { return i >= 0 && i < kMaxDrivers ? m_driverAvailable[i] : 0; }
    int DeviceCount(int i) const { return i >= 0 && i < kMaxDrivers ? m_deviceCounts[i] : 0; }
    const char* DeviceName(int i, int d) const
    {
        return i >= 0 && i < kMaxDrivers && d >= 0 && d < kMaxDevices ? m_deviceNames[i][d] : nullptr;
    }
    int CurrentDriver() const { return m_currentDriver; }
    int CurrentDevice() const { return m_currentDevice; }
    int IsPaused() const { return m_paused; }
    const tSoundEnvironment* Environment(int i) const
    {
        return i >= 0 && i < kMaxEnvironments ? m_environments[i] : nullptr;
    }
    int SetCount(int set) const { return set >= 0 && set < kMaxSets ? m_setCounts[set] : 0; }
    const tSpeaker& Speaker(int i) const { return m_speakers[i]; }
    float EffectsOffset() const { return m_effectsOffset; }
    int MasterAttenuation() const { return m_masterAttenuation; }

protected:
    tSoundSlot* NewSlotRecord(int slot, const char* name);
    void FreeSlotRecord(int slot);
    void FreeSpareRecords();
    void FreeEnvironment(int index);
    void FillEnvironment(int index, const char* name);

    tSoundSlot* m_slots[kMaxSlots];
    // Records of one-shot copies kept for the next copy with their name buffers, so that the
    // menus' and the game's repeated clicks and shots allocate nothing once warm.
    static constexpr int kMaxSpareRecords = 16;
    struct tSpareRecord
    {
        tSoundSlot* m_record;
        size_t m_nameCapacity;
    };
    tSpareRecord m_spareRecords[kMaxSpareRecords];
    int m_spareCount = 0;
    cSndDrvBase* m_driver;
    int m_volumeTable[101];
    int m_masterUnread;
    int m_savedDriverVolume;
    int m_masterAttenuation;
    int m_masterPercent;
    float m_effectsOffset;
    cVector3 m_listenerPosition;
    cVector3 m_listenerVelocity;
    cVector3 m_listenerFront;
    cVector3 m_listenerTop;
    int m_bestDriver;
    int m_bestDevice;
    HWND m_window;
    int m_sets[kMaxSets][kSetEntries];
    int m_setCounts[kMaxSets];
    int m_setLastPick[kMaxSets];
    tSpeaker m_speakers[kMaxSpeakers];
    int m_speakerCounter;
    int m_paused;
    tSoundEnvironment* m_environments[kMaxEnvironments];
    int m_globalEnvironment;
    float m_globalPitch;
    int m_highQuality;
    char* m_driverNames[kMaxDrivers];
    int m_driverAvailable[kMaxDrivers];
    int m_driverKinds[kMaxDrivers];
    uint8_t m_driverCount;
    char* m_deviceNames[kMaxDrivers][kMaxDevices];
    int m_deviceCounts[kMaxDrivers];
    int m_currentDriver;
    int m_currentDevice;
};

// Volume percent (0 to 100) to hundredths of a decibel, and back.
int Vol2DB(int percent);
int DB2Vol(int attenuation);
// Case-insensitive substring search: the match inside text, or null.
const char* stristr(const char* text, const char* part);
// The wrapping difference a - b of two tick counts.
inline int32_t TickDifference(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}
