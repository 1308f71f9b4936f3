#pragma once
// cMoviePlayer: plays a video file inside the game's own renderer. The media graph decodes the
// file on its streaming thread and hands every picture to a grab callback; the player copies the
// picture into a grid of 256 x 256 textures of shaders it makes for the purpose (254 x 254
// picture pixels per tile and a one-texel border that repeats the neighbours, so filtered drawing
// shows no seams) and draws them as sprites every frame. PlayMovie plays one file full screen
// until it ends or a key is pressed. Nothing in the game calls them yet.
//
// Threads: only the grab callback runs on the streaming thread. It and the main thread share the
// frame buffer and the frame-request flag alone: the callback writes the buffer only while the
// flag is 1 and then stores 0 (release); the main thread reads it only after loading 0 (acquire)
// and then stores 1. The tile shaders stay registered after the player is gone; a later movie
// reuses them by name.

#include "menu/media/MultimediaPlayer.h"
#include "platform/MediaGraph.h"

#include <atomic>
#include <cstdint>

class cMoviePlayer;

// The sample grabber's callback: takes a picture when the player asks for one.
class cGrabCallback : public cMediaSampleCallback
{
public:
    HRESULT SampleCB(double time, const uint8_t* bytes, long size) override;
    // Pictures come as whole samples; buffered delivery is not offered.
    HRESULT BufferCB(double time, const uint8_t* bytes, long size);

    std::atomic<cMoviePlayer*> m_player{nullptr};
};

class cMoviePlayer : public cMultimediaPlayer
{
public:
    static constexpr int kTileSide = 256;
    static constexpr int kTileInner = 254;
    // Upload at most this often (milliseconds).
    static constexpr uint32_t kUploadPeriod = 30;

    cMoviePlayer();
    ~cMoviePlayer() override;

    int RenderFile(const char* fileName, int unused) override;
    void SetLooping(int looping) override;
    void Play(float fraction) override;
    void Stop() override;
    void SetGain(int percent) override;
    void Update() override;
    int IsPlaying() override;
    void SetFinishCallback(tMediaFinishCallback callback) override;
    double GetPlayPosition() override;
    virtual void GetPositions(int* x, int* y, int* width, int* height);
    virtual void SetPositions(int x, int y, int width, int height);
    virtual void SetPosition(int x, int y);

    // Copies new pictures into the tiles when allowed and a picture waits, then draws every tile.
    void DoRender(int upload);

    // One tile's texels from a bottom-up BGR24 picture (see the class comment): the inner w x h
    // region at (x0, y0) lands at texel (1, 1), the border repeats the neighbours or the
    // picture's own edge, the corners stay magenta. bpp 16 writes 5-6-5 texels, else 32-bit BGRA.
    static void CopyImage(void* texels, int pitch, int bpp, const uint8_t* frame, int videoWidth,
                          int videoHeight, int x0, int y0, int w, int h);

    int IsLoaded() const { return m_loaded; }
    int HasAudio() const { return m_hasAudio; }
    int GetGain() const { return m_gain; }
    int GetTilesAcross() const { return m_tilesAcross; }
    int GetTilesDown() const { return m_tilesDown; }
    int GetTileWidth(int i) const;
    int GetTileHeight(int j) const;
    int GetTileShader(int i, int j) const;
    int GetFrameRequest() const { return m_frameRequest.load(std::memory_order_acquire); }
    cMediaGraph* GetGraph() const { return m_graph; }
    // The picture the callback took; read it only while GetFrameRequest() is 0.
    const uint8_t* GetFrameBuffer() const { return m_frameBuffer; }

private:
    friend class cGrabCallback;
    void CalculateNeededTextures();
    // Takes the streaming thread's picture (grab callback only).
    void TakeSample(const uint8_t* bytes, long size);

    cMediaGraph* m_graph;
    cGrabCallback* m_grabCallback;
    int m_loaded;
    int m_hasAudio;
    int m_looping;
    int m_gain;
    int m_playing;
    std::atomic<int> m_frameRequest;
    char* m_fileName;
    int m_tilesAcross;
    int m_tilesDown;
    int m_videoWidth;
    int m_videoHeight;
    int m_widthMod;
    int m_heightMod;
    float m_scaleX;
    float m_scaleY;
    int m_offsetX;
    int m_offsetY;
    int* m_tileShaders;
    uint8_t* m_frameBuffer;
    size_t m_frameBufferSize;
    uint32_t m_lastUpload;
    tMediaFinishCallback m_finishCallback;
};

// Plays the file full screen until it ends or a key is pressed: 1 when it ran, 0 when it could
// not start or a movie already plays. Returns only once every key is up again.
int PlayMovie(const char* fileName);
