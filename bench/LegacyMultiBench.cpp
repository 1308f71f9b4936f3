// The older dialog set's boxes against plain builds of the same widgets. The options box: its
// whole CreateDlg with all seven pages (two hand-made adapters) and its destruction, against a
// flat function that makes as many widgets of each kind, with the same look calls, on seven plain
// pages of a tab control, and destroys them. The multiplayer screen: listing 128 found servers
// with the selected one's description, against formatting the same cells and lines with snprintf
// and appending the rows alone; and one frame of its ping column over 128 rows, against the 128
// polls and 128 cell writes alone. The options box's Accept without a mode change (every page
// applied, the display configuration validated and saved, the one-game profile saved) against
// ValidateConfig, SaveConfig and cProfile::Save called alone. The score table: the whole "Players"
// window made from a client's list of 32 players in a team game, against sorting the same 32
// records with qsort and appending their 32 rows alone (the numbers written with to_chars).
#include "LegacyBenchRun.h"
#include "UiBenchWorld.h"
#include "foundation/file/FileManager.h"
#include "game/client/QVClient.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgMultiplayer.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Options.h"
#include "menu/legacy/OptionsLook.h"
#include "net/LanDriver.h"
#include "net/PingManager.h"
#include "objects/GameData.h"
#include "objects/level/VerboseServerInfo.h"
#include "platform/Path.h"
#include "render/RenderInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/ListMulti.h"
#include "ui/MenuManager.h"
#include "ui/Scroller.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <thread>

using namespace uibench;

// The bench's hand on the client's found list, as a search leaves it (the tests have their own;
// the bench does not link them).
struct tClientTestAccess
{
    static void AddFoundServer(cQVClient& c, const char* hostName, uint32_t address,
                               const std::vector<uint8_t>& block)
    {
        tLanServerInfo record;
        memset(&record, 0, sizeof record);
        snprintf(record.m_hostName, sizeof record.m_hostName, "%s", hostName);
        record.m_address = address;
        record.m_port = 7778;
        record.m_info = static_cast<uint8_t*>(
            safe_malloc(block.size(), __FILE__, __LINE__, "LegacyMultiBench::AddFoundServer"));
        memcpy(record.m_info, block.data(), block.size());
        record.m_infoLength = uint32_t(block.size());
        c.m_foundServers.push_back(record);
    }
    // A joined player as the join and score messages leave its record.
    static void AddPlayer(cQVClient& c, int clientId, const char* name, int score, int kills,
                          int deaths, int team)
    {
        c.AddJoinedClient(clientId, name);
        if (tJoinedClient* r = c.FindJoinedClient(clientId))
        {
            r->m_score = score;
            r->m_kills = kills;
            r->m_deaths = deaths;
            r->m_team = team;
        }
    }
    // The server's information: its game type.
    static void SetServerGame(cQVClient& c, int type)
    {
        c.m_bServerInfo = 1;
        c.m_gameType = type;
    }
};

