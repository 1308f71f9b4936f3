// Fuzz target: bytes as the player's "Cfg\sound.cfg", read by the sound interface's start on
// the "No sound" driver, then the driver, device and rate it names put to use and the volumes
// changed once more. Whatever the file holds (a broken or an endless script included), the start
// must go on with usable settings, and nothing may crash, hang or leak.
#include "FuzzFiles.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptRunner.h"
#include "sound/QVSoundInterface.h"
#include "sound/drivers/SndDrvNone.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string g_text;

// The game-file reader: the input for the settings file, nothing else exists.
char* Serve(const char* name, size_t* size)
{
    return strcmp(name, "Cfg\\sound.cfg") == 0 ? fuzzfiles::CopyForReader(g_text, size) : nullptr;
}

cSndDrvBase* Silent(int)
{
    const char* kTraceName = "fuzz_sound_cfg";
    return SNEW cSndDrvNone;
}

int NoMixer(float*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    g_text.assign(reinterpret_cast<const char*>(data), size);
    SetSndDriverFactory(Silent);
    SetSoundMixerSource(NoMixer);
    SetScriptFileReader(Serve);
    try
    {
        GUARD("fuzz_sound_cfg");
        cQVSoundInterface* si = SNEW cQVSoundInterface;
        if (!si->Init(nullptr))
            abort();
        const tSoundSettings settings = si->m_settings;
        si->UseDriver(settings.Driver, settings.Device, settings.BPS);
        si->Set(7, settings.Gain);
        si->Set(20, settings.FxGain);
        si->Set(7, settings.MusicGain);
        SDELETE(si);
        UNGUARD;
    }
    catch (...)
    {
        abort(); // a settings file is data: it is refused, never raised
    }
    SetScriptFileReader(nullptr);
    return 0;
}
