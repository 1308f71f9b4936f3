// cQVServer's quick save and quick load: the running world in one binary file, little-endian,
// no header: the 64-byte map name; per entity slot in use, ascending, i32 slot, i32 length and
// the script class name's characters; i32 0xFFFF; the sound cache's block; the physics world's
// block; "Hob"; every entity's own saved state in slot order; the game time (float).
//
// The save never destroys the file it replaces: it writes "<name>.tmp", checks every write, the
// flush and the close, and only then renames it over "<name>". The load is outside input's: the
// map name, the class list and its end are read and checked before the running world is
// touched, so a file that fails there changes nothing; after that every read must be whole and
// the tag must be "Hob", and a fault deletes every entity and empties the physics world (a
// half-loaded world never runs, and no body of a failed load is left to fill the pool).
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "game/server/QVServer.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "platform/Path.h"
#include "world/bsp/BspTree.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kClassListEnd = 0xFFFF;
constexpr int kMaxClassName = 255;
const char kTag[3] = {'H', 'o', 'b'};

// A name the caller gives stays below the folder the game writes to: no absolute path, no drive,
// no ".." part.
bool SafeSaveName(const char* name)
{
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return false;
    const char* part = name;
    for (const char* p = name;; ++p)
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == 0)
                return true;
            part = p + 1;
        }
}

// The path of a save file on this disk, or "".
std::string SaveFilePath(const char* name, bool forReading)
{
    if (!SafeSaveName(name))
        return std::string();
    const char* path = name;
    if (g_fileManager)
        path = forReading ? g_fileManager->GetInstallReadPath(name)
                          : g_fileManager->GetInstallPath(name);
    if (!path || !path[0])
        return std::string();
    return ResolvePath(path, !forReading);
}

bool WriteAll(FILE* file, const void* bytes, size_t size)
{
    return size == 0 || fwrite(bytes, size, 1, file) == 1;
}

bool WriteI32(FILE* file, int32_t value)
{
    const uint32_t u = uint32_t(value);
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    return WriteAll(file, b, 4);
}

bool ReadAll(FILE* file, void* bytes, size_t size)
{
    return size == 0 || fread(bytes, size, 1, file) == 1;
}

bool ReadI32(FILE* file, int32_t& value)
{
    uint8_t b[4];
    if (!ReadAll(file, b, 4))
        return false;
    value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

// Takes every joint and body out of the physics world and deletes them. Only entities own
// bodies, so once they are gone whatever is left is an orphan: a body the physics block loaded
// that no entity's state claimed, which would otherwise stay in the pool for good.
void EmptyPhysicsWorld(cPhysManager* physics)
{
    if (!physics)
        return;
    for (int i = 0; i < physics->m_maxJoints && physics->m_nJoints > 0; ++i)
        if (cJoint* joint = physics->m_joints[i])
            physics->RemoveJoint(joint, 1);
    for (int i = 0; i < physics->m_maxObjects && physics->m_nObjects > 0; ++i)
        if (cPhysicsObject* object = physics->m_objects[i])
        {
            const bool ragdoll = object->m_kind == 9;
            physics->RemoveObject(object, 1, 1);
            // A ragdoll leaves the tables without being deleted by them.
            if (ragdoll && physics->m_objects[i] == nullptr)
                SDELETE(object);
        }
}

struct tSavedClass
{
    int32_t m_slot;
    char m_name[kMaxClassName + 1];
};

// Reads and checks the map name and the class list up to its end marker; false (and a log line)
// for a file that is cut or lies.
bool ReadHeader(FILE* file, const char* fileName, char (&mapName)[64],
                std::vector<tSavedClass>& classes)
{
    if (!ReadAll(file, mapName, sizeof mapName) || !memchr(mapName, 0, sizeof mapName))
    {
        LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' has no map name\n", fileName);
        return false;
    }
    bool used[cObjManager::kSlots] = {};
    for (;;)
    {
        int32_t slot;
        if (!ReadI32(file, slot))
        {
            LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' ends inside its class list\n", fileName);
            return false;
        }
        if (slot == kClassListEnd)
            return true;
        if (slot < 0 || slot >= cObjManager::kSlots || used[slot])
        {
            LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' names slot %d outside the table or twice\n",
                      fileName, slot);
            return false;
        }
        used[slot] = true;
        int32_t length;
        tSavedClass saved;
        saved.m_slot = slot;
        memset(saved.m_name, 0, sizeof saved.m_name);
        if (!ReadI32(file, length) || length < 1 || length > kMaxClassName ||
            !ReadAll(file, saved.m_name, size_t(length)))
        {
            LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' has a bad class name at slot %d\n", fileName,
                      slot);
            return false;
        }
        if (memchr(saved.m_name, 0, size_t(length)) ||
            cObjManager::GetClassIdByName(saved.m_name) < 0)
        {
            LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' names the unknown class '%s'\n", fileName,
                      saved.m_name);
            return false;
        }
        classes.push_back(saved);
    }
}
} // namespace

