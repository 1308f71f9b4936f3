/*
 * Reuses the base control's tabs, pages and events and replaces only the placing and the drawing.
 * SetDistance writes the base's spacing and raise fields along with its own offset, and AddTab
 * reads spacing and offset as each tab is made. Draw hands the active tab of a horizontal strip to
 * DrawActiveTab and lets the other tabs draw themselves.
 */
#include "ui/TabControl2.h"

#include "foundation/debug/Guard.h"
#include "render/Font.h"
#include "render/Render.h"
#include "ui/CheckButton.h"

cTabControl2::cTabControl2(cWnd* parent) : cTabControl(parent), m_tabOffset(0) {}

cTabControl2::~cTabControl2() = default;

void cTabControl2::SetDistance(int distance, int lift, int offset)
{
    m_tabSpacing = distance;
    m_activeRaise = lift;
    m_tabOffset = offset;
}

// Not virtual: a call through a cTabControl pointer runs the base version, which uses an offset of
// 1.
void cTabControl2::AddTabButton(const char* caption)
{
    GUARD("cTabControl2::AddTabButton");
    AddTab(caption, float(m_tabOffset));
    UNGUARD;
}

void cTabControl2::DrawActiveTab(cWnd* tab)
{
    GUARD("cTabControl2::DrawActiveTab");
    if (!render)
        return;
    float gx, gy;
    tab->GetGlobalPos(&gx, &gy);
    const float w = tab->m_width, h = tab->m_height, sx = g_uiScaleX, sy = g_uiScaleY;
    const float lift = float(m_activeRaise);
    const tImageCell* c = tab->m_tex.cell[2];
    // The mask keeps the row within 0 to 3 whatever the state holds.
    const tImageCell* now = tab->m_tex.cell[tab->m_state & 3];
    const uint32_t tint = m_checkedTint;
    // A cell is skipped without a shader or without a texture size to take its texture
    // coordinates from.
    auto cell = [&](int n, float x0, float y0, float x1, float y1, int sizeU, int sizeV)
    {
        if (c[n].shader == -1 || sizeU <= 0 || sizeV <= 0)
            return;
        tRenderRect r{x0, y0, x1, y1};
        // A cell fills only part of its texture: one 24 wide in a texture of 32 is drawn with u
        // from 0 to 0.75.
        tTextureRect uv{0.0f, 0.0f, c[n].width / float(sizeU), c[n].height / float(sizeV)};
        render->DrawSprite(r, uv, c[n].shader, tint);
    };
    // The seam between the two rows: the left and centre cells end here and the bottom ones start
    // here. Only the top edge is lifted, so the middle row is stretched upwards and no gap opens.
    const float middleBottom = gy + h - sy * c[6].height;
    cell(3, gx, gy - lift, gx + sx * c[3].width, middleBottom, c[3].texSize, c[3].texSize);
    // The centre takes its x from the current state's side cells, and its texture size across
    // from the pressed state and down from the current state.
    cell(4, gx + sx * now[3].width, gy - lift, gx + w - sx * now[6].width, middleBottom,
         c[4].texSize, now[4].texSize);
    cell(5, gx + w - sx * c[5].width, gy - lift, gx + w, gy + h - sy * c[5].height, c[5].texSize,
         c[5].texSize);
    cell(6, gx, middleBottom, gx + sx * c[6].width, gy + h, c[6].texSize, c[6].texSize);
    cell(7, gx + sx * c[6].width, middleBottom, gx + w - sx * c[8].width, gy + h, c[7].texSize,
         c[7].texSize);
    cell(8, gx + w - sx * c[8].width, gy + h - sy * c[8].height, gx + w, gy + h, c[8].texSize,
         c[8].texSize);
    // Then its caption.
    const cRadioButton* radio = dynamic_cast<const cRadioButton*>(tab);
    if (!radio || !radio->m_caption)
        return;
    cFont* font = UiPrepareFont(tab, radio->m_font, radio->m_fontScaleX, radio->m_fontScaleY);
    if (!font)
        return;
    font->m_colour = radio->m_captionColors[radio->LookState()];
    // The lift is left out here, so the caption does not rise with the images.
    font->Text(gx + radio->m_textX, gy + radio->m_textY, radio->m_caption);
    UNGUARD;
}

void cTabControl2::Draw()
{
    GUARD("cTabControl2::Draw");
    for (cWnd* tab = m_firstChild; tab; tab = tab->m_nextSibling)
    {
        if (m_horizontal && tab == m_active)
            DrawActiveTab(tab);
        else
            tab->Draw();
    }
    if (m_page)
        m_page->Draw();
    UNGUARD;
}
