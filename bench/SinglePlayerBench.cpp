// Opening the single-player screen with 64 unlocked missions, from CreateDlg to the first drawn
// frame (and closing it again), beside the least work any screen of the kind must do: a dialog
// with a list of the same 64 mission names added by cListBox::AddItem and one
// cGeneralScroller2::SetScript of the same briefing, drawn once and closed. The two sides run in
// alternate batches on the same world; counters "us", "ref_us", "ratio" (ours / reference) and
// "ratio_median" of the batch pairs, which a burst of other work on a shared machine moves least
// (target: at most 1.5).
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "menu/PrjSinglePlayer.h"
#include "menu/Profile.h"
#include "objects/GameData.h"
#include "render/Camera.h"
#include "ui/GeneralScroller2.h"
#include "ui/ListBox.h"
#include "ui/MenuManager.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
const char* kTraceName = "SinglePlayerBench";
using namespace uibench;
constexpr int kMissions = 64;

// The model window's light and viewport calls answered with nothing, like the drawing.
class cScreenRender : public cDiscardRender
{
public:
    void ClearAllLights() override {}
    void AddLight(const D3DLIGHT8*) override {}
    void SetAmbient(uint32_t) override {}
    void SetViewPortRect(const int32_t*) override {}
    void SetCamera(const cCamera* camera) override
    {
        if (camera)
            m_camera = *camera;
    }
};

// A save folder and a briefing of its own, 64 single-player missions in the game data, a profile
// whose game has them all unlocked, and a host with the two interface fonts.
struct tWorld
{
    cScreenRender render;
    cMenuManager* host = nullptr;
    cGameData data;
    cProfile* profile = nullptr;
    std::string folder;

    tWorld()
    {
        // The insignia has no model services here: its "no mesh" line every frame stays quiet.
        SetLogOutputs(0);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zrspbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        folder = pattern;
        std::filesystem::create_directories(folder + "/Briefings");
        std::ofstream(folder + "/Briefings/yard.txt")
            << "X 0 Y 0 W 0 H 20 T\n<\nCross the yard to the two marked posts, keep off the "
               "open ground and wait for the signal at the gate.\n>\n";
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(folder.c_str());
        g_fileManager->SetUserFolder((folder + "/user").c_str());
        std::string script;
        for (int i = 0; i < kMissions; ++i)
            script += "DefineLevel() Set(\"name\", \"Training Yard " + std::to_string(i) +
                      "\") Set(\"bsp\", \"yard\") Set(\"singleplayer\", \"1\") "
                      "Set(\"briefing\", \"Briefings\\\\yard.txt\")\n";
        if (data.LoadText(script.c_str(), script.size(), "bench") != 1)
            abort();
        g_gameData = &data;
        profile = SNEW cProfile();
        profile->CreateNewProfile("Tamsin Vale");
        profile->CreateNewGame("default");
        for (int i = 0; i < kMissions; ++i)
            profile->games[0]->levels[i].unlocked = 1;
        g_profile = profile;
        host = SNEW cMenuManager(nullptr);
        g_uiFonts->Add(MakeFont());
        g_uiFonts->Add(MakeFont());
    }
    ~tWorld()
    {
        for (int i = 0; i < g_uiFonts->Count(); ++i)
            (*g_uiFonts->Get(i))->m_nShader = -1;
        SDELETE(host);
        g_profile = nullptr;
        SDELETE(profile);
        g_gameData = nullptr;
        delete g_fileManager;
        g_fileManager = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The first frame: the queued commands (the list's selection) and one drawing.
    void Frame()
    {
        host->UpdateMenu();
        host->DrawMenu();
    }
    void Close(cDialog* d)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        host->UpdateMenu();
    }
};

void Ours(tWorld& world)
{
    cPrjSinglePlayer* screen = SNEW cPrjSinglePlayer(world.host);
    screen->CreateDlg();
    world.Frame();
    world.Close(screen);
}

void Reference(tWorld& world)
{
    cDialog* d = SNEW cDialog(world.host);
    d->SetWnd(0, 0, 640, 480, -1);
    world.host->ExecuteDlg(d);
    cListBox* list = SNEW cListBox(d);
    list->SetWnd(54, 157, 206, 227, -1);
    list->SetScrollerCell(15);
    list->SetListColors(1, 0.6f, 0xFF989D69, 0xFFDDD151, 0xFFE6D1B1);
    // Lays out the rows (with no bars): without it the list shows none and draws no text.
    list->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    d->AddChild(list);
    for (int i = 0; i < kMissions; ++i)
        list->AddItem(world.data.GetLevel(i)->m_name, 1, 0xFFFFFFFF);
    cGeneralScroller2* briefing = SNEW cGeneralScroller2(d);
    briefing->SetWnd(333, 152, 254, 229, -1);
    briefing->SetScrollerText(1, 0.5f, 0xFF989D69);
    d->AddChild(briefing);
    briefing->SetScript("Briefings\\yard.txt");
    world.Frame();
    world.Close(d);
}

void BM_Missions(benchmark::State& state)
{
    tWorld world;
    zrbench::Compare(
        state, 8, 8, [&] { Ours(world); }, [&] { Reference(world); });
}
BENCHMARK(BM_Missions)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
