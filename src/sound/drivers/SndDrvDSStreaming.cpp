// Streaming sounds of the DirectSound driver: a channel whose buffer holds two pieces of one
// second; once a frame the piece the play cursor has just left is refilled from the file (opened
// for each piece, so streams work from archives too). The file's sample loop repeats its part
// as often as its play count says; a looping stream wraps to the start of the data.
//
// The crossing of the buffer's middle is a change of half (at or beyond the middle versus
// before it), so a service that sees exactly the middle still refills. The loop rule comes
// before the end-of-data rule and may jump several times within one piece, so a loop that ends
// in the last piece, or is shorter than a piece, is taken as often as it should be.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "sound/drivers/SndDrvDS.h"

#include <algorithm>
#include <cstring>

namespace
{
// Reads count bytes of the data at position into the destination; what the file no longer has
// becomes silence.
void ReadData(cFile* file, int dataOffset, int position, uint8_t* destination, int count,
              int bits)
{
    int got = 0;
    if (file->Seek(dataOffset + position, 0) == 0)
        got = std::max(0, file->Read(destination, count));
    if (got < count)
        memset(destination + got, bits == 8 ? 0x80 : 0, size_t(count - got));
}

// Fills one piece from the stream's read position, applying the sample loop and the end of
// the data; advances the state.
void FillPiece(cFile* file, tStreamState* stream, uint8_t* piece, int size)
{
    const tWaveInfo& info = stream->m_waveInfo;
    const int bits = info.wfe.wBitsPerSample;
    int filled = 0;
    int position = stream->m_readPosition;
    while (filled < size)
    {
        const int want = size - filled;
        const bool crossesLoopEnd =
            info.m_hasLoop && position < info.m_loopEnd && info.m_loopEnd <= position + want;
        if (crossesLoopEnd && stream->m_loopCounter < info.m_loopPlayCount)
        {
            const int count = info.m_loopEnd - position;
            ReadData(file, stream->m_dataOffset, position, piece + filled, count, bits);
            filled += count;
            ++stream->m_loopCounter;
            position = info.m_loopStart;
            continue;
        }
        if (crossesLoopEnd)
            stream->m_loopCounter = 1;
        if (position + want >= stream->m_dataLength)
        {
            const int count = stream->m_dataLength - position;
            ReadData(file, stream->m_dataOffset, position, piece + filled, count, bits);
            filled += count;
            if (stream->m_looping)
            {
                position = 0;
                continue;
            }
            memset(piece + filled, bits == 8 ? 0x80 : 0, size_t(size - filled));
            filled = size;
            stream->m_state = 2;
            position = stream->m_dataLength;
            break;
        }
        ReadData(file, stream->m_dataOffset, position, piece + filled, want, bits);
        filled += want;
        position += want;
    }
    stream->m_readPosition = position;
}
}

