/*
 * Plays a movie as a grid of textured sprites. The media graph hands each decoded picture to
 * cGrabCallback on its streaming thread, which copies it into m_frameBuffer; the render thread
 * cuts that buffer into tiles, writes them to textures and draws them. m_frameRequest passes the
 * one buffer to and fro: at 1 the streaming thread may fill it, at 0 the render thread may read
 * it. RenderFile must succeed first, then SetPositions gives the scale, Play starts the graph and
 * Update has to be called for each frame. PlayMovie goes through this whole sequence and returns
 * when the movie ends or a key is pressed.
 */
#include "menu/media/MoviePlayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "platform/Media.h"
#include "platform/Time.h"
#include "render/Pass.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The one movie PlayMovie runs at a time.
cMoviePlayer* g_movieCurrent = nullptr;

// The first texture of a shader's first stage, or -1.
int MovieShaderTextureSlot(int shader)
{
    // Each link down to the texture is tested, so a shader that did not load gives -1 and DoRender
    // skips the upload of that tile.
    cShader* s = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    if (!s || s->m_nPasses[0] < 1 || !s->m_pass[0][0] || s->m_pass[0][0]->m_nStages < 1 ||
        s->m_pass[0][0]->m_stage[0].nTextures < 1)
        return -1;
    return s->m_pass[0][0]->m_stage[0].texture[0];
}

// Appends to a bounded text; false (and nothing appended) when it would not fit.
bool MovieTextAppend(char* text, size_t size, size_t& used, const char* format, int a, int b)
{
    // snprintf returns the length the text would need without its closing zero, so a result equal
    // to the space left is already too long: 10 free bytes hold 9 characters. The cut piece is
    // then removed by ending the text at its old length.
    const int n = snprintf(text + used, size - used, format, a, b);
    if (n < 0 || size_t(n) >= size - used)
    {
        text[used] = 0;
        return false;
    }
    used += size_t(n);
    return true;
}
// One texel row of the picture: the inner run of w pixels from src, with its left and right
// neighbours, into texels 0 .. w + 1.
void MovieRow32(uint32_t* out, const uint8_t* src, const uint8_t* left, const uint8_t* right, int w)
{
    // Bytes come as blue, green, red and go out as 0xAARRGGBB with full alpha: 10, 20, 30 in hex
    // gives 0xFF302010.
    auto texel = [](const uint8_t* bgr)
    { return 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]); };
    out[0] = texel(left);
    uint32_t* o = out + 1;
    int c = 0;
    // Four pixels from three little-endian words at a time.
    for (; c + 4 <= w; c += 4, src += 12, o += 4)
    {
        // Twelve bytes hold four pixels. Word a has pixel 0 and the blue of pixel 1, b the rest of
        // pixel 1 with the blue and green of pixel 2, and d the red of pixel 2 with pixel 3.
        // memcpy is used because a run starting at a multiple of three bytes need not be aligned
        // for a 32-bit read.
        uint32_t a, b, d;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + 4, 4);
        std::memcpy(&d, src + 8, 4);
        o[0] = 0xFF000000u | (a & 0xFFFFFFu);
        o[1] = 0xFF000000u | a >> 24 | (b & 0xFFFFu) << 8;
        o[2] = 0xFF000000u | b >> 16 | (d & 0xFFu) << 16;
        o[3] = 0xFF000000u | d >> 8;
    }
    // The one to three pixels left over go singly, so nothing past the run is read.
    for (; c < w; ++c, src += 3)
        *o++ = texel(src);
    out[w + 1] = texel(right);
}

// The same row layout in 16 bits, with 5 bits of red, 6 of green and 5 of blue: pure red, 255, 0,
// 0, becomes 0xF800.
void MovieRow16(uint16_t* out, const uint8_t* src, const uint8_t* left, const uint8_t* right, int w)
{
    auto texel = [](const uint8_t* bgr)
    { return uint16_t(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3)); };
    out[0] = texel(left);
    for (int c = 0; c < w; ++c, src += 3)
        out[1 + c] = texel(src);
    out[w + 1] = texel(right);
}
} // namespace

