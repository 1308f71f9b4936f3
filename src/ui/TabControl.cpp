/*
 * Keeps two parallel lists, the tab buttons as group children and the pages linked through
 * m_firstPage, and pairs them by index, so tab n shows page n. Events go to the tabs first and
 * what they leave over goes to the current page. SwitchPage then compares the active tab's index
 * with m_pageIndex and swaps the shown page if they differ. The setters only store the look and
 * AddTab copies it into each new tab, so they come before the tabs are added; the three-tint
 * SetWndColor also reaches tabs that already exist.
 */
#include "ui/TabControl.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Render.h"
#include "ui/CheckButton.h"
#include "ui/Dialog.h"

#include <cstdint>

cTabControl::cTabControl(cWnd* parent)
    : cGroup(parent), m_page(nullptr), m_firstPage(nullptr), m_pageIndex(0), m_tabCount(0),
      m_tabSpacing(0), m_activeRaise(0), m_tabWidth(0.0f), m_tabHeight(0.0f), m_tabStyle(0),
      m_tabTex(EmptyTexStruct()), m_tabImageMode(0), m_tabFont(-1), m_tabFontSize(0.0f),
      m_tabAlignment(0), m_tabTextX(0.0f), m_tabTextY(0.0f), m_tabColors{0, 0, 0, 0},
      m_normalTint(0), m_checkedTint(0), m_highlightTint(0)
{
    m_type = WND_TABCONTROL;
}

cTabControl::~cTabControl()
{
    GUARD("cTabControl::~cTabControl");
    // The pages first; the group then deletes the tab buttons.
    cWnd* p = m_firstPage;
    // Both links are cleared before the first delete, so nothing that runs during a page's
    // destruction can reach a deleted page through this control.
    m_firstPage = m_page = nullptr;
    while (p)
    {
        // The link lives inside the page, so it is read before the page goes.
        cWnd* next = p->m_nextSibling;
        SDELETE(p);
        p = next;
    }
    UNGUARD;
}

void cTabControl::SetTabButtons(float width, float height, int style, const tTexStruct* table,
                                int mode)
{
    m_tabWidth = width;
    m_tabHeight = height;
    m_tabStyle = style;
    m_tabTex = table ? *table : EmptyTexStruct();
    m_tabImageMode = mode;
}

void cTabControl::SetTabFont(int font, float size, int alignment, uint32_t c0, uint32_t c1,
                             uint32_t c2, uint32_t c3)
{
    m_tabFont = font;
    m_tabFontSize = size;
    m_tabAlignment = alignment;
    m_tabColors[0] = c0;
    m_tabColors[1] = c1;
    m_tabColors[2] = c2;
    m_tabColors[3] = c3;
}

void cTabControl::SetWndColor(uint32_t normal, uint32_t highlight, uint32_t checked)
{
    m_normalTint = normal;
    m_highlightTint = highlight;
    m_checkedTint = checked;
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        c->cWnd::SetWndColor(normal, highlight, checked, normal);
}

void cTabControl::AddTabButton(const char* caption)
{
    GUARD("cTabControl::AddTabButton");
    AddTab(caption, 1.0f);
    UNGUARD;
}

