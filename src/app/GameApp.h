#pragma once
// cGameApp: the game's application object on the frame work. So far it holds the console: its
// start (the console shader in one load session, the console over the application's small
// font, the log hook that prints log lines into it), its frame step and its end, and the console
// command that lists the shaders and their references.

#include "app/FrameWork.h"

class cGameApp : public cFrameWork
{
public:
    cGameApp();
    ~cGameApp() override;

    // The console steps of the game's start: loads "ConsoleShader" in one session, creates
    // g_console on the application font at (0, 0), 640 x 320, and installs the log hook. After
    // the renderer, the shader scripts and the fonts.
    int InitApp();
    // The console's frame: its own key and typed lines, then its drawing when open.
    void UpdateConsole();
    void DrawConsole();
    // The console's end: puts the default log hook back, then deletes the console and gives its
    // shader back.
    void DoneConsole();

    // Console command: the shader manager's reference list on channel 0.
    static void s_ReportShaders();
    // The log's console hook: the finished line into the console when one exists (the console's
    // answer), else 0.
    static int s_Log2Console(const char* text);

private:
    int m_nConsoleShader;
};
