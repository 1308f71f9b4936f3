#pragma once
// cSndDrvNone, the "No sound" driver: accepts every call and plays nothing. Every sound is
// handle 0, nothing is ever playing, and its one device is the constant "No sound". The sound
// interface falls back to it whenever another driver cannot be opened.

#include "sound/drivers/SndDrvBase.h"

class cSndDrvNone : public cSndDrvBase
{
public:
    cSndDrvNone();
    ~cSndDrvNone() override;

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
};
