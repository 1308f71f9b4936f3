// ui_gallery: the interface toolkit on the screen before the menus exist. Two dialogs hold every
// widget of the toolkit, drawn with the gallery skin and the interface fonts on the real renderer,
// driven by the real input and sound. Every command the host takes out of its queue is printed
// as "command <code> <target>", so a driver (xdotool under Xvfb) can check what its clicks and
// keys did.
//
//     ui_gallery [-frames N] [-snapshot] [-size W H]
//
// F2 toggles the second dialog between a plain dialog and one that stays on top (which can be
// dragged by its free area); the first one takes Tab, Enter (202) and Escape (201).
// -frames N stops after N frames, -snapshot writes a screenshot of the first frame (a TGA in the
// working folder), -size picks the window size (640 x 480 by default). It ends when its window
// is closed, printing where the second dialog stands and the first line's text.

#include "UiTestHost.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"
#include "ui/Button.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/StaticText.h"
#include "ui/TextScrolling.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
const char* kTraceName = "ui_gallery";
bool g_quit = false;
std::map<const cWnd*, std::string> g_names;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || message == WM_DESTROY)
    {
        g_quit = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

cDialog* g_lima = nullptr;
cInputLine* g_golf = nullptr;

// F2 makes "Lima" stay on top (and so movable by its free area) or a plain dialog again.
void GalleryKeys(tEvent* e, void* host)
{
    if (e->type != UI_EVENT_RELEASE || e->input.key != 60 || !g_lima)
        return;
    g_lima->m_stayOnTop = !g_lima->m_stayOnTop;
    static_cast<cUiTestHost*>(host)->ActivateDlg(g_lima);
    printf("lima stays on top %d\n", g_lima->m_stayOnTop);
    fflush(stdout);
    cWnd::ClearEvent(e);
}

void LogCommand(const tEvent& e, void*)
{
    const auto it = g_names.find(e.command.target);
    printf("command %d %s\n", int(e.command.code),
           it != g_names.end() ? it->second.c_str() : (e.command.target ? "window" : "none"));
    fflush(stdout);
}

template <class T> T* Named(T* w, const char* name)
{
    g_names[w] = name;
    return w;
}

cToolTip* AddToolTip(cDialog* d)
{
    cToolTip* tip = SNEW cToolTip(d);
    tip->SetWnd(0, 0, 0, 24, -1);
    tip->SetToolTip(1, 0.5f);
    tip->SetWndColor(0xFF000000, 0xFFFFFFFF);
    tip->SetImage(0, d->GetTex(24), 1);
    d->m_toolTipWnd = tip;
    return tip;
}

cButton* AddButton(cDialog* d, float x, float y, const char* caption, int command, int tab)
{
    cButton* b = Named(SNEW cButton(d), caption);
    b->SetWnd(x, y, 90, 42, command);
    b->SetStandard(caption, 0);
    b->SetButton(caption, 1, 0.5f, 1, 0xFFFAFAFA, 0xFFFFFF00, 0xFFFF8000, 0xFF808080);
    b->SetCommand(command, UI_EVENT_COMMAND, d);
    b->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    b->SetTabOrder(tab);
    return b;
}

template <class T>
T* AddLine(cDialog* d, float x, float y, const char* tip, const char* text, int tab)
{
    T* line = Named(SNEW T(d), tip);
    line->SetWnd(x, y, 150, 24, tab + 50);
    line->SetInputLine(1, 0.5f, 18, 8, 0xFFFFFFFF);
    line->SetStandard(tip, text);
    line->SetWndColor(0xFFB0B0B0, 0xFFFFFFFF);
    line->SetTabOrder(tab);
    return line;
}

template <class T> T* Scrolled(T* s, float x, float y, float w, float h, cDialog* d)
{
    s->SetWnd(x, y, w, h, -1);
    s->SetImage(0, d->GetTex(15), 1);
    s->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    s->SetScrollProperties(1, 1, 14, 14);
    s->SetScrollerTextD(4, 4, 4, 4);
    s->SetScrollerStyles(6, 6);
    s->SetScrollerButtons(14, 14, 14, 14, 20, 14, 14, 20);
    return s;
}

void ScrollerTextures(cScroller* s, cDialog* d)
{
    s->SetListScrollerTex(d->GetTex(5), d->GetTex(6), d->GetTex(5), d->GetTex(6), d->GetTex(7),
                          d->GetTex(7), nullptr, d->GetTex(8), d->GetTex(8));
}

// Dialog "Alpha": texts, a label, buttons, a picture, a scroll bar and the three kinds of line.
cDialog* BuildAlpha(cUiTestHost* host)
{
    cDialog* d = Named(SNEW cDialog(host), "Alpha");
    d->SetWnd(10, 10, 300, 460, -1);
    d->SetImage(0, host->GetTex(18), 1);
    d->SetWndColor(0xFFFFFFFF);
    AddToolTip(d);
    d->AddStripes(d, 10, 10, 280, 30);

    cStaticText* title = SNEW cStaticText(d);
    title->SetText(0, 0.6f, 0);
    title->Text(20, 14, "Alpha");
    title->SetWndColor(0xFFFFFFFF, 0xFFFFFFFF);
    title->SetStandard();

    cButton* bravo = AddButton(d, 20, 50, "Bravo", 101, 0);
    AddButton(d, 120, 50, "Charlie", 102, 1);
    cLabel* label = SNEW cLabel(d);
    label->SetWnd(220, 60, 70, 20, -1);
    label->SetText(1, 0.5f, 1);
    label->Text(220, 60, "Delta");
    label->SetWndColor(0xFFC0C0C0, 0xFFFFFFFF);
    label->SetSelAsocWnd(bravo, 0xFFFFFF00);
    label->SetStandard();
    label->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);

    cImage* picture = SNEW cImage(d);
    picture->SetWnd(20, 105, 120, 60, -1);
    picture->SetStandard("Echo picture", 1);
    picture->SetWndColor(0xFFFFFFFF);

    cScrollBar* bar = Named(SNEW cScrollBar(d), "bar");
    bar->SetWnd(260, 100, 20, 180, -1);
    bar->SetScroll(0, 100, 0);
    bar->SetWndColor(0xFF54646D, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00);
    bar->SetScrollDown(16, 16, 6, host->GetTex(5));
    bar->SetScrollUp(16, 16, 6, host->GetTex(6));
    bar->SetScrollSlider(16, 24, 6, host->GetTex(7));
    bar->m_sounds[2] = host->GetSound(10);
    bar->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    bar->SetImage(0, host->GetTex(8), 0);
    bar->SetToolTipText("Foxtrot bar");
    d->AddChild(bar);

    g_golf = AddLine<cInputLine>(d, 20, 180, "Golf line", "Golf", 2);
    AddLine<cInputPassword>(d, 20, 215, "Hotel password", "", 3);
    AddLine<cNumInputLine>(d, 20, 250, "India number", "42", 4);
    cInputChatLine* chat = AddLine<cInputChatLine>(d, 20, 285, "Juliett chat", "", 5);
    chat->SetTabOrder(-1);

    AddButton(d, 20, 400, "Kilo", 103, 6);
    d->m_tabCount = 7;
    d->SetCommand(201, UI_EVENT_COMMAND, d);
    d->SetCommandEnter(202, UI_EVENT_COMMAND, d);
    return d;
}

