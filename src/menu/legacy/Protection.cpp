/*
 * Runs a board on which the player drags pictures from cell to cell. The table m_cells ties the
 * parts together: -1 marks a free cell, kPerson the person, and a value from 0 up is an index into
 * m_protectors, whose records keep their own row and column. SetGrid must come first, since
 * placing anything needs the cell sizes; then SetProtective and AddAgent fill the board. After
 * that a mouse press finds the hot cell and DragAgent loads g_dragDrop from it, and the release
 * finds the hot cell again and DropAgent settles the move. Any change to the list has to be
 * matched in m_cells, because drawing goes by the records and hit testing by the cells.
 */
#include "menu/legacy/Protection.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "objects/GameData.h"
#include "render/Render.h"
#include "ui/Button.h"
#include "ui/StaticText.h"

#include <cmath>
#include <cstdio>

// m_rows and m_cols start at 0, so OnBoard refuses each cell and the hit tests find nothing until
// SetGrid has run.
cProtection::cProtection(cWnd* parent)
    : cWnd(parent), m_personImage(nullptr), m_agentsLabel(nullptr), m_hasPerson(0), m_rows(0),
      m_cols(0), m_hotRow(0), m_hotCol(0), m_gridWidth(0.0f), m_gridHeight(0.0f), m_cellWidth(0.0f),
      m_cellHeight(0.0f), m_marginX(0.0f), m_marginY(0.0f), m_picWidth(0.0f), m_picHeight(0.0f),
      m_iconWidth(0.0f), m_iconHeight(0.0f), m_pointerX(0.0f), m_pointerY(0.0f), m_lastAgent(-1),
      m_selectedAgent(-1), m_protectors(16, 16), m_maxAgents(0), m_personRow(0), m_personCol(0),
      m_dragBehaviour(21), m_personTex(EmptyTexStruct()), m_agentTex(EmptyTexStruct()),
      m_fixedRow(0), m_fixedCol(0), m_otherColors{0, 0, 0}, m_gridColor(0), m_selectColor(0)
{
    // Marks the whole table free, not just the part SetGrid will use, because 0 would mean the
    // first protector.
    for (auto& row : m_cells)
        for (int& c : row)
            c = -1;
    // Shader -1 stands for no picture. SetProtective and AddAgent later change only the shader and
    // keep the 64 x 64 measures set here.
    m_personTex.cell[0][0] = tImageCell{-1, 64, 64.0f, 64.0f};
    m_agentTex.cell[0][0] = tImageCell{-1, 64, 64.0f, 64.0f};
}

// Each child is taken off the window's child list before it is deleted, so the base class is not
// left holding a pointer to a freed window.
cProtection::~cProtection()
{
    GUARD("cProtection::~cProtection");
    if (m_agentsLabel)
    {
        RemoveChild(m_agentsLabel);
        SDELETE(m_agentsLabel);
    }
    if (m_personImage)
    {
        RemoveChild(m_personImage);
        SDELETE(m_personImage);
    }
    UNGUARD;
}

// Draw takes grid for the lines between the cells and select for the frame round the selected
// picture.
void cProtection::SetColors(uint32_t grid, uint32_t select, uint32_t c2, uint32_t c3, uint32_t c4)
{
    m_gridColor = grid;
    m_selectColor = select;
    m_otherColors[0] = c2;
    m_otherColors[1] = c3;
    m_otherColors[2] = c4;
}

