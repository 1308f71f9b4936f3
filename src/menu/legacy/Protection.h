#pragma once
// cProtection: the protection board of the mission planning page. A grid of at most 5 x 5 cells
// around the person the squad protects: the person's picture on one cell, the protectors'
// pictures on others. The player drags agents from the planning page's list onto free cells,
// moves the protectors and the person between cells, drags protectors (all but the first) off
// the board, presses a protector to select it (99) and right-presses it for the owner's command.
// The owner reads m_protectors, m_selectedAgent and m_lastAgent and the person's cell to save
// the plan.
//
// Promises: a cell holds at most one record; every record's cell holds its list index and the
// person's cell 111; an agent id is on the board at most once. A cell from outside (a saved
// plan) that lies off the board or is held goes to the first free cell in row order, and with
// none free the protector is left out and its saved assignment reset. The board owns its label
// and the person's picture; the picture shaders are the caller's. Main thread only.

#include "foundation/common/List.h"
#include "ui/Wnd.h"

class cImage;
class cStaticText;

struct tProtector
{
    tTexStruct images; // only state 0, cell 0 is drawn
    float iconWidth, iconHeight;
    int dragKind; // 10: an agent
    int agentId;
    int row, col;
    float picLeft, picTop; // pixels from the board's corner
    int behaviour;         // 20..23
};

class cProtection : public cWnd
{
public:
    static constexpr int kMaxSide = 5;
    static constexpr int kPerson = 111;

    explicit cProtection(cWnd* parent);
    ~cProtection() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    // --- added virtual operation ---
    using cWnd::SetWndColor;
    virtual void SetColors(uint32_t grid, uint32_t select, uint32_t c2, uint32_t c3, uint32_t c4);

    // Rows and columns are cut to 1..5; margins in menu units. After SetWnd.
    void SetGrid(int rows, int cols, float marginX, float marginY);
    void SetBoardTex(const tTexStruct*, const tTexStruct*) {}
    void SetProtective(int personId, int shader);
    void SetMaxAgents(int count);
    void SetDragIconSize(float width, float height);
    // 1 added; 0 when the board had no free cell (the agent's saved assignment is then reset).
    int AddAgent(int agentId, int shader, int cell, int behaviour);
    void SetBehaviour(int behaviour);
    void MouseInHotRects(int x, int y);
    void MouseOnImg(int x, int y);
    // The list index of the protector on the hot cell, -1 none.
    int GetCellAgent() const;
    void DragAgent();
    void DropAgent();

    // --- fields ---
    cImage* m_personImage;
    cStaticText* m_agentsLabel;
    int m_hasPerson;
    int m_rows, m_cols;
    int m_hotRow, m_hotCol;
    float m_gridWidth, m_gridHeight;
    float m_cellWidth, m_cellHeight;
    float m_marginX, m_marginY;
    float m_picWidth, m_picHeight;
    float m_iconWidth, m_iconHeight;
    float m_pointerX, m_pointerY;
    int m_cells[kMaxSide][kMaxSide];
    int m_lastAgent;
    int m_selectedAgent;
    cList<tProtector> m_protectors;
    int m_maxAgents;
    int m_personRow, m_personCol;
    int m_dragBehaviour;
    tTexStruct m_personTex, m_agentTex;
    int m_fixedRow, m_fixedCol;
    uint32_t m_otherColors[3];
    uint32_t m_gridColor, m_selectColor;

private:
    void UpdateLabel();
    void PicturePos(int row, int col, float* x, float* y) const;
    // The first free cell in row order, as a cell number; -1 when the board is full.
    int FirstFreeCell() const;
    bool OnBoard(int row, int col) const
    {
        return row >= 0 && row < m_rows && col >= 0 && col < m_cols;
    }
    void Frame(float left, float top, uint32_t colour) const;
    void RewriteFirst(int row, int col);
};
