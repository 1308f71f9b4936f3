/*
 * Gives a light test its input bytes, its texture surface and its globals. A list of lights
 * becomes a byte block, which can be spliced into an existing level's light chunk, so a loader
 * meets chosen lights in an otherwise unchanged level. The render class keeps uploaded pages as
 * bytes, and a lock hands out a pointer straight into them, so what a caller writes is what a
 * later texel read returns. The engine scope swaps two globals while it lives, so code that
 * reaches the lights through them has to run inside it.
 */
#pragma once
// Helpers of the light tests: static light blocks written field by field, and a shader and
// texture stand-in whose light-map textures are plain texel arrays of 16 or 32 bits that can be
// locked, written and read back.

#include "WorldTestSupport.h"
#include "world/light/LightEngine.h"

#include <cstring>
#include <map>
#include <vector>

namespace worldtest
{
struct tTestLight
{
    int m_type = LIGHT_POINT_RADIAL;
    cVector3 m_position{0, 0, 0};
    float m_colour[4] = {1, 1, 1, 1};
    float m_radius = 100.0f;
    int m_style = 0;
    int m_on = 0;
    int m_appearance = 0;
    std::vector<std::pair<int, int>> m_links; // surface, bit
    // Written for spot lights only; m_direction goes out for spot and directional lights. Other
    // types drop these values silently.
    float m_hotspot = 30.0f, m_falloff = 15.0f;
    cVector3 m_direction{0, -1, 0};
};

// Appends sizeof(T) raw bytes in host order, so the argument's type fixes the field width. That is
// why callers cast to int32_t: a bare size() would write eight bytes on a 64-bit build.
template <class T> void PutValue(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// The static light block: ambient, count, then type and record per light.
inline std::vector<uint8_t> MakeLightBlock(const std::vector<tTestLight>& lights,
                                           const float ambient[4] = nullptr)
{
    std::vector<uint8_t> out;
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i)
        PutValue(out, (ambient ? ambient : grey)[i]);
    PutValue(out, (int32_t)lights.size());
    for (const tTestLight& l : lights)
    {
        PutValue(out, (int32_t)l.m_type);
        PutValue(out, l.m_position);
        for (float c : l.m_colour)
            PutValue(out, c);
        PutValue(out, l.m_radius);
        PutValue(out, (int32_t)l.m_style);
        PutValue(out, (int32_t)l.m_on);
        PutValue(out, (int32_t)l.m_appearance);
        PutValue(out, (int32_t)0);
        // The link count precedes the pairs because the record has no other length; a light with
        // two links gets 16 bytes of pairs after this count.
        PutValue(out, (int32_t)l.m_links.size());
        for (auto [s, b] : l.m_links)
        {
            PutValue(out, (int32_t)s);
            PutValue(out, (int32_t)b);
        }
        // The tail depends on the type: a direction alone, or two floats and then a direction.
        // Other types end at their links.
        if (l.m_type == LIGHT_DIRECTIONAL)
            PutValue(out, l.m_direction);
        else if (l.m_type == LIGHT_POINT_SPOT)
        {
            PutValue(out, l.m_hotspot);
            PutValue(out, l.m_falloff);
            PutValue(out, l.m_direction);
        }
    }
    return out;
}

// A level file whose LIGHT chunk carries the given static light block instead of its own.
inline std::vector<uint8_t> ReplaceLightBlock(const std::vector<uint8_t>& level,
                                              const std::vector<uint8_t>& block)
{
    auto chunks = SplitChunks(level);
    // A reference into chunks, so the edits below are what the final loop copies out.
    std::vector<uint8_t>& light = chunks[CHUNK_LIGHT];
    int32_t n, p, w, h;
    memcpy(&n, light.data(), 4);
    memcpy(&p, light.data() + 4, 4);
    memcpy(&w, light.data() + 8, 4);
    memcpy(&h, light.data() + 12, 4);
    // Length of what precedes the light block. With n = 2, p = 1 and 4 by 4 pages it is 24 + 128 +
    // 64 = 216; with n = 0 only the 24 bytes remain.
    const size_t head = 24 + (n ? (size_t)n * 64 + (size_t)p * w * h * 4 : 0);
    // Cuts off the old block with its size field, so the new size lands directly behind the kept
    // part.
    light.resize(head);
    PutValue(light, (int32_t)block.size());
    light.insert(light.end(), block.begin(), block.end());
    std::vector<std::pair<int, std::vector<uint8_t>>> ordered;
    ordered.emplace_back(CHUNK_INFO, chunks[CHUNK_INFO]);
    for (auto& [kind, bytes] : chunks)
        if (kind != CHUNK_INFO)
            ordered.emplace_back(kind, bytes);
    return JoinChunks(ordered);
}

// Light-map textures as texel arrays of the page size. Every page made gets a texture of the
// configured depth holding the page converted to it.
class cTexelRender : public cRecordingRender
{
public:
    struct tTexture
    {
        int m_bits = 32;
        int m_width = 0, m_height = 0;
        std::vector<uint8_t> m_texels;
        bool m_locked = false;
        // Counts granted locks only; a refused lock leaves it alone.
        int m_locks = 0;
        // Returns the raw texel, with a 16-bit one widened and not expanded to 8 bits a channel.
        // The coordinates must lie inside the page.
        uint32_t At(int x, int y) const
        {
            if (m_bits == 16)
            {
                uint16_t v;
                memcpy(&v, &m_texels[((size_t)y * m_width + x) * 2], 2);
                return v;
            }
            uint32_t v;
            memcpy(&v, &m_texels[((size_t)y * m_width + x) * 4], 4);
            return v;
        }
    };

