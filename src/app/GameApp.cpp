#include "app/GameApp.h"

#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderManager.h"

cGameApp::cGameApp() : m_nConsoleShader(-1) {}

cGameApp::~cGameApp()
{
    GUARD("cGameApp::~cGameApp");
    DoneConsole();
    UNGUARD;
}

int cGameApp::InitApp()
{
    GUARD("cGameApp::InitApp");
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        m_nConsoleShader = shaderManager->LoadShader("ConsoleShader");
        shaderManager->EndShadersLoad();
    }
    if (!g_console)
        g_console = SNEW cConsole();
    g_console->Init(m_pFont, m_nConsoleShader, 0, 0, 640, 320);
    SetLogHook(s_Log2Console);
    return 1;
    UNGUARD;
}

void cGameApp::UpdateConsole()
{
    GUARD("cGameApp::UpdateConsole");
    if (g_console)
        g_console->Update();
    UNGUARD;
}

void cGameApp::DrawConsole()
{
    GUARD("cGameApp::DrawConsole");
    if (g_console)
        g_console->Draw();
    UNGUARD;
}

void cGameApp::DoneConsole()
{
    GUARD("cGameApp::DoneConsole");
    if (g_console)
    {
        SetLogHook(nullptr);
        SDELETE(g_console);
        g_console = nullptr;
    }
    if (m_nConsoleShader != -1 && shaderManager)
        shaderManager->DeleteShader(m_nConsoleShader);
    m_nConsoleShader = -1;
    UNGUARD;
}

void cGameApp::s_ReportShaders()
{
    GUARD("cGameApp::s_ReportShaders");
    if (shaderManager)
        shaderManager->ReportReferences();
    UNGUARD;
}

int cGameApp::s_Log2Console(const char* text)
{
    GUARD("cGameApp::s_Log2Console");
    return g_console ? g_console->AddString2Display("%s", text) : 0;
    UNGUARD;
}