int cQVServer::QuickSaveGame(const char* fileName)
{
    GUARD("cQVServer::QuickSaveGame");
    SetBspSide(1);
    const std::string path = SaveFilePath(fileName, false);
    if (path.empty())
    {
        LogPrintf(LOG_SERVER, "QuickSaveGame: '%s' is not a name a save can have\n",
                  fileName ? fileName : "");
        return 0;
    }
    const std::string temporary = path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
    {
        LogPrintf(LOG_SERVER, "QuickSaveGame: cannot create '%s'\n", temporary.c_str());
        return 0;
    }
    bool ok = WriteAll(file, m_mapName, sizeof m_mapName);
    for (int i = 0; ok && i < m_nEntities; ++i)
        if (cObjEntity* entity = m_entities[i])
        {
            const char* name = entity->GetReplicator()->m_scriptName;
            const size_t length = name ? strlen(name) : 0;
            ok = WriteI32(file, i) && WriteI32(file, int32_t(length)) &&
                 WriteAll(file, name, length);
        }
    ok = ok && WriteI32(file, kClassListEnd) && SaveSound(file);
    ok = ok && (!m_physManager || m_physManager->Save(file));
    ok = ok && WriteAll(file, kTag, sizeof kTag);
    if (ok)
    {
        SetSaveLoadManager(this);
        BuildReferenceList();
        try
        {
            for (int i = 0; ok && i < m_nEntities; ++i)
                if (cObjEntity* entity = m_entities[i])
                    ok = entity->Save(file) != 0;
        }
        catch (const cBackTraceException&)
        {
            ok = false;
        }
        ClearReferenceList();
    }
    ok = ok && WriteAll(file, &m_gameTime, sizeof m_gameTime);
    ok = ok && fflush(file) == 0 && !ferror(file);
    ok = (fclose(file) == 0) && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
    {
        remove(temporary.c_str());
        LogPrintf(LOG_SERVER, "QuickSaveGame: writing '%s' failed; the previous file is kept\n",
                  path.c_str());
        return 0;
    }
    return 1;
    UNGUARD;
}

int cQVServer::QuickLoadGame(const char* fileName)
{
    GUARD("cQVServer::QuickLoadGame");
    SetBspSide(1);
    const std::string path = SaveFilePath(fileName, true);
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!file)
    {
        LogPrintf(LOG_SERVER, "QuickLoadGame: cannot open '%s'\n", fileName ? fileName : "");
        return 0;
    }
    char mapName[64];
    std::vector<tSavedClass> classes;
    if (!ReadHeader(file, path.c_str(), mapName, classes))
    {
        fclose(file);
        return 0;
    }

    // From here the running world is replaced.
    DeleteAllObjects();
    EmptyPhysicsWorld(m_physManager);
    memcpy(m_mapName, mapName, sizeof m_mapName);
    for (const tSavedClass& saved : classes)
        if (cObjEntity* entity = CreateEntity(saved.m_name, 0))
            Set(saved.m_slot, entity);
    // Every client's records describe the world that went: the next snapshots carry all.
    for (auto& [id, info] : m_clients)
        for (tSnapEntityRecord& record : info.m_entityRecords)
            ResetSnapRecord(record);

    SvSoundinit();
    bool ok = LoadSound(file) != 0;
    ok = ok && (!m_physManager || m_physManager->Load(file));
    char tag[sizeof kTag];
    ok = ok && ReadAll(file, tag, sizeof tag) && memcmp(tag, kTag, sizeof kTag) == 0;
    if (ok)
    {
        SetSaveLoadManager(this);
        try
        {
            for (int i = 0; ok && i < m_nEntities; ++i)
                if (cObjEntity* entity = m_entities[i])
                    ok = entity->Load(file) != 0;
            if (ok)
            {
                BuildReferenceList();
                RelinkEntityReferences();
            }
        }
        catch (const cBackTraceException&)
        {
            ok = false;
        }
        // A state that failed half-way keeps positions where entities belong.
        if (!ok)
            DropPendingEntityReferences();
        ClearReferenceList();
    }
    float gameTime = 0;
    ok = ok && ReadAll(file, &gameTime, sizeof gameTime);
    fclose(file);
    if (!ok)
    {
        LogPrintf(LOG_SERVER, "QuickLoadGame: '%s' is damaged; the world is emptied\n",
                  path.c_str());
        DeleteAllObjects();
        EmptyPhysicsWorld(m_physManager);
        return 0;
    }
    for (int i = 0; i < m_nEntities; ++i)
        if (cObjEntity* entity = m_entities[i])
            LinkEntity(entity);
    m_gameTime = gameTime;
    return 1;
    UNGUARD;
}
