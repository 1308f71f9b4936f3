#pragma once
// A sound driver for the interface's tests: it records every call with its arguments, and
// answers what the test scripts (sound states, lengths, positions, environment handles).

#include "sound/drivers/SndDrvBase.h"

#include <map>
#include <string>
#include <vector>

class cRecordingDriver : public cSndDrvBase
{
public:
    explicit cRecordingDriver(const char* name = "Recorder", int initResult = 1);
    ~cRecordingDriver() override;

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
    void SetListenerMatrix(const cMatrix4* matrix) override;
    int LoadEnvironment(const char* name) override;

    // Every call, as "Name(args)" with floats printed %g.
    std::vector<std::string> m_calls;
    // Scripted answers.
    std::map<int, int> m_state;        // SoundState per handle (default 0)
    std::map<int, float> m_position;   // Get2 id 23 per handle
    float m_length = 1.5f;             // Get2 id 24
    int m_masterVolume = -300;         // Get3 id 2
    int m_nextHandle = 100;
    int m_useDeviceResult = 1;
    int m_initResult;
    std::map<std::string, int> m_environments;

    void Clear() { m_calls.clear(); }
    // The calls that start with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const;
    // The last value sent by Set1 with this handle and id, or the fallback.
    int LastSet1(int handle, int id, int fallback = 999999) const;

    // The driver the factory made last (null when deleted).
    static cRecordingDriver* s_last;
};

// A factory that makes recording drivers for the kinds 2 to 5 (the real "No sound" for 1);
// failKind's Init answers 0.
cSndDrvBase* RecordingFactory(int kind);
extern int g_recordingFailKind;