namespace
{
// A host answering every image table with nine cells and every colour with one value.
class cBenchHost : public cMenuManager
{
public:
    cBenchHost() : cMenuManager(nullptr), m_cells(NineCells()) {}
    const tTexStruct* GetTex(int) override { return &m_cells; }
    uint32_t GetColor(int, int) override { return 0xFF405060; }
    int GetSound(int) override { return -1; }
    tTexStruct m_cells;
};

void Describe(tRenderAdapter* a, const char* name)
{
    memset(a, 0, sizeof *a);
    strcpy(a->szDescription, name);
    a->caps.bFullScreenGamma = 1;
    a->caps.nMinFilterCaps = a->caps.nMagFilterCaps = a->caps.nMipFilterCaps = 3;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (tRenderDisplay* d : {&a->windowed, &a->display16, &a->display32})
    {
        d->pfDisplay = 1;
        d->nModes = 5;
        for (int i = 0; i < 5; ++i)
            d->modes[i][0] = sizes[i][0], d->modes[i][1] = sizes[i][1], d->modes[i][2] = 60;
        d->pfZBuffer16 = d->pfZBuffer32 = d->pfTexture16 = d->pfTexture32 = 1;
    }
}

// Filters and gamma go nowhere (Accept sets the filters it validated).
class cBenchRender : public cDiscardRender
{
public:
    void SetFilters(int, int, int) override {}
    void ApplyGamma() override {}
};

struct tWorld
{
    cBenchRender r;
    cBenchHost* host;
    cRenderInterface ri;
    tWorld()
    {
        const char* kTraceName = "LegacyMultiBench::tWorld";
        host = SNEW cBenchHost();
        g_uiFonts->Add(MakeFont());
        g_uiFonts->Add(MakeFont());
        Describe(&ri.m_api[0].adapters[0], "Bench adapter A");
        Describe(&ri.m_api[0].adapters[1], "Bench adapter B");
        ri.m_api[0].bAvailable = 1;
        ri.m_api[0].nAdapters = 2;
        ri.m_displayConfig = {0, 800, 600, 0, 32, 16, 32, 3, 0, 50, 50, 50};
        renderInterface = &ri;
    }
};

tWorld& World()
{
    static tWorld* world = new tWorld(); // lives to the end of the program
    return *world;
}

// What one options box is made of, counted once from a real one.
struct tCounts
{
    int kinds[32] = {};
    int comboItems = 0;
};

void Count(cWnd* w, tCounts* c)
{
    for (cWnd* k = w->m_firstChild; k; k = k->m_nextSibling)
    {
        if (k->m_type >= 0 && k->m_type < 32)
            ++c->kinds[k->m_type];
        if (k->m_type == WND_COMBOBOX && static_cast<cComboBox*>(k)->GetList())
            c->comboItems += static_cast<cComboBox*>(k)->GetList()->GetListLines();
        if (k->m_type == WND_TABCONTROL)
            for (cWnd* p = static_cast<cTabControl*>(k)->m_firstPage; p; p = p->m_nextSibling)
                Count(p, c);
        else
            Count(k, c);
    }
}

void Close(cBenchHost* host, cDialog* d)
{
    const char* kTraceName = "LegacyMultiBench::Close";
    host->DeleteDlgFromList(d);
    SDELETE(d);
}

const tCounts& Counts()
{
    static tCounts counts = []
    {
        tWorld& w = World();
        const char* kTraceName = "LegacyMultiBench::Counts";
        cOptions* box = SNEW cOptions(w.host);
        box->CreateDlg(0);
        tCounts c;
        Count(box, &c);
        Close(w.host, box);
        return c;
    }();
    return counts;
}

void OptionsOurs(benchmark::State& state)
{
    tWorld& w = World();
    Counts();
    for (auto _ : state)
    {
        const char* kTraceName = "OptionsOurs";
        cOptions* box = SNEW cOptions(w.host);
        box->CreateDlg(0);
        Close(w.host, box);
    }
}

// The same widgets, made flat: one box, its buttons and tab control with seven plain pages, and
// every counted kind spread over the pages with the look calls the pages use.
void OptionsReference(benchmark::State& state)
{
    tWorld& w = World();
    const tCounts& c = Counts();
    const char* const tabs[] = {"Video", "Audio", "Keys", "Mouse", "Settings", "Gameplay", "Skin"};
    for (auto _ : state)
    {
        const char* kTraceName = "OptionsReference";
        cDialog* box = SNEW cDialog(w.host);
        box->SetWnd(47, 39, 545, 402, 900);
        box->SetImage(0, box->GetTex(18), 1);
        box->SetDlgParent(w.host);
        box->SetWndColor(box->GetColor(2, -1));
        w.host->ExecuteDlg(box);
        LegacyToolTip(box);
        cTabControl* tab = SNEW cTabControl(box);
        tab->SetWnd(10, 10, 510, 313, 1013);
        tab->SetHorizontal(1);
        tab->SetDlgParent(box);
        box->AddChild(tab);
        tab->SetTabButtons(68, 30, 2, box->GetTex(16), 1);
        tab->SetTabFont(1, 0.8f, 2, 1, 2, 2, 1);
        cDialog* pages[7];
        cWnd* last = nullptr;
        for (int i = 0; i < 7; ++i)
        {
            tab->AddTabButton(tabs[i]);
            pages[i] = SNEW cDialog(tab);
            pages[i]->SetWnd(0, 0, 510, 283, 901 + i);
            pages[i]->SetImage(0, box->GetTex(19), 1);
            pages[i]->SetDlgParent(box);
            pages[i]->SetWndColor(box->GetColor(1, -1));
            pages[i]->ShowWnd(i == 0);
            LegacyToolTip(pages[i]);
            if (last)
                last->SetNextSibling(pages[i]);
            else
                tab->m_firstPage = pages[i];
            last = pages[i];
        }
        tab->m_page = tab->m_firstPage;
        int n = 0;
        const int combos = c.kinds[WND_COMBOBOX];
        for (int i = 0; i < combos; ++i)
        {
            cComboBox* combo =
                LegacyOptionsCombo(pages[n++ % 7], box, 140, 50, 80, 2000 + i, 600, "", 4, 0);
            const int items = c.comboItems / combos + (i < c.comboItems % combos ? 1 : 0);
            for (int k = 0; k < items; ++k)
                combo->AddComboItem("item", 1);
            combo->SetComboText("item");
        }
        for (int i = 0; i < c.kinds[WND_CHECKBUTTON]; ++i)
            LegacyOptionsCheck(pages[n++ % 7], box, 150, 40, 3000 + i, 600, "check", "", 1);
        for (int i = 0; i < c.kinds[WND_SLIDER]; ++i)
            LegacyOptionsSlider(pages[n++ % 7], box, 150, 70, 150, 4000 + i, 600, "", 50);
        for (int i = 0; i < c.kinds[WND_STATICTEXT] + c.kinds[WND_LABEL]; ++i)
            LegacyText(pages[n++ % 7], 1, 0.8f, 20, 50, "label");
        for (int i = 0; i < c.kinds[WND_BUTTON] + c.kinds[WND_IMAGE]; ++i)
            LegacyButton(pages[n++ % 7], 20, 215, 160, 32, "button", "", 600);
        Close(w.host, box);
    }
}

// --- the multiplayer screen ---

constexpr int kBenchServers = 128;

struct tMpWorld
{
    cQVClient client;
    cGameData data;
    cDlgMultiplayer* screen = nullptr;
    tMpWorld()
    {
        World();
        const char script[] =
            "DefineLevel() Set(\"name\", \"Alpha Yard\") Set(\"bsp\", \"alpha\") "
            "Set(\"shortname\", \"Alpha\") Set(\"singleplayer\", \"0\") Set(\"gameType\", "
            "\"1,2,3\") Set(\"unavailQVWeapons\", \"Pike\")\n"
            "DefineWeapon() Set(\"shortname\", \"Kestrel\")\n"
            "DefineWeapon() Set(\"shortname\", \"Pike\")\n"
            "DefineCharacter() Set(\"shortname\", \"Finch\") Set(\"modeltype\", \"2\") "
            "Set(\"team\", \"0\")\n"
            "DefineCharacter() Set(\"shortname\", \"Wren\") Set(\"modeltype\", \"2\") "
            "Set(\"team\", \"1\")\n";
        if (data.LoadText(script, sizeof script - 1, "bench") != 1)
            abort();
        g_gameData = &data;
        g_client = &client;
        // Every server answers from this machine, so that one ping serves them all.
        for (int i = 0; i < kBenchServers; ++i)
        {
            std::vector<uint8_t> b(93, 0);
            b[0] = 5, b[1] = 1, b[2] = uint8_t(i % 16), b[3] = 16, b[4] = uint8_t(2 + i % 2);
            b[6] = b[4];
            const char map[] = "alpha";
            b.insert(b.end(), map, map + sizeof map);
            tClientTestAccess::AddFoundServer(client, "", htonl(0x7F000001u), b);
        }
        const char* kTraceName = "LegacyMultiBench::tMpWorld";
        screen = SNEW cDlgMultiplayer(World().host);
        screen->CreateDlg();
    }
    cListMulti* List()
    {
        auto* tabs =
            static_cast<cTabControl*>(screen->FindChildrenWithId(cDlgMultiplayer::ID_TABS));
        for (cWnd* p = tabs->m_firstPage; p; p = p->m_nextSibling)
            if (p->m_id == cDlgMultiplayer::ID_JOIN_PAGE)
                return static_cast<cListMulti*>(
                    p->FindChildrenWithId(cDlgMultiplayer::ID_SERVER_LIST));
        return nullptr;
    }
};

tMpWorld& MpWorld()
{
    static tMpWorld* world = new tMpWorld(); // lives to the end of the program
    return *world;
}

void RefreshOurs(benchmark::State& state)
{
    tMpWorld& w = MpWorld();
    cPingManager::ForceNoSocket(1);
    for (auto _ : state)
    {
        w.screen->ListFoundServers();
        w.screen->FindServerInfo(w.screen, 0);
    }
    cPingManager::ForceNoSocket(0);
}

void RefreshReference(benchmark::State& state)
{
    tMpWorld& w = MpWorld();
    cListMulti* list = w.List();
    std::vector<std::string> cells, lines;
    for (auto _ : state)
    {
        list->ClearList();
        cells.clear();
        lines.clear();
        for (int i = 0; i < kBenchServers; ++i)
        {
            tLanServerInfo s;
            w.client.GetFoundServerInfo(i, &s);
            char text[5][80];
            snprintf(text[0], sizeof text[0], "%s", s.m_hostName);
            snprintf(text[1], sizeof text[1], "%s", "Pinging");
            snprintf(text[2], sizeof text[2], "%s", g_mpGameTypes[s.m_info[4] - 2].m_name);
            snprintf(text[3], sizeof text[3], "%s", "Alpha");
            snprintf(text[4], sizeof text[4], "%d/%d", s.m_info[2], s.m_info[3]);
            for (auto& t : text)
                cells.emplace_back(t);
            list->SetColumnsText(0xFFFFFFFFu, text[0], text[1], text[2], text[3], text[4]);
        }
        tLanServerInfo s;
        w.client.GetFoundServerInfo(0, &s);
        char line[256];
        in_addr a;
        a.s_addr = s.m_address;
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        snprintf(line, sizeof line, "Server IP Address: %s\n", dotted);
        lines.emplace_back(line);
        snprintf(line, sizeof line, "Server Port: %d", int(s.m_port));
        lines.emplace_back(line);
        snprintf(line, sizeof line, "Protocol Version: %d.%d", s.m_info[1], s.m_info[0]);
        lines.emplace_back(line);
        char verbose[1024];
        tCompactServerInfo compact;
        memcpy(&compact, s.m_info + 6, sizeof compact);
        VerboseServerInfo(&compact, verbose, sizeof verbose);
        for (char* p = strtok(verbose, "\n"); p; p = strtok(nullptr, "\n"))
            lines.emplace_back(p);
        benchmark::DoNotOptimize(lines.data());
    }
}

// The list as Refresh leaves it, with the one ping answered.
bool PingsAnswered(tMpWorld& w)
{
    w.screen->ListFoundServers();
    if (!w.screen->m_pPingIds || w.screen->m_pPingIds[0] < 0)
        return false;
    for (int i = 0; i < 400; ++i)
    {
        w.screen->m_pingManager.PollPing();
        const char* text = w.screen->m_pingManager.GetPing(w.screen->m_pPingIds[0]);
        if (strstr(text, " us") || strstr(text, " ms"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void PingOurs(benchmark::State& state)
{
    tMpWorld& w = MpWorld();
    if (!PingsAnswered(w))
    {
        state.SkipWithError("no ICMP answer on this machine");
        return;
    }
    for (auto _ : state)
        w.screen->Update();
}

void PingReference(benchmark::State& state)
{
    tMpWorld& w = MpWorld();
    if (!PingsAnswered(w))
    {
        state.SkipWithError("no ICMP answer on this machine");
        return;
    }
    cListMulti* list = w.List();
    const int id = w.screen->m_pPingIds[0];
    for (auto _ : state)
        for (int r = 0; r < kBenchServers; ++r)
        {
            w.screen->m_pingManager.PollPing();
            list->SetText(r, 1, w.screen->m_pingManager.GetPing(id));
        }
}
// --- the score table ---

constexpr int kBenchPlayers = cDlgStatistics::kMaxPlayers;
constexpr uint32_t kScoreColour = 0xFF45DC90u;

// A Team Deathmatch client with a full table of players in the order they joined: both sides
// mixed, scores that tie, names that differ only by case, so that the sort has work on every key.
struct tScoreWorld
{
    cQVClient client;
    cDlgStatistics* table = nullptr; // its two lists take the reference's rows
    cListMulti* lists[2] = {};
    tScoreWorld()
    {
        World();
        tClientTestAccess::SetServerGame(client, 3);
        for (int i = 0; i < kBenchPlayers; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "%s%02d", i % 3 ? "finch" : "Wren",
                     (i * 7) % kBenchPlayers);
            tClientTestAccess::AddPlayer(client, 100 + i, name, (i * 13) % 9 - 2, i % 11, i % 5,
                                         i % 4 == 3 ? 2 : i % 2);
        }
        cQVClient* saved = g_client;
        g_client = &client;
        const char* kTraceName = "LegacyMultiBench::tScoreWorld";
        table = SNEW cDlgStatistics(World().host);
        table->CreateDlg(kBenchPlayers, kScoreColour, "Harbour Gate");
        g_client = saved;
        int n = 0;
        for (cWnd* c = table->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_LISTMULTI && n < 2)
                lists[n++] = static_cast<cListMulti*>(c);
        if (n != 2 || table->m_nPlayers != kBenchPlayers)
            abort();
    }
};

tScoreWorld& ScoreWorld()
{
    static tScoreWorld* world = new tScoreWorld(); // lives to the end of the program
    return *world;
}

// One table made and closed, with the world's client as the game's.
void ScoresTable()
{
    const char* kTraceName = "ScoresOurs";
    cDlgStatistics* table = SNEW cDlgStatistics(World().host);
    table->CreateDlg(kBenchPlayers, kScoreColour, "Harbour Gate");
    benchmark::DoNotOptimize(table->m_players[0].score);
    Close(World().host, table);
}

void ScoresOurs(benchmark::State& state)
{
    tScoreWorld& w = ScoreWorld();
    cQVClient* saved = g_client;
    g_client = &w.client;
    for (auto _ : state)
        ScoresTable();
    g_client = saved;
}

// "%i" at the least cost, so that the reference's formatting is no slower than the table's.
void FormatInt(char (&out)[16], int value)
{
    *std::to_chars(out, out + sizeof out - 1, value).ptr = 0;
}

// The reference's records, read from the client once.
struct tScoresReference
{
    cDlgStatistics::tPlayer unsorted[kBenchPlayers], players[kBenchPlayers];
    tScoresReference()
    {
        tScoreWorld& w = ScoreWorld();
        memset(unsorted, 0, sizeof unsorted);
        for (int i = 0; i < kBenchPlayers; ++i)
        {
            int id = 0, ready = 0, a = 0, t = 0;
            cDlgStatistics::tPlayer& p = unsorted[i];
            w.client.GetJoinedClientInfo(i, &p.score, &a, &t, &p.kills, &p.deaths, &p.team, &id,
                                         p.name, 129, &ready);
        }
    }
    void Run();
};

void ScoresReference(benchmark::State& state)
{
    tScoresReference reference;
    for (auto _ : state)
        reference.Run();
}

void ScoresPaired(benchmark::State& state)
{
    tScoreWorld& w = ScoreWorld();
    tScoresReference reference;
    cQVClient* saved = g_client;
    g_client = &w.client;
    zrbench::Compare(state, 32, 32, ScoresTable, [&] { reference.Run(); });
    g_client = saved;
}

void tScoresReference::Run()
{
    tScoreWorld& w = ScoreWorld();
    static const char* const letters[4] = {"A", "T", "O", "-"};
    const int half = kBenchPlayers - kBenchPlayers / 2;
    memcpy(players, unsorted, sizeof players);
    qsort(players, kBenchPlayers, sizeof players[0],
          [](const void* x, const void* y)
          {
              const auto* a = static_cast<const cDlgStatistics::tPlayer*>(x);
              const auto* b = static_cast<const cDlgStatistics::tPlayer*>(y);
              if (a->team != b->team)
                  return a->team < b->team ? -1 : 1;
              if (a->score != b->score)
                  return a->score > b->score ? -1 : 1;
              return strcmp(a->name, b->name);
          });
    w.lists[0]->ClearList();
    w.lists[1]->ClearList();
    for (int k = 0; k < kBenchPlayers; ++k)
    {
        const cDlgStatistics::tPlayer& p = players[k];
        char number[16], score[16], kills[16], deaths[16];
        FormatInt(number, k + 1);
        FormatInt(score, p.score);
        FormatInt(kills, p.kills);
        FormatInt(deaths, p.deaths);
        w.lists[k < half ? 0 : 1]->SetColumnsText(kScoreColour, number, letters[p.team & 3],
                                                  p.name, score, kills, deaths);
    }
}

// --- the options box's Accept ---

// A save folder of its own with a one-game profile in it, and the display configuration's file
// beside it; both live to the end of the program, like the world.
struct tAcceptFiles
{
    std::string folder;
    cProfile* profile = nullptr;
    tAcceptFiles()
    {
        const char* kTraceName = "LegacyMultiBench::tAcceptFiles";
        std::string pattern = (std::filesystem::temp_directory_path() / "zrlegacybench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        folder = pattern;
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder.c_str());
        g_fileManager->SetUserFolder((folder + "/user").c_str());
        std::filesystem::create_directories(ResolvePath(g_fileManager->GetInstallPath("Save\\"), true));
        std::filesystem::create_directories(ResolvePath(g_fileManager->GetInstallPath("Data\\Cfg\\"), true));
        profile = SNEW cProfile();
        profile->CreateNewProfile("Bench Profile");
        profile->CreateNewGame("default");
        g_profile = profile;
        snprintf(World().ri.m_szConfigFile, sizeof World().ri.m_szConfigFile, "Cfg\\render.cfg");
        if (!profile->Save("bench.profile"))
            abort();
    }
    ~tAcceptFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

tAcceptFiles& AcceptFiles()
{
    static tAcceptFiles files;
    return files;
}

void AcceptOurs(benchmark::State& state)
{
    tWorld& w = World();
    AcceptFiles();
    const tDisplayConfig before = w.ri.m_displayConfig;
    const int open = w.host->GetOpenCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The other cases' boxes were deleted without the queue: their commands would reach
        // nobody, and a full queue would drop the close that Accept posts.
        tEvent stale;
        while (!g_uiEvents->IsEmpty())
            g_uiEvents->DeQ(stale);
        const char* kTraceName = "AcceptOurs";
        cOptions* box = SNEW cOptions(w.host);
        box->CreateDlg(0);
        tEvent accept = tEvent();
        accept.type = UI_EVENT_COMMAND;
        accept.command.code = 128;
        accept.command.target = box;
        state.ResumeTiming();
        box->HandleEvent(&accept);
        state.PauseTiming();
        // The box asked to be closed: the queue runs it, and nothing else may be in it.
        w.host->UpdateMenu();
        if (w.host->GetOpenCount() != open)
        {
            state.SkipWithError("Accept did not close the box");
            break;
        }
        state.ResumeTiming();
    }
    if (memcmp(&before, &w.ri.m_displayConfig, sizeof before) != 0)
        state.SkipWithError("Accept changed the display configuration");
}

void AcceptReference(benchmark::State& state)
{
    tWorld& w = World();
    tAcceptFiles& files = AcceptFiles();
    for (auto _ : state)
    {
        int api = w.ri.m_nApi;
        tDisplayConfig config = w.ri.m_displayConfig;
        tRenderConfig out = tRenderConfig();
        benchmark::DoNotOptimize(w.ri.ValidateConfig(&api, &config, &out));
        w.ri.SaveConfig();
        if (!files.profile->Save(nullptr))
            state.SkipWithError("the profile could not be saved");
    }
}
} // namespace

int main(int argc, char** argv)
{
    static const legacybench::tCase cases[] = {
        {"Options", OptionsOurs, OptionsReference, nullptr, 1.3},
        {"MpRefresh", RefreshOurs, RefreshReference, nullptr, 2.0},
        {"MpPing", PingOurs, PingReference, nullptr, 1.3},
        {"Accept", AcceptOurs, AcceptReference, nullptr, 2.0},
        {"Scores", ScoresOurs, ScoresReference, ScoresPaired, 1.5}};
    return legacybench::RunCases(argc, argv, cases);
}
