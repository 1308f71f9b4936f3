/*
 * Builds the ground on which level entities run without a real server. A world swaps in its own
 * file manager, makes entities by script name and steps them against a static clock, which the
 * recording target reads to stamp its uses. Separately, a scoped recorder swaps the global table
 * of server operations for functions that append text lines to one shared list. Both put the
 * earlier globals back when destroyed, so overlapping lifetimes must end in reverse order.
 */
#include "WorldLogicTestSupport.h"

#include "ModelBuilder.h"
#include "entity/WorldEntityServer.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "support/EntityRegistration.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace worldtest
{
double cWorld::s_time = 0.0;

cEntityReplicator cTestTarget::s_replicator = {
    "cTestTarget", sizeof(cTestTarget), "test_target", -1, nullptr, nullptr, 1, 0, "", ""};

cEntityReplicator* cTestTarget::GetReplicator()
{
    return &s_replicator;
}

void cTestTarget::Use(int mode, cObjEntity* activator)
{
    m_uses.push_back({cWorld::s_time, mode, activator});
}

// Records only the amount and the type; the base class is not called, so its own damage handling
// does not run for this target.
void cTestTarget::Hurt(float amount, cObjEntity*, cObjEntity*, const cVector3&, const cVector3&,
                       int damageType)
{
    m_hurts.emplace_back(amount, damageType);
}

namespace
{
template <class T> cObjEntity* Create()
{
    return SNEW T;
}
} // namespace

void RegisterWorldTestClasses()
{
    zrtest::RegisterTestEntityClass(&cTestTarget::s_replicator, &cObjEntity::s_replicator,
                                    Create<cTestTarget>);
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

namespace
{
void Push(const std::string& line)
{
    Calls().push_back(line);
}
tWorldEntityServer MakeRecorder()
{
    // Operations not assigned below keep their zero value. The lambdas capture nothing, so they
    // reach the list through Push.
    tWorldEntityServer r = {};
    r.GameOver = [](cObjManager*, int win) { Push("gameover " + std::to_string(win)); };
    r.AddDebriefMsg = [](cObjManager*, const char* text) { Push(std::string("debrief ") + text); };
    r.RequestNewLevel = [](cObjManager*, const char* level, int record)
    { Push(std::string("level ") + level + " " + std::to_string(record)); };
    r.SendText = [](cObjManager*, const char* text) { Push(std::string("text ") + text); };
    r.PlayDialog =
        [](cObjManager*, const char* name, int, int, const cVector3& p, float dist, int, int)
    {
        char line[512];
        // %g drops trailing zeros: position (1, 2.5, 0) and distance 300 end the line as "1 2.5 0
        // 300". A line longer than 511 characters is cut.
        snprintf(line, sizeof line, "dialog %s %g %g %g %g", name, p.x, p.y, p.z, dist);
        Push(line);
    };
    r.BreakBsp = [](cObjManager*, int brush, const cVector3&, const cVector3&, int kind)
    { Push("break " + std::to_string(brush) + " " + std::to_string(kind)); };
    r.MenuRequest = [](cObjManager*, int request) { Push("menu " + std::to_string(request)); };
    return r;
}
} // namespace

cRecordServer::cRecordServer()
{
    m_saved = new tWorldEntityServer(g_worldEntityServer);
    g_worldEntityServer = MakeRecorder();
    // Cleared only here, so the lines can still be read after the recorder is gone.
    Calls().clear();
}

cRecordServer::~cRecordServer()
{
    g_worldEntityServer = *static_cast<tWorldEntityServer*>(m_saved);
    delete static_cast<tWorldEntityServer*>(m_saved);
}

namespace
{
// The game's characters spawn with their models: the demo and character models in a folder of
// the process, with the model managers the game's renderer would make.
const std::string& ModelFolder()
{
    static const zrtest::TempDir folder;
    // The static initialiser runs the setup once per process; later worlds reuse the folder and
    // the managers.
    static const bool written = []
    {
        InitModelCache();
        if (!animManager)
            animManager = new cAnimManager();
        if (!modelManager)
            modelManager = new cModelManager();
        auto files = modelbuild::DemoFiles();
        for (auto& file : modelbuild::CharacterFiles())
            files.push_back(std::move(file));
        for (const auto& [name, bytes] : files)
        {
            const std::string path = folder.File(name);
            // A file name may carry subfolders, which the stream would not create itself.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
        return true;
    }();
    (void)written;
    return folder.Path();
}
} // namespace

cWorld::cWorld() : m_savedFiles(g_fileManager)
{
    RegisterWorldTestClasses();
    // The clock is static, so each new world restarts it at zero, even for a world still alive.
    s_time = 0.0;
    m_files = new cFileManager(".zip", 2, ".kelto");
    m_files->AddHomeDirectory(ModelFolder().c_str());
    g_fileManager = m_files;
}

cWorld::~cWorld()
{
    // Entities go first, while this world's file manager is still the global one; the global is
    // then restored before its target is deleted.
    m_manager.DeleteAllObjects();
    g_fileManager = m_savedFiles;
    delete m_files;
}

cObjEntity* cWorld::Make(const char* scriptName,
                         const std::vector<std::pair<std::string, std::string>>& keys)
{
    const int slot = m_manager.CreateAndAddByName(scriptName, 0);
    cObjEntity* entity = m_manager.GetEntity(slot);
    if (!entity)
        return nullptr;
    // Keys are parsed in the given order and before Spawn, so spawning sees them all.
    for (const auto& [key, value] : keys)
        entity->ParseKey(key.c_str(), value.c_str());
    entity->Spawn();
    return entity;
}

void cWorld::Frame(float dt)
{
    // The clock moves first: a use in the first frame of 1/60 is stamped 1/60, one during Spawn 0.
    s_time += dt;
    // The count is reread each pass, so an entity appended during an update is also updated in
    // this frame.
    for (int i = 0; i < m_manager.m_nEntities; ++i)
        if (cObjEntity* entity = m_manager.GetEntity(i))
            entity->Update(dt);
}
} // namespace worldtest
