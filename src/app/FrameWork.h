#pragma once
// cFrameWork: the layer of the application object between the shell (cApplication) and the
// game (cGameApp): it brings up the renderer and everything drawn with it.
//
// So far it holds the shader share of the start: every shader script file the file manager
// finds is run once (a path seen before is skipped), then the renderer's three shaders are
// loaded in one session. Main thread only.

#include "foundation/app/Application.h"
#include "foundation/common/List.h"

class cFrameWork : public cApplication
{
public:
    cFrameWork();
    ~cFrameWork() override;

    // The list of shader script paths already run: Begin empties it; Name keeps the path
    // upper-cased with '\' turned into '/' and answers 1 when no kept path equals it, else 0;
    // End frees the list.
    void ShaderRegisterBegin();
    int ShaderRegisterName(const char* path);
    void ShaderRegisterEnd();

    // Runs every ".script" file once ("Loading shaders : '%s'" / "Skiping shaders : ..." on
    // channel 31), then loads "LineShader", "TriangleShader" and "WireShader" in one session
    // for the renderer. Runs after the texture manager's load budget is set; the shader manager
    // must exist.
    void LoadShaderScripts();

private:
    cList<char*>* m_shaderPaths;
};
