// A level's keys for the plain AI ("obj_baseai") as outside input: any key names and values
// (empty, huge, negative, not numbers, thousands of characters) go through its key parser before
// it spawns on a small room beside a player, then it thinks for 100 frames while the player
// uses it once and hurts it once. Checks that nothing crashes, hangs or leaks (the sanitizers),
// and that no key text leaves the AI at a position that is not a number.
//
// Input: lines of "key=value" (the first '=' splits; a line without one is a key with an empty
// value), at most 64 of them.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBaseAI.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "ai_entity_keys: %s\n", what);
    abort();
}

const char* const kRoom =
    "room 0 0 0 3000 512 3000\ncontents 2 1\nno sky\nno light\nvis none\n";

struct tWorld
{
    tWorld()
    {
        m_scene = new objtest::cScene(kRoom);
        if (!m_scene->m_loaded)
            Fail("the room did not load");
        m_player = m_scene->SpawnAs<cObjPlayer>("obj_player", cVector3(15, 0, 12));
        if (!m_player)
            Fail("no player");
    }
    objtest::cScene* m_scene; // lives for the process
    cObjPlayer* m_player;
};

std::vector<std::pair<std::string, std::string>> Keys(const uint8_t* data, size_t size)
{
    std::vector<std::pair<std::string, std::string>> keys;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at <= text.size() && keys.size() < 64)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t split = line.find('=');
        if (split == std::string::npos)
            keys.emplace_back(line, "");
        else
            keys.emplace_back(line.substr(0, split), line.substr(split + 1));
        at = end + 1;
    }
    return keys;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    objtest::cScene& scene = *world->m_scene;
    srand(1);
    cObjEntity* entity = scene.m_manager.CreateEntity("obj_baseai", 0);
    if (!entity)
        Fail("no obj_baseai");
    for (const auto& [key, value] : Keys(data, size))
        entity->ParseKey(key.c_str(), value.c_str());
    entity->m_pos.Set(15, 0, 18);
    if (scene.m_manager.AddEntity(entity) < 0)
        Fail("the manager is full");
    entity->Spawn();
    entity->UpdateAABB();
    scene.m_tree.UpdateEntity(entity);
    const int slot = entity->m_id;
    for (int frame = 0; frame < 100; ++frame)
    {
        // Only while the AI is still in its slot: its presence may have removed it.
        cObjEntity* ai = scene.m_manager.GetEntity(slot);
        if (ai == entity && frame == 30)
            ai->Use(0, world->m_player);
        if (ai == entity && frame == 60)
            ai->Hurt(5.0f, world->m_player, world->m_player, ai->m_pos, cVector3(0, 0, 1), 1);
        scene.Frame();
        ai = scene.m_manager.GetEntity(slot);
        if (ai == entity && !(std::isfinite(ai->m_pos.x) && std::isfinite(ai->m_pos.y) &&
                              std::isfinite(ai->m_pos.z)))
            Fail("the AI's position is not a number");
    }
    if (scene.m_manager.GetEntity(slot) == entity)
        scene.m_manager.RemoveEntity2(entity, 1);
    return 0;
}