// Dialog "Lima": the text viewer, the list box, the table and the scrolling texts. With F2 it
// stays on top and can be dragged by its free area.
cDialog* BuildLima(cUiTestHost* host, cTextCredits** credits)
{
    cDialog* d = Named(SNEW cDialog(host), "Lima");
    d->SetWnd(320, 10, 310, 460, -1);
    d->SetImage(0, host->GetTex(19), 1);
    d->SetWndColor(0xFFFFFFFF);
    g_lima = d;
    AddToolTip(d);

    cTextViewer* viewer = Named(Scrolled(SNEW cTextViewer(d), 10, 20, 290, 110, d), "viewer");
    viewer->SetScrollerCell(16);
    viewer->SetColors(1, 0.45f, 0xFFFFFFFF);
    ScrollerTextures(viewer, d);
    viewer->SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00);
    viewer->AddTextFromFile("lines.txt");
    viewer->SetToolTipText("Mike viewer");
    d->AddChild(viewer);

    cListBox* list = Named(Scrolled(SNEW cListBox(d), 10, 140, 290, 110, d), "list");
    list->SetScrollerCell(16);
    list->SetListColors(1, 0.45f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
    ScrollerTextures(list, d);
    list->SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFFF);
    list->SetCommand(301, UI_EVENT_COMMAND, d);
    list->AddItemsFromFile("credits.txt");
    list->ChangeItemAvail(2, 0);
    list->SetToolTipText("November list");
    d->AddChild(list);

    cListMulti* table = Named(Scrolled(SNEW cListMulti(d), 10, 260, 290, 130, d), "table");
    table->SetListColors(1, 0.4f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
    table->SetCell(16, 2, 2);
    ScrollerTextures(table, d);
    table->SetColumns(6);
    table->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    table->SetColumnsStyle(0, 1, 0, 2, 2, 2);
    table->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (int r = 0; r < 20; ++r)
    {
        char n[8], s[8], k[8], dd[8];
        snprintf(n, sizeof n, "%d", r + 1);
        snprintf(s, sizeof s, "%d", 100 - r * 3);
        snprintf(k, sizeof k, "%d", 20 - r);
        snprintf(dd, sizeof dd, "%d", r);
        table->SetColumnsText(r % 7 == 3 ? 0xFF00FF00 : 0xFFFFFFFF, n, r % 2 ? "Red" : "Blue",
                              names[r % 5], s, k, dd);
    }
    table->SetCommand(302, UI_EVENT_COMMAND, d);
    d->AddChild(table);

    cTextScrolling* ticker = SNEW cTextScrolling(d);
    ticker->SetWnd(10, 395, 290, 20, -1);
    ticker->SetColors(1, 0.45f, 16);
    for (const char* t : {"Oscar", "Papa", "Quebec"})
        ticker->AddTextLine(t);
    ticker->EndOfText();
    d->AddChild(ticker);

    *credits = SNEW cTextCredits(d);
    (*credits)->SetWnd(0, 400, 310, 200, -1);
    (*credits)->SetColor(1, 0.45f, 18);
    (*credits)->AddTextFromFile("credits.txt");
    d->AddChild(*credits);
    return d;
}
} // namespace

