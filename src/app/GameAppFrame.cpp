// The stand-in for the game's frame, until the game's own frame loop and frame drawing exist:
// the framework's camera step, then one frame with the level and its path grid as lines, a
// status line, the console, and the screenshot key. Kept small on purpose; the game's frame
// replaces all of it.
#include "app/GameApp.h"

#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/input/Input.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/bsp/BspTree.h"
#include "world/path/PathGrid.h"
#include "world/light/LightEngine.h"

namespace
{
// Scan code of Print Screen.
constexpr int kKeyPrintScreen = 183;
// The grid's links, its nodes and the marker nodes, as "rPathGrid" 1 shows them.
constexpr int kPathGridDisplay = 37;

void DrawPathLine(const cVector3& from, const cVector3& to, uint32_t colour)
{
    if (render)
        render->DrawLine3D(from, to, colour);
}
} // namespace

int cGameApp::MainLoop()
{
    GUARD("cGameApp::MainLoop");
    if (g_input)
        g_input->Refresh();
    int go = cFrameWork::MainLoop();
    UpdateConsole();
    // The sound step: the listener follows the camera, then every sound is refreshed.
    SoundListenerFrame(m_camera.m_vPos, m_camera.m_vDir, m_camera.m_vUp, &m_camera.m_mView);
    DrawFrame();
    if (m_nFrameLimit > 0 && m_nFramesDrawn >= m_nFrameLimit)
        go = 0;
    return go;
    UNGUARD;
}

void cGameApp::DrawFrame()
{
    GUARD("cGameApp::DrawFrame");
    if (!render)
        return;
    if (shaderManager)
        shaderManager->Animate(float(uint32_t(GetTickCount() - m_startTick)) * 0.001f);
    if (!render->BeginFrame(0xFF000000))
        return;
    render->SetCamera(&m_camera);
    // The level by its zones ("rZones" 0: by the frustum alone), then its path grid over it.
    if (m_pLevel)
    {
        // The light appearances run on the application's clock until the game client sets it.
        if (g_lightEngine)
            g_lightEngine->m_currentTime = float(uint32_t(GetTickCount() - m_startTick)) * 0.001f;
        DrawBspFrame(m_pLevel);
    }
    if (m_pPathGrid)
    {
        const tPathDrawLine saved = g_pathDrawLine;
        g_pathDrawLine = DrawPathLine;
        m_pPathGrid->DrawGrid(m_camera.m_vPos, kPathGridDisplay);
        g_pathDrawLine = saved;
    }
    // Our own status line until the game's statistics exist.
    if (m_pFont)
    {
        m_pFont->m_colour = 0xFFFFFFFF;
        m_pFont->TextF(4.0f, 4.0f, "%.1f fps  %s", double(m_fFps), GetCameraModelName());
    }
    DrawConsole();
    ++m_nFramesDrawn;
    if (!render->EndFrame(1) && renderInterface)
        renderInterface->ResetRender(g_hWnd, render->m_nApi, &renderInterface->m_displayConfig, 0);
    if (render && m_nFramesDrawn == 1 && m_bSnapshotFirst)
        render->SnapShoot();
    // One screenshot per press.
    const int printScreen = g_input && g_input->m_keyStates[kKeyPrintScreen] ? 1 : 0;
    if (printScreen && !m_bPrintScreenLatch && render)
        render->SnapShoot();
    m_bPrintScreenLatch = printScreen;
    UNGUARD;
}
