// A level's overlay script on any Lua text (at most 64 KB): loaded and prepared as the client
// does, then two frames of its drawing with the draw calls recorded, then deleted. It may fail
// (and then be deleted at once), but never crash, hang or leak; every sprite it queues is finite
// and names a shader slot; every viewport lies on the screen with its corners in order; and no
// shader reference it took outlives it.
#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "game/client/QVClient.h"
#include "game/client/SplashScreen.h"
#include "platform/MsgBox.h"
#include "render/ShaderManager.h"
#include "support/GameTestSupport.h"
#include "support/RenderRecorder.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
class cRecorder : public zrtest::cRenderRecorder
{
public:
    void SetViewPortRect(const int32_t* rect) override
    {
        if (rect[0] < 0 || rect[1] < 0 || rect[2] > m_config.nWidth || rect[3] > m_config.nHeight ||
            rect[0] > rect[2] || rect[1] > rect[3])
            abort();
    }
};

struct tOverlayWorld
{
    tOverlayWorld()
    {
        SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1);
        m_home = std::make_unique<gametest::cGameHome>();
        SetScriptFileReader(ReadGameFile);
        m_render = std::make_unique<cRecorder>();
        shaderManager = new cShaderManager();
        shaderManager->LoadTextures(0);
        for (const char* name : {"one", "two"})
            shaderManager->ExecuteBuffer(
                (std::string("function ") + name +
                 "() BeginShader() BufferType(SHADER_FX) BeginStage() "
                 "ColorGen(SHADER_VERTEX_COLOR) EndStage() EndShader() end")
                    .c_str());
        m_client = std::make_unique<cQVClient>();
        // The target is of use only when a good overlay runs.
        m_home->Write("Script\\Splash\\fuzz.lua", std::vector<uint8_t>(kGood, kGood + sizeof kGood - 1));
        m_home->Mount();
        m_client->SetClientScript("Script\\Splash\\fuzz.lua");
        if (!g_clientScript)
            abort();
        m_client->ClearClientScript();
    }
    static constexpr char kGood[] = "function SplashPrecache() shader = RenderLoadShader('one') end";
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<cRecorder> m_render;
    std::unique_ptr<cQVClient> m_client;
};

void CheckSprites(cRecorder& render)
{
    for (const zrtest::tRecordedBatch& batch : render.TakeBatches())
    {
        if (batch.m_shader < 0 || batch.m_shader >= RENDER_MAX_SHADERS)
            abort();
        for (const tRenderVertex& v : batch.RenderVertices())
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) ||
                !std::isfinite(v.v))
                abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static tOverlayWorld* world = new tOverlayWorld;
    world->m_home->Write("Script\\Splash\\fuzz.lua", std::vector<uint8_t>(data, data + size));
    world->m_home->Mount();
    cQVClient& client = *world->m_client;
    client.SetClientScript("Script\\Splash\\fuzz.lua");
    for (int frame = 0; frame < 2; ++frame)
    {
        client.UpdateClientScript(0.75f);
        client.PreDrawClientScript();
        CheckSprites(*world->m_render);
        client.PostDrawClientScript();
        CheckSprites(*world->m_render);
    }
    client.ClearClientScript();
    if (g_clientScript || shaderManager->GetShadersCount() != 0)
        abort();
    return 0;
}
