/*
 * Adapts the current renderer and cFont to the function table through which the console draws.
 * ConsoleScreenSize answers 0 while there is no renderer; ConsoleSprite uses `render` without a
 * test, so one must exist by then.
 */
#include "render/ConsoleDrawing.h"

#include "foundation/console/ConsoleDrawing.h"
#include "render/Font.h"
#include "render/Render.h"

namespace
{
int ConsoleScreenSize(int* width, int* height)
{
    if (!render)
        return 0;
    *width = render->m_config.nWidth;
    *height = render->m_config.nHeight;
    return 1;
}

void ConsoleSprite(const float rect[4], const float uv[4], int shader, uint32_t colour)
{
    tRenderRect area{rect[0], rect[1], rect[2], rect[3]};
    tTextureRect mapping{uv[0], uv[1], uv[2], uv[3]};
    render->DrawSprite(area, mapping, shader, colour);
}

float ConsoleLineHeight(const cFont* font)
{
    // m_fLineGap is left out: a 16 pixel cell at scale 1.5 gives 24.
    return font->m_fCellHeight * font->m_fScaleY;
}

float ConsoleTextWidth(const cFont* font, const char* text)
{
    return font->GetTextWidth(text);
}

void ConsoleText(cFont* font, float x, float y, uint32_t colour, const char* text)
{
    // The colour belongs to the font, so it is put back for the font's other users.
    const uint32_t saved = font->m_colour;
    font->m_colour = colour;
    font->Text(x, y, text);
    font->m_colour = saved;
}

const tConsoleDrawing kRenderConsoleDrawing = {ConsoleScreenSize, ConsoleSprite, ConsoleLineHeight,
                                               ConsoleTextWidth, ConsoleText};
} // namespace

void InstallConsoleDrawing()
{
    SetConsoleDrawing(&kRenderConsoleDrawing);
}
