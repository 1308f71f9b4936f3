// The main of every test program: headless video and sound, automatic message boxes, the tick
// clock untouched, the start-up interfaces of the layers the program links filled in as the game's
// start does, then GoogleTest.
#include "foundation/debug/Log.h"
#include "support/LayerStart.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A shard's cases run in one process (CTest's shards set GoogleTest's sharding variables). The
// variables have chosen the cases by the time environments are set up; a case that starts this
// program again for one case of its own must not hand them on, or the child's single case falls
// outside the child's shard and nothing runs.
class cForgetShard : public testing::Environment
{
public:
    void SetUp() override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};
} // namespace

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
    // The start-up interfaces of the layers linked, as the game's start fills them in.
    InstallLinkedLayerServices();
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new cForgetShard);
    return RUN_ALL_TESTS();
}
