#pragma once
// cPrjNoteBook: the mission pad of a single-player game (the in-game host's notebook page). It
// lists the level's shown objective triggers, each with a tick when done or a dash while open,
// word-wrapped to a column, and shows the level's map picture beside them. Both are read once,
// when the dialog is built: a notebook opened again shows the state of that moment.
//
// While it lives the menu host draws no pointer; the destructor gives the pointer back and
// releases the map picture. It takes no input but Escape, which closes the in-game menu. Its
// parent is the in-game host. Main thread only.

#include "ui/Dialog.h"

#include <cstdint>

// One objective as the pad lists it.
struct tObjectiveLine
{
    char text[256]; // at most 255 characters
    uint8_t completed;
    int32_t wraps; // 1 when the text does not fit the column on one line
};

enum : int
{
    NOTEBOOK_CMD_CLOSE = 622,
};

class cPrjNoteBook : public cDialog
{
public:
    static constexpr int kMaxObjectives = 24;
    static constexpr uint32_t kTextColour = 0xFF6FD96F;

    explicit cPrjNoteBook(cWnd* parent);
    ~cPrjNoteBook() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void CreateDlg() override;

    // A 2 x 2 speaker hole at (x, y).
    void CreateHoleAt(float x, float y);
    // The shown objective triggers of the running game, in entity order (none without one).
    void FindObjectives();
    // The map picture of the level being played, by the current profile's first saved game.
    void SetMap();

    tObjectiveLine objectives[kMaxObjectives];
    int objectiveCount;
    float textWidth;  // screen pixels
    float textBottom; // screen pixels
    int tickShader;
    int mapShader; // -1: none
    char mapShaderName[1024];
    float mapRect[4]; // width, height, left, top in screen pixels
};
