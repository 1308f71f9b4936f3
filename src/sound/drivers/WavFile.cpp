// WAV file reading for every driver: RIFF WAVE with PCM data, through the file manager, so a
// sound may lie loose or in an archive.
//
// The walk trusts nothing in the file: every chunk must fit in the bytes left (its pad byte
// included: the file ends exactly at its last chunk), a "fmt " of at least 16 bytes must come
// before the result is accepted, and a format the drivers cannot play (not PCM, other than 1-2
// channels of 8 or 16 bits, a rate of 0 or above 192000, a wrong block align) is refused with a
// line on the SOUND channel: a modder's file never ends the game. A sample loop is kept in frames
// until the walk ends, so "smpl" may come before "fmt ", and is used only when it lies inside the
// data.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "sound/drivers/SndDrvBase.h"

#include <cstring>

namespace
{
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Closes the file on every way out.
struct tFileHolder
{
    cFile* m_file;
    explicit tFileHolder(cFile* file) : m_file(file) {}
    ~tFileHolder()
    {
        if (m_file)
        {
            GUARD("tFileHolder::~tFileHolder");
            SDELETE(m_file);
            UNGUARD;
        }
    }
};

bool PlayableFormat(WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nSamplesPerSec == 0 || format.nSamplesPerSec > 192000)
        return false;
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
        return false;
    // A wrong byte rate is common in hand-made files and harmless once replaced.
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return true;
}
}

int cSndDrvBase::LoadWaveInfo(const char* name, tWaveInfo* info, int* dataOffset)
{
    GUARD("cSndDrvBase::LoadWaveInfo");
    if (!name || !info)
        return 0;
    tFileHolder holder(g_fileManager ? g_fileManager->Open(name) : nullptr);
    cFile* file = holder.m_file;
    if (!file)
    {
        LogPrintf(LOG_SOUND, "File %s not found\n", name);
        return 0;
    }
    info->m_hasLoop = 0;
    uint8_t header[12];
    if (file->Read(header, 12) != 12 || memcmp(header, "RIFF", 4) != 0 ||
        memcmp(header + 8, "WAVE", 4) != 0)
        return 0;

    const int64_t size = file->GetSize();
    int64_t position = 12;
    bool haveFormat = false;
    int64_t dataLength = 0;
    int64_t offset = -1;
    bool haveLoop = false;
    uint32_t loopStart = 0, loopEnd = 0, loopCount = 0;
    while (position < size)
    {
        uint8_t chunk[8];
        if (file->Read(chunk, 8) != 8)
            return 0;
        position += 8;
        const uint32_t chunkSize = U32(chunk + 4);
        const int64_t padded = int64_t(chunkSize) + (chunkSize & 1);
        if (padded > size - position)
            return 0;
        if (memcmp(chunk, "fmt ", 4) == 0)
        {
            WAVEFORMATEX format;
            memset(&format, 0, sizeof format);
            const int read = chunkSize > sizeof format ? int(sizeof format) : int(chunkSize);
            if (file->Read(&format, read) != read)
                return 0;
            if (chunkSize >= 16)
            {
                if (!PlayableFormat(format))
                {
                    LogPrintf(LOG_SOUND, "File '%s' has an unsupported format\n", name);
                    return 0;
                }
                info->wfe = format;
                haveFormat = true;
            }
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            dataLength = chunkSize;
            offset = position;
        }
        else if (memcmp(chunk, "smpl", 4) == 0 && chunkSize == 60)
        {
            uint8_t sampler[60];
            if (file->Read(sampler, 60) != 60)
                return 0;
            haveLoop = true;
            loopStart = U32(sampler + 44);
            loopEnd = U32(sampler + 48);
            loopCount = U32(sampler + 56);
        }
        position += padded;
        if (file->Seek(int(position), 0) != 0)
            return 0;
    }
    if (!haveFormat || offset < 0 || dataLength == 0)
        return 0;
    if (haveLoop)
    {
        const int64_t start = int64_t(loopStart) * info->wfe.nBlockAlign;
        const int64_t end = int64_t(loopEnd) * info->wfe.nBlockAlign;
        if (start < end && end <= dataLength)
        {
            info->m_hasLoop = 1;
            info->m_loopStart = int(start);
            info->m_loopEnd = int(end);
            info->m_loopPlayCount = int(loopCount);
        }
        else
            LogPrintf(LOG_SOUND, "File '%s' has a sample loop outside its data (ignored)\n", name);
    }
    if (dataOffset)
        *dataOffset = int(offset);
    return int(dataLength);
    UNGUARD;
}

int cSndDrvBase::LoadWave(const char* name, uint8_t** data, tWaveInfo* info)
{
    GUARD("cSndDrvBase::LoadWave");
    if (data)
        *data = nullptr;
    if (!name || !data || !info)
        return 0;
    int offset = 0;
    const int length = LoadWaveInfo(name, info, &offset);
    if (!length)
        return 0;
    tFileHolder holder(g_fileManager->Open(name));
    if (!holder.m_file)
    {
        LogPrintf(LOG_SOUND, "File %s not found\n", name);
        return 0;
    }
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size_t(length)));
    if (holder.m_file->Seek(offset, 0) != 0 || holder.m_file->Read(block, length) != length)
    {
        LogPrintf(LOG_SOUND, "Error in file %s. NOTE: file exists\n", name);
        SFREE(block);
        return 0;
    }
    *data = block;
    return length;
    UNGUARD;
}
