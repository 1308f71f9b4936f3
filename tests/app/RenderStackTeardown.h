// The render stack of the app's on-screen test fixtures. OpenRenderStack goes into the
// fixture's working folder (render.log lands there) and builds a hidden window of the size, the
// Direct3D 8 renderer on it (64 MB of texture memory), the demo file manager, the script file
// reader and empty texture and shader managers; CloseRenderStack tears all of it down and leaves
// the folder.
#pragma once

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

inline void OpenRenderStack(const std::string& folder, int width, int height, int hardwareTL,
                            cFileManager*& files, cRenderDX*& r,
                            std::unique_ptr<zrtest::cGLWindow>& window)
{
    ASSERT_EQ(chdir(folder.c_str()), 0);
    window = std::make_unique<zrtest::cGLWindow>(width, height);
    r = new cRenderDX();
    r->m_config = tRenderConfig{0, width, height, 0, 1, PF_X8R8G8B8, PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8,
                                PF_A8R8G8B8, 1, 1, 0, 0, 50, 50, 50};
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.bHardwareTL = hardwareTL;
    r->m_caps.nMaxSimultaneousTextures = 2;
    r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
    render = r;
    ASSERT_EQ(r->Init(window->Handle()), 1) << r->m_szError;
    r->m_caps.nTextureMemory = 64u << 20;
    files = new cFileManager(".zip", 2, ".kelto");
    files->AddHomeDirectory(ZR_DEMO_DATA);
    g_fileManager = files;
    SetScriptFileReader(ReadGameFile);
    textureManager = new cTextureManager();
    shaderManager = new cShaderManager();
}

inline void CloseRenderStack(cFileManager*& files, cRenderDX*& r, std::unique_ptr<zrtest::cGLWindow>& window)
{
    delete shaderManager;
    shaderManager = nullptr;
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = nullptr;
    textureLoadScale = 0.0f;
    SetScriptFileReader(nullptr);
    g_fileManager = nullptr;
    delete files;
    files = nullptr;
    r->Close();
    delete r;
    r = nullptr;
    render = nullptr;
    window.reset();
    ASSERT_EQ(chdir("/"), 0);
}
