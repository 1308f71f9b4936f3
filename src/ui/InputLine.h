#pragma once
// cInputLine: the one-line text entry. It holds a text of bounded length, draws it in a font with
// a blinking underline caret, scrolls it horizontally when it is wider than the window, and edits
// it from key events while it is active. While any line is active the toolkit-wide text-entry
// flag is set (dialogs then hand events to their selected child only). Enter, Tab and a click
// outside commit (the edit copy takes the text); Escape restores the last committed text. It
// posts no command: its owner reads the text. The caret arithmetic is the toolkit's own
// approximation (jumps of the five-character width J, 30 and the caret width), kept as it is.
//
// cInputChatLine never activates or commits by itself and, while it handles one key, also takes
// the key presses waiting in the input's ring. cInputPassword draws one '*' per character.
// cNumInputLine takes digits only, ignores key repeats and exchanges its value as an int.

#include "ui/Wnd.h"

class cFont;

class cInputLine : public cWnd
{
public:
    explicit cInputLine(cWnd* parent);
    ~cInputLine() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void UnSelectControls() override;
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override;
    // --- added virtual operations ---
    using cWnd::SetWndColor;
    // Tints normal, highlighted, highlighted, normal for the states 0 to 3.
    virtual void SetWndColor(uint32_t normal, uint32_t highlighted);
    // Style 4, image table 15, nine-sliced; the initial text; owner; tool tip unless empty;
    // appended to the parent.
    virtual void SetStandard(const char* toolTip, const char* text);

    // A second call replaces the buffers and keeps the text up to the new maximum length.
    void SetInputLine(int font, float size, int maxLength, float margin, uint32_t colour);
    void SetText(const char* text);
    const char* GetText() const { return m_text ? m_text : ""; }
    void Reset();
    void SetActive();
    void SetInactive();
    int MaxLength() const { return m_bufferSize - 1; }

    int m_font;
    float m_fontScaleX, m_fontScaleY;
    char* m_text;
    char* m_editCopy;
    int m_bufferSize;
    int m_caret;
    float m_textOffsetY;
    float m_margin;
    float m_caretX;
    float m_caretWidth;
    float m_scroll;
    int m_active;
    uint32_t m_textColor;
    uint32_t m_caretTimer;
    int m_caretVisible;

protected:
    // The font with the line's scales written; null when the number names none.
    cFont* PrepareFont();
    // The width of the first n characters (the whole text when n passes its end); 0 without a
    // font.
    float PrefixWidth(int n);
    float TextWidth() { return PrefixWidth(m_bufferSize); }
    int Length() const;
    // What a key becomes: its character, or the key code itself for keys without one (except
    // the modifier, function and a few keypad keys).
    static int KeyValue(int key, int shifted);
    // The plain line's handling, with the numeric line's two differences as switches.
    void HandleLineEvent(tEvent* e, bool digitsOnly, bool ignoreRepeat);
    // One edit of an active line by key value (Escape and Enter only when withCommit).
    void Edit(int value, bool withCommit, bool digitsOnly);
    void CaretToEnd(float threshold);
    void CaretLeft();
    void CaretRight();
    void DeleteBeforeCaret();
    void Insert(int c);
    // Leaves editing with the text committed (Enter, Tab, a click outside).
    void Commit();
    // Draws a text in place of the line's own (the password's mask) with the caret of the text.
    void DrawLine(const char* shown);
};

class cInputChatLine : public cInputLine
{
public:
    explicit cInputChatLine(cWnd* parent) : cInputLine(parent) {}
    void HandleEvent(tEvent* e) override;
};

class cInputPassword : public cInputLine
{
public:
    explicit cInputPassword(cWnd* parent) : cInputLine(parent) {}
    ~cInputPassword() override;
    void Draw() override;

private:
    // As long as the line's maximum length, so no length overflows it.
    char* m_mask = nullptr;
    int m_maskSize = 0;
};

class cNumInputLine : public cInputLine
{
public:
    explicit cNumInputLine(cWnd* parent);
    void HandleEvent(tEvent* e) override;
    // The leading digits (and the minus sign SetData writes) as an int, saturated at the int's
    // range; an empty text gives 0.
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override { return 4; }
    void SetWndColor(uint32_t normal, uint32_t highlighted) override;
    static int ParseValue(const char* text);
};