void cProtection::SetGrid(int rows, int cols, float marginX, float marginY)
{
    // The cell table holds 5 x 5; the set uses exactly that.
    m_rows = rows < 1 ? 1 : rows > kMaxSide ? kMaxSide : rows;
    // The lower limit of 1 keeps the divisions below from dividing by zero, and the upper one
    // keeps every row and column inside m_cells.
    m_cols = cols < 1 ? 1 : cols > kMaxSide ? kMaxSide : cols;
    m_gridWidth = m_width;
    // The strip of 41 menu units under the grid belongs to the window but to no cell, so a release
    // there counts as off the board. With both scales at 1, a 400 x 441 window, 5 x 5 cells and
    // margins of 4 give cells of 80 x 80 and pictures of 72 x 72.
    m_gridHeight = m_height - 41.0f * g_uiScaleY;
    m_cellWidth = m_gridWidth / float(m_cols);
    m_cellHeight = m_gridHeight / float(m_rows);
    m_marginX = marginX * g_uiScaleX;
    m_marginY = marginY * g_uiScaleY;
    m_picWidth = m_cellWidth - 2.0f * m_marginX;
    m_picHeight = m_cellHeight - 2.0f * m_marginY;
}

// Gives the top left corner of a cell's picture relative to the window, margin included. Records
// store the result, so a later change of grid would not move pictures already placed.
void cProtection::PicturePos(int row, int col, float* x, float* y) const
{
    *x = float(col) * m_cellWidth + m_marginX;
    *y = float(row) * m_cellHeight + m_marginY;
}

// Call this before AddAgent: the person's cell is written without a look at what it holds, whereas
// AddAgent moves a protector away from a held cell.
void cProtection::SetProtective(int personId, int shader)
{
    GUARD("cProtection::SetProtective");
    m_hasPerson = 1;
    const int32_t* block = LegacyCurrentLevelBlock();
    if (!block)
        return;
    // The centre unless a character with the id has a saved cell on the board; 0 counts as
    // none, and so does a cell off the board.
    int row = m_rows / 2, col = m_cols / 2;
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    // Bounded by both counts, since the saved block has room for kLegacyCharacters entries
    // whatever the game data holds. The scan does not stop at a match, so the last character with
    // the id decides.
    for (int a = 0; a < characters && a < kLegacyCharacters; ++a)
    {
        if (g_gameData->GetCharacter(a)->m_id != personId)
            continue;
        const int v = block[kLegacyAgentBlock + kLegacyAgentBlockInts * a + 10];
        // A cell number is row * m_rows + column. On a 5 x 5 board 13 gives row 2, column 3, and
        // 25 is already off the board.
        if (v > 0 && v < m_rows * m_rows && v / m_rows < m_rows && v % m_rows < m_cols)
        {
            row = v / m_rows;
            col = v % m_rows;
        }
        else
        {
            row = m_rows / 2;
            col = m_cols / 2;
        }
    }
    m_cells[row][col] = kPerson;
    m_personRow = row;
    m_personCol = col;
    float x, y;
    PicturePos(row, col, &x, &y);
    m_personTex.cell[0][0].shader = shader;
    // The image window is made once; a later call moves it and gives it the new picture.
    if (!m_personImage)
    {
        m_personImage = SNEW cImage(this);
        AddChild(m_personImage);
    }
    m_personImage->SetPosition(x, y);
    m_personImage->SetSize(m_picWidth, m_picHeight);
    m_personImage->SetImage(0, &m_personTex, 0);
    m_personImage->SetWndColor(0xFFFFFFFF);
    UNGUARD;
}

// Has to run after each change in the list's length, as the label shows the limit less the records
// on the board.
void cProtection::UpdateLabel()
{
    LegacyChangePlacesLeft(m_agentsLabel, m_maxAgents - m_protectors.Count());
}

// The label gets the full count here, with nothing taken off for records already listed; each
// AddAgent then brings it down through UpdateLabel. DropAgent uses the same limit to refuse a new
// agent.
void cProtection::SetMaxAgents(int count)
{
    GUARD("cProtection::SetMaxAgents");
    m_maxAgents = count;
    LegacySetPlacesLeft(this, m_agentsLabel, 0, count);
    UNGUARD;
}

// This is the size of the icon carried by the pointer, copied into each record by AddAgent. It is
// separate from the size of the picture on the board.
void cProtection::SetDragIconSize(float width, float height)
{
    m_iconWidth = width;
    m_iconHeight = height;
}

