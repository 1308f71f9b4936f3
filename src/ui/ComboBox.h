#pragma once
// cComboBox: the drop-down choice of the live dialogs. A framed box shows one line of text with a
// drop button at its right end; the button (or Enter on the selected combo) opens a list box
// below the box, and a pick closes it and shows the picked item's text. While the list is open
// the toolkit's capture flag is set, so containers hand every event to the combo first; a left
// release outside the list closes it. The list is sized to whole lines plus its margins, below
// the box down to the screen's bottom or to a given height.
//
// The combo owns its button, its list and its text. It posts nothing itself: the owner hears of
// a choice through the list's command (SetListCommand), more than once for a choice by mouse,
// and reads GetComboText or the list's selection. Set-up order: SetComboColors before
// SetComboProperties and SetComboList, which read the font; the list setters do nothing before
// the list exists. A refilled list without a selection leaves the shown text as it was.

#include "ui/Wnd.h"

class cButton;
class cListBox;

class cComboBox : public cWnd, public cComboState
{
public:
    explicit cComboBox(cWnd* parent);
    ~cComboBox() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    void UnSelectControls() override;
    // The text with its terminating zero; "" before any text was set.
    void GetData(void* buffer) override;
    void SetData(const void* buffer) override;
    int DataSize() override;
    // --- added virtual operations, in slot order ---
    using cWnd::SetWndColor;
    // The box (also the list's background), the button, and the list's three bar colours.
    virtual void SetWndColor(uint32_t box, uint32_t button, uint32_t bar1, uint32_t bar2,
                             uint32_t bar3);
    virtual void SetStandard(const char*, const char*) {}

    void SetComboColors(int font, float scale, uint32_t text, uint32_t list1, uint32_t list2,
                        uint32_t list3);
    // Margins and button size in menu units.
    void SetComboProperties(float leftMargin, float rightMargin, float buttonWidth,
                            float buttonHeight, int buttonStyle, const tTexStruct* buttonImages);
    // Menu units; a maximum height of 0 reaches down to the screen's bottom.
    void SetComboList(int lines, float lineHeight, int listStyle, const tTexStruct* listImages,
                      float leftMargin, float topMargin, float rightMargin, float bottomMargin,
                      float maxHeight);
    void AdjustListHeight(int lines);
    void SetListScrollerProperties(int a, int b, float c, float d, float e, float f);
    void SetListScrollerStyles(int a, int b, int c);
    void SetListScrollerButtons(float a, float b, float c, float d, float e, float f, float g,
                                float h);
    void SetListScrollerTex(const tTexStruct* t1, const tTexStruct* t2, const tTexStruct* t3,
                            const tTexStruct* t4, const tTexStruct* t5, const tTexStruct* t6,
                            const tTexStruct* t7, const tTexStruct* t8, const tTexStruct* t9);
    void SetListCommand(int code, int type, cWnd* target);
    void AddComboItem(const char* text, int available);
    void SetComboText(const char* text);
    const char* GetComboText() const { return m_text; }
    cListBox* GetList() const { return m_list; }
    cButton* GetButton() const { return m_button; }
    // The screen rectangle of the text's clip (left, top, right, bottom).
    void TextClip(float* rect) const;

    // --- fields, in order (the open flag and the scroll flag are cComboState's) ---
    cButton* m_button;
    cListBox* m_list;
    int m_font;
    float m_fontScaleX, m_fontScaleY;
    char* m_text;
    float m_textX, m_textY; // relative to the combo's parent
    float m_leftMargin, m_rightMargin;
    uint32_t m_textColor;
    float m_lineHeight;
    float m_listMaxHeight;
    int m_lastSelection;
    uint32_t m_listColors[3];
    uint32_t m_buttonColor;
    uint32_t m_barColors[3];
    uint32_t m_boxColor;

private:
    void Open();
    void Close();
};
