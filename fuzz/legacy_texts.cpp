// Fuzz target: what the older dialog set reads from outside, as far as it is built: a level map
// file as the level map control takes it. The input is a map chunk; the target wraps it in a
// level file, lets the control (in each of its three modes) take it, zooms, scrolls and steps
// through the floors (storing escape zones in a saved game), hit-tests a grid of points, drops
// and picks agents and draws. Any bytes must give a map or no map, never a crash, a read outside
// the map or a write outside the saved game.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/Map.h"
#include "ui/Wnd.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#ifdef ZR_FUZZ_RECORDER
#include "support/RenderRecorder.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::vector<uint8_t> LevelFile(const uint8_t* chunk, size_t size)
{
    std::vector<uint8_t> file;
    tBspInfo head{};
    head.m_major = kBspMajorVersion;
    head.m_minor = kBspMinorVersion;
    const int32_t infoHead[2] = {CHUNK_INFO, int32_t(sizeof head)};
    file.insert(file.end(), (const uint8_t*)infoHead, (const uint8_t*)infoHead + 8);
    file.insert(file.end(), (const uint8_t*)&head, (const uint8_t*)&head + sizeof head);
    const int32_t mapHead[2] = {CHUNK_MAP, int32_t(size)};
    file.insert(file.end(), (const uint8_t*)mapHead, (const uint8_t*)mapHead + 8);
    file.insert(file.end(), chunk, chunk + size);
    return file;
}

void Command(cMap* map, int code)
{
    tEvent e = tEvent();
    e.type = UI_EVENT_COMMAND;
    e.command.code = int16_t(code);
    e.command.target = map;
    map->HandleEvent(&e);
}

void Exercise(const std::shared_ptr<cBspTree>& tree, int mode, int32_t* guard)
{
    const char* kTraceName = "legacy_texts";
    cMap* map = SNEW cMap(nullptr);
    map->SetWnd(12, 12, 498, 306, 1040);
    map->SetMode(mode);
    map->SetMapArea(12.0f, 7.0f, 7.0f);
    map->SetZoom(2.0f, 1.0f, 64.0f);
    const tTexStruct empty = EmptyTexStruct();
    map->SetHorizScroll(0xFF000000, 6, 12, 2, &empty, &empty, 12, 12, 0, &empty);
    map->SetVertScroll(0xFF000000, 12, 6, 2, &empty, &empty, 12, 12, 0, &empty);
    map->SetStandardTool();
    map->SetMap(tree);
    map->SetDragDrop(3, 10, -1);
    map->SetMaxAgents(4);
    map->SetDragIconSize(26, 25);
    map->AddAgent(11, &empty, 0, 0);
    map->AddAgent(12, &empty, 1000000, -3);
    const int floors = map->FloorCount();
    for (int step = 0; step < 40 && step <= floors + 1; ++step)
    {
        map->Draw();
        for (int y = 0; y < 330; y += 11)
            for (int x = 0; x < 520; x += 13)
            {
                const int hit = map->MouseInHotRects(x, y);
                if (hit >= 0 && (x + y) % 5 == 0)
                {
                    g_dragDrop.active = 1;
                    g_dragDrop.dropped = 0;
                    g_dragDrop.kind = 10;
                    g_dragDrop.value = 20 + (x + y) % 7;
                    map->DropAgent(hit);
                    map->DragAgent((x / 13) % 5);
                    map->DropAgent(-1);
                }
            }
        map->m_escapeZone = step % 3; // as if chosen on this floor
        Command(map, step % 3 ? 95 : 96);
        Command(map, 6);
        Command(map, 7);
        Command(map, 97);
    }
    for (int step = 0; step < 40; ++step)
        Command(map, 98);
    SDELETE(map);
    for (int i = 0; i < 4; ++i)
        if (guard[i] != 0x5A5A5A5A)
            abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* kTraceName = "legacy_texts";
    // A saved game at its last level, with a guard after the level blocks: escape zones of any
    // floor must stay inside the current block.
    struct tSaved
    {
        cProfileGame game;
        int32_t guard[4];
    };
    static tSaved* saved = new tSaved();
    static cProfileGame* games[1] = {&saved->game};
    // Never destroyed: a profile deletes the games it holds, and this one lies inside `saved`.
    static cProfile& profile = *new cProfile();
    profile.games = games;
    profile.gameCount = 1;
    profile.currentGame = 0;
    saved->game.currentLevel = kProfileLevels - 1;
    for (int32_t& g : saved->guard)
        g = 0x5A5A5A5A;
    g_profile = &profile;
#ifdef ZR_FUZZ_RECORDER
    zrtest::cRenderRecorder recorder;
    recorder.SetClippingRect(nullptr);
#endif
    try
    {
        const std::vector<uint8_t> file = LevelFile(data, size);
        std::shared_ptr<cBspTree> tree(SNEW cBspTree(),
                                       [](cBspTree* t)
                                       {
                                           const char* kTraceName = "legacy_texts tree";
                                           t->Free();
                                           SDELETE(t);
                                       });
        if (tree->LoadFromMemory(file.data(), file.size(), BSP_LOAD_MAP))
            tree->Scale(0.01f);
        for (int mode = 0; mode < 3; ++mode)
        {
            Exercise(tree, mode, saved->guard);
            // The field right after the last level block.
            if (saved->game.currentLevel != kProfileLevels - 1)
                abort();
        }
    }
    catch (...)
    {
        // The error report of a refused map is an answer, not a failure.
    }
    g_profile = nullptr;
    return 0;
}
