// The head-up display beside references measured alternately in the same run, on a renderer
// whose flush empties the queue (no device, nothing recorded while timed):
//  - a whole frame (UpdateHud and DrawHud with 20 message lines, the throw bar, the status icon,
//    the plus cross-hair pushed by recoil and the capture-the-flag display), against the same
//    sprites, bars and texts issued straight to the renderer and the font from arrays of
//    precomputed arguments (checked to queue the same primitives: "same_primitives" 1): at
//    most 1.25 times;
//  - AddNewMessage of 255-character messages (words of 2 to 12 letters, and one unbroken run) at
//    640 x 480 and 1920 x 1080, against the bare cFont::Check calls its wrapping makes (at most
//    1.5 times) and against a naive wrap that measures every growing prefix with GetTextWidth
//    (at least 10 times faster);
//  - the fading of 100 lines in UpdateHud, against a plain loop over 100 records with the same
//    arithmetic: at most 1.5 times.
// Counters: "us" our microseconds of CPU per operation, "ref_us" the reference's, "ratio" ours /
// its, "ratio_median" the median of the ratios of the batch pairs.

#include "SideBySide.h"
#include "app/hud/Hud.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// A renderer whose flush empties the queue without drawing.
class cDiscardRender : public cRender
{
public:
    cDiscardRender(int width, int height)
    {
        m_saved = render;
        m_config.nWidth = width;
        m_config.nHeight = height;
        m_camera.m_fPlaneWidth = float(width);
        m_camera.m_fPlaneHeight = float(height);
        m_camera.m_fPlaneDepth = 1.0f;
        AllocateQueue();
        SetClippingRect(nullptr);
        render = this;
    }
    ~cDiscardRender() override
    {
        render = m_saved;
        FreeQueue();
    }
    void Flush() override { DiscardQueue(); }
    void DrawMesh(const cMatrix4&, const tMeshVertex*, int, const uint16_t*, int, int) override {}

private:
    cRender* m_saved;
};

using zrbench::Compare;

// The demo data's font and the HUD's shaders (plain: no device) for the whole run.
struct tData
{
    tData()
    {
        files = new cFileManager(".zip", 2, ".kelto");
        files->AddHomeDirectory(ZR_DEMO_DATA);
        g_fileManager = files;
        SetScriptFileReader(ReadGameFile);
        shaderManager = new cShaderManager();
        shaderManager->LoadTextures(0);
        shaderManager->ExecuteScript("Shaders\\ui.script");
        shaderManager->ExecuteScript("Shaders\\hud.script");
    }
    cFileManager* files;
};
tData& Data()
{
    static tData data;
    return data;
}

// A HUD at the size with every element of the frame benchmark on.
std::unique_ptr<cHud> BusyHud()
{
    auto hud = std::make_unique<cHud>();
    hud->InitHud();
    hud->m_nMaxMessages = 20;
    for (int i = 0; i < 20; ++i)
    {
        char text[64];
        snprintf(text, sizeof text, "player%02d: line %d of the chat, moving up", i, i);
        hud->AddNewMessage(text, i % 6);
    }
    hud->SetWeapon(1);
    hud->SetFireMode(2);
    hud->SetAmmo(17, 120);
    hud->SetArmorType(2);
    hud->SetHealth(64.0f);
    hud->m_nCrossStyle = 0;
    hud->SetRecul(-3.5f);
    hud->InitThrowing();
    hud->m_fCharge = 42.0f;
    return hud;
}

// One drawn primitive's arguments, taken back from the recorded queue.
struct tCall
{
    bool line;
    int shader;
    tRenderRect rect;
    tTextureRect uv;
    uint32_t colour, colour1;
};