void cTabControl::AddTab(const char* caption, float horizontalY)
{
    GUARD("cTabControl::AddTab");
    // The place follows from the number of tabs already there, in menu units. Vertical tabs 20
    // high with spacing 4 land at y 0, 24 and 48. In a horizontal control 400 units wide, tabs 80
    // wide with spacing 5 start at x 319 (400 - 1 - 80), then 234 (400 - 1 - 160 - 5).
    const int n = m_tabCount;
    float x, y;
    if (m_horizontal)
    {
        // From the right edge leftwards, along the bottom.
        x = (m_width / g_uiScaleX - 1.0f) - float(n + 1) * m_tabWidth - float(m_tabSpacing * n);
        y = (m_height / g_uiScaleY - m_tabHeight) + horizontalY;
    }
    else
    {
        x = 0.0f;
        y = (float(m_tabSpacing) + m_tabHeight) * float(n);
    }
    cRadioButton* tab = SNEW cRadioButton(this);
    tab->SetWnd(x, y, m_tabWidth, m_tabHeight, -1);
    tab->SetImage(m_tabStyle, &m_tabTex, 1);
    tab->SetButton(caption, m_tabFont, m_tabFontSize, m_tabAlignment, m_tabColors[0],
                   m_tabColors[1], m_tabColors[2], m_tabColors[3]);
    tab->SetTextPos(m_tabTextX, m_tabTextY, -1.0f);
    tab->SetDlgParent(m_owner);
    tab->SetSound(2, GetSound(6));
    tab->cWnd::SetWndColor(m_normalTint, m_highlightTint, m_checkedTint, m_normalTint);
    if (n == 0)
    {
        // The first tab is active at once; its check posts the command it has now.
        SetActive(tab);
        tab->SetCheck(1);
    }
    ++m_tabCount;
    // TabAt and ActiveTabIndex use the child index as the tab index, so the tabs have to stay the
    // first m_tabCount children of the group.
    AddChild(tab);
    UNGUARD;
}

cWnd* cTabControl::PageAt(int index) const
{
    // A negative index would skip the loop below and come back as the first page.
    if (index < 0)
        return nullptr;
    cWnd* p = m_firstPage;
    for (int i = 0; p && i < index; ++i)
        p = p->m_nextSibling;
    return p;
}

cWnd* cTabControl::TabAt(int index) const
{
    return index >= 0 && index < m_tabCount ? MemberAt(index) : nullptr;
}

int cTabControl::ActiveTabIndex() const
{
    const int at = IndexOf(m_active);
    return at >= 0 && at < m_tabCount ? at : 0;
}

// The argument is ignored. The old selection is cleared before the active tab gets state 1: both
// can be the same window, and the state set last has to hold.
void cTabControl::SetState(int)
{
    GUARD("cTabControl::SetState");
    if (!m_active || IndexOf(m_active) < 0)
        return;
    if (m_selected)
        m_selected->UnSelectControls();
    m_selected = m_active;
    m_active->SetState(1);
    UNGUARD;
}

void cTabControl::Update()
{
    GUARD("cTabControl::Update");
    // Hidden pages stand still; only the shown one is updated.
    if (m_page)
        m_page->Update();
    UNGUARD;
}

void cTabControl::MoveTo(float dx, float dy)
{
    GUARD("cTabControl::MoveTo");
    // A tab's MoveTo takes a position, not an offset, so the offset is added to the tab's own
    // coordinates.
    for (cWnd* c = m_firstChild; c; c = c->m_nextSibling)
        c->MoveTo(c->m_x + dx, c->m_y + dy);
    if (!m_page)
        return;
    float gx, gy;
    // A dialog is moved to a whole-pixel global position, any other page by the same cut-off
    // amount in its own coordinates. With gx 100.5 and dx 10.25 the target is 110; a plain page at
    // m_x 20.5 goes to 20.5 + 110 - 100.5 = 30.
    m_page->GetGlobalPos(&gx, &gy);
    if (cDialog* page = dynamic_cast<cDialog*>(m_page))
        page->MoveTo(int(gx + dx), int(gy + dy));
    else
        m_page->MoveTo(m_page->m_x + float(int(gx + dx)) - gx,
                       m_page->m_y + float(int(gy + dy)) - gy);
    UNGUARD;
}

void cTabControl::GetData(void* buffer)
{
    GUARD("cTabControl::GetData");
    // The pages' blocks lie back to back without padding, so the buffer needs DataSize() bytes.
    // With pages of 12 and 8 bytes the second block starts at offset 12 and the total is 20.
    uint8_t* at = static_cast<uint8_t*>(buffer);
    for (cWnd* p = m_firstPage; p; p = p->m_nextSibling)
    {
        p->GetData(at);
        at += p->DataSize();
    }
    UNGUARD;
}

