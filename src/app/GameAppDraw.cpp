// Drawing of the application outside the game's frame: the level's loading picture, a picture
// file over the whole screen, and the exit pictures.
#include "app/GameApp.h"
#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "objects/GameData.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kAdvertWait = 7000;

void EndOwnFrame()
{
    if (!render->EndFrame(1) && renderInterface)
        renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
}

// The picture of the shader over the rectangle, in a whole frame of its own when asked (a
// refused frame draws nothing); the shader's reference is given back either way.
void DrawPicture(int shader, tRenderRect rect, int ownFrame)
{
    if (!ownFrame || render->BeginFrame(kOpaqueBlack))
    {
        tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
        render->DrawSprite(rect, uv, shader, kOpaqueWhite);
        if (ownFrame)
            EndOwnFrame();
    }
    if (shader != -1)
        shaderManager->DeleteShader(shader);
}

// Waits up to 7 s for a key or a mouse button going down, dispatching the other messages.
void WaitForKey()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    const uint32_t start = GetTickCount();
    while (uint32_t(GetTickCount() - start) < kAdvertWait)
    {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            Sleep(10);
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_LBUTTONDOWN ||
            msg.message == WM_RBUTTONDOWN)
            return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
} // namespace

void cGameApp::SetLevelName(const char* name)
{
    snprintf(m_levelName, sizeof m_levelName, "%s", name ? name : "");
    m_loadingName[0] = 0;
}

bool cGameApp::QuoteLuaString(const char* text, char* out, size_t size)
{
    if (!text || !out || size < 3)
        return false;
    size_t n = 0;
    out[n++] = '"';
    for (const char* c = text; *c; ++c)
    {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch < 0x20 || ch == 0x7F)
            return false;
        const bool escape = ch == '"' || ch == '\\';
        if (n + (escape ? 2 : 1) + 2 > size)
            return false;
        if (escape)
            out[n++] = '\\';
        out[n++] = char(ch);
    }
    out[n++] = '"';
    out[n] = 0;
    return true;
}

int cGameApp::DrawLoadingScreenTga(const char* file, int ownFrame)
{
    GUARD("cGameApp::DrawLoadingScreenTga");
    if (!file || !*file || !shaderManager || !render || !g_fileManager ||
        !g_fileManager->Exists(file))
        return 0;
    // The name comes from game data and, through the level's name, from a server: it goes into
    // the script only as an escaped string literal.
    char quoted[2200];
    if (!QuoteLuaString(file, quoted, sizeof quoted))
    {
        LogPrintf(LOG_APP, "loading picture name refused (control characters)\n");
        return 0;
    }
    char script[2600];
    snprintf(script, sizeof script,
             "function LoadingShader()\n BeginShader()\n BufferType(SHADER_FX)\n ZWriteDisable()\n"
             " ZFunc(SHADER_ALWAYS)\n NoMipMap()\n BeginStage()\n ColorGen(SHADER_VERTEX_COLOR)\n "
             "Noresize()\n"
             " Texture(%s)\n AddressMode(SHADER_CLAMP)\n EndStage()\n EndShader()\nend\n",
             quoted);
    if (!shaderManager->ExecuteBuffer(script))
        return 0;
    shaderManager->BeginShadersLoad();
    const int shader = shaderManager->LoadShader("LoadingShader");
    shaderManager->EndShadersLoad();
    DrawPicture(
        shader,
        tRenderRect{0.0f, 0.0f, float(render->m_config.nWidth), float(render->m_config.nHeight)},
        ownFrame);
    return 1;
    UNGUARD;
}

void cGameApp::DrawLoadingScreen(int ownFrame)
{
    GUARD("cGameApp::DrawLoadingScreen");
    if (!render)
        return;
    if (m_levelName[0])
    {
        if (!m_loadingName[0] && g_gameData)
        {
            char picture[1024] = "";
            g_gameData->GetLevelLoadingScreen(m_levelName, picture);
            snprintf(m_loadingName, sizeof m_loadingName, "%s", picture);
        }
        if (m_loadingName[0] && DrawLoadingScreenTga(m_loadingName, ownFrame))
            return;
    }
    if (!shaderManager)
        return;
    shaderManager->BeginShadersLoad();
    const int shader = shaderManager->LoadShader("loadscreen");
    shaderManager->EndShadersLoad();
    const float size = 256.0f * float(render->m_config.nWidth) / 640.0f;
    const float left = (float(render->m_config.nWidth) - size) * 0.5f;
    const float top = (float(render->m_config.nHeight) - size) * 0.5f;
    DrawPicture(shader, tRenderRect{left, top, left + size, top + size}, ownFrame);
    UNGUARD;
}

void cGameApp::Advertising()
{
    GUARD("cGameApp::Advertising");
    // Nobody can see the pictures on the offscreen driver or a dedicated server, and a service
    // stop must not wait: they are drawn, the wait is skipped.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wait = !g_alwaysRun && !(driver && strcmp(driver, "offscreen") == 0) && g_hWnd;
    for (const char* picture :
         {"Textures/Advert/advertising01.tga", "Textures/Advert/advertising02.tga"})
    {
        DrawLoadingScreenTga(picture, 1);
        if (wait)
            WaitForKey();
    }
    UNGUARD;
}
