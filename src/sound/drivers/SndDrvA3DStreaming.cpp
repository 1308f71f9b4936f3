// Streaming sounds of the A3D driver: the source's buffer holds two fixed pieces of 176400
// bytes whatever the format; while one plays the refresh refills the other from the file. A
// crossing of the middle is a change of half; the sample loop and the end of the data follow
// the same rules as the DirectSound driver's streams.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "sound/drivers/SndDrvA3D.h"
#include "sound/drivers/SndDrvDS.h" // FillStreamPiece, SndCopyText

#include <algorithm>
#include <cstring>

// Opens a wave file as a looping two-piece stream and keeps it fed. NewStreamingSound claims a
// record, fills both pieces and leaves the stream state at 1; PlayStreaming starts the source.
// StreamStep then compares successive play positions and, at a crossing, lets the state choose
// between a refill through StreamPiece, a wait, and Stop. The read position, the half to refill
// and the state live in the record, so each step continues where the last one ended.
int cSndDrvA3D::NewStreamingSound(const char* name, int is3D, int)
{
    GUARD("cSndDrvA3D::NewStreamingSound");
    if (!name || !m_a3d)
        return -1;
    const int handle = AllocSound();
    if (handle < 0)
        return -1;
    tA3DSound* s = m_sounds[handle];
    auto fail = [&]() {
        if (s->m_source)
            s->m_source->Release();
        s->m_source = nullptr;
        SndFreeText(s->m_name);
        s->m_name = nullptr;
        s->m_dataLength = 0;
        s->m_used = 0;
        return -1;
    };
    if (FAILED(m_a3d->NewSource(DWORD(A3DSOURCE_TYPESTREAMED) | (is3D ? 0u : DWORD(A3DSOURCE_TYPE2D)),
                                &s->m_source)))
    {
        s->m_source = nullptr;
        return fail();
    }
    s->m_streamDataLength = LoadWaveInfo(name, &s->m_waveInfo, &s->m_dataOffset);
    if (s->m_streamDataLength == 0)
        return fail();
    s->m_waveInfo.wfe.cbSize = 18;
    // Both pieces are filled up front, so the data must cover 352800 bytes; exactly that many is
    // accepted, one fewer is refused.
    if (s->m_streamDataLength < 2 * kChunkLength)
    {
        // Shorter than the two pieces the buffer holds: logged, not asked, and refused.
        LogPrintf(LOG_A3D, "ASSERTION FAILED : m_SB[i]->dataLength > __CHUNK_LENGTH__*2 ('%s')\n",
                  name);
        return fail();
    }
    if (FAILED(s->m_source->SetWaveFormat(&s->m_waveInfo.wfe)) ||
        FAILED(s->m_source->AllocateWaveData(2 * kChunkLength)))
        return fail();
    s->m_previousFraction = 0.0f;
    s->m_readPosition = 0;
    s->m_pieceSize = kChunkLength;
    s->m_streamState = 0;
    s->m_loopCounter = 1;
    s->m_streaming = 1;
    s->m_half = 0;
    s->m_blockAlign = std::max(1, int(s->m_waveInfo.wfe.nBlockAlign));
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(s->m_source->Lock(0, 2 * kChunkLength, &first, &firstBytes, &second, &secondBytes, 0)))
    {
        LogPrintf(LOG_A3D, "Failed to lock streaming buffer\n");
        return fail();
    }
    cFile* file = g_fileManager ? g_fileManager->Open(name) : nullptr;
    if (!file)
    {
        // The buffer is still locked here, so it is unlocked before fail releases the source.
        s->m_source->Unlock(first, firstBytes, second, secondBytes);
        return fail();
    }
    int got = 0;
    if (file->Seek(s->m_dataOffset + s->m_readPosition, 0) == 0)
        got = std::max(0, file->Read(first, int(firstBytes)));
    // A short read is padded with silence, which is 0x80 for unsigned 8-bit samples and 0
    // otherwise.
    if (got < int(firstBytes))
        memset(static_cast<uint8_t*>(first) + got, s->m_waveInfo.wfe.wBitsPerSample == 8 ? 0x80 : 0,
               firstBytes - DWORD(got));
    if (s->m_streamFile)
        SDELETE(s->m_streamFile);
    s->m_streamFile = file;
    // The first refill continues after both preloaded pieces, at data byte 352800.
    s->m_readPosition = int(firstBytes);
    if (FAILED(s->m_source->Unlock(first, firstBytes, second, secondBytes)))
    {
        LogPrintf(LOG_A3D, "Failed to unlock streaming buffer\n");
        return fail();
    }
    s->m_name = SndCopyText(name);
    s->m_streamState = 1;
    s->m_used = 1;
    s->m_parent = -1;
    s->m_dataBlock = -1;
    s->m_countsBytes = 0;
    // Counted only once nothing can fail any more, so fail has no count to undo.
    ++m_soundCount;
    return handle;
    UNGUARD;
}