    int LoadLightMap(const uint32_t* texels, int width, int height) override
    {
        const int slot = cRecordingRender::LoadLightMap(texels, width, height);
        tTexture& t = m_textures[slot];
        t.m_bits = m_bits;
        t.m_width = width;
        t.m_height = height;
        t.m_texels.assign((size_t)width * height * (m_bits / 8), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t v = texels[(size_t)y * width + x];
                if (m_bits == 16)
                {
                    // Packs to 5-6-5 by dropping low bits: 0xff8040 gives 31, 32 and 8, which is
                    // 0xfc08.
                    const uint16_t c = (uint16_t)((((v >> 16) & 0xff) >> 3) << 11 |
                                                  (((v >> 8) & 0xff) >> 2) << 5 | ((v & 0xff) >> 3));
                    memcpy(&t.m_texels[((size_t)y * width + x) * 2], &c, 2);
                }
                else
                {
                    // The top byte is dropped, so comparisons against the source page must mask it
                    // too.
                    const uint32_t c = v & 0xffffff;
                    memcpy(&t.m_texels[((size_t)y * width + x) * 4], &c, 4);
                }
            }
        return slot;
    }
    int GetLightMapBits(int slot) override
    {
        auto it = m_textures.find(slot);
        return it == m_textures.end() ? 0 : it->second.m_bits;
    }
    int LockLightMap(int slot, const int32_t* rect, uint8_t** bits, int* pitch) override
    {
        auto it = m_textures.find(slot);
        // A second lock without an unlock between fails, which exposes unbalanced callers.
        if (it == m_textures.end() || it->second.m_locked || m_failLocks)
            return 0;
        tTexture& t = it->second;
        t.m_locked = true;
        ++t.m_locks;
        *pitch = t.m_width * (t.m_bits / 8);
        *bits = t.m_texels.data() + (size_t)rect[1] * *pitch + (size_t)rect[0] * (t.m_bits / 8);
        return 1;
    }
    int UnlockLightMap(int slot) override
    {
        auto it = m_textures.find(slot);
        if (it == m_textures.end() || !it->second.m_locked)
            return 0;
        it->second.m_locked = false;
        return 1;
    }
    int ExecuteShaderBuffer(const char* text) override
    {
        m_scripts.push_back(text);
        return 1;
    }

    // Read when a page is uploaded; textures already made keep their own depth.
    int m_bits = 32;
    // Nonzero makes each lock fail, to drive a caller's failure path.
    int m_failLocks = 0;
    std::map<int, tTexture> m_textures;
    std::vector<std::string> m_scripts;
};

// Installs an engine as the level's light services for a scope (g_lightEngine too).
class cEngineScope
{
public:
    cEngineScope() : m_savedServices(g_bspLightServices), m_savedEngine(g_lightEngine)
    {
        g_bspLightServices = &m_engine;
        g_lightEngine = &m_engine;
    }
    ~cEngineScope()
    {
        // Runs before m_engine is destroyed, so the globals do not point at a dead engine, and
        // nested scopes unwind to the outer one.
        g_bspLightServices = m_savedServices;
        g_lightEngine = m_savedEngine;
    }
    cLightEngine m_engine;

private:
    cBspLightServices* m_savedServices;
    cLightEngine* m_savedEngine;
};
} // namespace worldtest
