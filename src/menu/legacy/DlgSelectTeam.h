#pragma once
// Two windows of a running multiplayer game:
// - cDlgSelectTeam, "Join Game": the player picks a side (agents, terrorists or observers in a
//   team game; the game or observers otherwise). The choice goes into the in-game host's team
//   request and the box asks the host to close (626); the application then tells the server.
// - cDlgStatistics, "Players": a snapshot of the game client's player list in two side-by-side
//   tables, sorted by team, then score (highest first), then name. It keeps at most 32 players
//   (the server's list may be longer); the rows split by the expected count the opener gives.
// Main thread only.

#include "ui/Dialog.h"

#include <cstdint>

class cDlgSelectTeam : public cDialog
{
public:
    explicit cDlgSelectTeam(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(int teamGame);

    int32_t m_bTeamGame;
};

class cDlgStatistics : public cDialog
{
public:
    static constexpr int kMaxPlayers = 32;

    struct tPlayer
    {
        char name[256];
        int32_t kills;
        int32_t deaths;
        int32_t score;
        int32_t team;
    };

    explicit cDlgStatistics(cWnd* parent);

    using cDialog::CreateDlg;
    // --- added virtual operation ---
    virtual void CreateDlg(int players, uint32_t colour, const char* subtitle);

    // The table's order: team ascending, score descending, then the names' bytes.
    static int ComparePlayers(const void* a, const void* b);
    // "A", "T", "O", "-" for teams 0 to 3, "?" for any other.
    static const char* TeamLetter(int team);

    // The players as the client lists them (the rows show them in the table's order).
    tPlayer m_players[kMaxPlayers];
    int32_t m_nPlayers;
};