int cSndDrvDS::PlayStreaming(int soundIndex, int restart)
{
    GUARD("cSndDrvDS::PlayStreaming");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    // A stream started again gives up the channel it holds first: the old stream would play on
    // out of reach and keep a channel nothing could take over.
    if (m_channels && sound->m_channel >= 0 && sound->m_channel < ChannelCount() &&
        m_channels[sound->m_channel] && m_channels[sound->m_channel]->m_sound == soundIndex)
    {
        if (m_channels[sound->m_channel]->m_buffer)
            m_channels[sound->m_channel]->m_buffer->Stop();
        ReleaseChannel(sound->m_channel);
    }
    const int index = AllocChannel(soundIndex, 0, ChannelCount());
    if (index < 0)
        return 0;
    tDSChannel* channel = SNEW tDSChannel;
    memset(channel, 0, sizeof *channel);
    channel->m_sound = soundIndex;
    tStreamState* stream = SNEW tStreamState;
    memset(stream, 0, sizeof *stream);
    stream->m_sound = sound;
    channel->m_streaming = stream;
    m_channels[index] = channel;

    stream->m_dataLength =
        LoadWaveInfo(sound->m_name, &stream->m_waveInfo, &stream->m_dataOffset);
    if (stream->m_dataLength == 0)
    {
        SDELETE(stream);
        SDELETE(channel);
        m_channels[index] = nullptr;
        return 0;
    }
    const tWaveInfo& info = stream->m_waveInfo;
    const int piece = kChunkLength * int(info.wfe.nAvgBytesPerSec);
    if (!(stream->m_dataLength > piece * 2))
        LogPrintf(LOG_DS,
                  "ASSERTION FAILED : "
                  "stream.dataLength>__CHUNK_LENGTH__*chn.streaming->waveInfo.wfe.nAvgBytesPerSec*2 "
                  "('%s')\n",
                  sound->m_name);

    DSBUFFERDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = DWORD(2 * piece);
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&info.wfe);
    if (index < m_hardwareChannels)
    {
        desc.dwFlags = sound->m_3d ? 0x10096 : 0x86;
        desc.guid3DAlgorithm = sound->m_quality ? DS3DALG_HRTF_FULL : DS3DALG_NO_VIRTUALIZATION;
    }
    else
    {
        desc.dwFlags = sound->m_3d ? 0x10098 : 0x88;
        desc.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
    }
    if (FAILED(m_directSound->CreateSoundBuffer(&desc, &channel->m_buffer, nullptr)))
    {
        channel->m_buffer = nullptr;
        SDELETE(stream);
        SDELETE(channel);
        m_channels[index] = nullptr;
        return 0;
    }
    stream->m_state = 0;
    stream->m_pieceSize = piece;
    stream->m_half = 0;
    stream->m_previousFraction = 0.0f;
    const int align = std::max<int>(1, info.wfe.nBlockAlign);
    stream->m_readPosition = int(float(stream->m_dataLength) * sound->m_startPosition);
    stream->m_readPosition -= stream->m_readPosition % align;
    stream->m_loopCounter = 1;
    stream->m_looping = sound->m_looping;

    void* block = nullptr;
    DWORD bytes = 0;
    if (FAILED(channel->m_buffer->Lock(0, 0, &block, &bytes, nullptr, nullptr,
                                       DSBLOCK_ENTIREBUFFER)))
    {
        ReleaseChannel(index);
        return 0;
    }
    cFile* file = g_fileManager ? g_fileManager->Open(sound->m_name) : nullptr;
    if (!file)
    {
        channel->m_buffer->Unlock(block, bytes, nullptr, 0);
        ReleaseChannel(index);
        return 0;
    }
    if (stream->m_readPosition + int(bytes) > stream->m_dataLength)
    {
        SDELETE(file);
        channel->m_buffer->Unlock(block, bytes, nullptr, 0);
        ReleaseChannel(index);
        return 0;
    }
    ReadData(file, stream->m_dataOffset, stream->m_readPosition, static_cast<uint8_t*>(block),
             int(bytes), info.wfe.wBitsPerSample);
    SDELETE(file);
    stream->m_readPosition += int(bytes);
    channel->m_buffer->Unlock(block, bytes, nullptr, 0);

    if (sound->m_3d && !Obtain3D(index, soundIndex))
        return 0;
    channel->m_buffer->SetVolume(std::max(-10000, sound->m_volume + sound->m_occlusion));
    if (sound->m_3d)
    {
        channel->m_buffer3D->SetAllParameters(sound->m_3d, DS3D_IMMEDIATE);
        PlaySetExtensions(soundIndex, index);
        Refresh3dSound();
    }
    if (restart)
    {
        channel->m_buffer->Stop();
        sound->m_startPosition = 0.0f;
    }
    sound->m_terminated = 0;
    channel->m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    stream->m_state = 1;
    sound->m_channel = index;
    channel->m_sound = soundIndex;
    return 1;
    UNGUARD;
}

void cSndDrvDS::ServiceStream(int index)
{
    GUARD("cSndDrvDS::ServiceStream");
    tDSChannel* channel = m_channels[index];
    tStreamState* stream = channel->m_streaming;
    if (!channel->m_buffer || stream->m_pieceSize <= 0)
        return;
    DWORD cursor = 0;
    channel->m_buffer->GetCurrentPosition(&cursor, nullptr);
    const float x = float(cursor) / float(2 * stream->m_pieceSize);
    if ((x >= 0.5f) != (stream->m_previousFraction >= 0.5f))
    {
        switch (stream->m_state)
        {
        case 1:
            StreamPiece(index);
            break;
        case 2:
            stream->m_state = 4;
            break;
        case 4:
            ReleaseChannel(index);
            return;
        default:
            break;
        }
    }
    stream->m_previousFraction = x;
    UNGUARD;
}

int cSndDrvDS::StreamPiece(int index)
{
    GUARD("cSndDrvDS::StreamPiece");
    tDSChannel* channel = m_channels[index];
    tStreamState* stream = channel->m_streaming;
    cFile* file = g_fileManager ? g_fileManager->Open(stream->m_sound->m_name) : nullptr;
    if (!file)
        return 0;
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(channel->m_buffer->Lock(DWORD(stream->m_half * stream->m_pieceSize),
                                       DWORD(stream->m_pieceSize), &first, &firstBytes, &second,
                                       &secondBytes, 0)))
    {
        SDELETE(file);
        return 0;
    }
    FillPiece(file, stream, static_cast<uint8_t*>(first), int(firstBytes));
    const bool unlocked = SUCCEEDED(channel->m_buffer->Unlock(first, firstBytes, second, secondBytes));
    SDELETE(file);
    if (!unlocked)
        return 0;
    stream->m_half = 1 - stream->m_half;
    return 1;
    UNGUARD;
}
