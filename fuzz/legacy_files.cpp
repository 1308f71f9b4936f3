// Fuzz target: what the older dialog set's option and profile dialogs read from outside. The
// first byte picks the reader, the rest is the file:
//   0  the hidden menu's quotation file: counted and one quotation shown for several seeds; a
//      quotation is never a "#" line and never longer than 1023 characters;
//   1  a registry file: the parental lock (never more than 15 bytes, always terminated) and the
//      violence settings (the colour always 0 or 1, the switches 0 or 1);
//   2  a LAN search answer as the multiplayer screen reads it: a server only with its fixed
//      fields whole, a map name only when it ends inside the block, and the game description
//      made of its compact record always terminated;
//   3  a level's "gameType" text (70 multiplayer levels with it): the host tables keep 64 levels
//      and only games 1 to 8;
//   4  an unavailable-weapons text: every weapon of the data either listed once or excluded,
//      each line under 80 characters.
// Any bytes must give an answer, never a crash or a read or write outside a buffer.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/MenuSettings.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgParental.h"
#include "net/LanDriver.h"
#include "objects/GameData.h"
#include "objects/level/VerboseServerInfo.h"
#include "platform/Crt.h"
#include "platform/Registry.h"
#include "ui/Scroller.h"
#include "ui/TextScrolling.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct tFuzzFolders
{
    std::string quotations; // the quotation file inside the only home
    std::string registry;
};

const tFuzzFolders& Folders()
{
    static const tFuzzFolders folders = []
    {
        for (int channel : {LOG_SYSTEM, LOG_PAK, LOG_DATA, LOG_APP})
        {
            AddChannel(channel, "FUZZ");
            OpenChannel(channel, 0);
        }
        char folder[] = "/tmp/zr_fuzz_legacy_XXXXXX";
        if (!mkdtemp(folder))
            abort();
        tFuzzFolders f;
        const std::string others = std::string(folder) + "/Script/Others";
        if (system(("mkdir -p '" + others + "'").c_str()) != 0)
            abort();
        // The file is there before the folder becomes a home: the manager lists it then.
        f.quotations = others + "/Quat.txt";
        FILE* file = fopen(f.quotations.c_str(), "wb");
        if (!file)
            abort();
        fclose(file);
        f.registry = std::string(folder) + "/registry.ini";
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder);
        SetRegistryFile(f.registry.c_str());
        return f;
    }();
    return folders;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

void Quotations()
{
    const char* kTraceName = "legacy_files";
    cDlgHiddenMenu* page = SNEW cDlgHiddenMenu(nullptr);
    page->m_pQuatText = SNEW cTextScrolling(page);
    page->AddChild(page->m_pQuatText);
    page->MakeQuat();
    if (page->m_nQuatCount < 0)
        abort();
    for (unsigned seed : {1u, 2u, 3u, 99u})
    {
        crt_srand(seed);
        page->NewQuat();
        const tTextLine* n = page->m_pQuatText->m_firstNode;
        for (int i = 0; n && i < page->m_pQuatText->m_lineCount; ++i, n = n->next)
            if (strcmp(n->text, "#") == 0 || strlen(n->text) > 1023)
                abort();
    }
    SDELETE(page);
}

void Registry()
{
    char lock[16];
    memset(lock, 0x55, sizeof lock);
    const int set = LegacyReadLock(lock);
    if (strnlen(lock, sizeof lock) > 15 || (set != 0) != (lock[0] != 0))
        abort();
    g_bloodColor = 2;
    g_splashes = 1;
    g_bloodWounds = 1;
    LegacyLoadViolenceSettings();
    if (g_bloodColor > 1 || (g_splashes != 0 && g_splashes != 1) ||
        (g_bloodWounds != 0 && g_bloodWounds != 1))
        abort();
}
void ServerAnswer(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    tLanServerInfo s{};
    s.m_info = block.empty() ? nullptr : block.data();
    s.m_infoLength = uint32_t(block.size());
    const tLegacyServerAnswer a = LegacyReadServerAnswer(s);
    const size_t fixed = size_t(cDlgMultiplayer::kInfoFixedSize);
    if ((a.ok != 0) != (size > fixed))
        abort();
    if (a.mapKnown &&
        (!a.ok || a.map.size() >= size - fixed || a.map.find('\0') != std::string::npos))
        abort();
    char text[1024];
    memset(text, 0x55, sizeof text);
    VerboseServerInfo(&a.compact, text, sizeof text);
    if (!memchr(text, 0, sizeof text))
        abort();
}

