#pragma once
// cPrjDebriefing: the screen at the end of a single-player mission, over the finished game. It
// tells whether the mission was completed, lists the level's shown objectives with their state,
// the game rules' debriefing lines, the player's shooting statistics and the mission time, and
// offers Restart, Menu and (after a success) Continue. Continue is the only way the profile
// changes here: the results go into saved game 0 of g_profile, the next single-player level is
// unlocked and the profile is saved. The buttons end the screen through the in-game host's
// requests; the application acts on them when the host closes.
//
// It reads the game server when it is made (objectives, lines, statistics, time) and again on
// Continue; nothing is held across frames but the texts. Its parent is the in-game host. Main
// thread only.

#include "ui/Dialog.h"

#include <cstdint>

class cGameMenu;
class cStaticText;

enum : int
{
    DEBRIEFING_CMD_CONTINUE = 633,
    DEBRIEFING_CMD_MENU = 635,
    DEBRIEFING_CMD_RESTART = 636,
};

struct tDebriefObjective
{
    char text[256];
    uint8_t completed;
    int32_t needsWrap; // the text does not fit the wrap width on one line
};
static_assert(sizeof(tDebriefObjective) == 264);

class cPrjDebriefing : public cDialog
{
public:
    static constexpr int kMaxObjectives = 24;
    static constexpr uint32_t kTextColour = 0xFF6FD96F;

    explicit cPrjDebriefing(cWnd* parent);
    ~cPrjDebriefing() override;

    using cDialog::CreateDlg;
    virtual void CreateDlg(int missionWon);
    void HandleEvent(tEvent* e) override;
    void Draw() override;

    // The leader's statistics, the first five debriefing lines and the time into the current
    // level of saved game 0; nothing without a team leader.
    void SaveInfoAboutLevel();
    void CreateHoleAt(float x, float y);
    void FindObjectives();
    cStaticText* AddTextInDlg(float x, float y, const char* text);

    // "Time: mm:ss" below an hour, "hh:mm:ss" from an hour on; nothing negative.
    static void FormatMissionTime(int seconds, char* out, int size);

    int missionWon;
    tDebriefObjective objectives[kMaxObjectives];
    int objectiveCount;
    float wrapWidth;  // screen pixels
    float textBottom; // screen pixels
    int checkImage;   // skin image set of the completed mark
    uint32_t textColour;
    char missionTime[256];

private:
    // Whether a single-player level of the game data follows level index L; its index, or -1.
    static int NextSinglePlayerLevel(int level);
    void Continue(cGameMenu* host);
};
