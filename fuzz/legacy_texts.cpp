// Fuzz target: what the older dialog set reads from outside.
//
// A level map file as the level map control takes it: the input is a map chunk; the target
// wraps it in a level file, lets the control (in each of its three modes) take it, zooms,
// scrolls and steps through the floors (storing escape zones in a saved game), hit-tests a grid
// of points, drops and picks agents and draws. Any bytes must give a map or no map, never a
// crash, a read outside the map or a write outside the saved game.
//
// An input that starts with "LGTX" is the rest: a comma list of weapon short names (the
// missions' "defaultEquip" and "unavailWeapons"), a text file (objectives and statistics texts),
// and the ints of a saved game's level block with its current level index, separated by zero
// bytes. The lists must match only weapons of the data, the text must cut into lines of at most
// 255 characters, and the default equipment must stay inside the saved game whatever the block
// and the index say.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgBriefing.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Map.h"
#include "objects/GameData.h"
#include "ui/Wnd.h"
#include "world/LevelMap.h"
#include "world/bsp/BspRecords.h"
#include "world/bsp/BspTree.h"

#ifdef ZR_FUZZ_RECORDER
#include "support/RenderRecorder.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
// The comma lists, a text file and a level block (see the banner).
void Texts(const uint8_t* data, size_t size, cProfileGame& game)
{
    static cGameData* gameData = []
    {
        static const char script[] =
            "DefineWeapon() Set('shortname', 'M4') Set('type', '11') Set('id', '1')\n"
            "DefineWeapon() Set('shortname', 'M9') Set('type', '12') Set('id', '3')\n"
            "DefineWeapon() Set('shortname', 'VEST') Set('type', '13') Set('id', '110')\n"
            "DefineWeapon() Set('shortname', 'FRAG') Set('type', '14') Set('id', '30')\n"
            "DefineWeapon() Set('shortname', 'M4') Set('type', '14') Set('id', '0')\n"
            "DefineCharacter() Set('id', '1') Set('modeltype', '1')\n"
            "DefineCharacter() Set('id', '11') Set('modeltype', '1')\n"
            "DefineLevel() Set('name', 'One') DefineLevel() Set('name', 'Two')\n";
        cGameData* d = new cGameData();
        d->LoadText(script, sizeof script - 1, "legacy_texts");
        return d;
    }();
    g_gameData = gameData;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t listEnd = std::min(all.find('\0'), all.size());
    const size_t textEnd = std::min(all.find('\0', listEnd + 1), all.size());
    const std::string list = all.substr(0, listEnd);
    const std::string text =
        listEnd < all.size() ? all.substr(listEnd + 1, textEnd - listEnd - 1) : "";
    const std::string block = textEnd < all.size() ? all.substr(textEnd + 1) : "";

    int matches[cDlgBriefing::kMaxMatches];
    const int count = LegacyMatchWeapons(list.c_str(), matches, cDlgBriefing::kMaxMatches);
    for (int i = 0; i < count; ++i)
        if (matches[i] < 0 || matches[i] >= gameData->GetWeaponCount())
            abort();
    for (const std::string& line : LegacyTextLines(text.c_str()))
        if (line.size() > 255)
            abort();

    // The block's ints from the input (the first one the current level), the list as both
    // levels' default equipment.
    int32_t current = 0;
    memcpy(&current, block.data(), std::min(block.size(), sizeof current));
    game.currentLevel = current;
    int32_t* ints = reinterpret_cast<int32_t*>(&game.levels[0]);
    const size_t rest = block.size() > 4 ? block.size() - 4 : 0;
    memcpy(ints, block.data() + 4 * (block.size() > 4), std::min(rest, sizeof game.levels[0]));
    for (int l = 0; l < gameData->GetLevelCount(); ++l)
    {
        tGameLevel* level = const_cast<tGameLevel*>(gameData->GetLevel(l));
        snprintf(level->m_defaultEquip, sizeof level->m_defaultEquip, "%s", list.c_str());
    }
    cDlgBriefing::EquipAgentsWithDefault();
    // The level a block names is read only when the data has it.
    if (const tGameLevel* level = LegacyLevel(ints[2]))
        if (strlen(level->m_name) >= sizeof level->m_name)
            abort();
    game.currentLevel = kProfileLevels - 1;
    g_gameData = nullptr;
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
        if (size >= 4 && memcmp(data, "LGTX", 4) == 0)
        {
            Texts(data + 4, size - 4, saved->game);
            for (int32_t g : saved->guard)
                if (g != 0x5A5A5A5A)
                    abort();
            g_profile = nullptr;
            return 0;
        }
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