// The number is built with m_rows as the factor, and AddAgent splits it the same way; the two must
// stay in step.
int cProtection::FirstFreeCell() const
{
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (m_cells[r][c] == -1)
                return r * m_rows + c;
    return -1;
}

// Puts a protector on its saved cell, or on the first free one, and makes it the selected agent.
// The record always goes to the end of the list, so the first one added gets index 0 and with it
// the special handling in DragAgent.
int cProtection::AddAgent(int agentId, int shader, int cell, int behaviour)
{
    GUARD("cProtection::AddAgent");
    // A negative cell or a grid not yet set becomes -1 here, which avoids a division by zero and
    // fails the OnBoard test below.
    int row = m_rows > 0 && cell >= 0 ? cell / m_rows : -1;
    int col = m_rows > 0 && cell >= 0 ? cell % m_rows : -1;
    // A saved cell off the board, or one already held, would break the one-record-a-cell rule
    // that the drags rely on.
    if (!OnBoard(row, col) || m_cells[row][col] != -1)
    {
        // OnBoard is tested before the table is read, so a bad saved cell never indexes m_cells.
        // Cell 30 on a 5 x 5 board gives row 6 and ends up here.
        const int free = FirstFreeCell();
        if (free < 0)
        {
            // With the board full, the agent's entry in the saved level block is changed as well,
            // so that the saved plan agrees with the board. No record is added and the label stays
            // as it is.
            if (int32_t* block = LegacyCurrentLevelBlock())
                for (int a = 0;
                     g_gameData && a < g_gameData->GetCharacterCount() && a < kLegacyCharacters;
                     ++a)
                    if (g_gameData->GetCharacter(a)->m_id == agentId)
                        block[kLegacyAgentBlock + kLegacyAgentBlockInts * a + 8] = 25;
            return 0;
        }
        row = free / m_rows;
        col = free % m_rows;
    }
    // m_agentTex serves as a template: only its shader changes from call to call, and the record
    // takes its own copy.
    m_agentTex.cell[0][0].shader = shader;
    tProtector p{};
    p.images = m_agentTex;
    p.iconWidth = m_iconWidth;
    p.iconHeight = m_iconHeight;
    p.dragKind = 10;
    p.agentId = agentId;
    p.row = row;
    p.col = col;
    PicturePos(row, col, &p.picLeft, &p.picTop);
    p.behaviour = behaviour;
    m_protectors.Add(p);
    // Read after Add, so Count() - 1 is the index of the new record.
    m_cells[row][col] = m_protectors.Count() - 1;
    m_selectedAgent = agentId;
    UpdateLabel();
    return 1;
    UNGUARD;
}

// Works on the selected id and not on an index, since indexes shift when a protector is taken off.
// If the selected agent has left the board, or the person is selected, no record matches and
// nothing changes.
void cProtection::SetBehaviour(int behaviour)
{
    for (int i = 0; i < m_protectors.Count(); ++i)
        if (m_protectors.Get(i)->agentId == m_selectedAgent)
            m_protectors.Get(i)->behaviour = behaviour;
}

// Finds the cell under a release. The whole cell counts, margins included, so a drop need not hit
// the picture area exactly.
void cProtection::MouseInHotRects(int x, int y)
{
    m_hotRow = m_hotCol = -1;
    float ox = 0.0f, oy = 0.0f;
    GetGlobalPos(&ox, &oy);
    const float px = float(x) - ox, py = float(y) - oy;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
        {
            const float l = float(c) * m_cellWidth, t = float(r) * m_cellHeight;
            // The left and top edges belong to the cell, the right and bottom ones to its
            // neighbour. With cells 80 wide, x = 80 is column 1 and not column 0.
            if (l <= px && px < l + m_cellWidth && t <= py && py < t + m_cellHeight)
            {
                m_hotRow = r;
                m_hotCol = c;
                m_pointerX = px;
                m_pointerY = py;
                return;
            }
        }
}

