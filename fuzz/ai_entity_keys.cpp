// A level's keys for the AI classes a level places as outside input: any key names and values
// (empty, huge, negative, not numbers, thousands of characters) go through the class's key parser
// before it spawns on a small room beside a player, then it thinks for 100 frames while the
// player uses it once and hurts it once. Checks that nothing crashes, hangs or leaks (the
// sanitizers), and that no key text leaves the AI at a position that is not a number.
//
// Input: lines of "key=value" (the first '=' splits; a line without one is a key with an empty
// value), at most 64 of them. A first line "class=NAME" naming one of kClasses picks the class
// and is no key; otherwise the plain AI ("obj_baseai") takes every line.
#include "ObjectsTestSupport.h"
#include "objects/ai/ObjBaseAI.h"
#include "platform/Crt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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

const char* const kClasses[] = {"obj_baseai", "obj_tango", "obj_agent", "obj_civilian",
                                "obj_protectee"};

const char* const kRoom = "room 0 0 0 3000 512 3000\ncontents 2 1\nno sky\nno light\nvis none\n";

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

const char* Named(const std::string& name)
{
    const auto found = std::find(std::begin(kClasses), std::end(kClasses), name);
    return found != std::end(kClasses) ? *found : nullptr;
}

// The class the input names, and its keys.
const char* Keys(const uint8_t* data, size_t size,
                 std::vector<std::pair<std::string, std::string>>& keys)
{
    const char* scriptName = kClasses[0];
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
        else if (at == 0 && line.compare(0, split, "class") == 0 && Named(line.substr(split + 1)))
            scriptName = Named(line.substr(split + 1));
        else
            keys.emplace_back(line.substr(0, split), line.substr(split + 1));
        at = end + 1;
    }
    return scriptName;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tWorld* world = new tWorld;
    objtest::cScene& scene = *world->m_scene;
    srand(1);
    std::vector<std::pair<std::string, std::string>> keys;
    const char* scriptName = Keys(data, size, keys);
    cObjEntity* entity = scene.m_manager.CreateEntity(scriptName, 0);
    if (!entity)
        Fail("an AI class is not registered");
    for (const auto& [key, value] : keys)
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
