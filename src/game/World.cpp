/*
 * Loads and unloads the one current level, held in g_world with its name in s_mapName.
 * WorldLoadMap checks the name, keeps the level if it is already the current one, and otherwise
 * unloads the old level before building the new tree, path grid, effects and decals and handing
 * the tree to sound and renderer. WorldUnLoadMap detaches and deletes the users of the tree before
 * the tree itself.
 */
#include "game/World.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "fx/FXEye.h"
#include "fx/FXManager.h"
#include "fx/Material.h"
#include "model/ModelManager.h"
#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"
#include "world/light/LightEngine.h"
#include "world/path/PathGrid.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Heap copy owned here, null while no map is loaded; CopyName allocates it and FreeName releases
// it.
char* s_mapName = nullptr;
int s_allowMapReset = 0;

char* CopyName(const char* name)
{
    GUARD("CopyName");
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, name, length + 1);
    return copy;
    UNGUARD;
}

void FreeName()
{
    GUARD("FreeName");
    if (s_mapName)
        SFREE(s_mapName);
    s_mapName = nullptr;
    UNGUARD;
}

// The loaded map asked for again: its dynamic state back to how the map file left it.
void ResetMapInPlace()
{
    GUARD("ResetMapInPlace");
    if (g_decalManager)
        g_decalManager->DelAllDecals();
    // Needs a loaded level: WorldLoadMap calls this function only after checking g_world.
    g_world->ResetBreakables();
    if (cPathGrid* grid = GetWorldPathGrid())
        grid->UnBlockAll();
    if (g_lightEngine)
        g_lightEngine->ResetLights();
    UNGUARD;
}
} // namespace

int IsValidMapName(const char* name)
{
    if (!name || !name[0])
        return 0;
    // Looks at one character past the limit at most, enough to tell a name that is too long
    // without scanning all of it.
    const size_t length = strnlen(name, kMaxMapNameLength + 1);
    if (length > size_t(kMaxMapNameLength))
        return 0;
    // Below the "Bsp" folder only: no absolute path, no drive, no step upwards.
    if (name[0] == '\\' || name[0] == '/' || strchr(name, ':'))
        return 0;
    // Walks the parts between slashes of either kind and refuses one that is exactly "..". So
    // "a\..\b" fails at its second part, while "a..b" is a single part of four characters and
    // passes.
    for (const char* part = name; *part;)
    {
        const size_t size = strcspn(part, "\\/");
        if (size == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += size;
        if (*part)
            ++part;
    }
    return 1;
}

int WorldLoadMap(const char* name)
{
    GUARD("WorldLoadMap");
    if (!name)
        return 0;
    if (!IsValidMapName(name))
    {
        LogPrintf(LOG_APP, "invalid map name '%s'\n", name);
        return 0;
    }
    // The application draws its loading screen here (with a frame of its own) once it has one.

    if (g_world && s_mapName && strcasecmp(s_mapName, name) == 0)
    {
        // Asking for the current map again never rereads the file. Decals, breakables, path blocks
        // and lights are put back only if WorldAllowMapReset has set the flag.
        if (s_allowMapReset)
            ResetMapInPlace();
        if (g_fxEye)
            g_fxEye->ResetFXEye();
        return 1;
    }
    WorldUnLoadMap();

    char path[260];
    snprintf(path, sizeof path, "Bsp\\%s.bsp", name);
    cBspTree* tree = SNEW cBspTree();
    g_world = tree;
    CountWorldTree();
    // The old level is already gone here, so a failure leaves no map loaded at all. g_world was
    // set before the load and must be cleared before the tree is deleted.
    if (!tree->Load(path, BSP_LOAD_ALL, 1))
    {
        g_world = nullptr;
        SDELETE(tree);
        LogPrintf(LOG_APP, "failed to load map '%s'\n", name);
        return 0;
    }
    tree->Scale(0.01f);
    tree->m_drawMode = 1;
    // The grid follows the tree's scale, so it is read once the tree is scaled.
    cPathGrid* grid = SNEW cPathGrid();
    // The path grid is optional: if it cannot be read it is deleted and the level loads without
    // one. Once registered, it is deleted by WorldUnLoadMap.
    if (grid->LoadFromLevel(tree))
    {
        grid->SetBSP(tree);
        SetWorldPathGrid(grid);
    }
    else
        SDELETE(grid);
    s_mapName = CopyName(name);

    InitFX();
    SetMaterials();
    g_decalManager = SNEW cDecalManager(tree, g_materials);
    if (g_fxEye)
        g_fxEye->ResetFXEye();

    if (g_soundInterface)
        g_soundInterface->SetBSP(tree);
    if (renderInterface)
        renderInterface->SetMap(tree);
    LogPrintf(LOG_APP, "map '%s' loaded succesfully\n", name);
    // What was loaded, for whoever reads the log after a player's report of the level.
    LogPrintf(LOG_APP,
              "Level '%s': %d planes, %d nodes, %d leaves, %d surfaces, %d brushes, %d zones\n",
              name, tree->m_planeCount, tree->m_nodeCount, tree->m_leafCount, tree->m_surfaceCount,
              tree->m_brushCount, tree->m_zoneCount);
    if (const cPathGrid* loaded = GetWorldPathGrid())
        LogPrintf(LOG_APP, "Level '%s': path grid of %d nodes\n", name, loaded->GetNodeCount());
    else
        LogPrintf(LOG_APP, "Level '%s' has no path grid\n", name);
    // The level's ambience: its rooms and one instance per placement.
    if (g_soundInterface)
        LogPrintf(LOG_SOUND, "Level '%s': %d environment sound instances in %d rooms\n", name,
                  g_soundInterface->InstanceCount(), g_soundInterface->RoomCount());
    return 1;
    UNGUARD;
}

// Also runs before the first load, so it must work with nothing loaded. The global pointers are
// cleared before their objects are deleted, so nobody can reach a dying object through them.
void WorldUnLoadMap()
{
    GUARD("WorldUnLoadMap");
    CloseFX();
    if (g_decalManager)
    {
        cDecalManager* decals = g_decalManager;
        g_decalManager = nullptr;
        SDELETE(decals);
    }
    if (cPathGrid* grid = GetWorldPathGrid())
    {
        SetWorldPathGrid(nullptr);
        SDELETE(grid);
    }
    if (g_world)
    {
        cBspTree* tree = g_world;
        g_world = nullptr;
        if (g_soundInterface)
            g_soundInterface->SetBSP(nullptr);
        // The renderer lets go only if it still shows this tree; a different map set in the
        // meantime stays.
        if (renderInterface && renderInterface->m_pMap == tree)
            renderInterface->SetMap(nullptr);
        tree->Free();
        SDELETE(tree);
    }
    if (modelManager)
        modelManager->RemoveUnusedModels();
    FreeName();
    UNGUARD;
}

void WorldAllowMapReset(int flag)
{
    // Takes effect at the next WorldLoadMap of the current map; nothing is reset now.
    s_allowMapReset = flag;
}

const char* GetWorldMapName()
{
    // Null without a map. The string is freed by WorldUnLoadMap, so a caller that needs it longer
    // must copy it.
    return s_mapName;
}
