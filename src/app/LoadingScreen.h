#pragma once
// cLoadingScreen: a self-contained loading screen that a loader can call with its progress. Each
// Call draws one whole frame: the square "loadscreen" picture in the middle of a black screen
// and, below it, a progress bar of two end caps, a pipe and one link per two percent.
//
// Coordinates are those of a 640-wide frame scaled by the screen width (vertical ones too). The
// bar's four shaders are loaded at the first draw and kept until the object goes; the
// background exists only after SetBackgroundShader(0). A progress outside 0..100 is stored as
// given and drawn clamped. Nothing in the game makes one today: the level loader draws its own
// picture. Main thread only.

class cLoadingScreen;

// Draws the background and the bar; with ownFrame the frame is begun (black) and presented
// here, and a lost device at presentation resets the renderer.
void DrawBackground(cLoadingScreen* screen, int progress, int ownFrame);
// The bar alone; nothing without a loading screen.
void DrawLoadingBar(cLoadingScreen* screen, int progress);

class cLoadingScreen
{
public:
    cLoadingScreen();
    // Gives back every shader it holds: left cap, right cap, pipe, link, background.
    virtual ~cLoadingScreen();
    // Stores the progress (percent) and draws one whole frame.
    virtual void Call(int progress);
    virtual void Terminate();
    virtual int IsReady();
    // keep 0: the background becomes "loadscreen" (the one held before is given back first).
    virtual void SetBackgroundShader(int keep);

    int GetProgress() const { return m_progress; }
    int GetLeftShader() const { return m_leftShader; }
    int GetRightShader() const { return m_rightShader; }
    int GetPipeShader() const { return m_pipeShader; }
    int GetLinkShader() const { return m_linkShader; }
    int GetBackgroundShader() const { return m_backgroundShader; }

    // The links a progress draws: ceil(p / 2) for p clamped to 0..100.
    static int LinkCount(int progress);

private:
    friend void DrawBackground(cLoadingScreen* screen, int progress, int ownFrame);
    friend void DrawLoadingBar(cLoadingScreen* screen, int progress);

    int m_progress;
    int m_leftShader;
    int m_rightShader;
    int m_pipeShader;
    int m_linkShader;
    int m_backgroundShader;
};
