/*
 * Builds the skinned form of the slider: it replaces the thumb's set-up and the drawing and adds
 * two end images, while the value, the events and the commands stay with cSlider. The parts are
 * laid out from the slider's size and orientation at the time of the call, so both have to be set
 * before SetSlideButton and SetLimits.
 */
#include "ui/Slider2.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"

#include <initializer_list>

cSlider2::cSlider2(cWnd* parent) : cSlider(parent), m_lowEnd(nullptr), m_highEnd(nullptr) {}

cSlider2::~cSlider2()
{
    GUARD("cSlider2::~cSlider2");
    DeleteEnds();
    UNGUARD;
}

void cSlider2::DeleteEnds()
{
    GUARD("cSlider2::DeleteEnds");
    for (cImage** end : {&m_lowEnd, &m_highEnd})
        if (*end)
        {
            RemoveChild(*end);
            cImage* image = *end;
            *end = nullptr;
            SDELETE(image);
        }
    UNGUARD;
}

void cSlider2::SetStandard(const char* toolTip)
{
    GUARD("cSlider2::SetStandard");
    SetSlider(0, 100, 1);
    SetToolTipText(toolTip);
    SetSlideButton(28.0f, 21.0f, 0, GetTex(3));
    SetLimits(31.0f, 14.0f, GetTex(1), GetTex(2));
    SetDlgParent(m_parent);
    if (m_parent)
        m_parent->AddChild(this);
    UNGUARD;
}

// Hides the base's method rather than overriding it, as that one is not virtual: a call through a
// cSlider pointer builds the base's thumb instead.
void cSlider2::SetSlideButton(float width, float height, int style, const tTexStruct* table)
{
    GUARD("cSlider2::SetSlideButton");
    DeleteThumb();
    // Made with the slider's parent, then moved into the slider.
    cSlide* thumb = SNEW cSlide(m_parent);
    thumb->SetParentWnd(this);
    if (m_horizontal)
        thumb->SetWnd(0.0f, (m_height / g_uiScaleY - height) * 0.5f, width, height, -1);
    else
        thumb->SetWnd((m_width / g_uiScaleX - width) * 0.5f, 0.0f, width, height, -1);
    thumb->SetImage(style, table, 1);
    thumb->cWnd::SetWndColor(m_thumbTint, m_thumbTint, m_thumbTint, m_thumbTint);
    AddChild(thumb);
    const float travel =
        m_horizontal ? m_width - thumb->m_width + 1.0f : m_height - thumb->m_height + 1.0f;
    thumb->SetSlide(int(travel), m_horizontal);
    m_thumb = thumb;
    UNGUARD;
}

void cSlider2::SetLimits(float width, float height, const tTexStruct* low, const tTexStruct* high)
{
    GUARD("cSlider2::SetLimits");
    DeleteEnds();
    const float w = m_width / g_uiScaleX, h = m_height / g_uiScaleY;
    for (int i = 0; i < 2; ++i)
    {
        cImage* end = SNEW cImage(this);
        // A low end 31 wide starts at -30 and so reaches 1 unit into the track; the high end
        // starts right where the track stops.
        if (m_horizontal)
            end->SetWnd(i == 0 ? 1.0f - width : w, (h - height) * 0.5f, width, height, -1);
        else
            end->SetWnd((w - width) * 0.5f, i == 0 ? 1.0f - height : h, width, height, -1);
        end->SetImage(0, i == 0 ? low : high, 1);
        end->SetWndColor(0xFFFFFFFF);
        end->SetDlgParent(this);
        AddChild(end);
        (i == 0 ? m_lowEnd : m_highEnd) = end;
    }
    UNGUARD;
}

void cSlider2::SetWndColor(uint32_t colour, uint32_t thumb)
{
    m_frameColor = colour;
    m_thumbTint = thumb;
    cWnd::SetWndColor(colour, colour, colour, colour);
    if (m_thumb)
        m_thumb->cWnd::SetWndColor(thumb, thumb, thumb, thumb);
}

void cSlider2::Draw()
{
    GUARD("cSlider2::Draw");
    if (!m_visible)
        return;
    // Goes straight to cWnd, because cSlider's Draw would add the line frame and draw the thumb
    // and caption a second time.
    cWnd::Draw();
    if (ThumbUsable())
        m_thumb->Draw();
    // The ends over the thumb.
    if (m_lowEnd)
        m_lowEnd->Draw();
    if (m_highEnd)
        m_highEnd->Draw();
    if (m_captionFont > -1)
        DrawCaption(m_x + m_width + m_captionX * g_uiScaleX, m_y + m_captionY * g_uiScaleY);
    UNGUARD;
}