int cSndDrvA3D::PlayStreaming(int handle)
{
    GUARD("cSndDrvA3D::PlayStreaming");
    if (!IsValid(handle) || !m_sounds[handle]->m_source)
        return 0;
    tA3DSound* s = m_sounds[handle];
    s->m_streamState = 1;
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        // Looped whatever m_loop says, because the buffer is a ring; the sample's own loop is
        // handled when a piece is filled.
        s->m_source->Play(A3D_LOOPED);
    }
    s->m_playing = 1;
    return 0;
    UNGUARD;
}

void cSndDrvA3D::StreamStep(int handle)
{
    GUARD("cSndDrvA3D::StreamStep");
    tA3DSound* s = m_sounds[handle];
    if (!s->m_source || s->m_pieceSize <= 0)
        return;
    DWORD position = 0;
    // The lock covers only this query: StreamPiece takes the same non-recursive mutex and would
    // deadlock if it were still held.
    HRESULT read;
    {
        std::lock_guard<std::mutex> lock(s->m_lock);
        read = s->m_source->GetWavePosition(&position);
    }
    if (FAILED(read) || position == 0 || int(position) > 2 * s->m_pieceSize)
        return;
    const float x = float(position) / float(2 * s->m_pieceSize);
    // True at the middle and at the wrap: 170000 to 180000 of 352800 goes from 0.48 to 0.51, and
    // 350000 to 5000 from 0.99 to 0.01. Two crossings between refreshes cancel out, so a refresh
    // is needed within each half.
    if ((x >= 0.5f) != (s->m_previousFraction >= 0.5f))
    {
        switch (s->m_streamState)
        {
        case 1:
            StreamPiece(handle);
            break;
        case 2:
        case 3:
            // The piece filled last only starts playing at this crossing, so state 4 lets it sound
            // until the next one, where Stop ends the stream.
            s->m_streamState = 4;
            break;
        case 4:
            Stop(handle);
            break;
        default:
            break;
        }
    }
    s->m_previousFraction = x;
    UNGUARD;
}

// Refills the half that playback has just left. The caller must not hold the sound's lock, which
// is kept here from Lock to Unlock.
void cSndDrvA3D::StreamPiece(int handle)
{
    GUARD("cSndDrvA3D::StreamPiece");
    tA3DSound* s = m_sounds[handle];
    if (!s->m_streamFile && g_fileManager)
        s->m_streamFile = g_fileManager->Open(s->m_name);
    cFile* file = s->m_streamFile;
    if (!file)
        return;
    std::lock_guard<std::mutex> lock(s->m_lock);
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(s->m_source->Lock(DWORD(s->m_half * s->m_pieceSize), DWORD(s->m_pieceSize), &first,
                                 &firstBytes, &second, &secondBytes, 0)))
    {
        LogPrintf(LOG_A3D, "failed to lock streaming buffer\n");
        return;
    }
    // Moves the read position, loop counter and stream state through their pointers, so the next
    // StreamStep acts on the state left here.
    FillStreamPiece(file, s->m_dataOffset, s->m_streamDataLength, s->m_waveInfo, s->m_loop != 0,
                    &s->m_readPosition, &s->m_loopCounter, &s->m_streamState,
                    static_cast<uint8_t*>(first), int(firstBytes));
    const bool unlocked = SUCCEEDED(s->m_source->Unlock(first, firstBytes, second, secondBytes));
    if (!unlocked)
        return;
    // The halves alternate from 0: the first crossing of the middle refills bytes 0 to 176399, the
    // wrap refills the rest.
    s->m_half = 1 - s->m_half;
    UNGUARD;
}
