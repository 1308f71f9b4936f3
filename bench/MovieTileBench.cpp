// The movie player's upload of one 640 x 480 picture into its six 256 x 256 tiles (the three by
// two grid of 254-pixel insides with their one-texel borders, 32-bit texels) beside libswscale
// converting the same bottom-up BGR24 picture to BGRA into one buffer, the reference. Prints
// ours / reference (target: at most 2).
// Then a frame without upload: DoRender(0) of a loaded 640 x 480 movie on a renderer whose queue
// is only emptied, beside the same six sprites handed to DrawSprite directly (target: at most
// 1.1).
#include "MovieMaker.h"
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "foundation/debug/Log.h"
#include "menu/media/MoviePlayer.h"
#include "render/ShaderManager.h"

extern "C"
{
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSide = cMoviePlayer::kTileSide;
constexpr int kInner = cMoviePlayer::kTileInner;
constexpr int kAcross = (kWidth + kInner - 1) / kInner;
constexpr int kDown = (kHeight + kInner - 1) / kInner;

void TileUpload(benchmark::State& state)
{
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (uint8_t& b : frame)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    std::vector<uint32_t> tiles(size_t(kAcross) * kDown * kSide * kSide);
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);

    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
    {
        state.SkipWithError("libswscale has no BGR24 to BGRA conversion");
        return;
    }
    // The picture comes bottom-up: the reference reads it upwards too.
    const uint8_t* src[1] = {frame.data() + size_t(kHeight - 1) * kWidth * 3};
    const int srcStride[1] = {-kWidth * 3};
    uint8_t* dst[1] = {bgra.data()};
    const int dstStride[1] = {kWidth * 4};

    zrbench::Compare(
        state, 20, 20,
        [&]
        {
            for (int j = 0; j < kDown; ++j)
                for (int i = 0; i < kAcross; ++i)
                {
                    const int w = std::min(kInner, kWidth - i * kInner);
                    const int h = std::min(kInner, kHeight - j * kInner);
                    cMoviePlayer::CopyImage(&tiles[size_t(i + j * kAcross) * kSide * kSide],
                                            kSide * 4, 32, frame.data(), kWidth, kHeight,
                                            i * kInner, j * kInner, w, h);
                }
            benchmark::DoNotOptimize(tiles.data());
            benchmark::ClobberMemory();
        },
        [&]
        {
            sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
            benchmark::DoNotOptimize(bgra.data());
            benchmark::ClobberMemory();
        });
    sws_freeContext(sws);
    // Both sides must have produced the same picture (the tiles' insides against the buffer).
    for (int y = 0; y < kHeight; y += 37)
        for (int x = 0; x < kWidth; x += 29)
        {
            const int i = x / kInner, j = y / kInner;
            const uint32_t t =
                tiles[size_t(i + j * kAcross) * kSide * kSide + size_t(y - j * kInner + 1) * kSide +
                      size_t(x - i * kInner + 1)];
            const uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
            const uint32_t r = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            if ((t & 0xFFFFFFu) != r)
            {
                state.SkipWithError("the tiles do not hold the picture the reference made");
                return;
            }
        }
    state.counters["target"] = 2.0;
}

// A loaded movie's frame without upload beside the same six sprites drawn directly.
void DrawTiles(benchmark::State& state, cMoviePlayer& player, uibench::cDiscardRender& discard)
{
    // The reference: the six rectangles and texture corners the player draws, made once.
    struct tSprite
    {
        tRenderRect rect;
        tTextureRect uv;
        int shader;
    };
    std::vector<tSprite> sprites;
    for (int j = 0; j < player.GetTilesDown(); ++j)
        for (int i = 0; i < player.GetTilesAcross(); ++i)
        {
            const float tw = float(player.GetTileWidth(i)), th = float(player.GetTileHeight(j));
            tSprite s;
            s.rect = {float(i * kInner), float(j * kInner), float(i * kInner) + tw - 2.0f,
                      float(j * kInner) + th - 2.0f};
            s.uv = {1.0f / 256.0f, 1.0f / 256.0f, tw / 256.0f - 1.0f / 256.0f,
                    th / 256.0f - 1.0f / 256.0f};
            s.shader = player.GetTileShader(i, j);
            sprites.push_back(s);
        }
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            player.DoRender(0);
            discard.Flush();
        },
        [&]
        {
            for (const tSprite& s : sprites)
            {
                // DrawSprite clips its arguments in place, as the player's own copies are.
                tRenderRect rect = s.rect;
                tTextureRect uv = s.uv;
                render->DrawSprite(rect, uv, s.shader, 0xFFFFFFFFu);
            }
            discard.Flush();
        });
}

void TileDraw(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zr_movietilebench_" + std::to_string(getpid()) + ".avi"))
                                 .string();
    tMovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = 2;
    spec.withSound = 0;
    std::string error;
    if (!WriteMovie(path.c_str(), spec, &error))
    {
        state.SkipWithError(("movie: " + error).c_str());
        return;
    }
    // The tile shaders' textures are not made here; their refusals stay out of the table.
    SetLogOutputs(0);
    uibench::cDiscardRender discard;
    // Tile shaders without textures, so that the sprites are queued as the game's would be.
    cShaderManager* savedShaders = shaderManager;
    shaderManager = new cShaderManager();
    shaderManager->LoadTextures(0);
    {
        cMoviePlayer player;
        if (!player.RenderFile(path.c_str(), 0))
            state.SkipWithError("the movie did not load");
        else if (player.GetTilesAcross() * player.GetTilesDown() != kAcross * kDown ||
                 player.GetTileShader(0, 0) < 0)
            state.SkipWithError("the movie has not its six tiles with shaders");
        else
        {
            player.SetPositions(0, 0, kWidth, kHeight);
            DrawTiles(state, player, discard);
        }
    }
    delete shaderManager;
    shaderManager = savedShaders;
    std::remove(path.c_str());
    state.counters["target"] = 1.1;
}
} // namespace

BENCHMARK(TileUpload)->Name("BM_MovieTileUpload")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(TileDraw)->Name("BM_MovieTileDraw")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
