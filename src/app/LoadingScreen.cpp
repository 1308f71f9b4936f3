/*
 * Draws a loading picture and a progress bar, laid out in units of a 640-wide frame. Call stores
 * the progress and has DrawBackground draw a frame, which in turn has DrawLoadingBar add the bar
 * on top. Shader slots hold -1 while empty: the bar's are filled at the first draw, the
 * background's on request, and the destructor gives all of them back.
 */
#include "app/LoadingScreen.h"

#include "foundation/app/Application.h"
#include "foundation/debug/Guard.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The factor is 1/640, so a width of 1280 gives 2.
float Scale()
{
    return float(render->m_config.nWidth) * 0.0015625f;
}

// An empty slot draws nothing, so a missing picture leaves the others in place. u is the texture
// coordinate at the right edge; the pipe passes 9 for its long body.
void Sprite(float x0, float y0, float x1, float y1, float u, int shader)
{
    if (shader == -1)
        return;
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{0.0f, 0.0f, u, 1.0f};
    render->DrawSprite(rect, uv, shader, kOpaqueWhite);
}

// Without a shader manager the slot stays at -1, and the next draw tries again.
void LoadOnce(int& slot, const char* name)
{
    if (slot != -1 || !shaderManager)
        return;
    shaderManager->BeginShadersLoad();
    slot = shaderManager->LoadShader(name);
    shaderManager->EndShadersLoad();
}

void Release(int& slot)
{
    if (slot != -1 && shaderManager)
        shaderManager->DeleteShader(slot);
    // Cleared even when there is no manager, so a second release does nothing.
    slot = -1;
}
} // namespace

cLoadingScreen::cLoadingScreen()
    : m_progress(0), m_leftShader(-1), m_rightShader(-1), m_pipeShader(-1), m_linkShader(-1),
      m_backgroundShader(-1)
{
}

cLoadingScreen::~cLoadingScreen()
{
    GUARD("cLoadingScreen::~cLoadingScreen");
    Release(m_leftShader);
    Release(m_rightShader);
    Release(m_pipeShader);
    Release(m_linkShader);
    Release(m_backgroundShader);
    UNGUARD;
}

void cLoadingScreen::Call(int progress)
{
    GUARD("cLoadingScreen::Call");
    m_progress = progress;
    DrawBackground(this, progress, 1);
    UNGUARD;
}

void cLoadingScreen::Terminate() {}

int cLoadingScreen::IsReady()
{
    return 1;
}

void cLoadingScreen::SetBackgroundShader(int keep)
{
    GUARD("cLoadingScreen::SetBackgroundShader");
    if (keep != 0 || !shaderManager)
        return;
    // Given back first, so that calling again does not leak a reference.
    Release(m_backgroundShader);
    shaderManager->BeginShadersLoad();
    m_backgroundShader = shaderManager->LoadShader("loadscreen");
    shaderManager->EndShadersLoad();
    UNGUARD;
}

int cLoadingScreen::LinkCount(int progress)
{
    const int p = progress < 0 ? 0 : progress > 100 ? 100 : progress;
    int links = 0;
    // Counts up to the first whole number not below half the progress: 5 gives 2.5 and so 3 links,
    // 1 gives 1, and 100 gives 50.
    while (float(links) < float(p) * 0.5f)
        ++links;
    return links;
}

void DrawBackground(cLoadingScreen* screen, int progress, int ownFrame)
{
    GUARD("DrawBackground");
    if (!render)
        return;
    // When the frame cannot be begun, nothing is drawn and EndFrame is not called. With ownFrame 0
    // the caller begins and ends the frame.
    if (ownFrame && !render->BeginFrame(kOpaqueBlack))
        return;
    {
        GUARD("DrawBackground::DrawLoadingScreen");
        const float s = Scale();
        // At 1280 by 960 the picture is 512 wide, with its corner at 384, 224.
        const float size = 256.0f * s;
        const float left = (float(render->m_config.nWidth) - size) * 0.5f;
        const float top = (float(render->m_config.nHeight) - size) * 0.5f;
        if (screen)
            Sprite(left, top, left + size, top + size, 1.0f, screen->m_backgroundShader);
        DrawLoadingBar(screen, progress);
        UNGUARD;
    }
    if (ownFrame && !render->EndFrame(1) && renderInterface)
        renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
    UNGUARD;
}

void DrawLoadingBar(cLoadingScreen* screen, int progress)
{
    GUARD("DrawLoadingBar");
    if (!screen || !render)
        return;
    LoadOnce(screen->m_leftShader, "loadingbar_left");
    LoadOnce(screen->m_rightShader, "loadingbar_right");
    LoadOnce(screen->m_pipeShader, "loadingbar_pipe");
    LoadOnce(screen->m_linkShader, "loadingbar_link");
    const float s = Scale();
    const float top = 415.0f * s, bottom = 446.0f * s;
    // The caps go first because the pipe, from 68 to 576, overlaps both: the left one ends at 69
    // and the right one starts at 573.
    Sprite(27.0f * s, top, 69.0f * s, bottom, 1.0f, screen->m_leftShader);
    Sprite(573.0f * s, top, 615.0f * s, bottom, 1.0f, screen->m_rightShader);
    Sprite(68.0f * s, top, 576.0f * s, bottom, 9.0f, screen->m_pipeShader);
    // A progress above 100 would run the links off the bar: drawn clamped.
    const float w = 508.0f * s * 0.020618556f;
    // A link is about 10.47 units wide, so 50 of them run from 58 to about 582, over the inner
    // ends of both caps.
    const int links = cLoadingScreen::LinkCount(progress);
    for (int i = 0; i < links; ++i)
        Sprite(58.0f * s + float(i) * w, top, 58.0f * s + float(i + 1) * w, bottom, 1.0f,
               screen->m_linkShader);
    UNGUARD;
}
