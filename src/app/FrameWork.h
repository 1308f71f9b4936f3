#pragma once
// cFrameWork: the layer of the application object between the shell (cApplication) and the
// game (cGameApp): it brings up the renderer and everything drawn with it.
//
// So far it holds the shader share of the start: the texture load budget, every shader script
// file the file manager finds run once (a path seen before is skipped), the renderer's three
// shaders loaded in one session; and the application's small font. Main thread only.

#include "foundation/app/Application.h"
#include "foundation/common/List.h"

class cFont;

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

    // Sets the texture manager's load budget (32,768,000 bytes), runs every ".script" file once
    // ("Loading shaders : '%s'" / "Skiping shaders : ..." on channel 31), then loads
    // "LineShader", "TriangleShader" and "WireShader" in one session for the renderer. The
    // shader manager must exist.
    void LoadShaderScripts();
    // The application font, "Fonts\fontsmall.fnt"; 1 when it loaded (the font exists either
    // way and draws nothing when it did not).
    int LoadFonts();
    // Gives the fonts back (before the shaders go).
    void FreeFonts();

    // The application's small font, borrowed by the console and the debug drawing.
    cFont* m_pFont;

private:
    cList<char*>* m_shaderPaths;
};