std::vector<tCall> CallsOf(zrtest::cRenderRecorder& r)
{
    std::vector<tCall> calls;
    const float w = float(r.m_config.nWidth), h = float(r.m_config.nHeight);
    for (const zrtest::tRecordedBatch& b : r.TakeBatches())
    {
        const std::vector<tRenderVertex> v = b.RenderVertices();
        const bool line = r.m_lineShaders.count(b.m_shader) != 0;
        const size_t step = line ? 2 : 4;
        for (size_t i = 0; i + step <= v.size(); i += step)
        {
            const tRenderVertex& a = v[i];
            const tRenderVertex& c = v[i + (line ? 1 : 2)];
            tCall call{line,
                       b.m_shader,
                       {a.x + w * 0.5f, h * 0.5f - a.y, c.x + w * 0.5f, h * 0.5f - c.y},
                       {a.u, a.v, c.u, c.v},
                       a.color,
                       c.color};
            calls.push_back(call);
        }
    }
    return calls;
}

// One step of the reference frame: a recorded primitive, or a text with its font settings.
struct tStep
{
    bool text;
    tCall call;
    float x, y, scaleX, scaleY;
    uint32_t colour;
    const char* string;
};

void Replay(const std::vector<tStep>& steps, cFont& font)
{
    for (const tStep& s : steps)
    {
        if (s.text)
        {
            font.m_fScaleX = s.scaleX;
            font.m_fScaleY = s.scaleY;
            font.m_colour = s.colour;
            font.Text(s.x, s.y, s.string);
            continue;
        }
        tRenderRect rect = s.call.rect;
        tTextureRect uv = s.call.uv;
        if (s.call.line)
            render->DrawLine2D(tRenderPoint2D{rect.x0, rect.y0}, tRenderPoint2D{rect.x1, rect.y1},
                               s.call.colour, s.call.colour1);
        else
            render->DrawSprite(rect, uv, s.call.shader, s.call.colour);
    }
}

// The recording renderer at 640 x 480 with the 2D plane on the screen.
// The line and triangle shaders take the last slots, which no shader of the manager reaches.
constexpr int kLineShader = 4093, kTriangleShader = 4095;

struct tRecorder : zrtest::cRenderRecorder
{
    tRecorder() : zrtest::cRenderRecorder(kLineShader, 4094, kTriangleShader)
    {
        m_config.nWidth = 640;
        m_config.nHeight = 480;
        m_camera.m_fPlaneWidth = 640.0f;
        m_camera.m_fPlaneHeight = 480.0f;
        m_camera.m_fPlaneDepth = 1.0f;
        SetClippingRect(nullptr);
    }
};

