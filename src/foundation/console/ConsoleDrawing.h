#pragma once
// What the console asks of the renderer and the fonts to draw itself. The console lies below the
// render layer, so it draws through this table, which the program fills in once at start-up (the
// render layer's InstallConsoleDrawing). Until then, or while the answers say there is no screen,
// the console draws nothing. The font is the render layer's cFont, opaque here. Main thread only.

#include <cstdint>

class cFont;

struct tConsoleDrawing
{
    // The screen's size in pixels into width and height: 1, or 0 when there is nothing to draw on.
    int (*GetScreenSize)(int* width, int* height);
    // A textured rectangle: rect is left, top, right, bottom in pixels; uv the texture's left,
    // top, right, bottom.
    void (*DrawSprite)(const float rect[4], const float uv[4], int shader, uint32_t colour);
    // The height of one line of the font (its cell height at its scale).
    float (*LineHeight)(const cFont* font);
    float (*TextWidth)(const cFont* font, const char* text);
    // The text in the colour; the font's own colour is as it was afterwards.
    void (*Text)(cFont* font, float x, float y, uint32_t colour, const char* text);
};

// Set once at start-up; null takes the table away.
void SetConsoleDrawing(const tConsoleDrawing* drawing);
const tConsoleDrawing* GetConsoleDrawing();
