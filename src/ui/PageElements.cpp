/*
 * Feeds a page's text lines to a viewer and loads its picture shaders in one shared bracket, which
 * PictureCells opens on demand and Close or the destructor ends.
 */
#include "ui/PageElements.h"

#include "render/ShaderManager.h"
#include "ui/PageScript.h"
#include "ui/Scroller.h"

bool ReadPageTextBlock(cPageScript& page, cTextViewer* viewer)
{
    cPageScript::tPiece piece;
    while (page.NextLine(&piece))
    {
        // The '>' line is consumed but not added to the viewer.
        if (piece.text[0] == '>')
            return true;
        viewer->AddTextLine(cPageScript::Terminate(piece));
    }
    return false;
}

tTexStruct cPageShaderBracket::PictureCells(const std::string& shader, int textureSize, float width,
                                            float height)
{
    int slot = -1;
    if (shaderManager)
    {
        if (!m_open)
        {
            shaderManager->BeginShadersLoad();
            m_open = true;
        }
        shaderManager->BeginShadersLoad();
        slot = shaderManager->LoadShader(shader.c_str());
        shaderManager->EndShadersLoad();
    }
    tTexStruct table;
    for (auto& row : table.cell)
        for (tImageCell& c : row)
            c = tImageCell{-1, -1, -1.0f, -1.0f};
    table.cell[0][0] = tImageCell{slot, textureSize, width, height};
    return table;
}

void cPageShaderBracket::Close()
{
    if (!m_open)
        return;
    // Cleared before EndShadersLoad: if that throws, the destructor must not end the bracket a
    // second time.
    m_open = false;
    if (shaderManager)
        shaderManager->EndShadersLoad();
}

cPageShaderBracket::~cPageShaderBracket()
{
    // An exception leaving a destructor would terminate the program.
    try
    {
        Close();
    }
    catch (...)
    {
    }
}
