#pragma once
// cSndDrvBase: the one sound driver the sound interface talks to at a time. The interface
// creates a driver, probes it (Init), opens a device (Set5 id 31), creates its sounds through
// it, sets their parameters by numbered id, plays and stops them and refreshes the driver once
// a frame. The driver owns everything of the platform: the device, the loaded sound data, the
// playing channels and the 3D listener; the interface owns the game's sound slots and keeps the
// handle the driver returned for each.
//
// Promises:
// - Handles are non-negative ints; -1 means nothing was created. An invalid handle is answered
//   with 0 or ignored, never raised.
// - Failures are reported by result and by lines on the sound channels (10 SOUND, 11 DS, 12 EAX,
//   13 EAX_3, 14 A3D). Errors are raised only for a call of an operation a driver lacks.
// - The interface reads the device names, the count and the driver name directly after Init,
//   and the two counters when asked for its parameters 34 and 35.
// The main thread calls the driver.

#include "platform/MmSystem.h"
#include "platform/Win.h"

#include <cstdint>

class cVector3;
class cMatrix4;

// A WAV file's format block and sample loop (loop offsets in bytes of the data).
struct tWaveInfo
{
    WAVEFORMATEX wfe;
    int m_hasLoop;
    int m_loopPlayCount;
    int m_loopStart;
    int m_loopEnd;
};

class cSndDrvBase
{
public:
    static constexpr int kMaxDevices = 16;

    cSndDrvBase();
    virtual ~cSndDrvBase();
    cSndDrvBase(const cSndDrvBase&) = delete;
    cSndDrvBase& operator=(const cSndDrvBase&) = delete;

    // The operations in slot order; the DirectSound family's names in the comments.
    virtual int Init(HWND window, int bps);
    virtual int NewSound(const char* name, int priority, int is3D, int quality);
    virtual int NewStreamingSound(const char* name, int is3D, int reserved);
    virtual int Play(int handle, int restart);
    virtual int Stop(int handle);
    // Bit 1 playing, 2 looping, 4 terminated.
    virtual int SoundState(int handle);
    virtual int Refresh3dSound();
    virtual void ReleaseSound(int handle);
    virtual void ReleaseAllSounds();
    virtual int Set8(int id, float x, float y, float z);                 // SetD3F
    virtual int Set7(int id, const cVector3* value);                     // SetDV3
    virtual int Set6(int id, float value);
    virtual int Set5(int id, int value);                                 // SetDI
    virtual int Set4(int handle, int id, float x, float y, float z);     // SetID3D
    virtual int Set3(int handle, int id, const cVector3* value);         // SetIDV3
    virtual int Set2(int handle, int id, float value);                   // SetIDF
    virtual int Set1(int handle, int id, int value);                     // SetIDI
    virtual int Get3(int id, int* value);                                // GetDI
    virtual int Get2(int handle, int id, float* value);                  // GetIDF
    virtual int Get1(int handle, int id, int* value);                    // GetIDI
    virtual void SetListenerMatrix(const cMatrix4* matrix);
    virtual int LoadEnvironment(const char* name);
    virtual const char* GetErrorName(int code);

    // WAV files through the file manager: the data length in bytes (0 on failure), with the
    // format and the sample loop, and the data's offset in the file.
    static int LoadWaveInfo(const char* name, tWaveInfo* info, int* dataOffset);
    // The same, with the data in a block of the accounted allocator (the caller frees it).
    static int LoadWave(const char* name, uint8_t** data, tWaveInfo* info);

    char* m_deviceName[kMaxDevices];
    int m_deviceCount;
    int m_loadedWaveBytes;
    int m_soundCount;
    const char* m_driverName;
};

// "PURE virtual function call : %s\n", then the error path (for the abstract operations).
[[noreturn]] void SndDrvPureCall(const char* operation);
