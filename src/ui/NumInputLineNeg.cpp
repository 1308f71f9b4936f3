/*
 * Draws the typed digits behind a minus sign from a display copy, so the edited text itself never
 * contains the sign.
 */
#include "ui/NumInputLineNeg.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"

#include <algorithm>
#include <cstring>

cNumInputLineNeg::~cNumInputLineNeg()
{
    GUARD("cNumInputLineNeg::~cNumInputLineNeg");
    UiFreeText(m_shown);
    UNGUARD;
}

void cNumInputLineNeg::Draw()
{
    GUARD("cNumInputLineNeg::Draw");
    if (!m_visible)
        return;
    if (m_state == 3)
    {
        // Disabled: the box alone.
        cWnd::Draw();
        return;
    }
    // The copy is reallocated only when the buffer size changes.
    if (m_shownSize != m_bufferSize + 1)
    {
        UiFreeText(m_shown);
        m_shown = static_cast<char*>(SMALLOC(size_t(m_bufferSize) + 1));
        m_shownSize = m_bufferSize + 1;
    }
    // With m_bufferSize 8 the copy has 9 bytes: sign, at most 7 digits, terminator.
    const int n = std::min(Length(), m_shownSize - 2);
    m_shown[0] = '-';
    if (n > 0)
        memcpy(m_shown + 1, m_text, size_t(n));
    m_shown[n + 1] = 0;
    cFont* font = PrepareFont();
    DrawLine(m_shown, font ? font->GetCharWidth('-') : 0.0f);
    UNGUARD;
}
