// media_demo: the two streamed players on the screen. It plays the demo intro movie full screen
// through PlayMovie (to its end or the first key) and then "Music\credits.wav" through the
// streamed music player, printing the music's position as it goes.
//
//     media_demo [-frames N] [-snapshot] [-movie FILE] [-music FILE]
//
// With -frames N the movie is driven frame by frame through a movie player instead, for N frames
// (or its end), and the music is heard for N frames; -snapshot writes a screenshot (a TGA in the
// working folder) of the first frame that shows a picture. Files are game paths under the demo
// data ("Avi\brannock.avi" and "Music\credits.wav" by default).

#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "menu/media/MoviePlayer.h"
#include "menu/media/Music.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Brings up a window, the renderer, the texture and shader managers and the input object by hand,
// then runs a movie and afterwards a music file through them, and takes everything down again. The
// players are handed none of these objects: they are published in the globals render,
// textureManager, shaderManager and g_input before the first player starts. The window procedure
// and the playing loops meet only in g_quit, so a close request during the movie also ends the
// music loop before its first pass. Setup failures return at once, while a player that can't open
// its file only sets the exit status.
bool g_quit = false;

// Answering WM_CLOSE here instead of passing it on keeps the default handling from destroying the
// window in the middle of a frame; it lives until main destroys it after the renderer is closed.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || message == WM_DESTROY)
    {
        g_quit = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Joins the data root and the game path, then turns every backslash into a slash, so
// "Avi\brannock.avi" ends in "/Avi/brannock.avi".
std::string DataPath(const char* gamePath)
{
    std::string path = std::string(ZR_DEMO_DATA) + "/" + gamePath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Empties the queue without waiting, so a loop that calls it once per frame never blocks on a
// quiet window.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // A negative count means that no -frames was given; it selects PlayMovie below and the long
    // limit for the music.
    int frames = -1;
    bool snapshot = false;
    const char* movie = "Avi\\brannock.avi";
    const char* music = "Music\\credits.wav";
    // An option that takes a value consumes the next argument with ++i. When that argument is
    // absent the option falls through to the usage text, so a trailing "-frames" exits with 2.
    for (int i = 1; i < argc; ++i)
    {
        if (!strcmp(argv[i], "-frames") && i + 1 < argc)
            frames = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-snapshot"))
            snapshot = true;
        else if (!strcmp(argv[i], "-movie") && i + 1 < argc)
            movie = argv[++i];
        else if (!strcmp(argv[i], "-music") && i + 1 < argc)
            music = argv[++i];
        else
        {
            fprintf(stderr,
                    "usage: media_demo [-frames N] [-snapshot] [-movie FILE] [-music FILE]\n");
            return 2;
        }
    }
    if (!InitPlatformVideo())
    {
        fprintf(stderr, "media_demo: no video\n");
        return 1;
    }
    const int width = 640, height = 480;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "ZrMediaDemo";
    RegisterClassA(&wc);
    // The flag is raised for this one creation and lowered again straight after it.
    SetWindowOpenGL(1);
    HWND window = CreateWindowExA(0, "ZrMediaDemo", "media demo", WS_POPUP, 0, 0, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    SetWindowOpenGL(0);
    if (!window)
    {
        fprintf(stderr, "media_demo: no window\n");
        return 1;
    }
    ShowWindow(window, SW_SHOW);
    cRenderDX* r = new cRenderDX();
    // The values are matched to the fields of tRenderConfig by position, so a field added or moved
    // there shifts the meaning of all that follow.
    r->m_config = tRenderConfig{0,        width,       height,      0,           1, PF_X8R8G8B8,
                                PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8, 1, 1,
                                0,        0,           50,          50,          50};
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.nMaxSimultaneousTextures = 2;
    r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
    render = r;
    if (!r->Init(window))
    {
        fprintf(stderr, "media_demo: %s\n", r->m_szError);
        return 1;
    }
    r->m_caps.nTextureMemory = 64u << 20;
    textureManager = new cTextureManager();
    shaderManager = new cShaderManager();
    shaderManager->m_bNoNameList = 1;
    cInput* input = new cInput();
    input->Init(window, GetModuleHandleA(nullptr));
    g_input = input;

    int status = 0;
    const std::string moviePath = DataPath(movie);
    if (frames < 0)
    {
        printf("movie %s: %s\n", movie, PlayMovie(moviePath.c_str()) ? "played" : "did not play");
    }
    else
    {
        cMoviePlayer player;
        if (!player.RenderFile(moviePath.c_str(), 0))
        {
            printf("movie %s: did not play\n", movie);
            status = 1;
        }
        else
        {
            player.SetPositions(0, 0, width, height);
            player.Play(0.0f);
            // Starting as already taken when no -snapshot was asked for lets the loop test a
            // single flag.
            bool shot = !snapshot;
            int frame = 0;
            for (; frame < frames && player.IsPlaying() && !g_quit; ++frame)
            {
                PumpMessages();
                // The count is read before Update, so the shot waits for a frame that began with a
                // picture already delivered: if the count becomes 1 during frame 3, the shot is
                // taken in frame 4.
                const int before = player.GetGraph()->GetSamplesDelivered();
                r->BeginFrame(0);
                player.Update();
                r->EndFrame(1);
                if (!shot && before > 0)
                {
                    r->SnapShoot();
                    shot = true;
                }
                Sleep(10);
            }
            printf("movie %s: %d frames, %d pictures, %dx%d in %dx%d tiles\n", movie, frame,
                   player.GetGraph()->GetSamplesDelivered(), player.GetGraph()->GetSourceWidth(),
                   player.GetGraph()->GetSourceHeight(), player.GetTilesAcross(),
                   player.GetTilesDown());
        }
    }
    fflush(stdout);

    cMusic tune;
    const std::string musicPath = DataPath(music);
    if (!tune.RenderFile(musicPath.c_str(), 0))
    {
        printf("music %s: did not play\n", music);
        status = 1;
    }
    else
    {
        tune.SetVolume(80);
        tune.Play(0.0f);
        // At 20 ms of sleep a pass, 100000 passes are at least 2000 seconds, an upper bound in
        // case the tune does not stop by itself.
        const int musicFrames = frames < 0 ? 100000 : frames;
        for (int frame = 0; frame < musicFrames && tune.IsPlaying() && !g_quit; ++frame)
        {
            PumpMessages();
            tune.Update();
            // Fifty passes of 20 ms make about one line a second, the first at pass 0.
            if (frame % 50 == 0)
            {
                printf("music %s at %.2f\n", music, tune.GetPlayPosition());
                fflush(stdout);
            }
            Sleep(20);
        }
        printf("music %s ended at %.2f\n", music, tune.GetPlayPosition());
    }
    fflush(stdout);

    // The global is cleared before the object goes, so nothing can reach a deleted input through
    // it.
    g_input = nullptr;
    delete input;
    delete shaderManager;
    shaderManager = nullptr;
    // Delete is repeated until the slot reads null, because one call need not empty it. This has
    // to come before the manager is deleted and while the renderer is still open.
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = nullptr;
    r->Close();
    delete r;
    render = nullptr;
    DestroyWindow(window);
    return status;
}
