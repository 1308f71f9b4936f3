// Fuzz target: the level's sound chunk (CHUNK_EAX: the sound zones with their environments and
// source lists, and the sound sources). The bytes replace that chunk's payload in a level of two
// rooms and a corridor; a level that loads is given to the sound interface with the demo's
// environment declarations, which builds its rooms and environment sound instances from the
// chunk and refreshes them ten times with the listener walking through. Any bytes must load or
// be refused, never crash, hang, leak or write out of range.
#include "FuzzSoundLevel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char kEnvironment[] = "Environment(0, \"GENERIC\")\nEnvironment(7, \"CONCERTHALL\")\n"
                            "Environment(12, \"ROOM\")\n"
                            "EnvironmentSound(0, \"amb_room.wav\", 0, 1, 50, 1, 1, 1, 0)\n"
                            "EnvironmentSound(1, \"amb_loop.wav\", 1, 2, 60, 1, 1, 1, 0)\n"
                            "EnvironmentSound(3, \"drip.wav\", 3, 1, 80, 2, 1, 3, 10)\n"
                            "EnvironmentSound(5, \"burst.wav\", 5, 1, 80, 1, 2, 4, 5)\n"
                            "EnvironmentSound(6, \"wind.wav\", 6, 1, 70, 1, 2, 4, 5)\n"
                            "EnvironmentSound(8, \"hum.wav\", 2, 1, 40, 3, 1, 1, 0)\n"
                            "Outdoor(1)\n";

// The level file with the sound chunk's payload replaced (the chunk added when there is none).
std::vector<uint8_t> WithSoundChunk(const std::vector<uint8_t>& level, const uint8_t* data,
                                    size_t size)
{
    std::vector<uint8_t> out;
    auto chunk = [&](int32_t kind, const uint8_t* payload, size_t length)
    {
        const int32_t head[2] = {kind, int32_t(length)};
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(head),
                   reinterpret_cast<const uint8_t*>(head) + 8);
        out.insert(out.end(), payload, payload + length);
    };
    bool replaced = false;
    size_t at = 0;
    while (at + 8 <= level.size())
    {
        int32_t kind, length;
        memcpy(&kind, &level[at], 4);
        memcpy(&length, &level[at + 4], 4);
        if (kind == CHUNK_EAX)
        {
            chunk(kind, data, size);
            replaced = true;
        }
        else
            chunk(kind, &level[at + 8], size_t(length));
        at += 8 + size_t(length);
    }
    if (!replaced)
        chunk(CHUNK_EAX, data, size);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    try
    {
        cBspTree* level = fuzzsound::LoadLevel(WithSoundChunk(fuzzsound::LevelBytes(), data, size));
        if (!level)
            return 0;
        fuzzsound::Run(level, kEnvironment, sizeof kEnvironment - 1);
        {
            GUARD("fuzz_sound_chunk");
            SDELETE(level);
            UNGUARD;
        }
    }
    catch (...)
    {
        abort(); // a level is refused by its loader, never raised
    }
    return 0;
}
