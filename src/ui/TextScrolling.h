#pragma once
// cTextScrolling: a looping text. A ring of lines drawn with a drop shadow from the current line
// downwards; Update advances the current line by one. EndOfText (AddTextFromFile calls it)
// closes the ring; before that, drawing and updating stop at the end of the list.
//
// cTextCredits: the credits roll. Each line is centred on the screen or, as "left#right", laid
// out in two centred columns, inside the fixed band of rows 61..419 of the virtual frame; only y
// follows the window. The owner moves the window up and calls Update each time a line has
// passed.

#include "ui/Wnd.h"

class cTextScrolling : public cWnd
{
public:
    explicit cTextScrolling(cWnd* parent);
    ~cTextScrolling() override;

    void Draw() override;
    void Update() override;
    // --- added virtual operation ---
    // Font number, size, and the line height in pixels.
    virtual void SetColors(int font, float size, float lineHeight);

    void AddTextLine(const char* text);
    void EndOfText();
    void AddTextFromFile(const char* path);
    void Clear();
    const char* CurrentLine() const;

    uint32_t m_textColor;
    uint32_t m_shadowColor;
    int m_font;
    float m_fontScaleX, m_fontScaleY;
    int m_lineCount;
    float m_lineHeight;
    tTextLine* m_firstNode;
    tTextLine* m_currentNode;
    int m_closed; // the ring is closed

protected:
    cFont* PrepareFont();
};

class cTextCredits : public cTextScrolling
{
public:
    explicit cTextCredits(cWnd* parent);
    void Draw() override;
    // SetColors with the line height in menu units.
    void SetColors(int font, float size, float lineHeight) override;
    void SetColor(int font, float size, float lineHeight) { SetColors(font, size, lineHeight); }

    float m_leftCentre;
    float m_rightCentre;
};
