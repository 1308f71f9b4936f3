/*
 * Provides two test worlds: a light one built from a scene description, and a full one that runs a
 * level on a listening server. In cWorld a test spawns entities, steps time with Frame and then
 * drains the server's broadcast stream with Take to see what was sent. cUseLog is an entity that
 * records each use with the world's clock. Both worlds work through globals such as g_server,
 * g_world and the BSP side, so the order of setup and teardown matters.
 */
#include "WorldEntityTestSupport.h"

#include "LevelAndItemsSupport.h"
#include "ModelBuilder.h"
#include "game/GameProtocol.h"
#include "game/WorldLists.h"
#include "objects/level/LevelEntityHost.h"
#include "support/EntityRegistration.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace movertest
{
// Static so that cUseLog can read the time without holding a world. Each new cWorld sets it back
// to zero, so two worlds alive together would share one clock.
double cWorld::s_time = 0.0;

cEntityReplicator cUseLog::s_replicator = {
    "cUseLog",
    static_cast<int32_t>(sizeof(cUseLog)),
    "test_use_log",
    -1,
    nullptr,
    nullptr,
    2,
    0,
    "test",
    "",
};

cEntityReplicator* cUseLog::GetReplicator()
{
    return &s_replicator;
}

void cUseLog::Use(int mode, cObjEntity* activator)
{
    // Frame advances the clock after the scene has run, so a use is stamped with the time at which
    // its frame began: in the second of two 0.1 s frames, that is 0.1.
    m_uses.push_back({cWorld::s_time, mode, activator});
}

namespace
{
cObjEntity* CreateUseLog()
{
    return new cUseLog;
}

std::string Replace(std::string text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}
} // namespace

cWorld::cWorld(const std::string& description, const std::vector<std::string>& sounds)
    : m_savedServer(g_server)
{
    s_time = 0.0;
    m_scene = std::make_unique<objtest::cScene>(description);
    zrtest::RegisterTestEntityClass(&cUseLog::s_replicator, &cObjEntity::s_replicator,
                                    CreateUseLog);
    // The explicit length of 12 keeps the header whole: without it the string would end at the
    // first zero byte, after "RIFF". Backslashes become slashes for the file's path, so "a\b.wav"
    // is written as "Sound/a/b.wav".
    for (const std::string& name : sounds)
        m_scene->m_files.Write("Sound/" + Replace(name, '\\', '/'),
                               std::string("RIFF\0\0\0\0WAVE", 12));
    // The rescan has to follow the writes and precede the name list, so that the list is built
    // with the new files in view.
    m_scene->m_files.Rescan();
    CreateSoundNameList();
    g_server = &m_server;
}

cWorld::~cWorld()
{
    // The scene goes first, while g_server still points to this world's server, so entities that
    // reach for the server as they are destroyed find the one they lived with.
    m_scene.reset();
    g_server = m_savedServer;
    DeleteSoundNameList();
}

// Returns null in two cases, but only an unknown class marks the test as failed; a refused
// AddEntity is left for the caller to check.
cObjEntity* cWorld::Spawn(const char* scriptName,
                          const std::vector<std::pair<std::string, std::string>>& keys)
{
    cObjEntity* probe = Manager().CreateEntity(scriptName, 0);
    if (!probe)
    {
        ADD_FAILURE() << "no class " << scriptName;
        return nullptr;
    }
    for (const auto& [key, value] : keys)
        probe->ParseKey(key.c_str(), value.c_str());
    // The keys have set the position by now. It is held across AddEntity and put back, so Spawn
    // starts from the keyed place whatever adding did to it.
    const cVector3 pos = probe->m_pos;
    if (Manager().AddEntity(probe) < 0)
    {
        probe->InternalRelease();
        return nullptr;
    }
    // The server's order: added (and linked), spawned, linked again.
    probe->m_pos = pos;
    probe->Spawn();
    probe->LinkWithPhysics(&m_scene->m_phys);
    probe->UpdateAABB();
    m_scene->m_tree.UpdateEntity(probe);
    return probe;
}

void cWorld::Frame(float dt)
{
    m_scene->Frame(dt);
    s_time += dt;
}

// Decodes what was broadcast since the last call and empties the stream on every way out, so each
// message is returned once.
std::vector<tMessage> cWorld::Take()
{
    cByteStream& stream = m_server.GetBroadcastStream();
    const uint8_t* b = static_cast<const uint8_t*>(stream.GetBuffer());
    const int n = stream.GetLength();
    std::vector<tMessage> out;
    // Low byte first: the bytes 0x34 0x12 give 0x1234, or 4660.
    auto u16 = [&](int at) { return int(b[at] | (b[at + 1] << 8)); };
    auto vec = [&](int at)
    {
        float v[3];
        memcpy(v, b + at, 12);
        return cVector3(v[0], v[1], v[2]);
    };
    for (int at = 0; at < n;)
    {
        tMessage m;
        m.m_id = b[at];
        int size = 0;
        switch (m.m_id)
        {
        case SvMsg_LoadSound:
            size = 6;
            break;
        case SvMsg_PlaySound:
            // Sizes include the id byte: 1 + 2 + 2 + 12 + 1 + 1 = 19. The variant with an entity
            // adds two bytes after the play id, which moves the later fields by two and gives 21.
            size = 19;
            m.m_cacheIndex = u16(at + 1), m.m_playId = u16(at + 3), m.m_pos = vec(at + 5);
            m.m_gain = b[at + 17], m.m_looping = b[at + 18];
            break;
        case SvMsg_PlaySoundWithEnt:
            size = 21;
            m.m_cacheIndex = u16(at + 1), m.m_playId = u16(at + 3), m.m_entity = u16(at + 5);
            m.m_pos = vec(at + 7), m.m_gain = b[at + 19], m.m_looping = b[at + 20];
            break;
        case SvMsg_StopSound:
        case SvMsg_StopLoopingSound:
        case SvMsg_ReleaseSound:
            size = 3;
            m.m_playId = u16(at + 1);
            break;
        case SvMsg_FX:
            size = 26;
            m.m_pos = vec(at + 1), m.m_dir = vec(at + 13), m.m_type = b[at + 25];
            break;
        case SvMsg_Break:
            size = 28;
            m.m_entity = u16(at + 1), m.m_pos = vec(at + 3), m.m_dir = vec(at + 15);
            m.m_type = b[at + 27];
            break;
        default:
            // Messages carry no length, so after an unknown id the start of the next one can't be
            // found; what was decoded so far is returned.
            ADD_FAILURE() << "unexpected message " << m.m_id << " at " << at;
            stream.Empty();
            return out;
        }
        if (at + size > n)
        {
            ADD_FAILURE() << "cut message " << m.m_id;
            break;
        }
        // Load messages are stepped over by their size but not reported, so tests need not count
        // them.
        if (m.m_id != SvMsg_LoadSound)
            out.push_back(m);
        at += size;
    }
    stream.Empty();
    return out;
}

int cWorld::SoundIndex(const std::string& name) const
{
    // Compared exactly, with backslashes and case as stored; a name written with slashes finds
    // nothing and gives -1.
    const std::string path = "Sound\\" + name;
    for (int i = 0; i < 512; ++i)
    {
        const tSvSoundEntry& e = m_server.GetSoundEntry(i);
        if (e.m_inUse && e.m_path && path == e.m_path)
            return i;
    }
    return -1;
}

std::string Centre(float x0, float y0, float z0, float x1, float y1, float z1)
{
    char text[96];
    // The position key is in map units, as the level's script gives it.
    snprintf(text, sizeof text, "%g %g %g", (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f);
    return text;
}
cLevelGame::cLevelGame(const char* levelFile, bool join, bool pathGrid)
    : m_scene("room 0 0 0 256 256 256\nno light\nvis none\n"), m_harness(false)
{
    // The game loads its own level in the scene's place (the scene puts its own back).
    g_world = nullptr;
    const std::string text = objtest::LevelTextWithoutRain(levelFile);
    tLevelDescription description;
    std::string error;
    m_ready = ParseLevelDescription(text, description, error) == 1;
    EXPECT_TRUE(m_ready) << levelFile << ": " << error;
    // Cuts at the first dot, so "demo.txt" gives "demo"; without a dot, find returns npos and the
    // whole name is kept.
    const std::string name = std::string(levelFile).substr(0, std::string(levelFile).find('.'));
    m_ready = m_ready && m_home.WriteLevel(name, description, pathGrid);
    // The players' models and their knives, and the home mounted again to see them.
    for (const auto& files : {modelbuild::DemoFiles(), modelbuild::CharacterFiles(),
                              modelbuild::WeaponFiles(), modelbuild::ExplosiveFiles()})
        for (const auto& [path, bytes] : files)
            m_home.Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    m_home.Mount();
    // From here each step runs only if those before it succeeded, so m_ready tells whether the
    // whole chain held.
    m_ready = m_ready && m_harness.Listen(8, nullptr, 0);
    m_ready = m_ready && m_harness.m_server.StartGame(name.c_str()) == 1;
    if (!m_ready || !join)
        return;
    const int c = m_harness.AddClient("Pell", nullptr);
    m_ready = m_harness.FramesUntil(
        [&] { return m_harness.Client(c).GetClientState() == Client_GameStarted; }, 300);
}

cObjEntity* cLevelGame::FindByClass(const char* script, int nth)
{
    cQVServer& s = m_harness.m_server;
    for (int i = 0; i < s.m_nEntities; ++i)
        if (cObjEntity* e = s.GetEntity(i))
            if (std::string(e->GetReplicator()->m_scriptName) == script && nth-- == 0)
                return e;
    return nullptr;
}

cObjEntity* cLevelGame::FindByClassAndKey(const char* script, bool byTarget, const char* value)
{
    cQVServer& s = m_harness.m_server;
    for (int i = 0; i < s.m_nEntities; ++i)
        if (cObjEntity* e = s.GetEntity(i))
        {
            const char* text = byTarget ? e->m_target : e->m_targetName;
            // The null check has to come before the std::string is built, as an entity may have no
            // such name. The first match in slot order wins.
            if (std::string(e->GetReplicator()->m_scriptName) == script && text &&
                std::string(text) == value)
                return e;
        }
    return nullptr;
}

void cLevelGame::Use(cObjEntity* player)
{
    // The BSP side is global, so the caller's value is saved and put back around the server's
    // call, which runs with side 1.
    const int side = GetBspSide();
    SetBspSide(1);
    m_harness.m_server.Use(player);
    SetBspSide(side);
}

} // namespace movertest
