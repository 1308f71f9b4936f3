#pragma once
// cStatistics: the score overlay, a menu host of its own that shows either the multiplayer score
// table or the server's game settings over the game. It has no parent, takes no input, draws no
// pointer and holds at most one dialog; its skin is the light window frame (image set 18) and
// nothing else. It keeps a snapshot: the owner deletes and re-creates it when the numbers change.
//
// The head-up display owns the one that shows: it creates it through g_createStatistics, then
// calls Init, SetColor and one of SetPlayers or SetServerInfo, draws it every frame and deletes
// it through the virtual destructor (the dialog goes with it). Init shares the small font of the
// toolkit's font list instead of appending a copy each time, since the overlay is re-created
// every update while it shows. Main thread only.
//
// cPrjStatistics: the score table, the joined players in two side-by-side lists sorted by team,
// score and name, with the team totals in team games.

#include "ui/Dialog.h"
#include "ui/MenuManager.h"

#include <cstdint>

class cFont;
class cPrjServerInfo;

// One player of the score table.
struct tStatisticsRow
{
    char name[256];
    int32_t kills;
    int32_t deaths;
    int32_t score;
    int32_t team; // 0 SpecOps, 1 Tango, 2 Observers, 3 the Game
};

// The table's order: lower team first, then higher score, then the name in byte order.
int StatisticsPlayersSort(const void* a, const void* b);

class cPrjStatistics : public cDialog
{
public:
    static constexpr int kMaxRows = 32;

    explicit cPrjStatistics(cWnd* parent);
    ~cPrjStatistics() override;

    using cDialog::CreateDlg;
    // Builds the table for n players (the layout) from the game client's list (the rows).
    virtual void CreateDlg(int players, uint32_t colour, const char* title);

    tStatisticsRow m_rows[kMaxRows];
    int m_rowCount;
};

class cStatistics : public cMenuManager
{
public:
    // The owners pass no parent.
    explicit cStatistics(cWnd* parent = nullptr);
    ~cStatistics() override;

    const tTexStruct* GetTex(int number) override;
    void Debug(tEvent e) override {}
    void MenuHandleEvent(tEvent* e) override {}

    // The frame scales, the image sets, the frame shaders and the small font.
    virtual void Init();
    // The frame colour handed to the dialogs.
    virtual void SetColor(uint32_t colour);
    // Opens the score table for that many players, with the title (the game-over text).
    virtual void SetPlayers(int players, const char* title);
    // Opens the server-information panel with the text.
    virtual void SetServerInfo(const char* text);
    // The score table when there is one, else the information panel; nothing else.
    virtual void DrawMenu();

    void InitTexStructs();
    void LoadStatisticsShaders();

    tTexStruct m_emptyTex;
    tTexStruct m_windowTex;
    cPrjStatistics* m_scoreDialog;
    cPrjServerInfo* m_infoDialog;
    int m_players;
    uint32_t m_frameColour;
};

// The font of the toolkit's list loaded from "Fonts\FontSmall.fnt" (the chat line's copy or an
// earlier overlay's), appended once when the list holds none; null without a list.
cFont* ShareSmallFont();
// A new font loaded from "Fonts\FontSmall.fnt", marked so that ShareSmallFont finds it; the
// caller hands it to the toolkit's font list.
cFont* NewSmallFont();

// Makes the real overlay (with no parent).
cStatistics* CreatecStatistics();

// Makes a new overlay; the menus' overlay unless a test points it elsewhere.
typedef cStatistics* (*tCreateStatistics)();
inline tCreateStatistics g_createStatistics = CreatecStatistics;