// Finds the cell under a press. Only the picture area counts, so a press in the margin between two
// pictures selects and drags nothing. The pointer position is kept for DragAgent, which works out
// the grab point from it.
void cProtection::MouseOnImg(int x, int y)
{
    m_hotRow = m_hotCol = -1;
    float ox = 0.0f, oy = 0.0f;
    GetGlobalPos(&ox, &oy);
    const float px = float(x) - ox, py = float(y) - oy;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
        {
            const float l = float(c) * m_cellWidth + m_marginX,
                        t = float(r) * m_cellHeight + m_marginY;
            if (l <= px && px < l + m_picWidth && t <= py && py < t + m_picHeight)
            {
                m_hotRow = r;
                m_hotCol = c;
                m_pointerX = px;
                m_pointerY = py;
                return;
            }
        }
}

int cProtection::GetCellAgent() const
{
    if (!OnBoard(m_hotRow, m_hotCol))
        return -1;
    const int v = m_cells[m_hotRow][m_hotCol];
    // kPerson is no list index, so it is ruled out by name as well as by the range test.
    return v >= 0 && v != kPerson && v < m_protectors.Count() ? v : -1;
}

// Starts a drag from the hot cell, so MouseOnImg must have run. The person and record 0 keep their
// cells while they are dragged; any other protector leaves the list at once and comes back as a
// new record if it is dropped on a free cell.
void cProtection::DragAgent()
{
    GUARD("cProtection::DragAgent");
    if (!OnBoard(m_hotRow, m_hotCol) || m_cells[m_hotRow][m_hotCol] == -1)
        return;
    const int v = m_cells[m_hotRow][m_hotCol];
    if (v == kPerson)
    {
        if (!m_personImage)
            return;
        g_dragDrop.dropped = 0;
        g_dragDrop.active = 1;
        g_dragDrop.iconShown = 1;
        g_dragDrop.kind = kPerson;
        g_dragDrop.value = kPerson;
        g_dragDrop.icon = m_personImage->m_tex.cell[0][0];
        g_dragDrop.iconWidth = m_picWidth;
        g_dragDrop.iconHeight = m_picHeight;
        // The person's icon has the size of the picture on the board, so the grab point needs no
        // scaling.
        g_dragDrop.grabX = m_pointerX - m_personImage->m_x;
        g_dragDrop.grabY = m_pointerY - m_personImage->m_y;
        UiPlaySound(m_sounds[1]);
        return;
    }
    if (v < 0 || v >= m_protectors.Count())
        return;
    const tProtector p = *m_protectors.Get(v);
    g_dragDrop.active = 1;
    g_dragDrop.iconShown = 1;
    g_dragDrop.dropped = 0;
    g_dragDrop.kind = p.dragKind;
    g_dragDrop.value = p.agentId;
    g_dragDrop.icon = p.images.cell[0][0];
    g_dragDrop.iconWidth = p.iconWidth;
    g_dragDrop.iconHeight = p.iconHeight;
    // Scales the grab point from the picture to the icon. Held 40 pixels into a picture 100 wide,
    // an icon 50 wide is gripped at 20. The zero tests keep an unset grid from causing a division
    // by zero.
    g_dragDrop.grabX =
        m_picWidth != 0.0f ? (m_pointerX - p.picLeft) * p.iconWidth / m_picWidth : 0.0f;
    g_dragDrop.grabY =
        m_picHeight != 0.0f ? (m_pointerY - p.picTop) * p.iconHeight / m_picHeight : 0.0f;
    // The behaviour has no place in g_dragDrop, so it waits here until DropAgent writes it into
    // the new or rewritten record.
    m_dragBehaviour = p.behaviour;
    if (v > 0)
    {
        m_lastAgent = p.agentId;
        PostCommand(UI_EVENT_COMMAND, 519, m_owner);
        // Taken off: the later records move down one place, their cells with them.
        const int count = m_protectors.Count();
        // Shifting keeps the records in order, so each later index drops by exactly one and the
        // cells can be corrected by the same rule.
        for (int k = v; k + 1 < count; ++k)
            *m_protectors.Get(k) = *m_protectors.Get(k + 1);
        m_protectors.Remove(count - 1);
        // If record 2 of 0..4 goes, cells holding 3 and 4 now hold 2 and 3. The person must be
        // left out, because 111 is greater than any such index and would be counted down too.
        for (auto& row : m_cells)
            for (int& c : row)
                if (c != kPerson && c > v)
                    --c;
        m_cells[m_hotRow][m_hotCol] = -1;
        UpdateLabel();
    }
    else
    {
        // Remembers where the first protector stood, so DropAgent can free that cell after a move
        // or put the protector back.
        m_fixedRow = m_hotRow;
        m_fixedCol = m_hotCol;
    }
    UNGUARD;
}

