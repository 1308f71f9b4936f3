// The options dialog beside the toolkit it is made of, each reporting ours, the reference and
// ours / reference:
// - build: cPrjOptions::CreateDlg(0) through the first UpdateMenu and closed again (six pages,
//   the Video page's list chain on a hand-made adapter, 39 key rows), against the same numbers of
//   combos, sliders, checks, texts, buttons, pictures and a 39-row list made directly in one
//   dialog and closed (target: at most 1.5). No skin is loaded: both sides get no pictures;
// - key list frame: Draw of the 39-row, three-column key list while a key is being captured (the
//   black box over the cell and the two cursor lines, on a stopped clock so that every frame
//   draws the cursor) against cListMulti::Draw of the same rows, columns and cells (target: at
//   most 1.1);
// - credits frame: cPrjCredits::Update (on a clock that allows a step every call) plus the
//   host's DrawMenu over a 60-line ring, against cTextCredits::Draw of the same ring alone
//   (target: at most 1.2);
// - score table re-creation: the overlay as the head-up display re-creates it every update
//   (constructor, Init, SetColor, SetPlayers for 32 players with the sort, DrawMenu, delete)
//   against two 6-column cListMulti filled with the same 32 formatted rows, drawn and deleted
//   (target: at most 1.5);
// - server list: the multiplayer screen's listing of 128 found servers after a search (ping
//   ids, rows, formatted cells; the search's own wait left out), with the servers' names and
//   with their addresses only, against the same 640 cells
//   through cListMulti::SetColumnsText with the texts made beforehand (target: at most 1.5);
// - lobby frame: cPrjLobby::Draw with 32 joined players (its roster read from the client and
//   sorted every frame, its panel's rows made again only when they change) and 200 chat lines,
//   against a cWndScroller of the roster's size filled with the same 32 texts and marks every
//   frame and drawn (target: at most 1.3). The characters name no model
//   file and the insignia and model view are hidden (they need a device), so no model is drawn
//   on either side;
// - chat wrap: cPrjLobby::AddNewMessage of a 255-character text into a panel of 200 lines,
//   against the same number of breaks of the same text at the same width alone (UiBreakText, the
//   measure the panel wraps by; target: at most 2).
#include "SideBySide.h"
#include "UiBenchWorld.h"
#include "game/client/KeyActions.h"
#include "menu/InputList.h"
#include "menu/PrjCredits.h"
#include "menu/PrjOptions.h"
#include "menu/PrjOptionsParts.h"
#include "menu/Statistics.h"
#include "menu/PrjMultiplayer.h"
#include "menu/PrjLobby.h"
#include "menu/Restrictions.h"
#include "render/ShaderManager.h"
#include "ui/GeneralScroller2.h"
#include "ui/RenderWnd.h"
#include "objects/GameData.h"
#include "net/LanDriver.h"
#include <arpa/inet.h>
#include "game/client/QVClient.h"
#include "menu/Profile.h"
#include "render/RenderInterface.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/Button.h"
#include "ui/Slider2.h"
#include "ui/StaticText.h"
#include "ui/TextBreak.h"
#include "ui/TextScrolling.h"
#include "ui/TabControl2.h"
#include "platform/Time.h"
#include "ui/Dialog.h"
#include "ui/ListMulti.h"
#include "ui/MenuManager.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

// The bench's hand on the client's joined players (the tests have their own; the bench does not
// link them).
struct tClientTestAccess
{
    static void AddPlayer(cQVClient& c, int clientId, const char* name, int score, int kills,
                          int deaths, int team)
    {
        c.AddJoinedClient(clientId, name);
        if (tJoinedClient* r = c.FindJoinedClient(clientId))
        {
            r->m_score = score;
            r->m_kills = kills;
            r->m_deaths = deaths;
            r->m_team = team;
        }
    }
    // A found server as a search leaves it.
    static void AddFoundServer(cQVClient& c, const char* hostName, uint32_t address,
                               const std::vector<uint8_t>& block)
    {
        tLanServerInfo record;
        memset(&record, 0, sizeof record);
        snprintf(record.m_hostName, sizeof record.m_hostName, "%s", hostName);
        record.m_address = address;
        record.m_port = 7778;
        record.m_info = static_cast<uint8_t*>(
            safe_malloc(block.size(), __FILE__, __LINE__, "MenuBench::AddFoundServer"));
        memcpy(record.m_info, block.data(), block.size());
        record.m_infoLength = uint32_t(block.size());
        c.m_foundServers.push_back(record);
    }
    // A team game on a known map, as the server's information leaves it.
    static void SetLobbyGame(cQVClient& c, int players, const char* map)
    {
        c.m_bServerInfo = 1;
        c.m_maxClients = players;
        c.m_gameType = 3;
        snprintf(c.m_mapName, sizeof c.m_mapName, "%s", map);
    }
    static void SetReady(cQVClient& c, int clientId, int ready)
    {
        if (tJoinedClient* r = c.FindJoinedClient(clientId))
            r->m_ready = ready;
    }
    static void SetTeamGame(cQVClient& c, int players)
    {
        c.m_bServerInfo = 1;
        c.m_maxClients = players;
        c.m_gameMode = 2;
        c.m_rulesType = 0;
    }
};

