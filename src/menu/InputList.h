#pragma once
// cInputList: the key-binding table of the options dialog's Keys page: one row per key action
// with its name, key and alternate key. A double click on a key cell (or on the action's name,
// which edits the key) or Enter on a row captures the next key or mouse button; the key is taken
// away from every other cell and shown in the edited one. While capturing, the toolkit's
// text-entry flag routes every event to the list, so Escape only ends the capture. Keyboard keys
// bind on release, mouse buttons and the wheel on press (the press is put back into the queue so
// it still reaches the control under the pointer). The list keeps the shown codes; its owner
// writes them to the key-action table and the profile on Accept. Main thread only.

#include "ui/ListMulti.h"

#include <cstdint>

class cInputList : public cListMulti
{
public:
    static constexpr int kMaxRows = 256;
    static constexpr uint32_t kCursorShown = 350;  // ms
    static constexpr uint32_t kCursorHidden = 150; // ms

    explicit cInputList(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    void Draw() override;

    // The keys that cannot be bound: the digits, Escape, SysRq, Pause, Scroll Lock, Num Lock and
    // the console key.
    void SetUnavailableKeys();
    int IsUnavailable(int key) const;
    // The cell under a screen point (visible row x columns + column, the name column answering
    // the key column), or -1.
    int MouseInCell(int x, int y) const;
    // Shows a code in a row's key (column 1) or alternate key (column 2) cell.
    void ShowKey(int row, int column, int key);

    int m_capturing;
    int m_captureCell;
    uint32_t m_blinkTime;
    int m_cursorVisible;
    float m_cursorWidth;
    int m_primaryKeysShown[kMaxRows];
    int m_secondaryKeysShown[kMaxRows];
    int m_unavailableKeys[kMaxRows];
    int m_rowCount;

private:
    void StartCapture(int cell);
    void EndCapture();
    void Bind(int key);
};
