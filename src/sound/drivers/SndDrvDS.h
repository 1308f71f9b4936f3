#pragma once
// cSndDrvDS, the "Direct Sound 8" driver: devices from the DirectSound enumeration, a table of
// waves shared by exact file name, 512 sounds, and up to 16 channels (secondary buffers) that
// sounds get when they play; when every channel is busy the least important one is taken over.
// 3D values are deferred and committed once a frame by Refresh3dSound, which also refills the
// streaming sounds (played from their file in two one-second pieces).
//
// Promises:
// - A wave is loaded once per distinct name (case counts) and freed with its last sound; the
//   loaded wave bytes and the sound count of the base follow every load and release.
// - A stopped sound keeps its channel and filled buffer; streaming channels are never taken
//   over; idle channels go before playing ones.
// - Start positions (a fraction of the data) land on a sample frame.
// The EAX drivers derive from it and replace the extension operations at the end.
// Main thread only.

#include "foundation/math/Vector3.h"
#include "platform/DSound.h"
#include "sound/drivers/SndDrvBase.h"

struct tStreamState;

struct tDSSound
{
    int m_wave;            // index in the wave table; -1 for a streaming sound
    int m_looping;
    int m_priority;        // larger is more important
    int m_volume;          // hundredths of a decibel
    int m_occlusion;       // attenuation added to the volume
    DS3DBUFFER* m_3d;      // null for a 2D sound
    int m_channel;         // -1 for none
    float m_startPosition; // fraction of the data where the next start begins
    int m_terminated;      // the channel was taken by another sound
    int m_quality;
    int m_streaming;
    char* m_name; // the wave's name; a streaming sound owns its copy
};

struct tDSWave
{
    uint8_t* m_data;
    int m_length;
    tWaveInfo* m_info;
    char* m_name;
    int m_references;
    float m_duration;
};

struct tDSChannel
{
    int m_sound;
    IDirectSoundBuffer* m_buffer;
    IDirectSound3DBuffer* m_buffer3D;
    IKsPropertySet* m_propertySet;
    tStreamState* m_streaming;
};

// The state of a playing stream: two pieces of one second in the channel's buffer.
struct tStreamState
{
    tDSSound* m_sound;
    int m_dataOffset;
    float m_previousFraction;
    int m_readPosition;
    int m_pieceSize;
    int m_dataLength;
    int m_state; // 0 set-up, 1 streaming, 2 end written, 4 finished
    int m_looping;
    int m_half;
    tWaveInfo m_waveInfo;
    int m_loopCounter;
};

class cSndDrvDS : public cSndDrvBase
{
public:
    static constexpr int kMaxSounds = 512;
    static constexpr int kMaxWaves = 512;
    static constexpr int kMaxChannels = 16;
    // One piece of a stream lasts this many seconds.
    static constexpr int kChunkLength = 1;

    cSndDrvDS();
    ~cSndDrvDS() override;

    int Init(HWND window, int bps) override;
    int NewSound(const char* name, int priority, int is3D, int quality) override;
    int NewStreamingSound(const char* name, int is3D, int reserved) override;
    int Play(int handle, int restart) override;
    int Stop(int handle) override;
    int SoundState(int handle) override;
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

    // Extension points, in this order after GetErrorName.
    virtual int UseDevice(int device);
    virtual int LoadWave(const char* name);
    virtual int WaveRelease(int wave);
    virtual int AllocSound();
    virtual bool IsValidSound(int sound);
    virtual bool IsValidChannel(int channel);
    virtual void ReleaseChannel(int channel);
    virtual void PlaySetExtensions(int sound, int channel);
    virtual int SetOcclusion(int sound, int value);
    virtual int SetObstruction(int sound, int value);
    virtual int SetEnvironment(int sound, int value);

    int AllocChannel(int sound, int first, int end);
    int CreatePlayBuffer(int channel, int sound);
    int PlayChannel(int channel, int sound, int restart);
    int PlayStreaming(int sound, int restart);
    int StreamPiece(int channel);
    static BOOL DSEnumCallback(GUID* guid, const char* description, const char* module,
                               void* context);

    int ChannelCount() const { return m_hardwareChannels + m_softwareChannels; }
    // Tests look at the tables.
    tDSSound* SoundRecord(int sound) const { return IsValidIndex(sound) ? m_sounds[sound] : nullptr; }
    tDSWave* WaveRecord(int wave) const { return m_waves && wave >= 0 && wave < kMaxWaves ? m_waves[wave] : nullptr; }
    tDSChannel* ChannelRecord(int channel) const
    {
        return m_channels && channel >= 0 && channel < ChannelCount() ? m_channels[channel] : nullptr;
    }

protected:
    bool IsValidIndex(int sound) const { return m_sounds && sound >= 0 && sound < kMaxSounds; }
    // Gets the 3D buffer and property set of a 3D sound's channel; false (all released, the
    // channel freed) when either fails.
    bool Obtain3D(int channel, int sound);
    void ServiceStream(int channel);

    tDSChannel** m_channels;
    tDSSound** m_sounds;
    tDSWave** m_waves;
    int m_softwareChannels;
    int m_hardwareChannels;
    IDirectSound* m_directSound;
    IDirectSoundBuffer* m_primary;
    IDirectSound3DListener* m_listener;
    cVector3 m_listenerPosition;
    cVector3 m_listenerVelocity;
    cVector3 m_listenerFront;
    cVector3 m_listenerTop;
    HWND m_window;
    int m_bps;
    LONG m_savedPrimaryVolume;
    int m_masterVolume;
    GUID* m_deviceGuid[kMaxDevices];
};

// A heap copy of a text (accounted allocator), and its release.
char* SndCopyText(const char* text, size_t maximum = 0);
void SndFreeText(char* text);
