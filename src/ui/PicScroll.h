#pragma once
// cPicScroll: a vertical list of picture cells with two scroll buttons. It shows a window of
// visible-count consecutive pictures of its list, marks one as the active picture, lets the
// player pick a picture by clicking or with the arrow keys (command 14 to the owner when the
// active picture changes; the own command on a right click and on Enter), and lets the player
// drag an available picture onto drop slots of the same kind. In detail mode (a cell larger than
// its picture) a cell also shows a name beside the picture and three texts in two rows below.
//
// The scroller owns its buttons and picture records. Texts are cut to their fields (31, 15, 9
// and 9 characters). A click on a visible cell without a picture selects nothing; an index past
// the list activates nothing.

#include "ui/Wnd.h"

class cButton;

struct tPicture
{
    tTexStruct cells;     // only state 0, cell 0 is drawn
    int secondId;         // GetAssign, ChangeAssign, ChangePrimary, ChangeArmor
    tTexStruct dragCells; // the icon while the picture is dragged
    int firstId;          // SetAvailable; the drag value
    int available;
    tPicture* next;
    char name[32];
    char assignment[16];
    char primary[10];
    char armour[10];
};

class cPicScroll : public cWnd
{
public:
    explicit cPicScroll(cWnd* parent);
    ~cPicScroll() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    // --- added virtual operations, in slot order ---
    using cWnd::SetWndColor;
    // Line colour, and the buttons' tint and pressed tint.
    virtual void SetWndColor(uint32_t line, uint32_t button, uint32_t pressed);
    // Owner, appended to the parent.
    virtual void SetStandard();

    // Frame margin and button placement in menu units.
    void SetPicScroll(int visible, float margin, float buttonsX, float buttonsY);
    // Menu units; detail mode when the picture size differs from the cell size.
    void SetPicPropreties(float x, float y, float cellWidth, float cellHeight, float spacing,
                          float pictureWidth, float pictureHeight);
    void SetDragIconSize(float width, float height);
    void SetDragType(int mode, int kind)
    {
        m_dragMode = mode;
        m_dragKind = kind;
    }
    void SetFont(int font, float size, uint32_t colour);
    void SetInsigniaColor(float red, float green, float blue, float unused);
    void SetButtonDown(float width, float height, int style, const tTexStruct* table);
    void SetButtonUp(float width, float height, int style, const tTexStruct* table);
    void AddPic(const tTexStruct* cells, const tTexStruct* dragCells, int firstId, int secondId,
                const char* name, const char* assignment, const char* primary, const char* armour);
    void GetAssign(char* destination, int secondId) const;
    void ChangeAssign(int secondId, const char* text);
    void ChangePrimary(int secondId, const char* text);
    void ChangeArmor(int secondId, const char* text);
    void SetAvailable(int firstId, int available);
    void SetActivePicToPos(int index);
    int MouseInCells(int x, int y) const;
    // Starts dragging the active picture (the index is not used).
    void DragPic(int index);
    tPicture* PictureAt(int index) const;

    // --- fields, in order ---
    cButton* m_down;
    cButton* m_up;
    float m_buttonsX, m_buttonsY;
    tPicture* m_first;
    tPicture* m_active;
    int m_selectedCell;
    int m_count;
    int m_scroll;
    int m_visibleCount;
    int m_activeIndex;
    float m_cellX, m_cellY;
    float m_spacing;
    float m_cellWidth, m_cellHeight;
    float m_margin;
    float m_iconWidth, m_iconHeight;
    float m_pictureWidth, m_pictureHeight;
    int m_detail;
    int m_font;
    float m_fontScaleX, m_fontScaleY;
    uint32_t m_textColor;
    uint32_t m_lineColor;
    uint32_t m_buttonTint, m_buttonPressedTint;
    uint32_t m_pictureTint;

protected:
    // The first cell's screen position.
    void CellOrigin(float* fx, float* fy) const;
    tPicture* BySecondId(int secondId) const;
    // A left or right press on cell c: the cell, the active picture and the sound.
    void SelectCell(int c);
    // After a key moved the cell or the list.
    void FollowCell();
    cButton* MakeButton(float x, float y, float width, float height, int style,
                        const tTexStruct* table, int command);
    // Four one-pixel lines around a rectangle, coordinates rounded up.
    static void Frame(float x0, float y0, float x1, float y1, uint32_t colour);
};