void WholeFrame(benchmark::State& state)
{
    Data();
    // A capture-the-flag game with both flags carried.
    cQVClient client;
    gametest::JoinGameType(client, 4);
    client.SetGameScores(12, 7, 3);
    g_client = &client;
    std::unique_ptr<cHud> hud;
    std::vector<tStep> steps;
    bool same = false;
    {
        tRecorder recorder;
        hud = BusyHud();
        hud->DrawHud();
        const std::vector<tCall> whole = CallsOf(recorder);
        // The frame's arguments, element by element in the drawing order.
        cFont& font = *hud->m_pFont;
        auto prims = [&](void (cHud::*draw)())
        {
            ((*hud).*draw)();
            for (const tCall& c : CallsOf(recorder))
                steps.push_back(tStep{false, c, 0, 0, 0, 0, 0, nullptr});
        };
        auto text = [&](float x, float y, float scale, uint32_t colour, const char* string) {
            steps.push_back(
                tStep{true, {}, x, y, hud->m_sx * scale, hud->m_sy * scale, colour, string});
        };
        const float sx = hud->m_sx, sy = hud->m_sy, px = hud->m_panel[0], py = hud->m_panel[1];
        prims(&cHud::DrawFrame);
        text(px + sx * 11.0f, py + sy * 9.0f, 0.9f, 0xFFC3BC69, hud->m_szAmmo);
        text(px + sx * 11.0f, py + sy * 22.0f, 0.7f, 0xFFC3BC69, hud->m_szFireMode);
        text(px + sx * 11.0f, py + sy * 33.0f, 0.7f, 0xFFC3BC69, hud->m_szWeapon);
        text(px + sx * 11.0f, py + sy * 43.0f, 0.7f, 0xFFC3BC69, hud->m_szAmmoName);
        font.m_fScaleX = sx * 0.7f;
        const float armour = font.GetTextWidth(hud->m_szArmor);
        text(px + sx * 80.0f + (sx * 16.0f - armour) * 0.5f, py + sy * 45.0f, 0.7f, 0xFFC3BC69,
             hud->m_szArmor);
        prims(&cHud::DrawCrossHair);
        float y = hud->m_msgBottom;
        for (int i = hud->m_nMessages - 1; i >= 0; --i)
        {
            y = y - sy * font.m_fCellHeight;
            for (int twice = 0; twice < 2; ++twice)
                text(hud->m_msgLeft + 1.0f, y - 1.0f, 1.0f, hud->m_messages[i].m_colour,
                     hud->m_messages[i].m_text);
        }
        prims(&cHud::DrawThrowing);
        prims(&cHud::DrawPlayer);
        // The two icons, each followed by its team's score.
        hud->DrawCTF();
        const std::vector<tCall> ctf = CallsOf(recorder);
        font.m_fScaleX = sx * 1.2f;
        font.m_fScaleY = sy * 1.2f;
        const float ty = (sy * 32.0f - font.m_fScaleY * font.m_fCellHeight) * 0.5f;
        const float tx = (sx * 32.0f - font.GetTextWidth("12")) * 0.5f;
        for (const tCall& c : ctf)
            if (c.shader == hud->m_nCarrierShader)
            {
                steps.push_back(tStep{false, c, 0, 0, 0, 0, 0, nullptr});
                const bool first = steps.back().call.rect.x0 < sx * 16.0f;
                const float x = first ? tx : tx + sx * 32.0f;
                text(x, ty, 1.2f, 0xFF000000, first ? "12" : "7");
                text(x - 2.0f, ty - 2.0f, 1.2f, 0xFFC3BC69, first ? "12" : "7");
            }
        // The reference draws what the frame draws.
        Replay(steps, font);
        const std::vector<tCall> replayed = CallsOf(recorder);
        auto equal = [](const tCall& a, const tCall& b)
        {
            return a.line == b.line && a.shader == b.shader && a.colour == b.colour &&
                   a.colour1 == b.colour1 && memcmp(&a.rect, &b.rect, sizeof a.rect) == 0 &&
                   memcmp(&a.uv, &b.uv, sizeof a.uv) == 0;
        };
        same = replayed.size() == whole.size() &&
               std::equal(replayed.begin(), replayed.end(), whole.begin(), equal);
    }
    cDiscardRender r(640, 480);
    g_lineShader = kLineShader;
    g_triangleShader = kTriangleShader;
    cFont& font = *hud->m_pFont;
    Compare(
        state, 200, 200,
        [&]
        {
            // A frame's update that keeps the lines and the bar as they are.
            hud->UpdateHud(0.0);
            hud->DrawHud();
            r.Flush();
        },
        [&]
        {
            Replay(steps, font);
            r.Flush();
        });
    state.counters["steps"] = double(steps.size());
    state.counters["same_primitives"] = same ? 1.0 : 0.0;
    hud.reset();
    g_client = nullptr;
}

// 255-character messages: words of 2 to 12 letters, or one unbroken run.
std::vector<std::string> Messages(bool words)
{
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int m = 0; m < 16; ++m)
    {
        std::string s;
        while (s.size() < 255)
        {
            const int n = words ? std::uniform_int_distribution<int>(2, 12)(rng) : 255;
            for (int i = 0; i < n; ++i)
                s.push_back(char('a' + std::uniform_int_distribution<int>(0, 25)(rng)));
            if (words)
                s.push_back(' ');
        }
        s.resize(255);
        out.push_back(s);
    }
    return out;
}

// The Check calls a wrap of the text makes, as (offset) pairs, at the HUD's scale and width.
std::vector<int> CheckOffsets(const cFont& font, const std::string& text, float width)
{
    std::vector<int> offsets;
    int at = 0;
    for (int lines = 0; lines < 16; ++lines)
    {
        while (text[size_t(at)] == ' ')
            ++at;
        int length = 0;
        offsets.push_back(at);
        const int fits = font.Check(text.c_str() + at, width, &length);
        if (fits || length == 0)
            break;
        at += length;
    }
    return offsets;
}

