// The main of every test program: headless video and sound, automatic message boxes, the tick
// clock untouched, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ZR_MSGBOX", "auto", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
