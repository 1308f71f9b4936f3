#include "ui/ChildRows.h"

#include "ui/Wnd.h"

#include <algorithm>
#include <cmath>

void cChildRows::Refresh(cWnd* owner,
                         tKind (*classify)(const cWnd* owner, const cWnd* child, float* bottom))
{
    if (m_built && owner->ChildrenStamp() == m_stamp)
        return;
    m_children.clear();
    m_rows.clear();
    m_always.clear();
    for (cWnd* c = owner->m_firstChild; c; c = c->m_nextSibling)
    {
        const float top = c->m_y;
        float bottom = c->m_y + c->m_height;
        const tKind kind = classify(owner, c, &bottom);
        if (kind == SKIP)
            continue;
        const int order = int(m_children.size());
        m_children.push_back(c);
        if ((kind == PLAIN || kind == TEXT) && c->m_parent == owner && std::isfinite(top) &&
            std::isfinite(bottom) && bottom >= top && std::isfinite(float(c->m_x)) &&
            std::isfinite(float(c->m_width)))
            m_rows.push_back({top, bottom, order, kind == TEXT});
        else
            m_always.push_back(order);
    }
    // A few rows much taller than the rest (a backdrop over the whole content) would widen every
    // search to most of the list: they are tested every time instead.
    m_reach = 0.0f;
    if (!m_rows.empty())
    {
        std::vector<float> heights;
        heights.reserve(m_rows.size());
        for (const tRow& r : m_rows)
            heights.push_back(r.bottom - r.top);
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const float tall = std::max(64.0f, 4.0f * heights[heights.size() / 2]);
        size_t kept = 0;
        for (const tRow& r : m_rows)
            if (r.bottom - r.top > tall)
                m_always.push_back(r.order);
            else
            {
                m_rows[kept++] = r;
                m_reach = std::max(m_reach, r.bottom - r.top);
            }
        m_rows.resize(kept);
        std::sort(m_always.begin(), m_always.end());
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const tRow& a, const tRow& b)
                  { return a.top < b.top || (a.top == b.top && a.order < b.order); });
    }
    m_stamp = owner->ChildrenStamp();
    m_built = true;
    ++m_builds;
}

const std::vector<cWnd*>& cChildRows::Candidates(float left, float top, float right, float bottom)
{
    m_hits.clear();
    // A row can reach top only when it starts at most the tallest row above it; a little more
    // room keeps rounding from losing one, the exact test below decides.
    const float from = top - m_reach - 1.0f - std::fabs(top) * 1e-6f;
    auto first = std::lower_bound(m_rows.begin(), m_rows.end(), from,
                                  [](const tRow& r, float y) { return r.top < y; });
    for (auto r = first; r != m_rows.end() && !(r->top > bottom); ++r)
    {
        if (r->bottom < top)
            continue;
        const cWnd* c = m_children[size_t(r->order)];
        if (!r->text && (c->m_x + c->m_width < left || c->m_x > right))
            continue;
        m_hits.push_back(r->order);
    }
    m_hits.insert(m_hits.end(), m_always.begin(), m_always.end());
    std::sort(m_hits.begin(), m_hits.end());
    m_answer.clear();
    for (int order : m_hits)
        m_answer.push_back(m_children[size_t(order)]);
    return m_answer;
}
