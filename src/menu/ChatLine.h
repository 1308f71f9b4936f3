#pragma once
// cChatLine: the chat line, a small menu host over a multiplayer game where the player types one
// line to all players (mode 1) or to the team mates (mode 2). It is a plain menu manager of the
// toolkit: no skin, no pointer, no sounds; its one dialog, cChat, is a prompt ("Say: ",
// "TeamSay: ") followed by an entry of at most 80 characters. Enter sends the line through the
// game client and closes the box, Escape closes it without sending; the line is sent in the same
// UpdateMenu in which the close flag is set. Received lines are shown by the HUD, not here.
//
// The application owns the one that is open: it creates it when the chat opens, updates and
// draws it every frame over the game view, deletes it (through the virtual destructor) once
// m_bDone is set or when the game ends. Each opening appends one more copy of the small font to
// the toolkit's font list, which the last manager frees. Main thread only.

#include "ui/MenuManager.h"

#include <cstdint>

class cChatLine : public cMenuManager
{
public:
    // The send command its dialog posts to it.
    static constexpr int kSendCommand = 638;

    explicit cChatLine(cWnd* parent = nullptr);
    ~cChatLine() override;

    // Opens the line for the mode: 1 to all players, 2 to the team mates (another mode keeps
    // an empty prompt and is sent as it is).
    virtual void Init(int mode);
    // Takes the frame's input into the line (the toolkit's UI frame).
    void UpdateMenu() override;
    // Draws the box over the game view, in screen space.
    virtual void DrawMenu();
    void MenuHandleEvent(tEvent* e) override;
    void Debug(tEvent e) override {}

    // Set when the line was sent or abandoned: the application then closes it.
    int m_bDone = 0;
    // The line being typed, kept equal to the entry's text.
    char m_text[128] = {};
    uint8_t m_mode = 1;
};

// The chat line's dialog: the prompt and the entry (window id 1232).
class cChat : public cDialog
{
public:
    static constexpr int kEntryId = 1232;

    explicit cChat(cWnd* parent);

    using cDialog::CreateDlg;
    virtual void CreateDlg(int mode);
    void HandleEvent(tEvent* e) override;
    void Draw() override;

    char m_prompt[24] = {};
};
