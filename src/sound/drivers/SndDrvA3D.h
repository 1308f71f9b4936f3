#pragma once
// cSndDrvA3D, the "Aureal Vortex 3D" driver: positional sound through the A3D 3.0 interface
// (our stand-in on OpenAL). Only the default device; a table of 512 sounds, each with a source;
// a sound of a file already loaded is a duplicate that shares the data. Levels go through a
// gain table built once; the listener and every changed value are sent in one A3D frame per
// refresh. Environments are the EAX 2.0 definitions of "Sound\Env\env.lua" mapped onto the
// I3DL2 reverb, applied at once. Streams play from their file through two fixed pieces.
//
// Threads: switching looping off on a playing sound starts a watcher thread that stops the
// sound near the end of its pass. Every Stop, release, loop-on and the destructor signal the
// watcher and join it before touching the source, and calls on one source are serialised by a
// lock of its sound; the watcher touches only its own sound's source.
//
// Counters: every released record lowers the sound count; wave bytes count once per data
// block (a duplicate that becomes independent takes them over from the released owner).

#include "foundation/math/Vector3.h"
#include "platform/A3D.h"
#include "sound/drivers/SndDrvBase.h"

#include <atomic>
#include <mutex>
#include <thread>

struct lua_State;
class cFile;

struct tA3DSound
{
    IA3dSource* m_source;
    cVector3 m_position;
    int m_positionChanged;
    char* m_name;
    int m_parent;
    int m_used;
    int m_loop;
    int m_playing;
    int m_dataLength;
    int m_blockAlign;
    float m_duration;
    int m_volume;
    int m_occlusion;
    int m_gainChanged;
    float m_minDistance;
    float m_maxDistance;
    int m_distancesChanged;
    int m_headRelative;
    int m_priority;
    HANDLE m_watcherEvent;
    std::thread* m_watcher;
    int m_watcherId;
    // Streaming.
    int m_streaming;
    int m_dataOffset;
    float m_previousFraction;
    int m_readPosition;
    int m_pieceSize;
    int m_streamDataLength;
    int m_streamState;
    tWaveInfo m_waveInfo;
    int m_loopCounter;
    int m_half;
    cFile* m_streamFile; // open while the stream exists
    // Of this implementation: the data block shared with duplicates, whether this record
    // counts its bytes, the lock of the source, and the watcher's stop request.
    int m_dataBlock;
    int m_countsBytes;
    std::mutex m_lock;
    std::atomic<int> m_watcherQuit;
};

struct tA3DEnvironmentDef
{
    tA3dReverbProperties m_properties;
    char* m_name;
};

class cSndDrvA3D : public cSndDrvBase
{
public:
    static constexpr int kMaxSounds = 512;
    static constexpr int kMaxDefinitions = 128;
    static constexpr int kMaxLoaded = 128;
    static constexpr int kChunkLength = 176400;

    cSndDrvA3D();
    ~cSndDrvA3D() override;

    int Init(HWND window, int bps) override;
    int NewSound(const char* name, int priority, int is3D, int quality) override;
    int NewStreamingSound(const char* name, int is3D, int reserved) override;
    int Play(int handle, int restart) override;
    int Stop(int handle) override;
    int SoundState(int handle) override; // IsPlaying
    int Refresh3dSound() override;
    void ReleaseSound(int handle) override;
    void ReleaseAllSounds() override;
    int Set8(int id, float x, float y, float z) override;
    int Set7(int id, const cVector3* value) override;
    int Set6(int id, float value) override;
    int Set5(int id, int value) override;
    int Set4(int handle, int id, float x, float y, float z) override;
    int Set3(int handle, int id, const cVector3* value) override;
    int Set2(int handle, int id, float value) override;
    int Set1(int handle, int id, int value) override;
    int Get3(int id, int* value) override;
    int Get2(int handle, int id, float* value) override;
    int Get1(int handle, int id, int* value) override;
    int LoadEnvironment(const char* name) override;
    const char* GetErrorName(int code) override;
    virtual void Reserved1();
    virtual int Reserved2(int a, int b);

    int ChooseDevice(int device);
    int DuplicateSound(int handle);
    int AllocSound();
    int PlayStreaming(int handle);
    void StreamPiece(int handle);
    // The streaming step of the refresh: refills at a crossing of the buffer's middle.
    void StreamStep(int handle);
    static BOOL A3DEnumCallback(GUID* guid, const char* description, const char* module,
                                void* context);
    static int s_NewEnvironment(lua_State* L);
    static int s_Set(lua_State* L);
    static int s_NewEnvironment3(lua_State* L);
    static int s_Set3(lua_State* L);
    static void StreamProc(tA3DSound* sound, IA3d* a3d);
    void RunScriptText(const char* text, size_t length);

    // Tests look at the tables.
    tA3DSound* Record(int handle) const
    {
        return m_sounds && handle >= 0 && handle < kMaxSounds ? m_sounds[handle] : nullptr;
    }
    float Gain(int millibels) const;
    int DefinitionCount() const { return m_definitionCount; }
    const tA3DEnvironmentDef& Definition(int i) const { return m_definitions[i]; }
    IA3dReverb* Reverb() const { return m_reverb; }
    int ReverbAvailable() const { return m_reverbAvailable; }

private:
    bool IsValid(int handle) const;
    void StopWatcher(tA3DSound* sound);
    void FreeRecord(int handle);

    IA3d* m_a3d;
    IA3dListener* m_listener;
    IA3dReverb* m_reverb;
    int m_reverbAvailable;
    tA3DSound** m_sounds;
    int m_deviceChosen;
    HWND m_window;
    int m_bps;
    cVector3 m_listenerPosition;
    cVector3 m_listenerVelocity;
    cVector3 m_listenerFront;
    cVector3 m_listenerTop;
    float m_savedOutputGain;
    float* m_gainTable;
    GUID* m_deviceGuid[kMaxDevices];
    int m_definitionCount;
    tA3DEnvironmentDef m_definitions[kMaxDefinitions];
    int m_loadedEnvironment[kMaxLoaded];
    int m_nextDataBlock;
};
