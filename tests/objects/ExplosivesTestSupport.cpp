/*
 * Stands up a level whose file tree holds the explosives' sounds and swaps the global server
 * pointer to a private server for the lifetime of the object. Entities made here go into the
 * scene's manager, and what they broadcast piles up in that server's stream. Since decodes the
 * stream from the last mark into typed records, so a test marks, acts, then reads.
 */
#include "ExplosivesTestSupport.h"

#include "ModelBuilder.h"
#include "SoundMaker.h"
#include "game/WorldLists.h"
#include "objects/weapon/ExplosiveWeapons.h"
#include "objects/weapon/ObjBeam.h"
#include "objects/weapon/ObjBombs.h"
#include "objects/weapon/ObjGrenades.h"
#include "objects/weapon/ObjProjectile.h"

#include <cstring>
#include <gtest/gtest.h>

namespace expltest
{
namespace
{
// Copies the bytes out because a payload starts right after a one-byte id and need not be aligned
// for float.
cVector3 Vec(const uint8_t* p)
{
    float f[3];
    memcpy(f, p, 12);
    return cVector3(f[0], f[1], f[2]);
}

uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
} // namespace

cBlastWorld::cBlastWorld(const std::string& level) : m_scene(level), m_savedServer(g_server)
{
    RegisterEntityClasses(); // the game's own list holds the explosives
    for (const tMadeFile& file : soundmake::ExplosiveSounds())
    {
        std::string name = file.m_name;
        // Sound names may use backslashes, while the scene's file tree is written with forward
        // slashes.
        for (char& c : name)
            if (c == '\\')
                c = '/';
        m_scene.m_files.Write(name, file.m_bytes);
    }
    m_scene.m_files.Rescan();
    CreateSoundNameList();
    g_server = &m_server;
}

cBlastWorld::~cBlastWorld()
{
    // The entities go first, while g_server still points to this world's server.
    m_scene.m_manager.DeleteAllObjects();
    g_server = m_savedServer;
    DeleteSoundNameList();
}

cObjEntity* cBlastWorld::Make(const char* scriptName, const cVector3& pos, const cVector3& angles)
{
    cObjEntity* entity = m_scene.m_manager.CreateEntity(scriptName, 0);
    if (!entity)
    {
        ADD_FAILURE() << "no class " << scriptName;
        return nullptr;
    }
    // Position and angles are set before Spawn so that it can already read them.
    entity->m_pos = pos;
    entity->m_angle = angles;
    entity->Spawn();
    if (m_scene.m_manager.AddEntity(entity) < 0)
    {
        ADD_FAILURE() << "the manager is full";
        // The manager did not take the entity, so the reference is dropped here.
        entity->InternalRelease();
        return nullptr;
    }
    return entity;
}

bool cBlastWorld::Holds(const cObjEntity* entity) const
{
    for (int i = 0; i < m_scene.m_manager.m_nEntities; ++i)
        if (m_scene.m_manager.m_entities[i] == entity)
            return true;
    return false;
}

int cBlastWorld::SoundIndex(const char* file) const
{
    // The match is exact, including case and the backslash: "W\\rl_s.wav" is looked up as
    // "Sound\\W\\rl_s.wav".
    const std::string path = std::string("Sound\\") + file;
    for (int i = 0; i < 512; ++i)
    {
        const tSvSoundEntry& e = m_server.GetSoundEntry(i);
        if (e.m_inUse && e.m_path && path == e.m_path)
            return i;
    }
    return -1;
}

tMessages cBlastWorld::Since() const
{
    tMessages out;
    const cByteStream& s = const_cast<cQVServer&>(m_server).GetBroadcastStream();
    const uint8_t* b = s.GetBuffer();
    int at = m_mark;
    while (at < s.GetLength())
    {
        const uint8_t id = b[at];
        const uint8_t* p = b + at + 1;
        switch (id)
        {
        case 45: // effect
            out.m_fx.push_back({Vec(p), Vec(p + 12), p[24]});
            // Each step counts the id byte too: 1 + 12 + 12 + 1 = 26 here.
            at += 26;
            break;
        case 47: // particle effect
        {
            float time;
            memcpy(&time, p + 25, 4);
            out.m_trails.push_back({Vec(p), Vec(p + 12), p[24], time, p[29]});
            at += 31;
            break;
        }
        case 21: // sound
            out.m_sounds.push_back({U16(p), Vec(p + 4), p[16], -1});
            at += 19;
            break;
        case 33: // sound on an entity
            // The entity number at offset 4 pushes position and volume two bytes further than in
            // message 21, hence 21 bytes instead of 19.
            out.m_sounds.push_back({U16(p), Vec(p + 6), p[18], U16(p + 4)});
            at += 21;
            break;
        case 30: // sound load
            at += 6;
            break;
        case 44: // brush break
            out.m_breaks.push_back({U16(p), p[26]});
            at += 28;
            break;
        default:
            // Without a known length the next message cannot be found, so the walk ends with what
            // it has gathered.
            out.m_unknown = true;
            return out;
        }
    }
    return out;
}
} // namespace expltest