namespace
{
const char* kTraceName = "MenuBench";
using namespace uibench;

constexpr int kRows = 39;
constexpr uint32_t kStoppedTime = 100000;

uint32_t StoppedClock()
{
    return kStoppedTime;
}

// A host with one font over a renderer whose queue is only emptied; the toolkit's font is
// dropped with it (its shader is not a manager's).
// The gamma ramp goes nowhere (the Video page's sliders apply it at once).
class cBenchRender : public cDiscardRender
{
public:
    void ApplyGamma() override {}
};

struct tWorld
{
    cBenchRender render;
    cMenuManager* host;
    cDialog* page;
    tTexStruct cells = NineCells();
    tWorld()
    {
        host = SNEW cMenuManager(nullptr);
        g_uiFonts->Add(MakeFont());
        page = SNEW cDialog(host);
        page->SetWnd(0, 0, 640, 480, -1);
        page->SetImage(0, &cells, 1);
        host->ExecuteDlg(page);
    }
    ~tWorld()
    {
        (*g_uiFonts->Get(0))->m_nShader = -1;
        SDELETE(host);
    }
    // The Keys page's list set-up, on the given class, on the page or the given dialog.
    template <class tList> tList* List(cDialog* on = nullptr)
    {
        if (!on)
            on = page;
        tList* list = SNEW tList(on);
        list->SetWnd(32, 130, 480, 140, 5);
        list->SetImage(4, &cells, 1);
        list->SetColor(0);
        list->SetListColors(0, 0.5f, 0xFF989D69, 0xFFDDD151, 0xFFE6D1B1);
        list->SetCell(20, 2, 3);
        list->SetScrollProperties(0, 1, 0, 5, 0, 0);
        list->SetScrollerTextD(5, 0, 12, 0);
        list->SetScrollerStyles(2, 0, int(0xFF000000u));
        list->SetScrollerButtons(31, 14, 14, 31, 28, 21, 21, 28);
        list->SetListScrollerTex(&cells, &cells, &cells, &cells, &cells, &cells, nullptr, &cells,
                                 &cells);
        list->SetDlgParent(on);
        list->SetColumns(3);
        list->SetColumnsWidth(210, 120, 120);
        list->SetColumnsStyle(0, 1, 1);
        char name[32];
        for (int j = 0; j < kRows; ++j)
        {
            snprintf(name, sizeof name, "Action %02d", j + 1);
            list->SetColumnsText(uint32_t(-1), name, "Left Shift", "none");
        }
        on->AddChild(list);
        return list;
    }
};

// Alternate batches of the two on one page (the batch pairs' median ratio steadies the figure on
// a shared machine).
void KeyList(benchmark::State& state)
{
    tWorld w;
    cInputList* ours = w.List<cInputList>();
    ours->m_rowCount = kRows;
    ours->SetUnavailableKeys();
    cListMulti* reference = w.List<cListMulti>();
    SetTickSource(StoppedClock);
    // Capturing the alternate key of the third row, the cursor in its shown phase.
    ours->m_capturing = 1;
    ours->m_captureCell = 2 * 3 + 2;
    ours->m_blinkTime = kStoppedTime;
    ours->m_cursorVisible = 1;
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            ours->Draw();
            render->Flush();
        },
        [&]
        {
            reference->Draw();
            render->Flush();
        });
    SetTickSource(nullptr);
    if (!ours->m_capturing || !ours->m_cursorVisible)
        state.SkipWithError("the capture ended while drawing");
    state.counters["target"] = 1.1;
}

// --- the options dialog's build ---

int AcceptAnyFormat(const void*, int, int)
{
    return 1;
}