// Runs on the graph's streaming thread. The player pointer is atomic because the destructor clears
// it from another thread; with no player the sample is dropped, and S_OK is returned either way.
HRESULT cGrabCallback::SampleCB(double, const uint8_t* bytes, long size)
{
    if (cMoviePlayer* player = m_player.load(std::memory_order_acquire))
        player->TakeSample(bytes, size);
    return S_OK;
}

HRESULT cGrabCallback::BufferCB(double, const uint8_t*, long)
{
    return E_NOTIMPL;
}

cMoviePlayer::cMoviePlayer()
    : m_graph(nullptr), m_grabCallback(nullptr), m_loaded(0), m_hasAudio(0), m_looping(0),
      m_gain(100), m_playing(0), m_frameRequest(1), m_fileName(nullptr), m_tilesAcross(0),
      m_tilesDown(0), m_videoWidth(0), m_videoHeight(0), m_widthMod(0), m_heightMod(0),
      m_scaleX(0.0f), m_scaleY(0.0f), m_offsetX(0), m_offsetY(0), m_tileShaders(nullptr),
      m_frameBuffer(nullptr), m_frameBufferSize(0), m_lastUpload(0), m_finishCallback(nullptr)
{
}

cMoviePlayer::~cMoviePlayer()
{
    SFREE(m_fileName);
    // The order matters. Clearing the pointer stops new samples, but one that has already read it
    // may still be copying, so the graph goes next, and the callback and the buffer only after it.
    if (m_grabCallback)
        m_grabCallback->m_player.store(nullptr, std::memory_order_release);
    if (m_graph)
        m_graph->SetCallback(nullptr);
    // The graph's streaming thread ends here, before the buffer it fills goes.
    delete m_graph;
    m_graph = nullptr;
    delete m_grabCallback;
    m_grabCallback = nullptr;
    delete[] m_tileShaders;
    delete[] m_frameBuffer;
}

// Takes a picture only while the render thread is asking for one; pictures that arrive in between
// are dropped, so the decoder never waits for drawing.
void cMoviePlayer::TakeSample(const uint8_t* bytes, long size)
{
    if (m_frameRequest.load(std::memory_order_acquire) != 1 || !m_frameBuffer || !bytes ||
        size <= 0)
        return;
    // The smaller of the two sizes is copied, so a sample longer than the buffer cannot run past
    // its end. A shorter one leaves the rest as it was.
    std::memcpy(m_frameBuffer, bytes, std::min(size_t(size), m_frameBufferSize));
    // Stored last with release order: a render thread that reads 0 with acquire order then sees
    // the complete picture.
    m_frameRequest.store(0, std::memory_order_release);
}

