// The sound interface of the effect tests on OpenAL Soft's loopback device (declared in
// FXTestSupport.h; kept apart from the renderer's headers, whose vector type the DirectSound
// header declares again).
#include "platform/DSound.h"
#include "sound/QVSoundInterface.h"

#include <gtest/gtest.h>

namespace fxtest
{
cQVSoundInterface* StartLoopbackSound();
void StopLoopbackSound(cQVSoundInterface* si);

namespace
{
constexpr int kRate = 22050;

int NoMixer(float*)
{
    return 0;
}
} // namespace

cQVSoundInterface* StartLoopbackSound()
{
    SetSoundMixerSource(NoMixer);
    DirectSoundSetLoopback(kRate);
    auto* si = new cQVSoundInterface();
    int driver = -1;
    if (si->Init(nullptr) == 1)
        for (int i = 0; i < si->DriverCount(); ++i)
            if (si->DriverKind(i) == 2)
                driver = i;
    if (driver < 0 || si->UseDriver(driver, 0, kRate) != 1)
    {
        ADD_FAILURE() << "no loopback sound driver";
        StopLoopbackSound(si);
        return nullptr;
    }
    g_soundInterface = si;
    return si;
}

void StopLoopbackSound(cQVSoundInterface* si)
{
    if (g_soundInterface == si)
        g_soundInterface = nullptr;
    delete si;
    DirectSoundSetLoopback(0);
    SetSoundMixerSource(nullptr);
}
} // namespace fxtest
