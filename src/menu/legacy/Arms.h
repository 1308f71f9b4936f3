#pragma once
// cArms: the weapon picture grid of the equipment box. A row of picture cells over a list of
// weapon pictures, with a horizontal scroll bar under it and the left and right arrow keys to
// move the row. The player selects a picture by mouse or keys (93 then 533 to the owner), asks
// for its details with the right button (557 then 533), drags an available picture onto an
// equipment slot with the left button, or double-clicks it (598 to the parent, which puts it
// into a slot). The toolkit's drop target ends a drag.
//
// The grid owns its pictures (a list in insertion order, never shortened), its scroll bar and
// its caption. Geometry is kept in pixels; a position outside the list selects nothing and
// answers -1. Main thread only.

#include "ui/Wnd.h"

class cScrollBar;
class cStaticText;

struct tArmsPic
{
    tTexStruct images; // only state 0, cell 0 is drawn and dragged
    int weaponIndex;   // in the game data's weapon list
    int kind;          // 11 primary, 12 sidearm, 13 armour, 14 equipment
    int weaponId;
    tArmsPic* next;
    int available;
};

class cArms : public cWnd
{
public:
    explicit cArms(cWnd* parent);
    ~cArms() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    // --- added virtual operation ---
    using cWnd::SetWndColor;
    virtual void SetWndColor(uint32_t frame, uint32_t scroll);

    // Menu units; x values scaled by the horizontal factor, y values and the gap by the vertical
    // one; the frame margin is kept as given.
    void SetPicPropreties(int visibleCells, float cellWidth, float cellHeight, float originX,
                          float originY, float gap, float frameMargin);
    void SetDragType(int mode) { m_dragMode = mode; }
    void AddPic(const tTexStruct* images, int weaponIndex);
    // Position 0 or less: the first picture; a position past the list changes nothing.
    void SetActivePicToPos(int position);
    void SetStaticText(float x, float y, const char* text, int font, float size, uint32_t colour);
    void SetArmsScroll(int minimum, int maximum, float, float);
    void SetArmsScrollButtons(float, float, float arrowWidth, float arrowHeight, float thumbWidth,
                              float thumbHeight, int arrowStyle, int thumbStyle);
    void SetArmsScrollTex(const tTexStruct* arrow1, const tTexStruct* arrow2,
                          const tTexStruct* thumb);
    void SetArmsStep(int step, int pageStep);
    void ChangeWeaponAvail(int weaponId, int available);
    void SetIdAsCrtPicture(int weaponId);
    // The weapon id at the position when the picture there is of that kind; -1 otherwise, and
    // for a position outside the list.
    int GetIdFromIndex(int position, int kind) const;
    // The cell under the screen point, -1 none.
    int MouseInCells(int x, int y) const;
    void DragPic();
    tArmsPic* PicAt(int position) const;

    // --- fields ---
    cScrollBar* m_scrollBar;
    cStaticText* m_caption;
    tArmsPic* m_pics;
    tArmsPic* m_activePic;
    int m_activeCell;
    int m_picCount;
    int m_firstVisible;
    int m_visibleCells;
    int m_activeIndex;
    float m_originX, m_originY; // pixels from the grid's corner
    float m_gap;
    float m_cellWidth, m_cellHeight;
    float m_frameMargin;
    int m_kindCount[4]; // kinds 11..14
    int m_scrollMin, m_scrollMax;
    float m_scrollValues[2];
    float m_buttonValues[2];
    float m_arrowWidth, m_arrowHeight;
    float m_thumbWidth, m_thumbHeight;
    int m_arrowStyle, m_thumbStyle;
    uint32_t m_frameColor;
    uint32_t m_scrollColor;

private:
    void Select(int position, int cell);
    void PostToOwner(int code);
    // The screen position of cell 0.
    void CellOrigin(float* x, float* y) const;
};
