#pragma once
// cListMulti: a table. A list box whose rows are made of up to 10 cells, one per column, with
// optional titles, per-column widths (menu units) and alignments, the list box's cursor,
// selection, colours and vertical scrolling, and no horizontal scrolling. The list box's own
// items stay empty; every row is available. Column counts are clamped to 1..10; the per-column
// setters take one argument per column (missing cells are empty, extra ones ignored); titles
// keep at most 127 characters, cell texts any length. Selecting beyond the last row does nothing.

#include "ui/ListBox.h"

#include <initializer_list>

class cListMulti : public cListBox
{
public:
    static constexpr int kMaxColumns = 10;
    static constexpr int kTitleSize = 128;

    explicit cListMulti(cWnd* parent);
    ~cListMulti() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;

    void SetColumns(int count);
    template <class... W> void SetColumnsWidth(W... widths)
    {
        const int values[] = {int(widths)...};
        SetColumnsWidthList(values, int(sizeof...(W)));
    }
    void SetColumnWidth(int column, float width);
    float GetColumnWidth(int column) const;
    template <class... S> void SetColumnsStyle(S... styles)
    {
        const int values[] = {int(styles)...};
        SetColumnsStyleList(values, int(sizeof...(S)));
    }
    template <class... T> void SetColumnsTitle(T... titles)
    {
        const char* values[] = {static_cast<const char*>(titles)...};
        SetColumnsTitleList(values, int(sizeof...(T)));
    }
    void SetListColors(int font, float size, uint32_t normal, uint32_t selected,
                       uint32_t unavailable);
    void SetCell(float lineHeight, float inset, float textOffset);
    template <class... T> void SetColumnsText(uint32_t colour, T... texts)
    {
        const char* values[] = {static_cast<const char*>(texts)...};
        SetColumnsTextList(colour, values, int(sizeof...(T)));
    }
    void SetText(int row, int column, const char* text);
    void ClearList();
    void SelectItem(int row);
    const char* GetCellText(int row, int column) const;
    int GetRowCount() const { return m_lineCount; }

    // The list forms behind the per-column setters.
    void SetColumnsWidthList(const int* widths, int count);
    void SetColumnsStyleList(const int* styles, int count);
    void SetColumnsTitleList(const char* const* titles, int count);
    void SetColumnsTextList(uint32_t colour, const char* const* texts, int count);

    int m_columns;
    float m_cellInset;
    float m_textOffset;
    int m_styles[kMaxColumns];
    float m_widths[kMaxColumns];
    tListItem* m_firstCell[kMaxColumns];
    tListItem* m_topCell[kMaxColumns];
    tListItem* m_lastCell[kMaxColumns];
    char m_titles[kMaxColumns][kTitleSize];
    int m_titlesShown;

private:
    void FindTopCells();
    // Draws one row of cells at y; false when the row reaches below the table's rectangle.
    bool DrawRow(const char* const* texts, const tListItem* const* cells, float x0, float y,
                 uint32_t colour, const float* rect);
};