// One adapter of 320 x 200 .. 1024 x 768 in 16 and 32 bits, every format accepted: the Video
// page's chain has every list to fill.
void BenchAdapters(cRenderInterface* ri)
{
    auto* d = new tAdapterDescription();
    memset(d, 0, sizeof *d);
    snprintf(d->szDescription, sizeof d->szDescription, "Bench adapter");
    d->caps.bCanRenderWindowed = 1;
    d->caps.nMinFilterCaps = d->caps.nMagFilterCaps = d->caps.nMipFilterCaps = 3;
    d->caps.bFullScreenGamma = 1;
    d->desktopWidth = 1024;
    d->desktopHeight = 768;
    d->desktopFormat = PF_X8R8G8B8;
    const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}};
    for (int f : {PF_R5G6B5, PF_X8R8G8B8})
        for (const auto& size : sizes)
        {
            int* m = d->modes[d->nModes++];
            m[0] = size[0], m[1] = size[1], m[2] = 60, m[3] = f;
        }
    d->acceptsDepth = AcceptAnyFormat;
    d->acceptsTexture = AcceptAnyFormat;
    memset(&ri->m_api, 0, sizeof ri->m_api);
    if (ri->EnumerateAdapter(*d, 0, &ri->m_api[0].adapters[0]) != 1)
        abort();
    delete d;
    ri->m_api[0].nAdapters = 1;
    ri->m_api[0].bAvailable = 1;
    ri->m_nApi = 0;
    ri->m_displayConfig = tDisplayConfig{0, 640, 480, 0, 16, 16, 16, 2, 0, 50, 50, 50};
    ri->m_defaultConfig = ri->m_displayConfig;
}

const int kOptionsPages[] = {OPTIONS_ID_VIDEO, OPTIONS_ID_AUDIO,    OPTIONS_ID_KEYS,
                             OPTIONS_ID_MOUSE, OPTIONS_ID_SETTINGS, OPTIONS_ID_GAMEPLAY};

// The widgets of a built dialog by kind.
void CountWidgets(cWnd* w, std::map<std::string, int>* counts)
{
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        ++(*counts)[typeid(*c).name()];
        CountWidgets(c, counts);
    }
}

struct tOptionsWorld : tWorld
{
    tOptionsWorld()
    {
        m_savedInterface = renderInterface;
        renderInterface = &m_ri;
        BenchAdapters(&m_ri);
        m_profile.CreateNewProfile("Tamsin Vale");
        g_profile = &m_profile;
    }
    ~tOptionsWorld()
    {
        g_profile = nullptr;
        renderInterface = m_savedInterface;
    }
    // The real dialog over the page (which stands for the main menu), through the first frame,
    // then closed again.
    cPrjOptions* Open()
    {
        cPrjOptions* o = SNEW cPrjOptions(page);
        o->CreateDlg(0);
        host->UpdateMenu();
        return o;
    }
    void Close(cDialog* d)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        host->UpdateMenu();
    }
    cRenderInterface m_ri;
    cRenderInterface* m_savedInterface = nullptr;
    cProfile m_profile;
};

// The real dialog's widget counts by kind and its combos' item counts, once.
struct tOptionsShape
{
    std::map<std::string, int> counts;
    std::vector<int> comboLines;
};

void ComboLines(cWnd* w, std::vector<int>* lines)
{
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        if (cComboBox* combo = dynamic_cast<cComboBox*>(c))
            lines->push_back(combo->GetList()->GetListLines());
        ComboLines(c, lines);
    }
}

const tOptionsShape& OptionsShape(tOptionsWorld& w)
{
    static tOptionsShape shape;
    if (shape.counts.empty())
    {
        cPrjOptions* o = w.Open();
        CountWidgets(o, &shape.counts);
        for (int id : kOptionsPages)
        {
            CountWidgets(o->Page(id), &shape.counts);
            ComboLines(o->Page(id), &shape.comboLines);
        }
        w.Close(o);
    }
    return shape;
}

int Count(const tOptionsShape& shape, const std::type_info& type)
{
    auto it = shape.counts.find(type.name());
    return it == shape.counts.end() ? 0 : it->second;
}

