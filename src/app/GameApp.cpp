#include "app/GameApp.h"

#include "foundation/debug/Guard.h"
#include "render/ShaderManager.h"

void cGameApp::s_ReportShaders()
{
    GUARD("cGameApp::s_ReportShaders");
    if (shaderManager)
        shaderManager->ReportReferences();
    UNGUARD;
}
