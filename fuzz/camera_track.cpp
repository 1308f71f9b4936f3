// Fuzz target: the camera track reader (an animation file of two key-frame blocks, text or
// binary). Any bytes must give an animation or -1, never a crash or a leak; an animation that
// loads must play by clock and by percentage.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/AnimControl.h"
#include "world/CameraTrack.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr const char* kTraceName = "camera_track fuzz";
    try
    {
        cMemFile file;
        uint8_t* block = static_cast<uint8_t*>(SMALLOC(size + 1));
        if (size)
            std::memcpy(block, data, size);
        file.OpenBlock(block, (uint32_t)size);
        cCameraTrack track;
        if (track.ReadAnim(&file, "Anims\\fuzz.anm") == 0)
        {
            track.SetAnim("anims\\FUZZ.anm");
            cMatrix4 view;
            for (int i = 0; i < 8; ++i)
            {
                SetGlobalTime(0.37f * (float)i);
                track.GetViewMatrix(view);
                track.GetViewMatrix(view, i * 15);
            }
            ResetGlobalTime();
        }
    }
    catch (const cBackTraceException&)
    {
        // Reported through the engine's error path: a clean failure.
    }
    return 0;
}