// The reference: the same numbers of combos (holding the real ones' final items), sliders,
// checks, texts, a 39-row key-sized list and plain buttons and pictures up to the dialog's counts, made with the dialog's own
// widget helpers directly in one dialog, with no pages, list chain or profile reading.
cDialog* BuildReference(tOptionsWorld& w, const tOptionsShape& shape, int buttons, int images)
{
    cDialog* d = SNEW cDialog(w.page);
    d->SetWnd(15, 12, 609, 456, 7);
    d->m_modal = 1;
    d->SetDlgParent(w.page);
    d->ExecuteDlg(d);
    char text[32];
    int n = 0;
    for (int lines : shape.comboLines)
    {
        ++n;
        cComboBox* c = OptionsCombo(d, d, 10, 10 + float(n % 10) * 30, 200, 100 + n, 700,
                                    "Tip", 5, 0xFFE6D1B1u, 6, lines > 6);
        for (int i = 0; i < lines; ++i)
        {
            snprintf(text, sizeof text, "Item %d", i);
            c->AddComboItem(text, 1);
        }
    }
    for (int i = 0; i < Count(shape, typeid(cSlider2)); ++i)
        OptionsSlider(d, d, 300 + float(i) * 20, 40, 150, 200 + i, 701, "Tip", 160, 0xFFFFFFFF);
    const int checks = Count(shape, typeid(cCheckButton)) + Count(shape, typeid(cRadioButton));
    for (int i = 0; i < checks; ++i)
        OptionsCheck(d, d, 20, 20 + float(i) * 18, 300 + i, 702, "Tip", "Check");
    for (int i = 0; i < buttons; ++i)
    {
        cButton* b = SNEW cButton(d);
        b->SetWnd(400, 10 + float(i) * 20, 100, 18, 400 + i);
        b->SetButton("Button", 1, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        d->AddChild(b);
    }
    for (int i = 0; i < Count(shape, typeid(cStaticText)); ++i)
        OptionsLabel(d, 120, 10 + float(i) * 12, 0.5f, 2, "Label");
    for (int i = 0; i < images; ++i)
    {
        cImage* image = SNEW cImage(d);
        image->SetWnd(0, float(i), 600, 1, -1);
        d->AddChild(image);
    }
    w.List<cListMulti>(d);
    w.host->UpdateMenu();
    return d;
}

void OptionsBuild(benchmark::State& state)
{
    tOptionsWorld w;
    const tOptionsShape& shape = OptionsShape(w);
    if (shape.comboLines.size() != 10 || Count(shape, typeid(cInputList)) != 1)
    {
        state.SkipWithError("the options dialog is not of the expected shape");
        return;
    }
    int buttons = 0, images = 0;
    {
        // The reference holds as many widgets of each kind as the dialog's pages; its composite
        // widgets bring buttons of their own, so only the rest are made plain.
        cDialog* bare = BuildReference(w, shape, 0, 0);
        std::map<std::string, int> own;
        CountWidgets(bare, &own);
        w.Close(bare);
        buttons = std::max(0, Count(shape, typeid(cButton)) - own[typeid(cButton).name()]);
        images = std::max(0, Count(shape, typeid(cImage)) - own[typeid(cImage).name()]);
        cDialog* d = BuildReference(w, shape, buttons, images);
        std::map<std::string, int> counts;
        CountWidgets(d, &counts);
        w.Close(d);
        for (const std::type_info* t : {&typeid(cComboBox), &typeid(cSlider2), &typeid(cButton),
                                        &typeid(cStaticText), &typeid(cImage)})
            if (counts[t->name()] != Count(shape, *t))
            {
                fprintf(stderr, "%s: %d against %d\n", t->name(), counts[t->name()], Count(shape, *t));
                state.SkipWithError("the reference is not of the dialog's shape");
                return;
            }
    }
    zrbench::Compare(
        state, 5, 5, [&] { w.Close(w.Open()); },
        [&] { w.Close(BuildReference(w, shape, buttons, images)); });
    if (w.host->GetOpenCount() != 1)
        state.SkipWithError("a dialog was left open");
    state.counters["target"] = 1.5;
}
// --- the credits frame ---

constexpr int kCreditLines = 60;
uint32_t g_creditsClock = 0;

// Every call is a step period later, so that every Update moves the text.
uint32_t SteppingClock()
{
    g_creditsClock += kCreditsStepPeriod;
    return g_creditsClock;
}

void FillCredits(cTextScrolling* text)
{
    char line[64];
    for (int i = 0; i < kCreditLines; ++i)
    {
        if (i % 3 == 0)
            snprintf(line, sizeof line, "Department %02d", i);
        else
            snprintf(line, sizeof line, "Role number %02d#Person number %02d", i, i);
        text->AddTextLine(line);
    }
    text->EndOfText();
}

void CreditsFrame(benchmark::State& state)
{
    cBenchRender render;
    cMenuManager* host = SNEW cMenuManager(nullptr);
    g_uiFonts->Add(MakeFont());
    g_uiFonts->Add(MakeFont());
    SetTickSource(SteppingClock);
    cPrjCredits* credits = SNEW cPrjCredits(host);
    // No credits file: the ring is filled below, the same as the reference's.
    credits->CreateDlg("Script\\Others\\NoBenchCredits.txt", 0);
    FillCredits(credits->m_text);

    cDialog* plain = SNEW cDialog(host);
    plain->SetWnd(0, 0, 640, 480, -1);
    cTextCredits* reference = SNEW cTextCredits(plain);
    reference->SetWnd(0, 0, 640, 460, -1);
    reference->SetColor(1, 0.6f, 23.0f);
    reference->m_textColor = credits->m_text->m_textColor;
    reference->m_shadowColor = credits->m_text->m_shadowColor;
    plain->AddChild(reference);
    FillCredits(reference);

    const float y0 = credits->m_text->m_y;
    zrbench::Compare(
        state, 200, 200,
        [&]
        {
            credits->Update();
            host->DrawMenu();
            render.Flush();
        },
        [&]
        {
            reference->Draw();
            render.Flush();
        });
    SetTickSource(nullptr);
    if (credits->m_text->m_lineCount != kCreditLines || credits->m_text->m_y == y0)
        state.SkipWithError("the credits did not scroll over their ring");
    state.counters["target"] = 1.2;
    SDELETE(plain);
    for (int i = 0; i < 2; ++i)
        (*g_uiFonts->Get(i))->m_nShader = -1;
    SDELETE(host);
}
// --- the score table's re-creation ---

constexpr int kScorePlayers = 32;
constexpr float kScoreRow = 18.0f;

struct tScorePlayer
{
    char name[32];
    int score, kills, deaths, team;
};

// The reference's list: the same columns, look and cell as the table's.
cListMulti* ScoreList(cDialog* d, float x, int rows, const tTexStruct* empty)
{
    cListMulti* list = SNEW cListMulti(d);
    list->SetWnd(x, 66.0f, 300.0f, kScoreRow * float(rows) + kScoreRow, -1);
    list->SetImage(4, empty, 1);
    list->SetColor(0);
    list->SetListColors(0, 0.9f, 0xFF989D69u, 0xFF989D69u, 0xFF989D69u);
    list->SetScrollProperties(0, 0, 0.0f, 12.0f, 0.0f, 0.0f);
    list->SetScrollerTextD(0, 0, 0, 0);
    list->SetScrollerStyles(2, 0, int(0xFF000000u));
    list->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    list->SetCell(kScoreRow, 2.0f, 3.0f);
    list->SetListScrollerTex(empty, empty, empty, empty, empty, empty, empty, empty, empty);
    list->SetDlgParent(d);
    list->SetWndColor(0xFF45DC90u, 0xFF45DC90u, 0xFF45DC90u, 0xFF45DC90u);
    d->AddChild(list);
    list->SetColumns(6);
    list->SetColumnsWidth(20, 35, 80, 45, 45, 45);
    list->SetColumnsStyle(0, 0, 0, 0, 0, 0);
    list->SetColumnsTitle("No", "Team", "Name", "Score", "Kills", "Deaths");
    return list;
}

void ScoreTable(benchmark::State& state)
{
    cBenchRender render;
    cMenuManager* host = SNEW cMenuManager(nullptr);
    g_uiFonts->Add(MakeFont());
    g_uiFonts->Add(MakeFont());
    // The overlay's small font, made once and kept in the list: given the bench font's glyphs so
    // that both sides draw the same text.
    cFont* small = ShareSmallFont();
    cFont* model = MakeFont();
    if (small)
    {
        small->m_nShader = model->m_nShader;
        small->m_fCellWidth = model->m_fCellWidth;
        small->m_fCellHeight = model->m_fCellHeight;
        small->m_fSpaceWidth = model->m_fSpaceWidth;
        small->m_fSpacing = model->m_fSpacing;
        small->m_nTextureWidth = model->m_nTextureWidth;
        small->m_nTextureHeight = model->m_nTextureHeight;
        memcpy(small->m_glyphs, model->m_glyphs, sizeof small->m_glyphs);
    }
    model->m_nShader = -1;
    SDELETE(model);

    cQVClient client;
    cQVClient* savedClient = g_client;
    g_client = &client;
    std::vector<tScorePlayer> players(kScorePlayers);
    for (int i = 0; i < kScorePlayers; ++i)
    {
        tScorePlayer& p = players[size_t(i)];
        snprintf(p.name, sizeof p.name, "Player %02d", (i * 7) % kScorePlayers);
        p.score = (i * 37) % 50 - 10;
        p.kills = (i * 13) % 40;
        p.deaths = (i * 11) % 30;
        p.team = i % 2;
        tClientTestAccess::AddPlayer(client, i + 1, p.name, p.score, p.kills, p.deaths, p.team);
    }
    tClientTestAccess::SetTeamGame(client, kScorePlayers);
    const tTexStruct empty = EmptyTexStruct();
    const char* labels[2] = {"SOp", "T"};
    int rows = 0;
    zrbench::Compare(
        state, 20, 20,
        [&]
        {
            cStatistics* overlay = g_createStatistics();
            overlay->Init();
            overlay->SetColor(0xFF45DC90u);
            overlay->SetPlayers(kScorePlayers, "Scores");
            overlay->DrawMenu();
            render.Flush();
            rows = overlay->m_scoreDialog ? overlay->m_scoreDialog->m_rowCount : -1;
            delete overlay;
        },
        [&]
        {
            cDialog* d = SNEW cDialog(host);
            d->SetWnd(10.0f, 10.0f, 620.0f, kScoreRow * 16.0f + 110.0f, -1);
            cListMulti* lists[2] = {ScoreList(d, 26.0f, 16, &empty), ScoreList(d, 315.0f, 16, &empty)};
            char number[16], score[16], kills[16], deaths[16];
            for (int k = 0; k < kScorePlayers; ++k)
            {
                const tScorePlayer& p = players[size_t(k)];
                snprintf(number, sizeof number, "%i", k + 1);
                snprintf(score, sizeof score, "%i", p.score);
                snprintf(kills, sizeof kills, "%i", p.kills);
                snprintf(deaths, sizeof deaths, "%i", p.deaths);
                lists[k < 16 ? 0 : 1]->SetColumnsText(0xFFA5C54Eu, number, labels[p.team], p.name,
                                                     score, kills, deaths);
            }
            lists[0]->Draw();
            lists[1]->Draw();
            render.Flush();
            SDELETE(d);
        });
    g_client = savedClient;
    if (rows != kScorePlayers)
        state.SkipWithError("the score table does not hold every player");
    state.counters["target"] = 1.5;
    for (int i = 0; i < g_uiFonts->Count(); ++i)
        (*g_uiFonts->Get(i))->m_nShader = -1;
    SDELETE(host);
}
// --- the server list ---

constexpr int kServers = 128;

// With names, every server carries the name the reverse look-up of its sender gave
// ("localhost" here), which the listing looks up again for its ping; without, the address only.
void ServerList(benchmark::State& state, bool named)
{
    cBenchRender render;
    cMenuManager* host = SNEW cMenuManager(nullptr);
    g_uiFonts->Add(MakeFont());
    g_uiFonts->Add(MakeFont());
    cGameData data;
    const char script[] = "DefineLevel() Set(\"name\", \"Alpha Yard\") Set(\"bsp\", \"alpha\") "
                          "Set(\"shortname\", \"Alpha\") Set(\"singleplayer\", \"0\") "
                          "Set(\"gameType\", \"1,2,3\")\n";
    if (data.LoadText(script, sizeof script - 1, "bench") != 1)
    {
        state.SkipWithError("the bench's game data did not load");
        return;
    }
    cGameData* savedData = g_gameData;
    g_gameData = &data;
    cQVClient client;
    cQVClient* savedClient = g_client;
    g_client = &client;
    const char* hostName = named ? "localhost" : "";
    // Every server answers from this machine; a few are locked.
    for (int i = 0; i < kServers; ++i)
    {
        std::vector<uint8_t> b(93, 0);
        b[0] = 5, b[1] = 1, b[2] = uint8_t(i % 16), b[3] = 16, b[4] = uint8_t(2 + i % 2);
        b[5] = uint8_t(i % 5 == 0);
        const char map[] = "alpha";
        b.insert(b.end(), map, map + sizeof map);
        tClientTestAccess::AddFoundServer(client, hostName, htonl(0x7F000001u), b);
    }
    cPrjMultiplayer* screen = SNEW cPrjMultiplayer(host);
    screen->CreateDlg();

    // The reference: the same cells, formatted beforehand, into a list of the same columns.
    std::vector<std::string> cells;
    for (int i = 0; i < kServers; ++i)
    {
        char players[32];
        snprintf(players, sizeof players, "%d/%d", i % 16, 16);
        const char* type = "None";
        for (int t = 0; t < kMPGameTypeCount; ++t)
            if (g_mpGameTypes[t].m_type == 2 + i % 2)
            {
                type = g_mpGameTypes[t].m_name;
                break;
            }
        for (const char* c : {hostName, "Pinging", type, "Alpha", (const char*)players})
            cells.push_back(c);
    }
    cDialog* plain = SNEW cDialog(host);
    plain->SetWnd(0, 0, 640, 480, -1);
    cListMulti* reference = SNEW cListMulti(plain);
    reference->SetWnd(32, 130, 560, 200, 5);
    reference->SetColor(0);
    reference->SetCell(20, 2, 3);
    reference->SetDlgParent(plain);
    plain->AddChild(reference);
    reference->SetColumns(5);
    reference->SetColumnsWidth(200, 60, 100, 120, 60);

    zrbench::Compare(
        state, 5, 5,
        [&]
        {
            screen->ListFoundServers();
            // Its row-picked command is the next frame's business.
            tEvent e;
            g_uiEvents->DeQ(e);
        },
        [&]
        {
            reference->ClearList();
            for (int i = 0; i < kServers; ++i)
            {
                const std::string* c = &cells[size_t(i) * 5];
                reference->SetColumnsText(0xFFFFFFFFu, c[0].c_str(), c[1].c_str(), c[2].c_str(),
                                          c[3].c_str(), c[4].c_str());
            }
            reference->SelectItem(0);
        });
    if (screen->m_rowCount != kServers || screen->m_pingCount != kServers)
        state.SkipWithError("the screen did not list every server");
    state.counters["target"] = 1.5;
    SDELETE(plain);
    g_client = savedClient;
    g_gameData = savedData;
    for (int i = 0; i < g_uiFonts->Count(); ++i)
        (*g_uiFonts->Get(i))->m_nShader = -1;
    SDELETE(host);
}

// --- the lobby ---

constexpr int kLobbyPlayers = 32;
constexpr int kChatLines = 200;

// A lobby of a team game over a client with 32 joined players (a third of them per team, every
// other one ready), a shader manager that knows the lobby's marks, and 200 chat lines.
struct tLobbyWorld
{
    cBenchRender render;
    cMenuManager* host = nullptr;
    cShaderManager* savedShaders = shaderManager;
    cGameData data;
    cGameData* savedData = g_gameData;
    cQVClient client;
    cQVClient* savedClient = g_client;
    cPrjLobby* lobby = nullptr;
    bool ok = false;

    tLobbyWorld()
    {
        shaderManager = SNEW cShaderManager();
        shaderManager->LoadTextures(0);
        shaderManager->ExecuteBuffer("function vee() BeginShader() EndShader() end\n"
                                     "function locked() BeginShader() EndShader() end\n");
        host = SNEW cMenuManager(nullptr);
        g_uiFonts->Add(MakeFont());
        g_uiFonts->Add(MakeFont());
        const char script[] =
            "DefineLevel() Set(\"name\", \"Demo arena\") Set(\"bsp\", \"arena\") "
            "Set(\"shortname\", \"Arena\") Set(\"singleplayer\", \"0\") Set(\"gameType\", \"1,2,3,4\")\n"
            "DefineWeapon() Set(\"shortname\", \"Kestrel\") Set(\"id\", \"2\") Set(\"type\", \"11\")\n"
            "DefineWeapon() Set(\"shortname\", \"Pike\") Set(\"id\", \"5\") Set(\"type\", \"12\")\n"
            "DefineWeapon() Set(\"shortname\", \"Flare\") Set(\"id\", \"9\") Set(\"type\", \"14\")\n"
            "DefineWeapon() Set(\"shortname\", \"Vest\") Set(\"id\", \"20\") Set(\"type\", \"13\")\n"
            "DefineCharacter() Set(\"id\", \"2\") Set(\"shortname\", \"Trooper\") "
            "Set(\"modeltype\", \"2\") Set(\"team\", \"0\")\n"
            "DefineCharacter() Set(\"id\", \"3\") Set(\"shortname\", \"Raider\") "
            "Set(\"modeltype\", \"2\") Set(\"team\", \"1\")\n";
        if (data.LoadText(script, sizeof script - 1, "bench") != 1)
            return;
        g_gameData = &data;
        g_client = &client;
        tRestrictions everything;
        memset(&everything, 0xFF, sizeof everything);
        client.SetRestrictions(reinterpret_cast<const uint8_t*>(&everything));
        for (int i = 0; i < kLobbyPlayers; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "Player %02d", (i * 7) % kLobbyPlayers);
            tClientTestAccess::AddPlayer(client, i + 1, name, 0, 0, 0, i % 3);
            tClientTestAccess::SetReady(client, i + 1, i % 2);
        }
        tClientTestAccess::SetLobbyGame(client, kLobbyPlayers, "arena");
        lobby = SNEW cPrjLobby(host);
        lobby->CreateDlg(1, 1);
        for (int i = 0; i < kChatLines; ++i)
        {
            char line[64];
            snprintf(line, sizeof line, "Player %02d: ready when you are (%d)", i % kLobbyPlayers,
                     i);
            lobby->AddNewMessage(line, i % 6);
        }
        Drain();
        // The insignia and the model view draw through a device this renderer does not have;
        // with no mesh to show they would draw nothing anyway.
        for (cWnd* c = lobby->m_firstChild; c; c = c->m_nextSibling)
            if (dynamic_cast<cRenderWnd*>(c))
                c->ShowWnd(0);
        ok = lobby->m_chatLines >= kChatLines;
    }
    ~tLobbyWorld()
    {
        for (int i = 0; i < g_uiFonts->Count(); ++i)
            (*g_uiFonts->Get(i))->m_nShader = -1;
        SDELETE(host);
        g_client = savedClient;
        g_gameData = savedData;
        SDELETE(shaderManager);
        shaderManager = savedShaders;
    }
    // The commands the lobby posted are the next frame's business.
    static void Drain()
    {
        while (!g_uiEvents->IsEmpty())
            g_uiEvents->DeQ();
    }
    cWndScroller* Panel(int id) { return dynamic_cast<cWndScroller*>(lobby->FindChildrenWithId(id)); }
};

