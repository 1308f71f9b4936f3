// Fuzz target: WAV reading. The bytes are served as "Sound\fuzz.wav" through the file manager
// (a loose file in a private folder, rewritten for every input). LoadWaveInfo and LoadWave must
// give a length with a sound format and a loop inside the data, or 0, never a crash or a leak.
#include "FuzzFiles.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "sound/drivers/SndDrvBase.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzfiles::StartFileManager({{"Sound/fuzz.wav", std::string(1, '\0')}});
    fuzzfiles::WriteFile("Sound/fuzz.wav", data, size);
    try
    {
        GUARD("fuzz_wav_file");
        tWaveInfo info{};
        int offset = -1;
        const int length = cSndDrvBase::LoadWaveInfo("Sound\\fuzz.wav", &info, &offset);
        if (length > 0)
        {
            if (offset < 12 || size_t(offset) + size_t(length) > size)
                abort();
            if (info.wfe.wFormatTag != 1 || info.wfe.nBlockAlign == 0 ||
                info.wfe.nAvgBytesPerSec != info.wfe.nSamplesPerSec * info.wfe.nBlockAlign)
                abort();
            if (info.m_hasLoop && !(info.m_loopStart >= 0 && info.m_loopStart < info.m_loopEnd &&
                                    info.m_loopEnd <= length))
                abort();
        }
        uint8_t* bytes = nullptr;
        const int loaded = cSndDrvBase::LoadWave("Sound\\fuzz.wav", &bytes, &info);
        if (loaded != length || (loaded > 0) != (bytes != nullptr))
            abort();
        if (bytes)
            SFREE(bytes);
        UNGUARD;
    }
    catch (...)
    {
        abort(); // nothing here may raise
    }
    return 0;
}
