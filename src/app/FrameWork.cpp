#include "app/FrameWork.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"

#include <cctype>
#include <cstring>
#include <string>

cFrameWork::cFrameWork() : m_pFont(nullptr), m_shaderPaths(nullptr) {}

cFrameWork::~cFrameWork()
{
    GUARD("cFrameWork::~cFrameWork");
    ShaderRegisterEnd();
    FreeFonts();
    UNGUARD;
}

void cFrameWork::ShaderRegisterBegin()
{
    GUARD("cFrameWork::ShaderRegisterBegin");
    ShaderRegisterEnd();
    m_shaderPaths = SNEW cList<char*>(16, 16);
    UNGUARD;
}

int cFrameWork::ShaderRegisterName(const char* path)
{
    GUARD("cFrameWork::ShaderRegisterName");
    if (!path)
        return 0;
    if (!m_shaderPaths)
        m_shaderPaths = SNEW cList<char*>(16, 16);
    char* kept = sstrdup(path);
    for (char* c = kept; *c; ++c)
        *c = *c == '\\' ? '/' : (char)toupper((unsigned char)*c);
    for (int i = 0; i < m_shaderPaths->Count(); ++i)
        if (strcmp(*m_shaderPaths->Get(i), kept) == 0)
        {
            SFREE(kept);
            return 0;
        }
    m_shaderPaths->Add(kept);
    return 1;
    UNGUARD;
}

void cFrameWork::ShaderRegisterEnd()
{
    GUARD("cFrameWork::ShaderRegisterEnd");
    if (!m_shaderPaths)
        return;
    for (int i = 0; i < m_shaderPaths->Count(); ++i)
        SFREE(*m_shaderPaths->Get(i));
    SDELETE(m_shaderPaths);
    m_shaderPaths = nullptr;
    UNGUARD;
}

void cFrameWork::LoadShaderScripts()
{
    GUARD("cFrameWork::LoadShaderScripts");
    // The textures the game loads at start-up are expected to take this much memory.
    if (textureManager)
        textureManager->SetLoadMemoryAmount(32768000);
    if (!shaderManager)
        return;
    // The scripts only define functions; nothing needs the list of their names.
    shaderManager->m_bNoNameList = 1;
    ShaderRegisterBegin();
    if (g_fileManager)
        for (const char* found = g_fileManager->FindFirst(".script"); found; found = g_fileManager->FindNext())
        {
            // The search's text lives only until its next call; running a script reads files.
            const std::string path = found;
            if (ShaderRegisterName(path.c_str()))
            {
                LogPrintf(LOG_DATA, "Loading shaders : '%s'\n", path.c_str());
                shaderManager->ExecuteScript(path.c_str());
            }
            else
                LogPrintf(LOG_DATA, "Skiping shaders : '%s' (already found a file with same name)\n", path.c_str());
        }
    ShaderRegisterEnd();

    shaderManager->BeginShadersLoad();
    const int line = shaderManager->LoadShader("LineShader");
    const int triangle = shaderManager->LoadShader("TriangleShader");
    const int wire = shaderManager->LoadShader("WireShader");
    shaderManager->EndShadersLoad();
    if (render)
    {
        render->SetLineShader(line);
        render->SetTriangleShader(triangle);
        render->SetWireShader(wire);
    }
    UNGUARD;
}

int cFrameWork::LoadFonts()
{
    GUARD("cFrameWork::LoadFonts");
    if (!m_pFont)
        m_pFont = SNEW cFont();
    return m_pFont->Load("Fonts\\fontsmall.fnt") == 1;
    UNGUARD;
}

void cFrameWork::FreeFonts()
{
    GUARD("cFrameWork::FreeFonts");
    if (m_pFont)
    {
        SDELETE(m_pFont);
        m_pFont = nullptr;
    }
    UNGUARD;
}