void LobbyFrame(benchmark::State& state)
{
    tLobbyWorld w;
    cWndScroller* roster = w.ok ? w.Panel(cPrjLobby::ID_ROSTER) : nullptr;
    if (!roster)
    {
        state.SkipWithError("the lobby did not open");
        return;
    }
    // The reference: a panel of the roster's place and look in a plain dialog, refilled with the
    // same sorted rows, marks and colours every frame and drawn.
    cDialog* plain = SNEW cDialog(w.host);
    plain->SetWnd(0, 0, 640, 480, -1);
    cWndScroller* panel =
        PrjAddStandardPanel(plain, roster->m_x, roster->m_y, roster->m_width, roster->m_height, 1,
                            roster->m_step);
    std::vector<tLobbyPlayer> rows(w.lobby->m_players, w.lobby->m_players + w.lobby->m_playerCount);
    const float line = w.lobby->m_playersY / float(std::max(1, int(rows.size())));
    const uint32_t colours[3] = {0xFF3DA614u, 0xFFCE5125u, 0xFFD6D2BEu};
    zrbench::Compare(
        state, 20, 20,
        [&]
        {
            w.lobby->Draw();
            w.render.Flush();
        },
        [&]
        {
            panel->Clear();
            shaderManager->BeginShadersLoad();
            float y = 0.0f;
            for (const tLobbyPlayer& p : rows)
            {
                panel->DefineStandardText(1, 0.5f, colours[std::clamp(p.team, 0, 2)]);
                if (p.ready)
                {
                    tTexStruct mark = EmptyTexStruct();
                    mark.cell[0][0] = {shaderManager->LoadShader("vee"), 32, 32.0f, 32.0f};
                    panel->AddStandardImage(0.0f, y, 12.0f, 12.0f, &mark);
                }
                panel->AddStandardText(18.0f, y, p.name, -1);
                y += line;
            }
            shaderManager->EndShadersLoad();
            plain->Draw();
            w.render.Flush();
        });
    tLobbyWorld::Drain();
    if (w.lobby->m_playerCount != kLobbyPlayers)
        state.SkipWithError("the roster does not hold every player");
    state.counters["target"] = 1.3;
}

