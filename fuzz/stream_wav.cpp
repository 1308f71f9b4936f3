// Fuzz target: the streaming refill of a WAV file and its sample loop. The bytes are served as
// "Sound\fuzz.wav" through the file manager; a file whose data plays is streamed piece after
// piece as the drivers refill their buffers, once played through and once looping. Every piece
// must come out whole, the read position must stay inside the data, the loop count must stay
// within the file's play count, and the stream played through must be the data with its loop
// repeated as often as the file says, then silence.
#include "FuzzFiles.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "sound/drivers/SndDrvDS.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The byte at stream position i of a file played through: the data up to the loop's end, the
// loop body again as often as the play count asks, the rest of the data, then silence (-1).
int Expected(const std::vector<uint8_t>& data, const tWaveInfo& info, int64_t i)
{
    const int64_t length = int64_t(data.size());
    if (info.m_hasLoop)
    {
        const int64_t start = info.m_loopStart, end = info.m_loopEnd, body = end - start;
        const int64_t repeats = std::max(1, info.m_loopPlayCount) - 1;
        if (i >= end)
        {
            const int64_t extra = i - end;
            if (extra < repeats * body)
                return data[size_t(start + extra % body)];
            i = end + extra - repeats * body;
        }
    }
    return i < length ? data[size_t(i)] : -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > (1 << 20))
        return 0;
    fuzzfiles::StartFileManager({{"Sound/fuzz.wav", std::string(1, '\0')}});
    fuzzfiles::WriteFile("Sound/fuzz.wav", bytes, size);
    try
    {
        GUARD("fuzz_stream_wav");
        cFile* file = g_fileManager->Open("Sound\\fuzz.wav");
        if (!file)
            abort();
        tWaveInfo info{};
        int offset = -1;
        const int length = cSndDrvBase::LoadWaveInfo(file, "Sound\\fuzz.wav", &info, &offset);
        if (length <= 0)
        {
            SDELETE(file);
            return 0;
        }
        const std::vector<uint8_t> data(bytes + offset, bytes + offset + length);
        const uint8_t silence = info.wfe.wBitsPerSample == 8 ? 0x80 : 0;
        const int align = std::max<int>(1, info.wfe.nBlockAlign);
        // Small pieces, so that loops and ends fall inside them at every offset; a few whole
        // ones of the drivers' size.
        const int small = align * int(1 + bytes[size - 1] % 61);
        for (const bool looping : {false, true})
        {
            int position = 0, counter = 1, state = 1;
            int64_t streamed = 0;
            std::vector<uint8_t> piece;
            for (int n = 0; n < 48 && streamed < (int64_t(4) << 20); ++n)
            {
                const int pieceSize = n % 16 == 15 ? int(info.wfe.nAvgBytesPerSec) : small;
                piece.assign(size_t(pieceSize) + 1, 0x5A);
                FillStreamPiece(file, offset, length, info, looping, &position, &counter, &state,
                                piece.data(), pieceSize);
                if (piece[size_t(pieceSize)] != 0x5A || position < 0 || position > length ||
                    counter < 1 || counter > std::max(1, info.m_loopPlayCount))
                    abort();
                if (looping && state == 2)
                    abort();
                for (int k = 0; k < pieceSize && !looping; ++k, ++streamed)
                {
                    const int expected = Expected(data, info, streamed);
                    if (piece[size_t(k)] != (expected < 0 ? silence : uint8_t(expected)))
                        abort();
                }
                if (!looping && state == 2 && Expected(data, info, streamed) >= 0)
                    abort(); // ended before the data did
            }
        }
        SDELETE(file);
        UNGUARD;
    }
    catch (...)
    {
        abort(); // nothing here may raise
    }
    return 0;
}
