#pragma once
// What the HUD's own files share: the screen size, the font file, the colours and the bounded
// text copy.

#include "render/Render.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class cObjTeam;

namespace hud
{
inline constexpr const char* kFontName = "Fonts\\verdanafont10_16.fnt";

inline constexpr uint32_t kBlack = 0xFF000000;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kPanelText = 0xFFC3BC69;
inline constexpr uint32_t kGreen = 0xFF45DC90;
inline constexpr uint32_t kBoxFill = 0x55000000;

// W and H: the renderer's screen size in pixels (0 without a renderer).
inline float ScreenWidth()
{
    return render ? float(render->m_config.nWidth) : 0.0f;
}
inline float ScreenHeight()
{
    return render ? float(render->m_config.nHeight) : 0.0f;
}

// Copies at most limit characters of the text (which need not be terminated within its own
// field of sourceSize bytes) into a field of size bytes, always terminated.
inline void CopyText(char* field, size_t size, const char* text, size_t sourceSize, size_t limit)
{
    size_t n = text ? strnlen(text, sourceSize) : 0;
    if (n > limit)
        n = limit;
    if (n > size - 1)
        n = size - 1;
    if (n)
        memcpy(field, text, n);
    field[n] = 0;
}

// The player's team on the game server, or null (no server, or not a single-player mission).
cObjTeam* ServerTeam();

// A sprite of the whole texture.
inline void Sprite(float x0, float y0, float x1, float y1, int shader, uint32_t colour)
{
    tRenderRect rect{x0, y0, x1, y1};
    tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
    render->DrawSprite(rect, uv, shader, colour);
}
} // namespace hud
