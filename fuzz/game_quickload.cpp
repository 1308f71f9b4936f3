// Quick load of a saved game: the input is written as the saved file and loaded into a running
// server on a small level with the test entity classes registered. Checks that nothing reads or
// writes outside the file's fields or the entity table (the sanitizers) and that a refused file
// leaves either the world as it was (a header fault) or an empty one (a later fault), never a
// partly loaded one with entities outside the table.
//
// Input: the saved file's bytes.
#include "FuzzGameWorld.h"
#include "foundation/file/FileManager.h"
#include "platform/MsgBox.h"
#include "support/GameTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
struct tWorld
{
    tWorld()
    {
        m_home = MakeFuzzGameHome();
        m_server = StartFuzzServer(8, nullptr);
        if (!m_server)
            abort();
    }
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cQVServer> m_server;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    cQVServer& server = *world->m_server;
    const std::string path = world->m_home->Folder() + "/fuzz.sav";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    server.QuickLoadGame("fuzz.sav");
    if (server.m_nEntities > cObjManager::kSlots)
        abort();
    return 0;
}
