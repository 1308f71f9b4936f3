#pragma once
// cChatLine: the chat line, a menu host over the game where the player types a line to all
// players (mode 1) or to the team mates (mode 2). The application owns the one that is open:
// it creates it when the chat opens, updates and draws it every frame over the game view, and
// deletes it through the virtual destructor when it is done or when the game ends.
//
// The menus make it. While they do not exist in this build nothing opens a chat line, and the
// application's frame simply finds none. Main thread only.

class cChatLine
{
public:
    virtual ~cChatLine() = default;
    // Opens the line for the mode: 1 to all players, 2 to the team mates.
    virtual void Init(int mode) = 0;
    // Takes the frame's input into the line.
    virtual void UpdateMenu() = 0;
    virtual void DrawMenu() = 0;

    // Set when the line was sent or abandoned: the application then closes it.
    int m_bDone = 0;
};