void ChatWrap(benchmark::State& state)
{
    tLobbyWorld w;
    cWndScroller* chat = w.ok ? w.Panel(cPrjLobby::ID_CHAT_PANEL) : nullptr;
    cFont* font = w.ok ? w.lobby->GetFont(1) : nullptr;
    if (!chat || !font)
    {
        state.SkipWithError("the lobby did not open");
        return;
    }
    // 255 characters of words of three to nine letters.
    std::string text;
    for (int i = 0; text.size() < 255; ++i)
    {
        text.append(size_t(3 + (i * 5) % 7), char('a' + i % 26));
        text += ' ';
    }
    text.resize(255);
    // The lines one message makes, counted on a copy of the panel's state.
    const int before = w.lobby->m_chatLines;
    w.lobby->AddNewMessage(text.c_str(), 0);
    const int lines = w.lobby->m_chatLines - before;
    tLobbyWorld::Drain();
    const float* b = chat->m_buttonSizes;
    const float width = chat->m_width - std::max(b[2], b[6]) * g_uiScaleX - chat->m_rightEdge;
    // The panel keeps every line for the lobby's life: it is brought back to its 200 lines
    // between batches, outside the timing.
    auto trim = [&]
    {
        chat->Clear();
        w.lobby->m_chatY = 0.0f;
        w.lobby->m_chatLines = 0;
        for (int i = 0; i < kChatLines; ++i)
            w.lobby->AddNewMessage("Player 01: ready when you are", 0);
        tLobbyWorld::Drain();
    };
    constexpr int kBatch = 16;
    double ourTime = 0.0, refTime = 0.0;
    int64_t n = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        trim();
        auto start = zrbench::tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            w.lobby->AddNewMessage(text.c_str(), 0);
            tLobbyWorld::Drain();
        }
        const double ours = zrbench::Seconds(start);
        start = zrbench::tClock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            size_t p = 0;
            for (int k = 0; k < lines; ++k)
            {
                while (p < text.size() && text[p] == ' ')
                    ++p;
                font->m_fScaleX = 0.4f * g_uiScaleX;
                font->m_fScaleY = 0.4f * g_uiScaleY;
                int taken = 0;
                UiBreakText(font, text.c_str() + p, width, &taken);
                p += size_t(std::max(taken, 0));
            }
            benchmark::DoNotOptimize(p);
        }
        const double ref = zrbench::Seconds(start);
        ourTime += ours;
        refTime += ref;
        n += kBatch;
        if (ref > 0.0)
            ratios.push_back(ours / ref);
    }
    zrbench::SetRatioCounters(state, ourTime, refTime, double(n), ratios);
    state.counters["lines"] = lines;
    if (lines < 2)
        state.SkipWithError("the text did not wrap");
    state.counters["target"] = 2.0;
}
} // namespace

BENCHMARK(LobbyFrame)->Name("BM_LobbyFrame")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChatWrap)->Name("BM_ChatWrap")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServerList, Named, true)->Name("BM_ServerListNamed")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServerList, Addresses, false)->Name("BM_ServerListAddresses")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScoreTable)->Name("BM_ScoreTableRecreation")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(CreditsFrame)->Name("BM_CreditsFrame")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(OptionsBuild)->Name("BM_OptionsDialogBuild")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyList)->Name("BM_KeyListCapturing")->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
