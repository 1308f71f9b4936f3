// One frame of the front end as a first run shows it: the main menu with the profile dialog over
// it (UpdateMenu plus DrawMenu of the front-end host: its skin, its pointer's cursor and ray, the
// drawing in camera space), beside the toolkit's plain cMenuManager frame over the same two
// dialogs made the same way. The plain host hands its dialogs, while they are made, the front
// end's own texture sets, colours and sounds, so both sides hold and draw the same widgets and
// sprites; what differs is the host's own work each frame. Both on a renderer whose queue is only
// emptied, with the built data's fonts and shaders; the insignia window is hidden on both sides
// (its model needs a device). Counters: "us", "ref_us", "ratio" (ours / reference) and
// "ratio_median" of the batch pairs. Target: at most 1.2.
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "menu/PrjProfile.h"
#include "menu/Profile.h"
#include "render/Camera.h"
#include "render/ShaderManager.h"
#include "ui/MenuManager.h"
#include "ui/RenderWnd.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
const char* kTraceName = "FrontEndBench";

// The built data for reading, an empty save folder of its own, the menus' shaders without a
// device, and a camera for the pointer's ray.
struct tData
{
    tData()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zrfrontbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        m_folder = pattern;
        g_fileManager = new cFileManager(".zip", 2, ".kelto");
        g_fileManager->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager->SetUserFolder((m_folder + "/user").c_str());
        std::filesystem::create_directories(m_folder + "/user/Save");
        SetScriptFileReader(ReadGameFile);
        shaderManager = new cShaderManager();
        shaderManager->LoadTextures(0);
        if (shaderManager->ExecuteScript("Shaders\\ui.script") != 1 ||
            shaderManager->ExecuteScript("Shaders\\menu.script") != 1)
            abort();
    }
    ~tData()
    {
        delete shaderManager;
        shaderManager = nullptr;
        delete g_fileManager;
        g_fileManager = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string m_folder;
};

tData& Data()
{
    static tData data;
    return data;
}

// The camera calls of the host's drawing in camera space answered as a device's renderer does.
class cBenchRender : public uibench::cDiscardRender
{
public:
    void SetCamera(const cCamera* camera) override
    {
        if (camera)
            m_camera = *camera;
    }
    // Counts what each flush would have drawn.
    void Flush() override
    {
        m_indices += m_nIndices;
        DiscardQueue();
    }
    int64_t m_indices = 0;
};

// The toolkit's host with the front end's answers to its dialogs' skin questions.
class cSameSkinHost : public cMenuManager
{
public:
    explicit cSameSkinHost(cBaseMenu* skin) : cMenuManager(nullptr), m_skin(skin) {}
    const tTexStruct* GetTex(int number) override { return m_skin->GetTex(number); }
    uint32_t GetColor(int number, int skin) override { return m_skin->GetColor(number, skin); }
    int GetSound(int number) override { return m_skin->GetSound(number); }

private:
    cBaseMenu* m_skin;
};

void HideInsignia(cWnd* dialog)
{
    for (cWnd* c = dialog->m_firstChild; c; c = c->m_nextSibling)
        if (dynamic_cast<cRenderWnd*>(c))
            c->ShowWnd(0);
}

void Frame(cMenuManager* host)
{
    host->UpdateMenu();
    host->DrawMenu();
}

// The indices one frame queues.
int64_t FrameIndices(cBenchRender& render, cMenuManager* host)
{
    const int64_t before = render.m_indices;
    Frame(host);
    render.Flush();
    return render.m_indices - before;
}

void BM_FrontEndFrame(benchmark::State& state)
{
    Data();
    cBenchRender render;
    {
        // As the framework makes its camera on a window of the display's shape.
        cCamera camera;
        camera.SetProjection(90.0f, 480.0f / 640.0f, 1.0f, 0.03f, 500.0f);
        render.SetCamera(&camera);
    }

    // Ours: the front-end host of a first run, its main menu and the offered profile dialog.
    g_menuMode = MENU_MODE_MAIN;
    g_offerProfileDialog = 1;
    cMenu* ours = SNEW cMenu(nullptr);
    ours->InitMenu();
    if (!ours->m_mainMenuDialog || ours->GetOpenCount() != 2)
        abort();
    HideInsignia(ours->m_mainMenuDialog);
    Frame(ours);

    // The reference: the same dialogs on the toolkit's host. Managers share the toolkit's font
    // list, so its dialogs write with the two fonts the front end loaded.
    cMenuManager* plain = SNEW cSameSkinHost(ours);
    cPrjMainMenu* menu = SNEW cPrjMainMenu(plain);
    menu->CreateDlg();
    cPrjProfile* profiles = SNEW cPrjProfile(menu);
    profiles->CreateDlg();
    if (plain->GetOpenCount() != 2)
        abort();
    HideInsignia(menu);
    Frame(plain);

    // The same widgets on both sides: ours queues at least what the reference does (its pointer
    // besides).
    const int64_t ourIndices = FrameIndices(render, ours);
    const int64_t refIndices = FrameIndices(render, plain);
    if (ourIndices <= refIndices || refIndices == 0)
        abort();
    state.counters["indices"] = double(ourIndices);
    state.counters["ref_indices"] = double(refIndices);

    zrbench::Compare(
        state, 20, 20, [&] { Frame(ours); }, [&] { Frame(plain); });
    // Managers go in the reverse order of their making.
    SDELETE(plain);
    SDELETE(ours);
    g_menuMode = 0;
}
BENCHMARK(BM_FrontEndFrame)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
