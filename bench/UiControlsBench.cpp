// The interface toolkit's controls beside the least work any implementation must do, in one run;
// prints ours time / reference time per case:
// - page files: the older panel's SetScript of the 300-element page (200 pictures of 10 shaders
//   through the shader manager, 100 text blocks of 5 lines), against a reference that only cuts
//   the same text at the same separators and converts the numbers with atof (target: at most
//   12, widget creation included); and the page reader's tokenizer alone against the same
//   reference (at most 1.5);
// - panel drawing: a live panel of 600 pictures of which 20 meet the view, against drawing those
//   20 pictures directly where the panel shows them, under its clip (at most 1.5);
// - colour picks: a million picks at random points, against six plain barycentric tests with a
//   2 x 2 inverse each that stop at the first hit (at most 1.5);
// - open combo: drawing an open combo of 200 items with its scroll bar, against drawing its list
//   alone at the same place (at most 1.2);
// - render window: the preview's Draw of the demo character over the whole 640 x 480 screen on
//   llvmpipe, against the model's own Draw with the camera the preview draws with already set
//   in the renderer, so that both fill the same pixels (at most 1.15). llvmpipe rasterises on
//   the calling thread here, and each frame is finished, so the CPU times hold the GL work.
// Run headless: SDL_VIDEODRIVER=offscreen. Needs the built demo data (ZR_DEMO_DATA).
#define GL_GLEXT_PROTOTYPES 1
#include "UiBenchWorld.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "platform/d3d8/D3D8.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "ui/ChooseColor.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller.h"
#include "ui/GeneralScroller2.h"
#include "ui/ListBox.h"
#include "ui/MenuManager.h"
#include "ui/PageScript.h"
#include "ui/RenderWnd.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace
{
const char* kTraceName = "UiControlsBench";
using namespace uibench;

// The benchmark's page file and the gallery skin's shaders (without textures).
struct tPages
{
    cShaderManager shaders;
    std::string text;
    tPages()
    {
        SetLogFileName("/dev/null");
        for (int channel : {LOG_SYSTEM, LOG_SHADERMAN, LOG_SCRIPT, LOG_PAK, LOG_APP})
        {
            AddChannel(channel, "BENCH");
            OpenChannel(channel, 0);
        }
        if (!g_fileManager)
        {
            g_fileManager = new cFileManager(".zip", 2, ".kelto");
            g_fileManager->AddHomeDirectory(ZR_SOURCE_DIR "/tests/ui/data/pages");
        }
        shaders.LoadTextures(0);
        shaders.m_bNoNameList = 1;
        shaders.ExecuteBuffer(Slurp(ZR_SOURCE_DIR "/data/Shaders/uitest.script").c_str());
        shaderManager = &shaders;
        text = Slurp(ZR_SOURCE_DIR "/tests/ui/data/pages/big.txt");
    }
    ~tPages() { shaderManager = nullptr; }
    static std::string Slurp(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

bool NumberLike(const char* t)
{
    return (*t >= '0' && *t <= '9') || *t == '-' || *t == '+' || *t == '.';
}

void PagesOurs(benchmark::State& state)
{
    tPages pages;
    cDiscardRender r;
    int children = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        cGeneralScroller* panel = SNEW cGeneralScroller(nullptr);
        panel->SetWnd(0, 0, 300, 200, -1);
        panel->SetScrollProperties(0, 1, 0, 12);
        panel->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        panel->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
        state.ResumeTiming();
        panel->SetScript("big.txt");
        state.PauseTiming();
        children = 0;
        for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
            ++children;
        SDELETE(panel);
        state.ResumeTiming();
    }
    // The bar and the 300 elements.
    if (children != 301)
        state.SkipWithError("the page did not build whole");
}

// Cuts like strtok at the page separators and converts what looks like a number.
void PagesReference(benchmark::State& state)
{
    tPages pages;
    std::vector<char> buffer(pages.text.size() + 1);
    for (auto _ : state)
    {
        memcpy(buffer.data(), pages.text.c_str(), buffer.size());
        double sum = 0;
        for (char* t = strtok(buffer.data(), " :<>\n"); t; t = strtok(nullptr, " :<>\n"))
            if (NumberLike(t))
                sum += atof(t);
        benchmark::DoNotOptimize(sum);
    }
}

void TokensOurs(benchmark::State& state)
{
    tPages pages;
    std::vector<char> buffer(pages.text.size() + 1);
    for (auto _ : state)
    {
        memcpy(buffer.data(), pages.text.c_str(), buffer.size());
        cPageScript page(buffer.data());
        cPageScript::tPiece piece;
        double sum = 0;
        float v;
        while (page.NextToken(&piece))
            if (NumberLike(piece.text) && cPageScript::Number(piece, &v))
                sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

// --- panel drawing ---

struct tPanelWorld
{
    cDiscardRender r;
    tTexStruct cells = NineCells();
    tTexStruct single = EmptyTexStruct();
    cGeneralScroller2* panel;
    std::vector<cWnd*> seen;
    tPanelWorld()
    {
        single.cell[0][0] = tImageCell{12, 32, 8, 8};
        panel = SNEW cGeneralScroller2(nullptr);
        panel->SetWnd(10, 10, 300, 456, -1);
        panel->SetScrollProperties(0, 0, 0, 0, 0, 0);
        for (int i = 0; i < 600; ++i)
        {
            cImage* p = SNEW cImage(panel);
            p->SetWnd(4, float(i * 24), 200, 20, -1);
            p->SetImage(0, &single, 0);
            panel->AddChild(p);
        }
        panel->SetScrollerSize(300, 600 * 24);
        // The view from the 290th picture on holds 20 of them.
        panel->m_vOffset = 290 * 24;
        int n = 0;
        for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling, ++n)
            if (n >= 290 && n < 310)
                seen.push_back(c);
    }
    ~tPanelWorld() { SDELETE(panel); }
};

void PanelOurs(benchmark::State& state)
{
    tPanelWorld w;
    for (auto _ : state)
    {
        w.panel->Draw();
        w.r.Flush();
    }
}

// The 20 pictures where the panel shows them, under the panel's clip: what any panel must draw.
// (Drawn at their content places they would lie far below the screen and be culled unseen.)
void PanelReference(benchmark::State& state)
{
    tPanelWorld w;
    float gx, gy;
    w.panel->GetGlobalPos(&gx, &gy);
    const float view[4] = {gx, gy, gx + w.panel->m_width, gy + w.panel->m_height};
    const float dx = float(w.panel->m_hOffset), dy = float(w.panel->m_vOffset);
    for (auto _ : state)
    {
        render->SetClippingRect(view);
        for (cWnd* c : w.seen)
            c->DrawShifted(dx, dy);
        render->SetClippingRect(nullptr);
        w.r.Flush();
    }
}

// --- colour picks ---

struct tPickWorld
{
    cChooseColor picker{nullptr};
    std::vector<std::pair<float, float>> points;
    tPickWorld()
    {
        picker.SetWnd(100, 100, 128, 128, -1);
        picker.SetStandard("colour");
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> x(90, 240), y(90, 230);
        for (int i = 0; i < 1000000; ++i)
            points.push_back({x(rng), y(rng)});
    }
};

void PicksOurs(benchmark::State& state)
{
    tPickWorld w;
    for (auto _ : state)
    {
        float colour[3] = {0, 0, 0}, sum = 0;
        for (const auto& p : w.points)
            if (w.picker.Pick(p.first, p.second, colour) >= 0)
                sum += colour[0] + colour[1] + colour[2];
        benchmark::DoNotOptimize(sum);
    }
}

void PicksReference(benchmark::State& state)
{
    tPickWorld w;
    // Each triangle's inverse of [[x0-x2, x1-x2], [y0-y2, y1-y2]], made once.
    struct tTri
    {
        float x2, y2, a, b, c, d;
        const float (*colours)[4];
    } tris[6];
    for (int t = 0; t < 6; ++t)
    {
        const float* c = w.picker.m_triangles[t];
        const float m00 = c[0] - c[2], m01 = c[1] - c[2], m10 = c[3] - c[5], m11 = c[4] - c[5];
        const float det = m00 * m11 - m01 * m10;
        tris[t] = {c[2], c[5], m11 / det, -m01 / det, -m10 / det, m00 / det, w.picker.m_colours[t]};
    }
    for (auto _ : state)
    {
        float sum = 0;
        for (const auto& p : w.points)
            for (const tTri& t : tris)
            {
                const float dx = p.first - t.x2, dy = p.second - t.y2;
                const float l0 = t.a * dx + t.b * dy, l1 = t.c * dx + t.d * dy, l2 = 1 - l0 - l1;
                if (l0 >= 0 && l1 >= 0 && l2 >= 0)
                {
                    for (int i = 0; i < 3; ++i)
                        sum += l0 * t.colours[0][i] + l1 * t.colours[1][i] + l2 * t.colours[2][i];
                    break;
                }
            }
        benchmark::DoNotOptimize(sum);
    }
}

// --- open combo ---

struct tComboWorld
{
    cDiscardRender r;
    cMenuManager* host;
    tTexStruct cells = NineCells();
    cComboBox* combo;
    tComboWorld()
    {
        host = SNEW cMenuManager(nullptr);
        g_uiFonts->Add(MakeFont());
        cDialog* d = SNEW cDialog(host);
        d->SetWnd(0, 0, 640, 480, -1);
        host->ExecuteDlg(d);
        combo = SNEW cComboBox(d);
        combo->SetWnd(100, 40, 160, 24, 30);
        combo->SetImage(0, &cells, 1);
        combo->SetComboColors(0, 0.5f, 0xFFFAFAFA, 0xFF000001, 0xFF000002, 0xFF000003);
        combo->SetComboProperties(6, 3, 16, 16, 6, &cells);
        combo->SetComboList(20, 16, 0, &cells, 4, 2, 4, 2, 0);
        combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
        combo->SetListScrollerStyles(2, 0, 0);
        combo->SetListScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        combo->SetListScrollerTex(&cells, &cells, &cells, &cells, &cells, &cells, nullptr, &cells,
                                  &cells);
        combo->SetWndColor(0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014);
        char text[32];
        for (int i = 0; i < 200; ++i)
        {
            snprintf(text, sizeof text, "Choice %03d", i);
            combo->AddComboItem(text, 1);
        }
        combo->SetComboText("Choice 000");
        combo->SetDlgParent(d);
        d->AddChild(combo);
        tEvent open = tEvent();
        open.type = UI_EVENT_COMMAND;
        open.command.code = 11;
        open.command.target = combo;
        combo->HandleEvent(&open);
    }
    ~tComboWorld()
    {
        g_textEntry = 0;
        (*g_uiFonts->Get(0))->m_nShader = -1;
        SDELETE(host);
    }
};

void ComboOurs(benchmark::State& state)
{
    tComboWorld w;
    if (!w.combo->m_listOpen)
        state.SkipWithError("the combo did not open");
    for (auto _ : state)
    {
        w.combo->Draw();
        w.r.Flush();
    }
}

void ComboReference(benchmark::State& state)
{
    tComboWorld w;
    for (auto _ : state)
    {
        w.combo->GetList()->Draw();
        w.r.Flush();
    }
}
// --- render window ---

LRESULT PreviewProcedure(HWND w, UINT m, WPARAM a, LPARAM b)
{
    return DefWindowProcA(w, m, a, b);
}

// The renderer on a hidden 640 x 480 window over the demo data, with the demo character in a
// preview covering the screen. Made once; each case puts its managers back into the globals,
// which the other cases' worlds take and clear.
struct tPreviewWorld
{
    tPreviewWorld()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "0", 0);
        SetLogFileName("/dev/null");
        m_files = new cFileManager(".zip", 2, ".kelto");
        m_files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = m_files;
        SetScriptFileReader(ReadGameFile);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PreviewProcedure;
        wc.lpszClassName = "ZrUiControlsBench";
        RegisterClassA(&wc);
        SetWindowOpenGL(1);
        m_window = CreateWindowExA(0, "ZrUiControlsBench", "bench", WS_POPUP, 0, 0, 640, 480,
                                   nullptr, nullptr, nullptr, nullptr);
        m_render = new cRenderDX();
        m_render->m_config = tRenderConfig{
            0,           640, 480, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
            PF_A8R8G8B8, 1,   1,   0, 0, 50,          50,       50};
        m_render->m_caps.bCanRenderWindowed = 1;
        m_render->m_caps.bHardwareTL = 1;
        m_render->m_caps.nMaxSimultaneousTextures = 2;
        m_render->m_caps.nMaxTextureWidth = m_render->m_caps.nMaxTextureHeight = 4096;
        render = m_render;
        if (!m_render->Init(m_window))
            abort();
        m_render->m_caps.nTextureMemory = 64u << 20;
        textureManager = m_textures = new cTextureManager();
        shaderManager = m_shaders = new cShaderManager();
        m_shaders->LoadTextures(1);
        m_shaders->m_bNoNameList = 1;
        for (const char* script : {"Shaders\\renderer.script", "Shaders\\models.script"})
            if (m_shaders->ExecuteScript(script) != 1)
                abort();
        m_shaders->BeginShadersLoad();
        m_render->SetLineShader(m_shaders->LoadShader("LineShader"));
        m_render->SetTriangleShader(m_shaders->LoadShader("TriangleShader"));
        m_shaders->EndShadersLoad();
        animManager = m_anims = new cAnimManager();
        modelManager = m_models = new cModelManager();
        InitModelCache();
        ResetGlobalTime();
        m_preview = new cRenderWnd(nullptr);
        m_preview->SetWnd(0, 0, 640, 480, -1);
        m_preview->SetModel("objects/models/demo/model.model");
        m_preview->SetAnimation("idle");
        if (!m_preview->GetModelData()->GetModel())
            abort();
    }
    void Bind()
    {
        render = m_render;
        textureManager = m_textures;
        shaderManager = m_shaders;
        g_fileManager = m_files;
        animManager = m_anims;
        modelManager = m_models;
    }
    // One frame: cleared, drawn, flushed and finished, not presented.
    template <class F> void Frame(F&& draw)
    {
        m_render->BeginFrame(0xFF000000);
        draw();
        m_render->Flush();
        m_render->EndFrame(0);
        glFinish();
    }
    // Pixels the last frame lit: both sides must show the character, and the same one.
    static int LitPixels()
    {
        std::vector<uint32_t> p(640 * 480);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        int lit = 0;
        for (uint32_t v : p)
            lit += (v & 0xFFFFFF) != 0;
        return lit;
    }
    HWND m_window = nullptr;
    cFileManager* m_files = nullptr;
    cRenderDX* m_render = nullptr;
    cTextureManager* m_textures = nullptr;
    cShaderManager* m_shaders = nullptr;
    cAnimManager* m_anims = nullptr;
    cModelManager* m_models = nullptr;
    cRenderWnd* m_preview = nullptr;
};

tPreviewWorld& Preview()
{
    static tPreviewWorld* world = new tPreviewWorld(); // lives to the end of the program
    world->Bind();
    return *world;
}

void PreviewOurs(benchmark::State& state)
{
    tPreviewWorld& w = Preview();
    for (auto _ : state)
        w.Frame([&] { w.m_preview->Draw(); });
    state.counters["lit"] = tPreviewWorld::LitPixels();
    if (state.counters["lit"] < 1000)
        state.SkipWithError("the preview drew no character");
}

void PreviewReference(benchmark::State& state)
{
    tPreviewWorld& w = Preview();
    // The camera the preview draws with, set once: the renderer's own camera for the reference.
    cCamera camera = w.m_render->m_camera;
    camera.SetAspect(480.0f / 640.0f);
    camera.SetPosition(cVector3(0.0f, 0.0f, 0.0f));
    camera.SetRotation(0.0f, 0.0f, 0.0f);
    camera.SetFov(w.m_preview->m_fov);
    const cCamera saved = w.m_render->m_camera;
    w.m_render->SetCamera(&camera);
    cModelData* model = w.m_preview->GetModelData();
    for (auto _ : state)
        w.Frame([&] { model->Draw(); });
    w.m_render->SetCamera(&saved);
    state.counters["lit"] = tPreviewWorld::LitPixels();
    if (state.counters["lit"] < 1000)
        state.SkipWithError("the model drew nothing");
}
} // namespace

int main(int argc, char** argv)
{
    static const tCase cases[] = {{"PageFile", PagesOurs, PagesReference, 12.0},
                                  {"PageTokens", TokensOurs, PagesReference, 1.5},
                                  {"PanelDraw", PanelOurs, PanelReference, 1.5},
                                  {"ColourPicks", PicksOurs, PicksReference, 1.5},
                                  {"OpenCombo", ComboOurs, ComboReference, 1.2},
                                  {"RenderWnd", PreviewOurs, PreviewReference, 1.15}};
    return RunCases(argc, argv, cases);
}
