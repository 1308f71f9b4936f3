// Test definitions of the level loading and the world lists, until their own come: a level is
// "Bsp\<name>.bsp" loaded through the file manager and scaled by 0.01, with the one check of
// map names (no "..", no drive letter, no leading separator, no overlong name); the world
// counter counts the trees made; the model-name list is a fixed short list. None of this is
// part of the game.
#include "foundation/debug/Log.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "world/bsp/BspTree.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
int g_worldCount = 0;
int g_allowReset = 0;
char g_loadedName[256] = "";
const char* const kModelNames[] = {"MODELS/CRATE.MODEL", "MODELS/LAMP.MODEL",
                                   "MODELS/PLAYER.MODEL"};
constexpr int kModelCount = 3;

bool NameAllowed(const char* name)
{
    if (!name || !name[0] || strlen(name) > size_t(kMaxMapNameLength))
        return false;
    if (name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':'))
        return false;
    // No component may be "..".
    for (const char* p = name; *p;)
    {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}
} // namespace

int WorldLoadMap(const char* name)
{
    if (!NameAllowed(name))
    {
        LogPrintf(LOG_DATA, "WorldLoadMap: refused map name\n");
        return 0;
    }
    if (g_world && strcasecmp(g_loadedName, name) == 0)
    {
        if (g_allowReset)
            g_world->ResetBreakables();
        return 1;
    }
    WorldUnLoadMap();
    char path[300];
    snprintf(path, sizeof path, "Bsp\\%s.bsp", name);
    cBspTree* tree = new cBspTree();
    ++g_worldCount;
    if (!tree->Load(path, BSP_LOAD_ALL & ~(BSP_LOAD_SHADERS | BSP_LOAD_LIGHTMAPS), 1))
    {
        delete tree;
        return 0;
    }
    tree->Scale(0.01f);
    g_world = tree;
    snprintf(g_loadedName, sizeof g_loadedName, "%s", name);
    return 1;
}

void WorldUnLoadMap()
{
    if (!g_world)
        return;
    g_world->Free();
    delete g_world;
    g_world = nullptr;
    g_loadedName[0] = 0;
}

void WorldAllowMapReset(int flag)
{
    g_allowReset = flag;
}

int GetWorldRefCount()
{
    return g_worldCount;
}

cPathGrid* GetWorldPathGrid()
{
    return nullptr;
}

int DuplicateWorldModelList(tWorldModelName* table, int* count)
{
    for (int i = 0; i < kModelCount; ++i)
        snprintf(table[i], sizeof table[i], "%s", kModelNames[i]);
    if (count)
        *count = kModelCount;
    return kModelCount;
}
