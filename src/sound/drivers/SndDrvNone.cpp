/*
 * Answers each sound driver call with a fixed result and touches no hardware. Creating a sound,
 * asking for its state and loading an environment give 0, while Init, playback and the parameter
 * calls give 1, so a caller that tests those for success carries on as usual. Nothing is kept
 * between calls except the driver name and the device entry that Init fills in.
 */
#include "sound/drivers/SndDrvNone.h"

namespace
{
// The device name is this constant, not a heap copy: the driver frees nothing.
char s_noSound[] = "No sound";
}

cSndDrvNone::cSndDrvNone()
{
    m_driverName = "No sound";
}

cSndDrvNone::~cSndDrvNone()
{
}

int cSndDrvNone::Init(HWND, int)
{
    // Slot 0 and the count of 1 belong together: the list holds exactly this entry.
    m_deviceName[0] = s_noSound;
    m_deviceCount = 1;
    m_driverName = "No sound";
    return 1;
}

int cSndDrvNone::NewSound(const char*, int, int, int)
{
    return 0;
}

int cSndDrvNone::NewStreamingSound(const char*, int, int)
{
    return 0;
}

int cSndDrvNone::Play(int, int)
{
    return 1;
}

int cSndDrvNone::Stop(int)
{
    return 1;
}

int cSndDrvNone::SoundState(int)
{
    return 0;
}

int cSndDrvNone::Refresh3dSound()
{
    return 1;
}

void cSndDrvNone::ReleaseSound(int)
{
}

void cSndDrvNone::ReleaseAllSounds()
{
}

int cSndDrvNone::Set8(int, float, float, float)
{
    return 1;
}

int cSndDrvNone::Set7(int, const cVector3*)
{
    return 1;
}

int cSndDrvNone::Set6(int, float)
{
    return 1;
}

int cSndDrvNone::Set5(int, int)
{
    return 1;
}

int cSndDrvNone::Set4(int, int, float, float, float)
{
    return 1;
}

int cSndDrvNone::Set3(int, int, const cVector3*)
{
    return 1;
}

int cSndDrvNone::Set2(int, int, float)
{
    return 1;
}

int cSndDrvNone::Set1(int, int, int)
{
    return 1;
}

int cSndDrvNone::Get3(int, int*)
{
    return 1;
}

int cSndDrvNone::Get2(int, int, float*)
{
    return 1;
}

int cSndDrvNone::Get1(int, int, int* value)
{
    // A null pointer is accepted; otherwise the caller reads 0.
    if (value)
        *value = 0;
    return 1;
}

void cSndDrvNone::SetListenerMatrix(const cMatrix4*)
{
}

int cSndDrvNone::LoadEnvironment(const char*)
{
    return 0;
}
