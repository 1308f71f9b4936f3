/*
 * Measures text from a font's glyph table without drawing it. UiBreakText walks the text once,
 * summing advances, and stops at the first character that would pass the width, so a caller wraps
 * a long text by calling again from behind the break. UiTextOverhang looks only at the first
 * character that is not a space.
 */
#include "ui/TextBreak.h"

#include "render/Font.h"

int UiBreakText(const cFont* font, const char* text, float width, int* position, float* partWidth)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    // GetTextWidth's terms in its order, so that the part's width is its sum exactly.
    const float scale = font ? font->m_fScaleX : 0.0f;
    const float spacing = font ? font->m_fSpacing : 0.0f;
    const float spaceTerm = font ? (font->m_fSpaceWidth + spacing) * scale : 0.0f;
    int at = 0, lastSpace = -1;
    float sum = 0.0f, atSpace = 0.0f;
    for (;; ++at)
    {
        const int c = p[at];
        if (c == 0)
        {
            if (position)
                *position = at;
            if (partWidth)
                *partWidth = sum;
            return 1;
        }
        float term = 0.0f;
        if (c == ' ')
        {
            // Noted before the width test, so a space that itself overflows is a valid break.
            lastSpace = at;
            atSpace = sum;
            term = spaceTerm;
        }
        else if (font && c >= FONT_FIRST_CHAR && c <= FONT_LAST_CHAR)
            term = (float(font->m_glyphs[c - FONT_FIRST_CHAR].width) + spacing) * scale;
        // With every character 10 wide, "ab cd" in a width of 35 overflows at c (30 + 10) and
        // breaks at position 2 with part width 20. In a width of 15 there is no space yet, so it
        // breaks at 1 with part width 10.
        if (sum + term > width)
        {
            if (position)
                *position = lastSpace != -1 ? lastSpace : at;
            if (partWidth)
                *partWidth = lastSpace != -1 ? atSpace : sum;
            return 0;
        }
        sum += term;
    }
}

float UiTextOverhang(const cFont* font, const char* text)
{
    if (!font || !text)
        return 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        if (*p == ' ')
            continue;
        if (*p < FONT_FIRST_CHAR || *p > FONT_LAST_CHAR)
            return 0.0f;
        const tFontGlyph& g = font->m_glyphs[*p - FONT_FIRST_CHAR];
        return g.width ? float(g.left) * font->m_fScaleX : 0.0f;
    }
    return 0.0f;
}
