// The main of every test program: headless video and sound, automatic message boxes, the tick
// clock untouched, then GoogleTest.
#include "foundation/debug/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ZR_MSGBOX", "auto", 1);
    // The channels the entry routine registers, so that prefixes read as in the game.
    AddChannel(0, "SYSTEM");
    AddChannel(1, "MEMORY");
    AddChannel(2, "SHUTDOWN");
    RegisterDebugChannels();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