// Rewrites record 0 in place from the drag data, so index 0 stays the same and no other cell needs
// correcting. The list must not be empty, and for a move the caller frees the old cell first.
void cProtection::RewriteFirst(int row, int col)
{
    tProtector* first = m_protectors.Get(0);
    first->dragKind = g_dragDrop.kind;
    first->agentId = 1;
    first->images = EmptyTexStruct();
    first->images.cell[0][0] = g_dragDrop.icon;
    first->iconWidth = g_dragDrop.iconWidth;
    first->iconHeight = g_dragDrop.iconHeight;
    first->row = row;
    first->col = col;
    PicturePos(row, col, &first->picLeft, &first->picTop);
    first->behaviour = m_dragBehaviour;
    m_cells[row][col] = 0;
    m_selectedAgent = 1;
}

// Ends a drag on the hot cell set by MouseInHotRects. A free cell takes the person, the first
// protector or a new agent; a held cell changes nothing; off the grid, the person and the first
// protector go back. All these paths share the reset of g_dragDrop at the end.
void cProtection::DropAgent()
{
    GUARD("cProtection::DropAgent");
    const bool onCell = OnBoard(m_hotRow, m_hotCol);
    if (onCell && m_cells[m_hotRow][m_hotCol] == -1)
    {
        // A release over a free cell with no drag under way ends here, without a sound.
        if (g_dragDrop.kind == -1)
            return;
        float x, y;
        PicturePos(m_hotRow, m_hotCol, &x, &y);
        if (g_dragDrop.kind == kPerson)
        {
            if (m_personImage)
                m_personImage->SetPosition(x, y);
            // The new cell was free, so it cannot be the person's old one, and clearing the old
            // one afterwards does not undo this mark.
            m_cells[m_hotRow][m_hotCol] = kPerson;
            if (OnBoard(m_personRow, m_personCol))
                m_cells[m_personRow][m_personCol] = -1;
            m_personRow = m_hotRow;
            m_personCol = m_hotCol;
            UiPlaySound(m_sounds[2]);
            g_dragDrop.dropped = 1;
        }
        else if (g_dragDrop.value == 1 && m_protectors.Count() > 0 &&
                 m_protectors.Get(0)->agentId == 1)
        {
            // The old cell is freed only if it still holds index 0, so a stale position cannot
            // wipe another record's cell.
            if (OnBoard(m_fixedRow, m_fixedCol) && m_cells[m_fixedRow][m_fixedCol] == 0)
                m_cells[m_fixedRow][m_fixedCol] = -1;
            RewriteFirst(m_hotRow, m_hotCol);
            UiPlaySound(m_sounds[2]);
            g_dragDrop.dropped = 1;
        }
        else
        {
            // Keeps an agent id from being on the board twice. It also leaves a first protector
            // with an id other than 1 in place, since its record never left the list.
            bool onBoard = false;
            for (int i = 0; i < m_protectors.Count(); ++i)
                onBoard |= m_protectors.Get(i)->agentId == g_dragDrop.value;
            // An agent taken from this board passes these tests again, as DragAgent has already
            // removed its record and so made room under the limit.
            if (m_protectors.Count() < m_maxAgents && g_dragDrop.kind == m_dragKind && !onBoard)
            {
                tProtector p{};
                p.images = EmptyTexStruct();
                p.images.cell[0][0] = g_dragDrop.icon;
                p.dragKind = g_dragDrop.kind;
                p.agentId = g_dragDrop.value;
                p.iconWidth = g_dragDrop.iconWidth;
                p.iconHeight = g_dragDrop.iconHeight;
                p.row = m_hotRow;
                p.col = m_hotCol;
                p.picLeft = x;
                p.picTop = y;
                p.behaviour = m_dragBehaviour;
                m_protectors.Add(p);
                m_cells[m_hotRow][m_hotCol] = m_protectors.Count() - 1;
                m_selectedAgent = m_lastAgent = p.agentId;
                PostCommand(UI_EVENT_COMMAND, 518, m_owner);
                UiPlaySound(m_sounds[2]);
                g_dragDrop.dropped = 1;
                UpdateLabel();
            }
        }
    }
    else if (!onCell && g_dragDrop.active)
    {
        // The person and the first protector never leave the board: back where they were.
        if (g_dragDrop.kind == kPerson && OnBoard(m_personRow, m_personCol))
        {
            // The row and column kept for the person change only on a successful drop, so they
            // still name the cell the drag began on.
            float x, y;
            PicturePos(m_personRow, m_personCol, &x, &y);
            if (m_personImage)
                m_personImage->SetPosition(x, y);
            m_cells[m_personRow][m_personCol] = kPerson;
        }
        else if (g_dragDrop.value == 1 && m_protectors.Count() > 0 &&
                 m_protectors.Get(0)->agentId == 1 && OnBoard(m_fixedRow, m_fixedCol))
            RewriteFirst(m_fixedRow, m_fixedCol);
    }
    g_dragDrop.value = -1;
    g_dragDrop.kind = -1;
    g_dragDrop.active = 0;
    g_dragDrop.iconShown = 0;
    // Plays the refusal sound for a drag that found no place. Setting the flag afterwards keeps a
    // later release without a drag from playing it again.
    if (!g_dragDrop.dropped)
    {
        UiPlaySound(m_sounds[3]);
        g_dragDrop.dropped = 1;
    }
    UNGUARD;
}