void cTabControl::SetData(const void* buffer)
{
    GUARD("cTabControl::SetData");
    // The offsets are worked out again from the page list, so the list must have the same pages in
    // the same order as when the buffer was filled.
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    for (cWnd* p = m_firstPage; p; p = p->m_nextSibling)
    {
        p->SetData(at);
        at += p->DataSize();
    }
    UNGUARD;
}

int cTabControl::DataSize()
{
    int size = 0;
    for (cWnd* p = m_firstPage; p; p = p->m_nextSibling)
        size += p->DataSize();
    return size;
}

void cTabControl::SwitchPage()
{
    GUARD("cTabControl::SwitchPage");
    const int index = ActiveTabIndex();
    if (index == m_pageIndex)
        return;
    // When no page is found m_pageIndex keeps its old value, so the lookup is repeated at the next
    // event and succeeds once a page is linked at that place.
    cWnd* page = PageAt(index);
    // A tab without a page of its own keeps the page shown.
    if (!page)
        return;
    if (m_page)
        m_page->ShowWnd(0);
    m_page = page;
    m_pageIndex = index;
    m_page->ShowWnd(1);
    UNGUARD;
}

bool cTabControl::StepTab(int key)
{
    GUARD("cTabControl::StepTab");
    const int nextKey = m_horizontal ? UI_KEY_LEFT : UI_KEY_DOWN;
    const int backKey = m_horizontal ? UI_KEY_RIGHT : UI_KEY_UP;
    if (key != nextKey && key != backKey)
        return false;
    cCheckButton* active = dynamic_cast<cCheckButton*>(m_active);
    // Taken before any check changes, as both directions count from the old active tab. With three
    // tabs and the last one active, at is 2, TabAt(3) is null and the next key moves nothing, yet
    // the key still counts as used.
    const int at = IndexOf(m_active);
    if (key == nextKey)
    {
        // At the last tab nothing changes.
        if (cCheckButton* next = dynamic_cast<cCheckButton*>(TabAt(at + 1)))
        {
            if (active)
                active->SetCheck(0);
            SetActive(next);
            next->SetCheck(1);
        }
    }
    else
    {
        // At the first tab the same tab is unchecked and checked again.
        cCheckButton* back = dynamic_cast<cCheckButton*>(at > 0 ? TabAt(at - 1) : m_active);
        if (active)
            active->SetCheck(0);
        if (back)
        {
            SetActive(back);
            back->SetCheck(1);
        }
    }
    if (m_selected)
        m_selected->UnSelectControls();
    // The selection goes to the active tab even when the page held it, so an arrow key the page
    // left unused leads back to the tab strip.
    m_selected = m_active;
    if (m_active)
        m_active->SetState(1);
    return true;
    UNGUARD;
}

