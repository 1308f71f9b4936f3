#pragma once
// What the light benchmarks share: light-map textures as 32-bit texel arrays, lockable by
// rectangle, so that the light engine uploads nothing.
#include "world/bsp/BspServices.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchlight
{
// Light-map textures as 32-bit texel arrays, lockable by rectangle.
class cArrayTextures : public cBspRenderServices
{
public:
    void BeginShadersLoad() override {}
    void EndShadersLoad() override {}
    int LoadShader(const char*) override { return -1; }
    int DeleteShader(int) override { return 0; }
    int CastShadows(int) override { return 1; }
    int GetBlend(int) override { return 0; }
    int GetMaterial(int) override { return 0; }
    int LoadLightMap(const uint32_t* texels, int width, int height) override
    {
        m_pages.emplace_back(texels, texels + (size_t)width * height);
        m_width = width;
        return (int)m_pages.size() - 1;
    }
    void DeleteTexture(int) override {}
    int GetLightMapBits(int slot) override
    {
        return slot >= 0 && slot < (int)m_pages.size() ? 32 : 0;
    }
    int LockLightMap(int slot, const int32_t* rect, uint8_t** bits, int* pitch) override
    {
        *pitch = m_width * 4;
        *bits =
            reinterpret_cast<uint8_t*>(m_pages[slot].data() + (size_t)rect[1] * m_width + rect[0]);
        return 1;
    }
    int UnlockLightMap(int) override { return 1; }
    std::vector<std::vector<uint32_t>> m_pages;
    int m_width = 0;
};
} // namespace benchlight