void cProtection::HandleEvent(tEvent* e)
{
    GUARD("cProtection::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // The base class goes first, and the type is tested afterwards, so any change it makes to the
    // event is respected here.
    cWnd::HandleEvent(e);
    if (e->type < UI_EVENT_MOVE || e->type > UI_EVENT_RELEASE ||
        !MouseInWnd(e->input.x, e->input.y))
        return;
    if (e->type == UI_EVENT_MOVE)
    {
        if (m_selected)
        {
            m_selected->UnSelectControls();
            m_selected = nullptr;
        }
        ClearEvent(e);
        return;
    }
    if (e->input.key < UI_KEY_MOUSE_LEFT)
        return;
    if (e->type == UI_EVENT_PRESS)
    {
        // Presses test the picture area and releases the whole cell. Both store into the same hot
        // cell, which DragAgent and DropAgent then read.
        MouseOnImg(e->input.x, e->input.y);
        const bool hot = OnBoard(m_hotRow, m_hotCol);
        const int record = GetCellAgent();
        if (hot)
        {
            if (record >= 0)
            {
                // Select before dragging: DragAgent can remove the record that the id is read
                // from.
                m_selectedAgent = m_protectors.Get(record)->agentId;
                PostCommand(UI_EVENT_COMMAND, 99, m_owner);
                UiPlaySound(m_sounds[1]);
            }
            else if (m_cells[m_hotRow][m_hotCol] == kPerson)
                m_selectedAgent = -1;
        }
        // Only the left button drags. A press on a free cell also gets this far, and DragAgent
        // returns at once.
        if (e->input.key == UI_KEY_MOUSE_LEFT && hot)
            DragAgent();
        if (e->input.key == UI_KEY_MOUSE_RIGHT && m_commandType != -1 && record >= 0)
            PostCommand(m_commandType, m_command, m_commandTarget);
        ClearEvent(e);
    }
    else if (e->type == UI_EVENT_RELEASE)
    {
        MouseInHotRects(e->input.x, e->input.y);
        DropAgent();
        ClearEvent(e);
    }
    UNGUARD;
}

// Draws four lines round a picture, starting a pixel outside it. With left at 10.2 and a width of
// 50, the upright lines fall on 10 and 61; rounding up puts them on whole pixels.
void cProtection::Frame(float left, float top, uint32_t colour) const
{
    const float L = std::ceil(left - 1.0f), T = std::ceil(top - 1.0f),
                R = std::ceil(left + m_picWidth), B = std::ceil(top + m_picHeight);
    render->DrawLine2D(tRenderPoint2D{L, T}, tRenderPoint2D{R, T}, colour);
    render->DrawLine2D(tRenderPoint2D{L, T}, tRenderPoint2D{L, B}, colour);
    render->DrawLine2D(tRenderPoint2D{L, B}, tRenderPoint2D{R, B}, colour);
    render->DrawLine2D(tRenderPoint2D{R, T}, tRenderPoint2D{R, B + 1.0f}, colour);
}

void cProtection::Draw()
{
    GUARD("cProtection::Draw");
    if (!m_visible || !render)
        return;
    float ox, oy;
    GetGlobalPos(&ox, &oy);
    // Runs one past the last row so that the board gets its closing line; the columns below do the
    // same.
    for (int r = 0; r <= m_rows; ++r)
    {
        const float y = std::ceil(oy + float(r) * m_cellHeight);
        render->DrawLine2D(tRenderPoint2D{std::ceil(ox), y},
                           tRenderPoint2D{std::ceil(ox + m_gridWidth), y}, m_gridColor);
    }
    for (int c = 0; c <= m_cols; ++c)
    {
        const float x = std::ceil(ox + float(c) * m_cellWidth);
        render->DrawLine2D(tRenderPoint2D{x, std::ceil(oy)},
                           tRenderPoint2D{x, std::ceil(oy + m_gridHeight) + 1.0f}, m_gridColor);
    }
    if (m_agentsLabel)
        m_agentsLabel->Draw();
    if (m_hasPerson && m_personImage)
        m_personImage->Draw();
    for (int i = 0; i < m_protectors.Count(); ++i)
    {
        const tProtector& p = *m_protectors.Get(i);
        const float left = ox + p.picLeft, top = oy + p.picTop;
        const tImageCell& cell = p.images.cell[0][0];
        if (cell.shader != -1)
        {
            tRenderRect rect{left, top, left + m_picWidth, top + m_picHeight};
            // Turns the used part of the texture into 0..1 coordinates: 64 used of 128 gives 0.5.
            // A size of 0 is replaced by 1 to avoid dividing by zero.
            const float size = cell.texSize > 0 ? float(cell.texSize) : 1.0f;
            tTextureRect uv{0.0f, 0.0f, cell.width / size, cell.height / size};
            render->DrawSprite(rect, uv, cell.shader, 0xFFFFFFFF);
        }
        if (p.agentId == m_selectedAgent)
            Frame(left, top, m_selectColor);
    }
    // -1 means that no protector is selected, and then the frame goes round the person. It is also
    // the state before anything has been added or pressed.
    if (m_selectedAgent == -1 && OnBoard(m_personRow, m_personCol))
    {
        float x, y;
        PicturePos(m_personRow, m_personCol, &x, &y);
        Frame(ox + x, oy + y, m_selectColor);
    }
    UNGUARD;
}
