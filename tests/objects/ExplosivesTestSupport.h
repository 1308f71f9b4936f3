#pragma once
// What the explosives' tests share: a scene (a built level, the physics, the entities) with the
// explosives' models and sounds in its files and a game server that only collects the messages
// the explosives send, read back from its broadcast stream.

#include "ObjectsTestSupport.h"
#include "game/server/QVServer.h"

#include <memory>
#include <string>
#include <vector>

namespace expltest
{
struct tFX
{
    cVector3 m_pos, m_dir;
    int m_type;
};
struct tTrail
{
    cVector3 m_from, m_to;
    int m_count;
    float m_time;
    int m_effect;
};
struct tSound
{
    int m_cache;
    cVector3 m_pos;
    int m_volume;
    int m_entity; // -1 for a sound without an entity
};
struct tBreak
{
    int m_brush;
    int m_style;
};

// The messages of the broadcast stream from an offset on.
struct tMessages
{
    std::vector<tFX> m_fx;
    std::vector<tTrail> m_trails;
    std::vector<tSound> m_sounds;
    std::vector<tBreak> m_breaks;
    bool m_unknown = false; // a message this reader does not know stopped it
};

class cBlastWorld
{
public:
    explicit cBlastWorld(const std::string& level);
    ~cBlastWorld();
    cBlastWorld(const cBlastWorld&) = delete;
    cBlastWorld& operator=(const cBlastWorld&) = delete;

    // Creates an entity by class name at the position with the angles, spawns it and adds it
    // (the physics link follows the add).
    cObjEntity* Make(const char* scriptName, const cVector3& pos,
                     const cVector3& angles = cVector3(0, 0, 0));
    template <class T>
    T* MakeAs(const char* scriptName, const cVector3& pos,
              const cVector3& angles = cVector3(0, 0, 0))
    {
        return dynamic_cast<T*>(Make(scriptName, pos, angles));
    }
    // Whether the manager still holds the entity.
    bool Holds(const cObjEntity* entity) const;
    // The messages sent since the last Mark.
    tMessages Since() const;
    void Mark() { m_mark = m_server.GetBroadcastStream().GetLength(); }
    // The server's cache index of a sound file ("W\\rl_s.wav"), -1 when not cached.
    int SoundIndex(const char* file) const;

    objtest::cScene m_scene;
    cQVServer m_server;

private:
    cQVServer* m_savedServer;
    int m_mark = 0;
};
} // namespace expltest
