#pragma once
// cQVSoundInterface: the sound interface the game runs. On top of cSoundInterface it has the
// settings file "Cfg\sound.cfg", the declarations of "Sound\env.cfg" (acoustic environments,
// environment sound types, outdoor rooms), the level's soundscape (rooms from its zones, one
// instance per placement of its sound chunk, ambience faded with the room, random plays and
// bursts) and a refresh that follows the listener through the level and gives every 3D sound
// occlusion from the level's line of sight and culling by distance.
//
// One instance, made by InitSound and reached through g_soundInterface; DoneSound deletes it
// (registered on the shutdown list). The settings file is written at start, after every
// driver change and at shutdown, into the user's "Data\Cfg\sound.cfg". Main thread only.

#include "foundation/io/ConfigFile.h"
#include "sound/SoundInterface.h"

#include <cstdint>

class cBspTree;
struct lua_State;

struct tSoundSettings
{
    int Driver;
    int Device;
    int MusicGain;
    int Gain;
    int FxGain;
    int BPS;
    int ShootGain;
    int MusicSleepNeeded;
};

// An environment sound type as "EnvironmentSound" declares it.
struct envSndProto
{
    char* name; // "Sound\" and the declared file, at most 255 characters; null: undefined
    int kind;
    int roomLevel;
    float minDistance;
    float frequency;
    int minCount;
    int maxCount;
    int pitchVariation;
};

// One placement of the level, playing its type's sound.
struct tEnvSound
{
    int m_sound; // -1: a free instance
    int m_type;
    int m_volume;
    float m_position[3];
    int m_fadeStart;
    float m_fadeLevel;
    int m_fadeTarget;
    int m_owner;
    int m_fading;
    int m_burstActive;
    int m_burstPlays;
    int m_burstLength;
    int m_burstSound;
    uint32_t m_nextTime;
};

class cQVSoundInterface : public cSoundInterface
{
public:
    static constexpr int kMaxTypes = 512;
    static constexpr int kMaxInstances = 512;
    static constexpr int kMaxOutdoor = 128;

    cQVSoundInterface();
    ~cQVSoundInterface() override;

    int Init(HWND window) override;
    int UseDriver(int driver, int device, int rate) override;
    int NewSound(const char* name, int priority, int is3D, int quality, int unique) override;
    void ReleaseAllSounds() override;
    int Play(int slot) override;
    int Refresh3d() override;

    // Added, in this order after the base's operations.
    virtual void SetBSP(cBspTree* level);
    virtual void LoadEnvSounds();
    virtual void PlayDuplicate(int slot);
    virtual void SaveSettings();
    virtual void EnableEnvSound(int on);
    virtual int IsOutdoor(int room);

    void ReleaseAllDisposable();
    int NewEnvSound(int type, int number, const float* position);
    void RefreshRoom(int* room);
    void LoadEnvironmentI(int index, const char* name);
    void RefreshRandomSounds(int room, int elapsed);
    void RefreshFadingSounds(int elapsed);
    void Fade(int instance, int start, int target);
    void RefreshOcclusionIIF(int room, int slot, float distance);
    void RefreshOcclusionIF(int slot, float distance);
    int HasFinished(int slot, uint32_t now);
    int RefreshCulling(int slot, float distance);
    // Whether the level's line of sight joins the listener and the slot's sound. The answer is
    // kept per slot and given again while the level, the sound's position and the listener's
    // leaf are unchanged and the listener has not moved more than kSightStep since it was
    // taken: the test is most of a refresh's cost, and a walking listener rarely changes it
    // within a step.
    int LineOfSight(tSoundSlot* slot);
    static constexpr float kSightStep = 0.25f;
    static int IsEnvTypeLoopable(int kind);
    static int IsEnvType3D(int kind);
    static int IsEnvTypeRandom(int kind);

    static int s_DeclareEnvironment(lua_State* L);
    static int s_DeclareEnvironmentSound(lua_State* L);
    static int s_DeclareOutdoor(lua_State* L);
    // Runs a text as "Sound\env.cfg" would be (the fuzz target and the tests).
    void RunEnvText(const char* text, size_t length);

    tSoundSettings m_settings;

    // Read by the tests and the statistics.
    const envSndProto& Type(int i) const { return m_types[i]; }
    const tEnvSound& Instance(int i) const { return m_instances[i]; }
    int RoomCount() const { return m_roomCount; }
    int RoomSize(int room) const { return room >= 0 && room < m_roomCount ? m_roomCounts[room] : 0; }
    const int* RoomList(int room) const { return room >= 0 && room < m_roomCount ? m_rooms[room] : nullptr; }
    int CurrentRoom() const { return m_currentRoom; }
    int ListenerLeaf() const { return m_listenerLeaf; }
    int EnvSoundEnabled() const { return m_envSoundEnabled; }
    int InstanceCount() const;

private:
    void FreeRooms();
    void ScheduleNext(tEnvSound& instance);
    void RandomPoint(float* point);

    int m_listenerLeaf;
    int m_previousLeaf;
    cVector3 m_lastListenerPosition;
    int m_currentRoom;
    cBspTree* m_level;
    int m_defaultEnvironment;
    uint32_t m_lastRefresh;
    tEnvSound m_instances[kMaxInstances];
    int** m_rooms;
    int* m_roomCounts;
    int m_roomCount;
    envSndProto m_types[kMaxTypes];
    int m_defaultApplied;
    cConfigFile* m_config;
    int m_envSoundEnabled;
    int m_outdoor[kMaxOutdoor];
    int m_lastRandomRoom;
    int m_anyFading; // 0: no instance fades, the per-frame pass over the rooms is skipped
    uint32_t m_levelGeneration; // changes with every SetBSP: kept sight answers are void then
    int m_sightLeafKnown;       // this refresh's listener leaf is the listener position's
    // The driver picked could not start this run and "No sound" stands in: the settings keep
    // the pick, so one missing or busy device does not silence every later start.
    int m_choiceKept = 0;
};

extern cQVSoundInterface* g_soundInterface;

// Creates and starts the sound system; registers "DoneSound".
void InitSound(HWND window);
void DoneSound();
// The sound step of a game frame: the listener takes the camera's place and axes (world units),
// the view matrix turns the reverberation pan, and Refresh3d starts, moves, fades and occludes
// every sound. Nothing without a sound system.
void SoundListenerFrame(const cVector3& position, const cVector3& front, const cVector3& top,
                        const cMatrix4* view);
// The defaults the options dialogs offer.
void GetDefaultSoundSettings(tSoundSettings* settings);

// Tests: the source of the default master volume (null: the system mixer's synthesizer line).
typedef int (*tMixerVolumeSource)(float* percent);
void SetSoundMixerSource(tMixerVolumeSource source);
