// Tears down what the app's on-screen test fixtures build: the shader and texture managers, the
// script file reader, the demo file manager, the renderer and its window, then leaves the
// fixture's working folder.
#pragma once

#include "foundation/file/FileManager.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "support/GLWindow.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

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
