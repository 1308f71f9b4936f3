#pragma once
// The toolkit's text windows.
//
// cStaticText draws one line of text in one of the toolkit's fonts, optionally over its window
// look. cToolTip is the hidden box a dialog hands to the menu manager: the manager fills it with
// the tool-tip text of the window under the pointer and shows it next to the pointer, clamped to
// the screen. cLabel is a caption tied to another window: it lights up while that window is
// highlighted or pressed, and a click on it (with its background flag) highlights that window.
//
// Fonts are shared: every measure or draw first writes the font's scales and colour. A font
// number the list does not hold draws nothing and measures 0. Every text is an owned copy: a short
// one in the window itself, a longer one on the heap.

#include "ui/Wnd.h"

#include <cstddef>

class cStaticText : public cWnd
{
public:
    explicit cStaticText(cWnd* parent);
    ~cStaticText() override;

    void Draw() override;
    // --- added virtual operations ---
    using cWnd::SetWndColor;
    // Text colour, and the background fill colour (-1: none).
    virtual void SetWndColor(uint32_t textColour, uint32_t background);
    virtual void SetStandard();

    void SetText(int font, float size, int background);
    // Position in menu units and a copy of the text; the size is left alone.
    void Text(float x, float y, const char* text);
    void ChangeTextTo(const char* text);
    const char* GetText() const { return m_text; }

    int m_font;
    float m_fontScaleX, m_fontScaleY;
    char* m_text;
    float m_textX, m_textY;
    int m_background;
    uint32_t m_textColor;

protected:
    // The look when the background flag is set, then the text at the window's place.
    void DrawLookAndText(uint32_t colour);
    // Drops the text: a heap copy is freed, the window's own room is only let go.
    void ReleaseText();

private:
    // Texts shorter than this are kept in the window itself: a chat panel makes a window for
    // every line, and so makes one allocation a line instead of two.
    static constexpr size_t kOwnTextRoom = 128;
    void StoreText(const char* text);
    char m_ownText[kOwnTextRoom];
};

class cToolTip : public cStaticText
{
public:
    explicit cToolTip(cWnd* parent);
    ~cToolTip() override;

    void Draw() override;
    // Text colour, and the tint of the box in every state.
    void SetWndColor(uint32_t textColour, uint32_t tint) override;
    void SetStandard() override;

    void SetToolTip(int font, float size);
    // Screen position and text; an empty text leaves the tip without text and with width 0.
    void SetToolTipText(float x, float y, const char* text);
    void SetToolTipOnlyText(const char* text);
    void SetToolTipTextCoord(float x, float y);
    void ClearText();

    int m_tipFont;
    float m_tipScaleX, m_tipScaleY;

private:
    // Sizes the box to the text, keeps it on the screen and centres the text in it; x, y are a
    // screen position.
    void Place(float x, float y);
    // The text goes into a buffer the tip keeps between texts, so that hovering from control to
    // control allocates only when a longer text comes; m_text is the buffer or null (no text).
    void TakeText(const char* text);

    char* m_tipBuffer = nullptr;
    size_t m_tipCapacity = 0;
};

class cLabel : public cStaticText
{
public:
    explicit cLabel(cWnd* parent);
    ~cLabel() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void UnSelectControls() override;

    void SetSelAsocWnd(cWnd* window, uint32_t highlight);

    cWnd* m_associated;
    uint32_t m_highlightColor;
};
