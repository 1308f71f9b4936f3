// Fuzz target: "Sound\env.cfg" text of any kind, then a level with rooms, its environment sound
// instances and ten refreshes with the listener walking through it, on the "No sound" driver.
// A declaration may be refused, but nothing may crash, hang, leak or write out of range.
#include "FuzzSoundLevel.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static cBspTree* level = fuzzsound::LoadLevel(fuzzsound::LevelBytes());
    if (!level)
        abort();
    try
    {
        fuzzsound::Run(level, reinterpret_cast<const char*>(data), size);
    }
    catch (...)
    {
        abort(); // the file is data: refused, never raised
    }
    return 0;
}
