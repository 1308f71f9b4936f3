#pragma once
// What the tests of the movers, doors, props, ladders and level entities share: the character
// tests' scene (a built level, the physics world, the entity manager run in the server's order)
// with named brush models, and a game server beside it whose broadcast stream the tests read back
// (sound loads, plays and stops, effects); a recording target class ("test_use_log").

#include "ObjectsTestSupport.h"
#include "game/server/QVServer.h"
#include "support/GameTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace movertest
{
// "test_use_log": records its uses with the scene's clock.
struct tUse
{
    double m_time;
    int m_mode;
    cObjEntity* m_activator;
};
class cUseLog : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override;
    void Use(int mode, cObjEntity* activator) override;
    static cEntityReplicator s_replicator;
    std::vector<tUse> m_uses;
};

// One message of the server's broadcast stream.
struct tMessage
{
    int m_id;
    int m_cacheIndex = -1;
    int m_playId = -1;
    int m_entity = -1;
    cVector3 m_pos{0, 0, 0};
    cVector3 m_dir{0, 0, 0};
    int m_gain = -1;
    int m_looping = -1;
    int m_type = -1; // effects and break styles
};

class cWorld
{
public:
    // description: the level builder's text (map units); sounds: files to write under "Sound\".
    explicit cWorld(const std::string& description, const std::vector<std::string>& sounds = {});
    ~cWorld();
    cWorld(const cWorld&) = delete;
    cWorld& operator=(const cWorld&) = delete;

    // Makes, keys, adds, spawns and links an entity (its "position" key in map units, as a level
    // gives it).
    cObjEntity* Spawn(const char* scriptName,
                      const std::vector<std::pair<std::string, std::string>>& keys);
    template <class T>
    T* SpawnAs(const char* scriptName, const std::vector<std::pair<std::string, std::string>>& keys)
    {
        return dynamic_cast<T*>(Spawn(scriptName, keys));
    }
    void Frame(float dt = 1.0f / 60.0f);
    // The messages sent since the last call.
    std::vector<tMessage> Take();
    // The cache index of a registered sound name ("Drs\\Hangar.wav"), -1 when absent.
    int SoundIndex(const std::string& name) const;

    objtest::cScene& Scene() { return *m_scene; }
    cObjManager& Manager() { return m_scene->m_manager; }
    static double s_time;
    cQVServer m_server;

private:
    std::unique_ptr<objtest::cScene> m_scene;
    cQVServer* m_savedServer;
};

// The centre of a map-unit box in world units, as a key text.
std::string Centre(float x0, float y0, float z0, float x1, float y1, float z1);
// A game on a level file of tools/levelbuild ("demo.lvl") written into a game home, with the
// character tests' models, services and game data for its players; `join`: one loopback client
// joins and the game runs. Without rain: the scene's shader set has no rain shader.
class cLevelGame
{
public:
    // pathGrid: the level with its navigation grid, as the program has it.
    cLevelGame(const char* levelFile, bool join, bool pathGrid = false);
    cObjEntity* FindByClass(const char* script, int nth = 0);
    // The entity of the class whose target (byTarget) or target name is the text.
    cObjEntity* FindByClassAndKey(const char* script, bool byTarget, const char* value);
    // The player's use action, inside the server's frame on the server's links of the level.
    void Use(cObjEntity* player);

    objtest::cScene m_scene;
    gametest::cGameHome m_home;
    gametest::cGameHarness m_harness;
    bool m_ready = false;
};

} // namespace movertest
