#pragma once
// cFont: a bitmap font: one shader whose texture holds the character cells, a table of glyphs for
// the characters 33 to 127 and the metrics to lay out text. Text is drawn as one screen-space
// sprite per character through the renderer's DrawSprite, so a text of one font is a single
// batch of the draw queue, clipped by the 2D clipping rectangle. It draws in 2D at pixel
// positions and in 3D at world positions projected with the renderer's camera.
//
// What it promises:
// - A font file is outside input: the whole header is checked (the shader name ends inside the
//   file, the seven values follow it, the texture is at least 2 x 2) before the shader is
//   loaded; a short, unterminated or wrong file answers -1 and leaves the font as it was.
// - A reload gives the old shader back once the new one has loaded.
// - Formatted text is cut at 1279 characters, never overrun; bytes above 127 are ignored.
// - 3D drawing changes the scales only for the call: they are restored in every case.
// Callers set m_fScaleX, m_fScaleY, m_colour and m_fSize3D directly around their drawing.
// Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

struct tFontGlyph
{
    uint16_t x;      // the cell's left edge in the texture, texels
    uint16_t y;      // the cell's top edge
    uint8_t left;    // pixels the cell is drawn left of the pen
    uint8_t width;   // advance in pixels; 0: no glyph
};

inline constexpr int FONT_FIRST_CHAR = 33;
inline constexpr int FONT_LAST_CHAR = 127;
inline constexpr int FONT_GLYPHS = 100;
inline constexpr int FONT_TEXT_SIZE = 1280;

class cFont
{
public:
    cFont();
    virtual ~cFont();
    cFont(const cFont&) = delete;
    cFont& operator=(const cFont&) = delete;

    // 1 loaded; 0 when the file cannot be opened or its shader cannot be loaded; -1 when the
    // file is not a font file (wrong magic, short or broken header).
    int Load(const char* name);
    // The same from an opened file (the caller keeps and deletes it).
    int LoadFromFile(class cFile* file);

    // --- 2D, at pixel positions (the pen is the cell's top-left corner) ---
    void Char(float x, float y, int character);
    void Text(float x, float y, const char* text);
    void TextF(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // --- widths and wrapping ---
    float GetCharWidth(int character) const;
    float GetTextWidth(const char* text) const;
    // Where the text must be broken to fit the width: 1 when it all fits (position = its
    // length), else 0 with position at the last space before the overflow, or at the
    // character that did not fit.
    int Check(const char* text, float width, int* position) const;
    // The same, and the width GetTextWidth gives the part before the break (the whole text when
    // it fits), summed in the same walk and order: a caller that lays the part out as a text of
    // its own needs no second measure.
    int Check(const char* text, float width, int* position, float* partWidth) const;

    // --- 3D, at world positions ---
    void Char3D(const cVector3& position, int character);
    void Text3D(const cVector3& position, const char* text);
    void TextF3D(float x, float y, float z, const char* format, ...) __attribute__((format(printf, 5, 6)));

    int32_t m_nShader;
    float m_fCellWidth;
    float m_fCellHeight;
    float m_fSpaceWidth;
    float m_fSpacing;
    float m_fLineGap;
    float m_fScaleX;
    float m_fScaleY;
    uint32_t m_colour;
    float m_fSize3D;
    int32_t m_nTextureWidth;
    int32_t m_nTextureHeight;
    tFontGlyph m_glyphs[FONT_GLYPHS];

private:
    // One glyph's sprite at the pen; du, dv: one over the texture's size minus one.
    void DrawGlyph(float x, float y, const tFontGlyph& glyph, float du, float dv);
    // The screen position and the scale factors of a world point; false when it lies in front
    // of the near plane (or there is no renderer).
    bool Project(const cVector3& position, float* sx, float* sy, float* fx, float* fy) const;
};