// One multiplayer screen for the run: its ping manager opens a socket.
cDlgMultiplayer& Screen()
{
    static cDlgMultiplayer* screen = []
    {
        const char* kTraceName = "legacy_files";
        return SNEW cDlgMultiplayer(nullptr);
    }();
    return *screen;
}

void GameTypes(const uint8_t* data, size_t size)
{
    // The text inside a long string of the script, cut where it would close the string.
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t close = text.find("]==]");
    if (close != std::string::npos)
        text.resize(close);
    std::string script;
    for (int i = 0; i < 70; ++i)
        script += "DefineLevel() Set(\"name\", \"L" + std::to_string(i) +
                  "\") Set(\"singleplayer\", \"0\") Set(\"gameType\", [==[" + text + "]==])\n";
    cGameData levels;
    cGameData* saved = g_gameData;
    g_gameData = &levels;
    if (levels.LoadText(script.data(), script.size(), "fuzz") == 1)
    {
        cDlgMultiplayer& screen = Screen();
        screen.PrepareHostGameData();
        if (screen.m_nMaps < 0 || screen.m_nMaps > cDlgMultiplayer::kMaxMaps)
            abort();
        for (int j = 0; j < screen.m_nMaps; ++j)
            for (int g = 0; g < cDlgMultiplayer::kGames; ++g)
                if (screen.m_mapGames[j][g] != 0 && screen.m_mapGames[j][g] != 1)
                    abort();
    }
    g_gameData = saved;
}

void Weapons(const uint8_t* data, size_t size)
{
    static cGameData* weapons = []
    {
        const char script[] = "DefineWeapon() Set(\"shortname\", \"M4\")\n"
                              "DefineWeapon() Set(\"shortname\", \"MP5\")\n"
                              "DefineWeapon() Set(\"shortname\", \"FRAG\")\n"
                              "DefineWeapon() Set(\"shortname\", \"Trip charge\")\n";
        cGameData* d = new cGameData();
        if (d->LoadText(script, sizeof script - 1, "fuzz weapons") != 1)
            abort();
        return d;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    cGameData* saved = g_gameData;
    g_gameData = weapons;
    const char* kTraceName = "legacy_files";
    cTextViewer* viewer = SNEW cTextViewer(nullptr);
    Screen().FindAvailableWeapons(viewer, text.c_str());
    size_t names = 0;
    for (int i = 0; viewer->GetLine(i); ++i)
    {
        const std::string line = viewer->GetLine(i);
        if (line == " None")
            continue;
        if (line.size() >= 80)
            abort();
        names += 1 + size_t(std::count(line.begin(), line.end(), ','));
    }
    if (names > size_t(weapons->GetWeaponCount()))
        abort();
    SDELETE(viewer);
    g_gameData = saved;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tFuzzFolders& folders = Folders();
    if (size == 0)
        return 0;
    try
    {
        switch (data[0] % 5)
        {
        case 0:
            Write(folders.quotations, data + 1, size - 1);
            Quotations();
            break;
        case 1:
            Write(folders.registry, data + 1, size - 1);
            Registry();
            break;
        case 2:
            ServerAnswer(data + 1, size - 1);
            break;
        case 3:
            GameTypes(data + 1, size - 1);
            break;
        default:
            Weapons(data + 1, size - 1);
        }
    }
    catch (...)
    {
        // A read the game reports as an error is an answer too.
    }
    return 0;
}
