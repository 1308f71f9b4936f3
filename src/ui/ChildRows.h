#pragma once
// cChildRows: which children of a scrolled panel may reach the rows in view, without looking at
// every child each frame. The panel's children are sorted once by their top edge; the index is
// made again only when the panel's children stamp (cWnd::ChildrenStamp) says that a child was
// moved, sized, shown, hidden, added, removed or given parts of its own, so a frame that changes
// nothing costs a binary search and the children in view.
//
// The index answers for "plain" children, whose drawing stays inside their rectangle, and by
// their rows for "text" children, which reach right past their window but no lower than the
// bottom the panel gives (a line of text: the panel tests its columns). The panel names the
// others (captions, windows with parts), and the index hands them back every time for the
// panel's own test, as it does for children
// that would make the index useless or wrong: rows far taller than the usual child, positions
// that are not finite, and windows whose parent field is not the panel (they tell another window
// when they change).

#include <cstdint>
#include <vector>

class cWnd;

class cChildRows
{
public:
    enum tKind
    {
        SKIP,   // never drawn by the panel's child loop (its bars, a hidden child)
        PLAIN,  // draws inside its rectangle
        ALWAYS, // the panel tests it itself every frame
        TEXT,   // draws from its top to *bottom, and from its left edge rightwards
    };
    // Makes the index again when owner's children changed since the last call. classify gets
    // the child's own bottom in *bottom and may move it lower for a TEXT child.
    void Refresh(cWnd* owner, tKind (*classify)(const cWnd* owner, const cWnd* child, float* bottom));
    // The children that may meet the content rows top..bottom and the columns left..right
    // (pixels, edges included): the plain ones whose rectangle meets them, the text ones whose
    // rows meet them and every ALWAYS one, in child-list order. The answer stays valid until the
    // next Refresh.
    const std::vector<cWnd*>& Candidates(float left, float top, float right, float bottom);
    // Forgets the index (the next Refresh makes it again).
    void Invalidate() { m_built = false; }
    // How many times the index was made (for tests).
    int Builds() const { return m_builds; }

private:
    struct tRow
    {
        float top, bottom;
        int order; // the child's place in the list
        bool text; // its columns are the panel's to test
    };
    std::vector<cWnd*> m_children; // the children that are not skipped, in list order
    std::vector<tRow> m_rows;      // the plain ones, by top edge
    std::vector<int> m_always;     // list places, ascending
    std::vector<int> m_hits;
    std::vector<cWnd*> m_answer;
    float m_reach = 0.0f; // the tallest indexed row
    uint32_t m_stamp = 0;
    bool m_built = false;
    int m_builds = 0;
};
