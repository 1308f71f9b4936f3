// ui_gallery: the interface toolkit on the screen before the menus exist. Two dialogs hold every
// basic widget of the toolkit, two more (with -controls) every control, drawn with the gallery
// skin and the interface fonts on the real renderer, driven by the real input and sound. Every
// command the host takes out of its queue is printed as "command <code> <target>", so a driver
// (xdotool under Xvfb) can check what its clicks and keys did.
//
//     ui_gallery [-frames N] [-snapshot] [-size W H] [-controls] [-sync FILE]
//
// F2 toggles the second dialog between a plain dialog and one that stays on top (which can be
// dragged by its free area); the first one takes Tab, Enter (202) and Escape (201).
// With -controls the third dialog holds a tab control with two pages of check boxes, radio groups
// and sliders, a combo box of 30 items, a panel filled from a page file and the colour picker;
// the fourth a picture scroller with four slots to drag onto (the last of another kind), the
// signed entry, the live slider and a preview of the demo character walking. F5 refills the
// combo's list.
// -frames N stops after N frames, -snapshot writes a screenshot of the first frame (a TGA in the
// working folder), -size picks the window size (640 x 480 by default). It ends when its window
// is closed, printing where the second dialog stands and the first line's text.
// -sync FILE lets a driver pace itself by what the gallery has done rather than by the clock: a
// number written to FILE is answered with "idle <number>" once two whole frames have run after
// it was read and no key or button waits in the input's queue (the interface takes one a frame),
// so all input sent before it was written has been handled and drawn.

#include "UiTestHost.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "foundation/input/Input.h"
#include "foundation/script/ScriptRunner.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/ModelData.h"
#include "model/ModelManager.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "render/dx/RenderDX.h"
#include "sound/QVSoundInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ChooseColor.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller.h"
#include "ui/Group.h"
#include "ui/InputLine.h"
#include "ui/ListMulti.h"
#include "ui/NumInputLineNeg.h"
#include "ui/PicScroll.h"
#include "ui/RenderWnd.h"
#include "ui/Slider.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"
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
cComboBox* g_combo = nullptr;
cNumInputLineNeg* g_signed = nullptr;
cInputLine* g_hostName = nullptr;
int g_refills = 0;

void FillCombo(cComboBox* combo, const char* prefix)
{
    char text[32];
    for (int i = 0; i < 30; ++i)
    {
        snprintf(text, sizeof text, "%s %02d", prefix, i + 1);
        combo->AddComboItem(text, i % 9 != 4);
    }
    combo->AdjustListHeight(8);
}