// Measures every growing prefix until it is too wide.
int NaiveWrap(cFont& font, const char* text, float width)
{
    char line[256];
    int at = 0, lines = 0;
    const int n = int(strlen(text));
    while (at < n && lines < 16)
    {
        while (text[at] == ' ')
            ++at;
        int k = 0, lastSpace = -1;
        for (; at + k < n; ++k)
        {
            memcpy(line, text + at, size_t(k + 1));
            line[k + 1] = 0;
            if (font.GetTextWidth(line) > width)
                break;
            if (text[at + k] == ' ')
                lastSpace = k;
        }
        const int take = at + k >= n ? k : lastSpace > 0 ? lastSpace : k;
        if (take == 0)
            break;
        at += take;
        ++lines;
    }
    return lines;
}

void Wrapping(benchmark::State& state, int width, int height, bool words, bool naive)
{
    Data();
    cDiscardRender r(width, height);
    auto hud = std::make_unique<cHud>();
    hud->InitHud();
    cFont& font = *hud->m_pFont;
    const std::vector<std::string> messages = Messages(words);
    std::vector<std::vector<int>> offsets;
    font.m_fScaleX = hud->m_sx;
    font.m_fScaleY = hud->m_sy;
    for (const std::string& m : messages)
        offsets.push_back(CheckOffsets(font, m, hud->m_msgWidth));
    size_t next = 0, nextRef = 0;
    int sink = 0;
    Compare(
        state, 64, naive ? 4 : 64,
        [&]
        {
            hud->AddNewMessage(messages[next].c_str(), 0);
            next = (next + 1) % messages.size();
        },
        [&]
        {
            const std::string& m = messages[nextRef];
            if (naive)
                sink += NaiveWrap(font, m.c_str(), hud->m_msgWidth);
            else
                for (int at : offsets[nextRef])
                {
                    int length = 0;
                    sink += font.Check(m.c_str() + at, hud->m_msgWidth, &length) + length;
                }
            nextRef = (nextRef + 1) % messages.size();
        });
    benchmark::DoNotOptimize(sink);
}

void Fading(benchmark::State& state)
{
    Data();
    cDiscardRender r(640, 480);
    auto hud = std::make_unique<cHud>();
    hud->InitHud();
    hud->m_nMaxMessages = 100;
    for (int i = 0; i < 100; ++i)
        hud->AddNewMessage("x", i % 6);
    struct tRecord
    {
        char text[129];
        double age;
        uint32_t colour;
    };
    std::vector<tRecord> records(100);
    for (tRecord& rec : records)
        rec = tRecord{"x", 0.0, 0xFF6FD96F};
    const double fade = 25.0;
    // Ages stay below the fade time over the run: the lines keep fading.
    const double dt = 1e-9;
    Compare(
        state, 256, 256, [&] { hud->UpdateHud(dt); },
        [&]
        {
            for (tRecord& rec : records)
            {
                rec.age += dt;
                if (!(rec.age <= fade))
                    rec.age = fade;
                const double alpha = 255.0 - rec.age * 255.0 / fade;
                rec.colour = alpha < 1.0 ? 0
                                         : (rec.colour & 0x00FFFFFF) |
                                               uint32_t(std::min(alpha, 255.0)) << 24;
            }
            benchmark::DoNotOptimize(records.data());
            benchmark::ClobberMemory();
        });
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("HudFrame/ours_vs_replay", WholeFrame)->Iterations(60);
    for (const auto& size : {std::pair{640, 480}, std::pair{1920, 1080}})
        for (bool words : {true, false})
        {
            const std::string name =
                "HudWrap/" + std::to_string(size.first) + "/" + (words ? "words" : "run");
            benchmark::RegisterBenchmark((name + "/ours_vs_check").c_str(), [=](benchmark::State& s)
                                         { Wrapping(s, size.first, size.second, words, false); })
                ->Iterations(200);
            benchmark::RegisterBenchmark((name + "/ours_vs_naive").c_str(), [=](benchmark::State& s)
                                         { Wrapping(s, size.first, size.second, words, true); })
                ->Iterations(100);
        }
    benchmark::RegisterBenchmark("HudFading/ours_vs_loop", Fading)->Iterations(200);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
