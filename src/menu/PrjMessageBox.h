#pragma once
// The live dialogs' common build and the three small boxes built on it.
//
// Every box of the menus is a cDialog centred in the 640 x 480 frame (on the screen, not on the
// dialog that opened it), with the light window frame, the skin's window colour, a tool tip, two
// stripes over a row of standard buttons and a one-line message. It registers itself with the
// menu host in CreateDlg and closes by posting the close command: OK and Yes post 17 (the box
// closes and its parent receives 20, "answered yes"), No posts 18 (the box closes, the parent
// hears nothing). The question's meaning lives in the parent, which remembers what it asked.
// The boxes keep no state of their own. Main thread only.

#include "ui/Dialog.h"

#include <string>
#include <vector>

class cButton;
class cStaticText;
class cToolTip;

// --- the pattern's steps, for every live dialog ---
// Centres the dialog in the frame, whatever its parent's place: x = trunc(640 - width) / 2
// minus the parent's global position in frame units (y likewise).
void PrjCentreDialog(cDialog* dialog, float width, float height);
// The light frame, owner, modal and on-top flags, Escape (and Enter, when enterCode is not 900)
// commands to itself, the skin's window colour, and registration with the host.
void PrjOpenBox(cDialog* dialog, int escapeCode, int enterCode);
// The dialog's tool-tip window: the bubble, font 1 at the size.
cToolTip* PrjAddToolTip(cDialog* dialog, float size);
// The two stripes over the button row of a box of that size.
void PrjAddStripes(cDialog* dialog, float width, float height);
// A standard skin button posting its command to the dialog.
cButton* PrjAddButton(cDialog* dialog, float x, float y, float width, float height,
                      const char* toolTip, const char* caption, int command);
// One unwrapped line of font 1 at 0.7, centred across the width (it may start left of the
// dialog when wider), at y.
cStaticText* PrjAddMessage(cDialog* dialog, float width, float y, const char* text);
// Tab order from left to right over the buttons; the first is focused and highlighted.
void PrjFocusButtons(cDialog* dialog, cButton* const* buttons, int count);

// One message and an OK button; OK and Escape post 17.
class cPrjMessageBox : public cDialog
{
public:
    explicit cPrjMessageBox(cWnd* parent) : cDialog(parent) {}
    using cDialog::CreateDlg;
    virtual void CreateDlg(float width, float height, const char* text);
    // For a text of any length, such as the program's error reports: broken at spaces into lines
    // that fit between the stripes' ends, the box taller by a line for each line past the first.
    // A text that fits is the one-line box above.
    void CreateDlgWrapped(float width, float height, const char* text);
};

// The text broken at spaces into lines no wider than the width (font 1 at 0.7, as the message
// line is drawn); a word wider than that has a line of its own. Never empty.
std::vector<std::string> PrjWrapMessage(cWnd* window, const char* text, float width);

// A question with Yes (17, also Enter) and No (18, also Escape).
class cPrjConfirmation : public cDialog
{
public:
    explicit cPrjConfirmation(cWnd* parent) : cDialog(parent) {}
    using cDialog::CreateDlg;
    virtual void CreateDlg(float width, float height, const char* question);
};

// A question with a second line of text under it.
class cPrjConfirmation2 : public cPrjConfirmation
{
public:
    explicit cPrjConfirmation2(cWnd* parent) : cPrjConfirmation(parent) {}
    using cPrjConfirmation::CreateDlg;
    virtual void CreateDlg(float width, float height, const char* question, const char* secondLine);
};
