#pragma once
// What the tests of the level logic entities share: a bare entity manager with the game's
// classes and a few test classes (a recording target, characters of each kind), the server
// operations of those entities replaced by a recorder, and a stepped frame.

#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"

class cFileManager;

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace worldtest
{
// One use a recording target received: the time of the step, the mode and the activator.
struct tUseRecord
{
    double m_time;
    int m_mode;
    cObjEntity* m_activator;
};

// "test_target": records its uses and the damage it takes. The characters and the protectee are
// the game's own ("obj_character", "obj_player", "obj_protectee").
class cTestTarget : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override;
    void Use(int mode, cObjEntity* activator) override;
    void Hurt(float amount, cObjEntity* inflictor, cObjEntity* attacker, const cVector3& point,
              const cVector3& direction, int damageType) override;
    static cEntityReplicator s_replicator;
    std::vector<tUseRecord> m_uses;
    std::vector<std::pair<float, int>> m_hurts; // amount and damage type
};

void RegisterWorldTestClasses();

// The server operations as recorded lines: "gameover 1", "debrief TEXT", "level NAME 1",
// "text TEXT", "dialog NAME x y z DIST", "break INDEX KIND", "menu 3".
std::vector<std::string>& Calls();
// Installs the recorder for the life of the object and empties it.
class cRecordServer
{
public:
    cRecordServer();
    ~cRecordServer();

private:
    void* m_saved;
};

// A manager with a clock: entities made from keys and spawned, frames stepped; the files are the
// demo and character models.
class cWorld
{
public:
    cWorld();
    ~cWorld();
    // A new entity of the class with the keys, spawned; null when it was not made.
    cObjEntity* Make(const char* scriptName,
                     const std::vector<std::pair<std::string, std::string>>& keys);
    template <class T>
    T* MakeAs(const char* scriptName, const std::vector<std::pair<std::string, std::string>>& keys)
    {
        return static_cast<T*>(Make(scriptName, keys));
    }
    // Updates every entity once with dt and advances the clock.
    void Frame(float dt = 1.0f / 60.0f);
    cObjManager m_manager;
    static double s_time; // the recording targets stamp their uses with it

private:
    cFileManager* m_savedFiles;
    cFileManager* m_files;
};
} // namespace worldtest
