#pragma once
// The 2D drawing steps of the view effects' overlays, in screen pixels through the renderer's
// queued primitives: bars, sprites, lines and triangles. Internal to the view effects.

#include <cstdint>

namespace fxeye
{
void Bar(float x0, float y0, float x1, float y1, uint32_t colour);
void Sprite(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            int shader, uint32_t colour);
void Line(float x0, float y0, float x1, float y1, uint32_t colour);
void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour);
// The quad a-b-c-d as the two triangles (a, b, c) and (a, c, d).
void Quad(const float a[2], const float b[2], const float c[2], const float d[2], uint32_t colour);
// Float channels 0..1 to an ARGB word: each times 255, truncated, kept within a byte.
uint32_t Colour(float a, float r, float g, float b);
} // namespace fxeye