// Opens the file and prepares all that playing needs; returns 1 on success. An object takes one
// file only: the name is kept even after a failure, so a second call returns 0. On failure
// m_loaded stays 0, which makes the playing methods return at once.
int cMoviePlayer::RenderFile(const char* fileName, int)
{
    GUARD("cMoviePlayer::RenderFile");
    if (m_fileName || !fileName)
        return 0;
    const size_t length = strlen(fileName);
    m_fileName = static_cast<char*>(SMALLOC(length + 1));
    memcpy(m_fileName, fileName, length + 1);

    m_graph = new cMediaGraph;
    const HRESULT r = m_graph->RenderFile(fileName);
    if (FAILED(r) || !m_graph->HasVideo())
    {
        LogPrintf(LOG_MMEDIA, "Could not load file \"%s\": %s\n", fileName,
                  GetError(FAILED(r) ? r : MEDIA_E_INVALIDFILEFORMAT, 0));
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    CalculateNeededTextures();
    // No tiles means that the picture size was refused, and then there is nothing to draw on.
    if (m_tilesAcross < 1 || m_tilesDown < 1)
    {
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    // The picture reaches only the grabber: the graph never draws by itself.
    const tMediaPin* videoPin = nullptr;
    for (int i = 0; i < m_graph->GetPinCount(); ++i)
        if (m_graph->GetPin(i)->kind == MEDIA_PIN_VIDEO)
            videoPin = m_graph->GetPin(i);
    if (!videoPin)
    {
        LogPrintf(LOG_MMEDIA, "Could not get render filter\n");
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    m_hasAudio = m_graph->HasAudio();
    if (m_hasAudio)
        m_graph->PutVolume(0);
    // Three bytes a pixel with no padding between rows, as CopyImage expects: 640 x 480 needs
    // 921600 bytes. The buffer starts zeroed.
    m_frameBufferSize = size_t(m_videoWidth) * size_t(m_videoHeight) * 3;
    m_frameBuffer = new uint8_t[m_frameBufferSize]();
    m_grabCallback = new cGrabCallback;
    m_grabCallback->m_player.store(this, std::memory_order_release);
    // The callback is attached only when buffer, size and player pointer are all in place, since
    // samples may arrive on the other thread from then on.
    m_graph->SetCallback(m_grabCallback);
    m_loaded = 1;
    return 1;
    UNGUARD;
}

// Works out the tile grid from the picture size and finds or creates one shader for each tile. If
// the size is unusable it returns with the tile counts still 0, which RenderFile takes as failure.
void cMoviePlayer::CalculateNeededTextures()
{
    GUARD("cMoviePlayer::CalculateNeededTextures");
    m_videoWidth = m_graph->GetSourceWidth();
    m_videoHeight = m_graph->GetSourceHeight();
    // The graph refused anything beyond MEDIA_MAX_FRAME_SIDE: at most 17 x 17 tiles.
    if (m_videoWidth <= 0 || m_videoHeight <= 0 || m_videoWidth > MEDIA_MAX_FRAME_SIDE ||
        m_videoHeight > MEDIA_MAX_FRAME_SIDE)
    {
        LogPrintf(LOG_MMEDIA, "Could not get a BasicVideo interface: %s\n",
                  GetError(E_INVALIDARG, 0));
        return;
    }
    // Rounds up, so a picture one pixel wider than kTileInner gets a second tile across. The
    // remainders give the size of the last column and row; 0 means that the last tile is full.
    m_tilesAcross = (m_videoWidth + kTileInner - 1) / kTileInner;
    m_tilesDown = (m_videoHeight + kTileInner - 1) / kTileInner;
    m_widthMod = m_videoWidth % kTileInner;
    m_heightMod = m_videoHeight % kTileInner;
    const int count = m_tilesAcross * m_tilesDown;
    m_tileShaders = new int[size_t(count)];
    // -1 marks a tile without a shader, and it stays so if there is no shader manager.
    std::fill(m_tileShaders, m_tileShaders + count, -1);
    if (!shaderManager)
        return;

    // Each function takes about 130 characters, so 17 x 17 = 289 tiles need less than 40000 of
    // these bytes.
    constexpr size_t kTextSize = 65536;
    char* text = new char[kTextSize];
    text[0] = 0;
    size_t used = 0;
    bool fits = true;
    for (int n = 0; n < count && fits; ++n)
        fits = MovieTextAppend(
            text, kTextSize, used,
            "function Movie%dShader%d()BeginShader(); BufferType (SHADER_FX); BeginStage(); "
            "VoidTexture(256, 256);EndStage(); EndShader(); end \n",
            0, n);
    // The script is run only if all the functions fitted. It has to run before the loads below,
    // which look the shaders up by the names it defines.
    const int bExecuteBuffer = fits && shaderManager->ExecuteBuffer(text);
    delete[] text;
    ASSERT(bExecuteBuffer);

    shaderManager->BeginShadersLoad();
    for (int n = 0; n < count; ++n)
    {
        char name[64];
        snprintf(name, sizeof name, "Movie%dShader%d", 0, n);
        // A tile shader an earlier movie registered is reused as it is: the first load's
        // reference keeps it, and each play taking one more would count up for ever.
        const int loaded = shaderManager->GetShaderIndex(name);
        m_tileShaders[n] = loaded != -1 ? loaded : shaderManager->LoadShader(name);
    }
    shaderManager->EndShadersLoad();
    UNGUARD;
}

// The last column is only as wide as the remaining pixels plus a border texel on each side: 100
// pixels left over give 102. A remainder of 0 means a full tile.
int cMoviePlayer::GetTileWidth(int i) const
{
    return i == m_tilesAcross - 1 && m_widthMod != 0 ? m_widthMod + 2 : kTileSide;
}

int cMoviePlayer::GetTileHeight(int j) const
{
    return j == m_tilesDown - 1 && m_heightMod != 0 ? m_heightMod + 2 : kTileSide;
}

// Tiles are numbered row by row: with 3 across, column 2 of row 1 is number 5. Indexes off the
// grid give -1.
int cMoviePlayer::GetTileShader(int i, int j) const
{
    if (!m_tileShaders || i < 0 || j < 0 || i >= m_tilesAcross || j >= m_tilesDown)
        return -1;
    return m_tileShaders[i + j * m_tilesAcross];
}

// Copies w x h pixels starting at x0, y0 into a texture with a border one texel wide taken from
// the neighbouring pixels. With that border, texture filtering at a tile's edge blends in the
// right colours and no seam shows between tiles. The texture needs room for w + 2 by h + 2 texels.
void cMoviePlayer::CopyImage(void* texels, int pitch, int bpp, const uint8_t* frame, int videoWidth,
                             int videoHeight, int x0, int y0, int w, int h)
{
    w = std::min(w, videoWidth - x0);
    h = std::min(h, videoHeight - y0);
    if (w <= 0 || h <= 0)
        return;
    uint8_t* base = static_cast<uint8_t*>(texels);
    const size_t row = size_t(videoWidth) * 3;
    // At the edge of the picture there is no neighbour, so the edge pixel is repeated: in a
    // picture 100 wide, a tile ending at its right side takes column 99 for its border.
    const int left = x0 > 0 ? x0 - 1 : x0;
    const int right = x0 + w < videoWidth ? x0 + w : x0 + w - 1;
    const int top = y0 > 0 ? y0 - 1 : y0;
    const int bottom = y0 + h < videoHeight ? y0 + h : y0 + h - 1;
    // Row by row, each written once: the border rows repeat the picture rows above and below,
    // and only their four corners keep the magenta (every other texel is overwritten, so filling
    // the whole tile first would only cost).
    for (int ty = 0; ty < h + 2; ++ty)
    {
        // Texel row 0 is the border above, row h + 1 the one below, and the rows between map to y0
        // and on.
        const int y = ty == 0 ? top : ty == h + 1 ? bottom : y0 + ty - 1;
        // Picture row y counted from the top; the picture is stored bottom-up.
        const uint8_t* src = frame + size_t(videoHeight - 1 - y) * row;
        uint8_t* p = base + size_t(ty) * size_t(pitch);
        const bool corners = ty == 0 || ty == h + 1;
        // Any depth other than 16 is written as 32-bit texels.
        if (bpp == 16)
        {
            uint16_t* out = reinterpret_cast<uint16_t*>(p);
            MovieRow16(out, src + size_t(x0) * 3, src + size_t(left) * 3, src + size_t(right) * 3,
                       w);
            if (corners)
                out[0] = out[w + 1] = 0xF81F;
        }
        else
        {
            uint32_t* out = reinterpret_cast<uint32_t*>(p);
            MovieRow32(out, src + size_t(x0) * 3, src + size_t(left) * 3, src + size_t(right) * 3,
                       w);
            if (corners)
                out[0] = out[w + 1] = 0xFFFF00FFu;
        }
    }
}

// Draws the tiles, first refreshing their textures if upload is set and a new picture is waiting.
// Without one, the textures keep the last picture and are drawn again.
void cMoviePlayer::DoRender(int upload)
{
    GUARD("cMoviePlayer::DoRender");
    if (!m_loaded)
        return;
    if (upload && m_frameRequest.load(std::memory_order_acquire) == 0)
    {
        for (int j = 0; j < m_tilesDown; ++j)
            for (int i = 0; i < m_tilesAcross; ++i)
            {
                const int nShader = m_tileShaders[i + j * m_tilesAcross];
                ASSERT(nShader >= 0);
                const int slot = MovieShaderTextureSlot(nShader);
                if (slot < 0)
                    continue;
                cTexture* texture = textureManager ? textureManager->GetTexture(slot) : nullptr;
                if (!texture)
                {
                    if (textureManager)
                        textureManager->PostErrorF("GetTexture: Texture Pointer is NULL (%d)",
                                                   slot);
                    // A tile whose texture is missing or cannot be locked is passed over; the
                    // others are still refreshed.
                    continue;
                }
                const RECT rect = {0, 0, GetTileWidth(i), GetTileHeight(j)};
                void* bits = nullptr;
                int pitch = 0;
                if (!texture->Lock(&rect, &bits, &pitch))
                    continue;
                // The tile size includes the border, which CopyImage adds by itself, so 2 is taken
                // off here.
                CopyImage(bits, pitch, texture->m_nBpp, m_frameBuffer, m_videoWidth, m_videoHeight,
                          i * kTileInner, j * kTileInner, GetTileWidth(i) - 2,
                          GetTileHeight(j) - 2);
                texture->Unlock();
            }
        // The buffer is given back only after the last tile has been copied; sooner, the streaming
        // thread could overwrite it in the middle and mix two pictures.
        m_frameRequest.store(1, std::memory_order_release);
    }
    if (!render)
        return;
    for (int j = 0; j < m_tilesDown; ++j)
        for (int i = 0; i < m_tilesAcross; ++i)
        {
            const float tw = float(GetTileWidth(i));
            const float th = float(GetTileHeight(j));
            tRenderRect r;
            // Tiles step by their inner size, as the border texels are not part of the picture. At
            // scale 1 a tile 256 wide covers 254 pixels.
            r.x0 = float(i) * m_scaleX * float(kTileInner) + float(m_offsetX);
            r.y0 = float(j) * m_scaleY * float(kTileInner) + float(m_offsetY);
            r.x1 = r.x0 + tw * m_scaleX - 2.0f;
            r.y1 = r.y0 + th * m_scaleY - 2.0f;
            // Starts and ends one texel in, so the border is never shown itself and serves only
            // the filtering. The divisor is the full texture side of 256, also for the narrower
            // last tiles.
            tTextureRect uv = {1.0f / 256.0f, 1.0f / 256.0f, tw / 256.0f - 1.0f / 256.0f,
                               th / 256.0f - 1.0f / 256.0f};
            render->DrawSprite(r, uv, m_tileShaders[i + j * m_tilesAcross], 0xFFFFFFFFu);
        }
    UNGUARD;
}

// Call once for each frame between the renderer's BeginFrame and EndFrame, since it draws as well
// as keeping track of the end of the movie.
void cMoviePlayer::Update()
{
    GUARD("cMoviePlayer::Update");
    if (!m_loaded)
        return;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    // The callback comes first and m_looping is read after it, so a SetLooping call made in the
    // callback counts at once. The callback must not delete the player, whose members are still
    // used below.
    if (current >= stop)
    {
        if (m_finishCallback)
            m_finishCallback();
        if (m_looping)
        {
            int64_t zero = 0;
            m_graph->SetPositions(&zero, &stop);
            m_graph->Run();
        }
        else
            m_playing = 0;
    }
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFB to 5 is 10.
    // Between uploads the tiles are still drawn, so the picture stays on the screen in every
    // frame.
    if (now - m_lastUpload >= kUploadPeriod)
    {
        DoRender(1);
        m_lastUpload = now;
    }
    else
        DoRender(0);
    UNGUARD;
}

// Always seeks before it runs, so it does not resume after Stop but starts at the given part of
// the length: 0.5 of a stop position of 20000000 is 10000000. The product is taken in double
// because a float cannot hold such positions exactly.
void cMoviePlayer::Play(float fraction)
{
    GUARD("cMoviePlayer::Play");
    if (!m_loaded)
        return;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    current = int64_t(double(stop) * double(fraction));
    m_graph->SetPositions(&current, &stop);
    m_graph->Run();
    m_playing = 1;
    UNGUARD;
}

// The file stays loaded, so Play can start it again.
void cMoviePlayer::Stop()
{
    GUARD("cMoviePlayer::Stop");
    if (!m_loaded)
        return;
    m_graph->Stop();
    m_playing = 0;
    UNGUARD;
}

// Values outside 0..100 are cut, so 150 counts as 100. The graph takes volume as a value below
// full, hence the minus sign before the attenuation.
void cMoviePlayer::SetGain(int percent)
{
    m_gain = std::clamp(percent, 0, 100);
    if (m_loaded && m_hasAudio)
        m_graph->PutVolume(-MediaVolumeAttenuation(m_gain)); // a refusal changes nothing
}

void cMoviePlayer::SetLooping(int looping)
{
    m_looping = looping;
}

int cMoviePlayer::IsPlaying()
{
    return m_playing;
}

// The callback runs inside Update, on the thread that calls it; null means none.
void cMoviePlayer::SetFinishCallback(tMediaFinishCallback callback)
{
    m_finishCallback = callback;
}

// Gives the position as a part of the whole length, and 0 while nothing is loaded or the length is
// not positive, which also avoids a division by zero.
double cMoviePlayer::GetPlayPosition()
{
    if (!m_loaded)
        return 0.0;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    return stop > 0 ? double(current) / double(stop) : 0.0;
}

// Width and height are those of the source picture, not its size on the screen. Pointers that are
// null are skipped.
void cMoviePlayer::GetPositions(int* x, int* y, int* width, int* height)
{
    if (x)
        *x = m_offsetX;
    if (y)
        *y = m_offsetY;
    if (width)
        *width = m_videoWidth;
    if (height)
        *height = m_videoHeight;
}

// Call after RenderFile, because the scale needs the picture size: 640 pixels shown 1280 wide give
// 2.0. Before that only the offset is kept and the scale stays 0. SetPosition moves the picture
// without touching the scale.
void cMoviePlayer::SetPositions(int x, int y, int width, int height)
{
    m_offsetX = x;
    m_offsetY = y;
    if (m_videoWidth > 0 && m_videoHeight > 0)
    {
        m_scaleX = float(width) / float(m_videoWidth);
        m_scaleY = float(height) / float(m_videoHeight);
    }
}

void cMoviePlayer::SetPosition(int x, int y)
{
    m_offsetX = x;
    m_offsetY = y;
}

// Blocks until the movie is over and returns 1 also when a key cuts it short. It returns 0 if a
// movie is already running, there is no renderer, the file does not load or a frame cannot be
// begun. Each way out after creation deletes the player and clears g_movieCurrent, or later calls
// would be refused.
int PlayMovie(const char* fileName)
{
    GUARD("PlayMovie");
    if (g_movieCurrent || !render)
        return 0;
    g_movieCurrent = new cMoviePlayer;
    if (!g_movieCurrent->RenderFile(fileName, 0))
    {
        delete g_movieCurrent;
        g_movieCurrent = nullptr;
        return 0;
    }
    g_movieCurrent->SetPositions(0, 0, render->m_nDisplayWidth, render->m_nDisplayHeight);
    g_movieCurrent->Play(0.0f);
    while (g_movieCurrent->IsPlaying())
    {
        if (!render->BeginFrame(0))
        {
            delete g_movieCurrent;
            g_movieCurrent = nullptr;
            return 0;
        }
        g_movieCurrent->Update();
        // Update may just have reached the end; in that case the keys are not looked at.
        bool stop = !g_movieCurrent->IsPlaying();
        if (!stop && g_input)
        {
            g_input->Refresh();
            auto anyDown = []
            {
                for (int k = 0; k < INPUT_KEY_COUNT; ++k)
                    if (g_input->m_keyStates[k])
                        return true;
                return false;
            };
            if (anyDown())
            {
                // The key that ends the movie must not reach the caller.
                while (anyDown())
                {
                    // Waits until no key is down, refreshing the input each time, as the states
                    // would otherwise never change.
                    Sleep(10);
                    g_input->Refresh();
                }
                stop = true;
            }
        }
        // Closes the frame begun above before the loop is left, also when a key has stopped the
        // movie.
        render->EndFrame(1);
        if (stop)
            break;
        Sleep(10);
    }
    delete g_movieCurrent;
    g_movieCurrent = nullptr;
    return 1;
    UNGUARD;
}