int main(int argc, char** argv)
{
    int frames = -1, width = 640, height = 480;
    bool snapshot = false;
    for (int i = 1; i < argc; ++i)
    {
        if (!strcmp(argv[i], "-frames") && i + 1 < argc)
            frames = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-snapshot"))
            snapshot = true;
        else if (!strcmp(argv[i], "-size") && i + 2 < argc)
        {
            width = atoi(argv[++i]);
            height = atoi(argv[++i]);
        }
    }
    if (!InitPlatformVideo())
    {
        fprintf(stderr, "ui_gallery: no video\n");
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "ZrUiGallery";
    RegisterClassA(&wc);
    SetWindowOpenGL(1);
    HWND window = CreateWindowExA(0, "ZrUiGallery", "ui gallery", WS_POPUP, 0, 0, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    SetWindowOpenGL(0);
    if (!window)
    {
        fprintf(stderr, "ui_gallery: no window\n");
        return 1;
    }
    ShowWindow(window, SW_SHOW);

    cRenderDX* r = new cRenderDX();
    r->m_config = tRenderConfig{0,        width,       height,      0,           1, PF_X8R8G8B8,
                                PF_D24S8, PF_X8R8G8B8, PF_A8R8G8B8, PF_A8R8G8B8, 1, 1,
                                0,        0,           50,          50,          50};
    r->m_caps.bCanRenderWindowed = 1;
    r->m_caps.nMaxSimultaneousTextures = 2;
    r->m_caps.nMaxTextureWidth = r->m_caps.nMaxTextureHeight = 4096;
    render = r;
    if (!r->Init(window))
    {
        fprintf(stderr, "ui_gallery: %s\n", r->m_szError);
        return 1;
    }
    r->m_caps.nTextureMemory = 64u << 20;
    cFileManager* files = new cFileManager(".zip", 2, ".kelto");
    files->AddHomeDirectory(ZR_DEMO_DATA);
    files->AddHomeDirectory(ZR_UI_TEST_DATA);
    g_fileManager = files;
    SetScriptFileReader(ReadGameFile);
    textureManager = new cTextureManager();
    shaderManager = new cShaderManager();
    shaderManager->m_bNoNameList = 1;
    shaderManager->ExecuteScript("Shaders\\ui.script");
    shaderManager->ExecuteScript("Shaders\\uitest.script");
    shaderManager->ExecuteScript("Shaders\\renderer.script");
    shaderManager->BeginShadersLoad();
    r->SetLineShader(shaderManager->LoadShader("LineShader"));
    r->SetTriangleShader(shaderManager->LoadShader("TriangleShader"));
    shaderManager->EndShadersLoad();
    cQVSoundInterface* sound = new cQVSoundInterface();
    g_soundInterface = sound;
    sound->Init(window);
    cInput* input = new cInput();
    input->Init(window, GetModuleHandleA(nullptr));
    g_input = input;
    input->SetMode(1);
    input->SetWindow(0, 0, width - 1, height - 1);
    // The pointer starts where the input's does.
    SDL_WarpMouseInWindow(GetSDLWindow(window), 0, 0);

    cUiTestHost* host = new cUiTestHost();
    cUiTestHost::SetScaleFromScreen();
    host->LoadSkin("gallery_skin.txt");
    host->LoadFonts();
    host->LoadSounds();
    host->m_dimming = 1;
    host->m_commandLog = LogCommand;
    host->m_eventHook = GalleryKeys;
    host->m_commandContext = host;
    cTextCredits* credits = nullptr;
    host->ExecuteDlg(BuildAlpha(host));
    host->ExecuteDlg(BuildLima(host, &credits));
    printf("gallery ready %dx%d\n", width, height);
    fflush(stdout);

    float creditsY = credits->m_y;
    for (int frame = 0; !g_quit && frame != frames; ++frame)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Input lost with the focus is taken again, as the game does when it is activated.
        if (!input->Refresh())
            input->Acquire();
        host->UpdateMenu();
        sound->Refresh3d();
        // The credits roll up a pixel a frame and move on a line each time one has passed.
        creditsY -= 1.0f;
        if (creditsY < credits->m_y - credits->m_lineHeight)
        {
            creditsY = credits->m_y;
            credits->Update();
        }
        const float savedY = credits->m_y;
        credits->m_y = creditsY;
        if (r->BeginFrame(0xFF203040))
        {
            host->DrawMenu();
            tRenderRect cursor{float(g_uiPointerX) - 2, float(g_uiPointerY) - 2,
                               float(g_uiPointerX) + 3, float(g_uiPointerY) + 3};
            r->DrawBar(cursor, 0xFFFFFFFF);
            r->EndFrame(1);
            if (snapshot && frame == 0)
                r->SnapShoot();
        }
        credits->m_y = savedY;
        Sleep(10);
    }

    // Where the driver's drags and typing left things.
    printf("lima at %d %d\n", int(g_lima->m_x), int(g_lima->m_y));
    printf("golf text '%s'\n", g_golf->GetText());
    fflush(stdout);
    delete host;
    g_input = nullptr;
    delete input;
    g_soundInterface = nullptr;
    delete sound;
    delete shaderManager;
    shaderManager = nullptr;
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        while (textureManager->m_texture[i])
            textureManager->Delete(i);
    delete textureManager;
    textureManager = nullptr;
    SetScriptFileReader(nullptr);
    g_fileManager = nullptr;
    delete files;
    r->Close();
    delete r;
    render = nullptr;
    DestroyWindow(window);
    return 0;
}
