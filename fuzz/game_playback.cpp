// A recorded game played back through the game client, as the "Play" command does: the file
// opened by PlayRecordFile, then client frames (the join steps on the recorded server
// information, the game start that loads the level it names, the snapshots and messages) with
// the play-back paced by PacePlayback, until the client is disconnected or 1,500 frames have
// run. The clock is the tests' and sleeping does nothing, so a run is fast and the same every
// time. Checks that nothing reads or writes outside the file or the client's storage (the
// sanitizers), that the play-back ends (bounded frames) and that the program never ends.
//
// Input: the record file's bytes.
#include "FuzzGameWorld.h"
#include "game/World.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
struct tWorld
{
    tWorld()
    {
        m_home = MakeFuzzGameHome();
        g_networkGame = 0;
    }
    std::unique_ptr<gametest::cGameHome> m_home;
};

void NoSleep(uint32_t) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    const std::string path = world->m_home->Root() + "/playback.rec";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || fwrite(data, size, 1, file) == 1;
    if (fclose(file) != 0 || !written)
        return 0;
    gametest::cTicks ticks;
    {
        cQVClient player;
        player.m_sleep = NoSleep;
        if (player.PlayRecordFile(path.c_str()) == 0)
            for (int frame = 0; frame < 1500 && player.GetClientState() != Client_Disconnected;
                 ++frame)
            {
                gametest::cTicks::Advance(16);
                gametest::ClientFrame(player, 1.0f / 60);
            }
    }
    WorldUnLoadMap();
    unlink(path.c_str());
    return 0;
}