void cTabControl::HandleEvent(tEvent* e)
{
    GUARD("cTabControl::HandleEvent");
    // 1. A broadcast goes to the pages, hidden ones included, and nowhere else.
    if (e->type == UI_EVENT_BROADCAST)
    {
        // A page that clears the event ends the walk, and later pages do not see it. State 3
        // blocks broadcasts too, while an invisible control still passes them on.
        if (m_state != 3)
            for (cWnd* p = m_firstPage; p && e->type != UI_EVENT_NONE; p = p->m_nextSibling)
                p->HandleEvent(e);
        return;
    }
    // 2.
    if (!m_visible || m_state == 3)
        return;
    if (!m_page || !m_active || IndexOf(m_active) < 0)
    {
        // Nothing to page through: the tabs act as a plain group.
        cGroup::HandleEvent(e);
        return;
    }
    // 3. While a line is edited, everything belongs to the page.
    if (g_textEntry)
    {
        ToPage(e);
        return;
    }
    // Sampled before the tabs and the page run. Their handlers can change the parent's selection,
    // so the later steps ask the parent again.
    const bool selected = m_parent && m_parent->m_selected == this;
    // 4. Tab into the page, and out of it at its last window.
    cDialog* page = dynamic_cast<cDialog*>(m_page);
    if (e->type == UI_EVENT_RELEASE && e->input.key == UI_KEY_TAB && selected && page &&
        page->m_tabCount > 0)
    {
        cWnd* focus = page->m_focus;
        // With three windows in the tab order, a focus at order 2 or above leaves the page.
        // Selection is then dropped in the page, in this control and in the parent, and the event
        // is used up.
        if (focus && focus->m_tabOrder >= page->m_tabCount - 1)
        {
            if (page->m_selected)
                page->m_selected->UnSelectControls();
            page->m_selected = nullptr;
            page->m_focus = nullptr;
            ClearEvent(e);
            if (m_selected)
                m_selected->UnSelectControls();
            m_selected = nullptr;
            m_parent->m_selected = nullptr;
            return;
        }
        // The first window is selected here and the event cleared, so that the page does not also
        // get the key that brought the user in.
        if (focus && focus->m_tabOrder == 0 && !page->m_selected)
        {
            page->m_selected = focus;
            focus->SetState(1);
            ClearEvent(e);
        }
        if (m_selected)
            m_selected->UnSelectControls();
        m_selected = m_page;
    }
    // 5. Input over the page selects the page. A command's x and y are its code and target,
    // not a point.
    if (e->type >= UI_EVENT_MOVE && e->type <= UI_EVENT_REPEAT &&
        m_page->MouseInWnd(e->input.x, e->input.y))
    {
        // Nothing is unselected when the page already is the selection, so input within the page
        // leaves its selected window alone.
        if (m_selected && m_selected != m_page)
            m_selected->UnSelectControls();
        m_selected = m_page;
    }
    // 6. The tab buttons, 7. the page.
    cWnd::HandleEvent(e);
    // The page gets only what the tabs did not clear, and only while this control is the parent's
    // selection.
    if (e->type != UI_EVENT_NONE && m_parent && m_parent->m_selected == this)
        ToPage(e);
    // 8.
    const bool nowSelected = m_parent && m_parent->m_selected == this;
    // A move that neither tabs nor page used, but that lies inside the control, ends here and
    // leaves no child selected.
    if (e->type == UI_EVENT_MOVE && MouseInWnd(e->input.x, e->input.y))
    {
        if (nowSelected)
        {
            if (m_selected)
                m_selected->UnSelectControls();
            m_selected = nullptr;
        }
        ClearEvent(e);
    }
    else if ((e->type == UI_EVENT_RELEASE || e->type == UI_EVENT_REPEAT) &&
             e->input.key < UI_KEY_MOUSE_LEFT && nowSelected && StepTab(e->input.key))
        ClearEvent(e);
    // 9.
    SwitchPage();
    UNGUARD;
}

void cTabControl::Draw()
{
    GUARD("cTabControl::Draw");
    // The control's own visible flag is not looked at.
    const float sx = g_uiScaleX, sy = g_uiScaleY;
    for (cWnd* tab = m_firstChild; tab; tab = tab->m_nextSibling)
    {
        const tImageCell* cells = tab->m_tex.cell[0];
        const bool active = tab == m_active;
        float gx, gy;
        tab->GetGlobalPos(&gx, &gy);
        tRenderRect r{gx, gy, gx + tab->m_width, gy + tab->m_height};
        // The backing stops short of the tab's far border: the bottom cell row of a horizontal
        // tab, the side cell of a vertical one. For a horizontal tab at y 400, 30 high, with
        // cells[6] 6 high and sy 2, it ends at 418; an active raise of 4 starts it at 396.
        if (m_horizontal)
        {
            r.y1 -= sy * cells[6].height;
            if (active)
                r.y0 -= float(m_activeRaise);
        }
        else
        {
            r.x1 -= sx * cells[0].width;
            if (active)
                r.x1 += float(m_activeRaise);
        }
        // Drawn before the tab itself, so it lies behind the tab's own cells.
        if (render && cells[7].shader != -1)
        {
            tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
            render->DrawSprite(r, uv, cells[7].shader, active ? m_checkedTint : m_normalTint);
        }
        tab->Draw();
    }
    // The page comes last and covers whatever a raised tab puts in its area.
    if (m_page)
        m_page->Draw();
    UNGUARD;
}