// F2 makes "Lima" stay on top (and so movable by its free area) or a plain dialog again; F5
// refills the combo's list.
void GalleryKeys(tEvent* e, void* host)
{
    if (e->type == UI_EVENT_RELEASE && e->input.key == 63 && g_combo)
    {
        g_combo->GetList()->ClearList();
        FillCombo(g_combo, ++g_refills % 2 ? "Refill" : "Choice");
        printf("combo refilled %d text '%s'\n", g_refills, g_combo->GetComboText());
        fflush(stdout);
        cWnd::ClearEvent(e);
        return;
    }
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
        char n[12], s[12], k[12], dd[12];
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

// Dialog "Romeo": a tab control with two pages of check boxes, radio groups and sliders; a combo
// box of 30 items; a panel filled from a page file; the colour picker.
cCheckButton* AddCheck(cWnd* parent, float x, float y, const char* caption, int command, cDialog* d)
{
    cCheckButton* c = Named(SNEW cCheckButton(parent), caption);
    c->SetWnd(x, y, 24, 24, command);
    c->SetStandard(caption);
    c->SetButton(caption, 1, 0.45f, 0, 0xFFFAFAFA, 0xFFFFFF00, 0xFFFF8000, 0xFF808080);
    c->SetTextPos(-1, -1, 110);
    c->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    c->SetCommand(command, UI_EVENT_COMMAND, d);
    return c;
}

cGroup* AddRadios(cWnd* parent, float x, float y, const char* name, int command,
                  const char* const* captions, int count, cDialog* d)
{
    cGroup* g = Named(SNEW cGroup(parent), name);
    g->SetWnd(x, y, 90, float(count * 26), command);
    g->SetStandard();
    g->SetHorizontal(0);
    g->SetCommand(command, UI_EVENT_COMMAND, d);
    for (int i = 0; i < count; ++i)
    {
        cRadioButton* r = Named(SNEW cRadioButton(g), captions[i]);
        r->SetWnd(0, float(i * 26), 90, 24, command + 1 + i);
        r->SetStandard(captions[i]);
        r->SetButton(captions[i], 1, 0.45f, 0, 0xFFFAFAFA, 0xFFFFFF00, 0xFFFF8000, 0xFF808080);
        r->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        r->SetCommand(command + 1 + i, UI_EVENT_COMMAND, d);
    }
    g->SetState(0);
    return g;
}

cSlider* AddSlider(cWnd* parent, float x, float y, float length, int horizontal, const char* name,
                   int command, cDialog* d)
{
    cSlider* s = Named(SNEW cSlider(parent), name);
    s->SetWnd(x, y, horizontal ? length : 16, horizontal ? 16 : length, command);
    s->SetStandard(name);
    s->SetSlider(0, 100, horizontal);
    s->SetWndColor(0xFF54646D, 0xFFFFFFFF);
    s->SetSlideButton(12, 12, 0, d->GetTex(3));
    s->SetButton(6, 0, 1, 0.45f, 0xFFFAFAFA);
    s->SetCommand(command, UI_EVENT_COMMAND, d);
    s->SetRirar(30);
    return s;
}

cDialog* BuildRomeo(cUiTestHost* host)
{
    cDialog* d = Named(SNEW cDialog(host), "Romeo");
    d->SetWnd(10, 10, 300, 460, -1);
    d->SetImage(0, host->GetTex(18), 1);
    d->SetWndColor(0xFFFFFFFF);
    AddToolTip(d);

    cTabControl* tabs = Named(SNEW cTabControl(d), "tabs");
    tabs->SetWnd(10, 10, 280, 220, 400);
    tabs->SetHorizontal(1);
    tabs->m_tabSpacing = 4;
    tabs->m_activeRaise = 3;
    tabs->SetDlgParent(d);
    d->AddChild(tabs);
    tabs->SetTabButtons(120, 28, 2, host->GetTex(16), 1);
    tabs->SetTabFont(1, 0.5f, 1, 0xFFFAFAFA, 0xFFFFFF00, 0xFFFF8000, 0xFF808080);
    tabs->SetTabTextPos(10, 8);
    tabs->AddTabButton("Host Game");
    tabs->AddTabButton("Join Game");
    tabs->SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    cDialog* pages[2];
    for (int i = 0; i < 2; ++i)
    {
        pages[i] = Named(SNEW cDialog(tabs), i ? "join page" : "host page");
        pages[i]->SetWnd(0, 0, 280, 190, 410 + i);
        pages[i]->SetImage(0, host->GetTex(19), 1);
        pages[i]->SetWndColor(0xFFFFFFFF);
        pages[i]->ShowWnd(i == 0);
    }
    pages[0]->SetNextSibling(pages[1]);
    tabs->m_firstPage = tabs->m_page = pages[0];
    static const char* const kSides[] = {"Ash", "Birch", "Cedar"};
    static const char* const kRoles[] = {"Point", "Rear"};
    AddCheck(pages[0], 10, 10, "Friendly fire", 420, d);
    AddCheck(pages[0], 10, 40, "Respawn", 421, d);
    AddRadios(pages[0], 170, 10, "sides", 430, kSides, 3, d);
    AddSlider(pages[0], 10, 100, 180, 1, "Rounds", 440, d);
    g_hostName = AddLine<cInputLine>(pages[0], 10, 140, "Host name", "Dune", 0);
    pages[0]->m_tabCount = 1;
    AddCheck(pages[1], 10, 10, "Spectate", 422, d);
    AddRadios(pages[1], 170, 10, "roles", 450, kRoles, 2, d);
    AddSlider(pages[1], 20, 50, 120, 0, "Volume", 441, d);

    g_combo = Named(SNEW cComboBox(d), "combo");
    g_combo->SetWnd(10, 240, 200, 24, 460);
    g_combo->SetImage(0, host->GetTex(15), 1);
    g_combo->SetComboColors(1, 0.45f, 0xFFFAFAFA, 0xFFFAFAFA, 0xFFFFFF00, 0xFF808080);
    g_combo->SetComboProperties(6, 3, 16, 16, 6, host->GetTex(23));
    g_combo->SetComboList(8, 16, 0, host->GetTex(15), 4, 2, 4, 2, 0);
    g_combo->SetListScrollerProperties(0, 1, 5, 5, 0, 0);
    g_combo->SetListScrollerStyles(6, 6, 0);
    g_combo->SetListScrollerButtons(14, 14, 14, 14, 20, 14, 14, 20);
    g_combo->SetListScrollerTex(host->GetTex(5), host->GetTex(6), host->GetTex(5), host->GetTex(6),
                                host->GetTex(7), host->GetTex(7), nullptr, host->GetTex(8),
                                host->GetTex(8));
    g_combo->SetListCommand(461, UI_EVENT_COMMAND, d);
    g_combo->SetWndColor(0xFF303840, 0xFFFFFFFF, 0xFF54646D, 0xFFFFFFFF, 0xFFFFFF00);
    g_combo->SetSound(2, host->GetSound(2));
    FillCombo(g_combo, "Choice");
    g_combo->SetComboText("Choose a map");
    g_combo->SetDlgParent(d);
    g_combo->SetToolTipText("Sierra combo");
    d->AddChild(g_combo);

    cGeneralScroller* panel = Named(SNEW cGeneralScroller(d), "panel");
    panel->SetWnd(10, 280, 180, 170, 470);
    panel->SetImage(0, host->GetTex(15), 1);
    panel->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    panel->SetScrollProperties(1, 1, 14, 14);
    panel->SetScrollerStyles(6, 6, 0xFF303840);
    panel->SetScrollerButtons(14, 14, 14, 14, 20, 14, 14, 20);
    panel->SetEdges(4, 4);
    panel->SetStep(10);
    panel->SetScrollerText(1, 0.45f, 0xFFFAFAFA);
    panel->SetListScrollerTex(host->GetTex(5), host->GetTex(6), host->GetTex(5), host->GetTex(6),
                              host->GetTex(7), host->GetTex(7), nullptr, host->GetTex(8),
                              host->GetTex(8));
    panel->SetDlgParent(d);
    d->AddChild(panel);
    panel->SetScript("gallery.txt");

    cChooseColor* picker = Named(SNEW cChooseColor(d), "picker");
    picker->SetWnd(200, 290, 90, 90, 480);
    picker->SetStandard("Colour");
    picker->SetCommand(480, UI_EVENT_COMMAND, d);
    return d;
}

// Dialog "Sierra": the picture scroller and four slots (the last of another kind), the signed
// entry, the live slider with its end images and the preview of the demo character.
cDialog* BuildSierra(cUiTestHost* host)
{
    cDialog* d = Named(SNEW cDialog(host), "Sierra");
    d->SetWnd(320, 10, 310, 460, -1);
    d->SetImage(0, host->GetTex(19), 1);
    d->SetWndColor(0xFFFFFFFF);
    AddToolTip(d);

    static const char* const kNames[] = {"Ash", "Birch", "Cedar", "Dune", "Elm"};
    cPicScroll* pictures = Named(SNEW cPicScroll(d), "pictures");
    pictures->SetWnd(6, 10, 108, 367, 500);
    pictures->SetPicScroll(3, 0, 7, 3);
    pictures->SetPicPropreties(14, 90, 92, 95, 10, 41, 41);
    pictures->SetWndColor(0xFF445566, 0xFFFFFFFF, 0xFF808080);
    pictures->SetButtonDown(93, 19, 2, host->GetTex(5));
    pictures->SetButtonUp(93, 19, 2, host->GetTex(6));
    shaderManager->BeginShadersLoad();
    for (int i = 0; i < 5; ++i)
    {
        char name[32];
        tTexStruct face = EmptyTexStruct(), icon = EmptyTexStruct();
        snprintf(name, sizeof name, "uitest_face%d", i);
        face.cell[0][0] = tImageCell{shaderManager->LoadShader(name), 64, 41, 41};
        snprintf(name, sizeof name, "uitest_icon%d", i);
        icon.cell[0][0] = tImageCell{shaderManager->LoadShader(name), 64, 52, 52};
        pictures->AddPic(&face, &icon, 100 + i, 200 + i, kNames[i], i % 2 ? "Rear" : "Point",
                         i % 2 ? "P-2" : "R-1", "Light");
    }
    shaderManager->EndShadersLoad();
    pictures->SetDragIconSize(52, 52);
    pictures->SetDragType(1, 10);
    pictures->SetCommand(501, UI_EVENT_COMMAND, d);
    pictures->SetFont(1, 0.8f, 0xFFFAFAFA);
    pictures->SetSound(1, host->GetSound(4));
    pictures->SetToolTipText("Right click on agent to equip");
    pictures->SetStandard();

    cGroup* slots = Named(SNEW cGroup(d), "slots");
    slots->SetWnd(126, 10, 176, 40, 510);
    slots->SetStandard();
    slots->SetCommand(510, UI_EVENT_COMMAND, d);
    static const char* const kSlots[] = {"slot 1", "slot 2", "slot 3", "wrong slot"};
    for (int i = 0; i < 4; ++i)
    {
        cRadioButton* r = Named(SNEW cRadioButton(slots), kSlots[i]);
        r->SetWnd(float(i) * 44, 0, 40, 40, 511 + i);
        r->SetStandard(kSlots[i]);
        r->SetDragDrop(2, i == 3 ? 11 : 10, -1);
        r->cWnd::SetWndColor(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        r->SetCommand(511 + i, UI_EVENT_COMMAND, d);
    }

    cNumInputLineNeg* signed_ = g_signed = Named(SNEW cNumInputLineNeg(d), "signed");
    signed_->SetWnd(126, 60, 150, 24, 520);
    signed_->SetInputLine(1, 0.5f, 6, 8, 0xFFFFFFFF);
    signed_->SetStandard("Signed entry", "");
    signed_->SetWndColor(0xFFB0B0B0, 0xFFFFFFFF);
    signed_->SetCommand(520, UI_EVENT_COMMAND, d);

    cSlider2* live = Named(SNEW cSlider2(d), "live slider");
    live->SetWnd(140, 100, 150, 24, 530);
    live->SetImage(0, host->GetTex(4), 1);
    live->SetWndColor(0xFFFFFFFF, 0xFFFFFFFF);
    live->SetStandard("Live slider");
    live->SetButton(8, 2, 1, 0.45f, 0xFFFAFAFA);
    live->SetCommand(530, UI_EVENT_COMMAND, d);
    live->SetRirar(60);

    cRenderWnd* preview = Named(SNEW cRenderWnd(d), "preview");
    preview->SetWnd(126, 140, 176, 300, -1);
    d->AddChild(preview);
    preview->SetModel("objects/models/demo/model.model");
    preview->SetAnimation("walk");
    return d;
}
} // namespace

int main(int argc, char** argv)
{
    int frames = -1, width = 640, height = 480;
    bool snapshot = false, controls = false;
    const char* syncFile = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (!strcmp(argv[i], "-frames") && i + 1 < argc)
            frames = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-snapshot"))
            snapshot = true;
        else if (!strcmp(argv[i], "-controls"))
            controls = true;
        else if (!strcmp(argv[i], "-sync") && i + 1 < argc)
            syncFile = argv[++i];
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
    // What it writes (the sound settings its sound interface saves at the end) goes into a user
    // folder in the working folder, beside its screenshots, never into the data it reads.
    files->SetUserFolder("user");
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
    // The preview's models and animations.
    cAnimManager* anims = nullptr;
    cModelManager* models = nullptr;
    if (controls)
    {
        animManager = anims = new cAnimManager();
        modelManager = models = new cModelManager();
        InitModelCache();
        ResetGlobalTime();
        host->ExecuteDlg(BuildRomeo(host));
        host->ExecuteDlg(BuildSierra(host));
    }
    else
    {
        host->ExecuteDlg(BuildAlpha(host));
        host->ExecuteDlg(BuildLima(host, &credits));
    }
    printf("gallery ready %dx%d\n", width, height);
    fflush(stdout);

    float creditsY = credits ? credits->m_y : 0.0f;
    int syncAsked = 0, syncDone = 0, syncFrame = 0;
    for (int frame = 0; !g_quit && frame != frames; ++frame)
    {
        // Read before this frame takes its input: what was sent before the number was written
        // is in this frame's messages or the next one's.
        if (syncFile)
            if (FILE* f = fopen(syncFile, "r"))
            {
                int asked = 0;
                if (fscanf(f, "%d", &asked) == 1 && asked != syncAsked)
                {
                    syncAsked = asked;
                    syncFrame = frame;
                }
                fclose(f);
            }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Input lost with the focus is taken again, as the game does when it is activated.
        if (!input->Refresh())
            input->Acquire();
        host->UpdateMenu();
        sound->Refresh3d();
        if (controls)
            UpdateGlobalTime(1);
        // The credits roll up a pixel a frame and move on a line each time one has passed.
        creditsY -= 1.0f;
        if (credits && creditsY < credits->m_y - credits->m_lineHeight)
        {
            creditsY = credits->m_y;
            credits->Update();
        }
        const float savedY = credits ? credits->m_y : 0.0f;
        if (credits)
            credits->SetPosition(credits->m_x, creditsY);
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
        if (credits)
            credits->SetPosition(credits->m_x, savedY);
        if (syncAsked != syncDone && frame > syncFrame && !input->KeyHit())
        {
            printf("idle %d\n", syncAsked);
            fflush(stdout);
            syncDone = syncAsked;
        }
        Sleep(10);
    }

    // Where the driver's drags and typing left things.
    if (g_lima)
    {
        printf("lima at %d %d\n", int(g_lima->m_x), int(g_lima->m_y));
        printf("golf text '%s'\n", g_golf->GetText());
    }
    if (g_combo)
    {
        int value = 0;
        g_signed->GetData(&value);
        printf("combo text '%s'\n", g_combo->GetComboText());
        printf("signed value %d\n", value);
        printf("host name '%s'\n", g_hostName->GetText());
    }
    fflush(stdout);
    delete host;
    if (controls)
    {
        DoneModelCache();
        delete models;
        delete anims;
        modelManager = nullptr;
        animManager = nullptr;
    }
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
