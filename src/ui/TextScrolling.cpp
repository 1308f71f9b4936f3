/*
 * Holds the text as a linked list of copied lines that EndOfText turns into a ring. Adding keeps
 * m_currentNode on the last line; once the ring is closed, the same pointer marks the top line
 * shown and Update moves it on. Since a closed ring has no null end, Clear and both Draw methods
 * bound their walks by m_lineCount. The credits class keeps this list and changes only the layout
 * and the unit of the line height.
 */
#include "ui/TextScrolling.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Render.h"

#include <cstring>

// --- cTextScrolling ---

cTextScrolling::cTextScrolling(cWnd* parent)
    : cWnd(parent), m_textColor(0xFFFAFAFA), m_shadowColor(0xFF000000), m_font(-1),
      m_fontScaleX(0.0f), m_fontScaleY(0.0f), m_lineCount(0), m_lineHeight(0.0f),
      m_firstNode(nullptr), m_currentNode(nullptr), m_closed(0)
{
    m_type = WND_TEXTSCROLLING;
}

cTextScrolling::~cTextScrolling()
{
    GUARD("cTextScrolling::~cTextScrolling");
    Clear();
    UNGUARD;
}

cFont* cTextScrolling::PrepareFont()
{
    return UiPrepareFont(this, m_font, m_fontScaleX, m_fontScaleY);
}

void cTextScrolling::SetColors(int font, float size, float lineHeight)
{
    m_font = font;
    // The scales are fixed at this call; after a change of the UI scale it has to be called again.
    m_fontScaleX = g_uiScaleX * size;
    m_fontScaleY = g_uiScaleY * size;
    m_lineHeight = lineHeight;
}

void cTextScrolling::AddTextLine(const char* text)
{
    GUARD("cTextScrolling::AddTextLine");
    // Raw memory without a constructor, so both fields are set by hand below.
    tTextLine* node = static_cast<tTextLine*>(SMALLOC(sizeof(tTextLine)));
    node->text = UiCopyText(text ? text : "");
    node->next = nullptr;
    if (!m_firstNode)
        m_firstNode = m_currentNode = node;
    else
    {
        // While lines are added the current node is the last one.
        node->next = m_currentNode->next;
        m_currentNode->next = node;
        m_currentNode = node;
    }
    ++m_lineCount;
    UNGUARD;
}

void cTextScrolling::EndOfText()
{
    if (!m_currentNode)
        return;
    // Relies on the current node being the last line. Call it once, after the last AddTextLine:
    // with the current line further up, the lines behind it would drop out of the ring.
    m_currentNode->next = m_firstNode;
    m_currentNode = m_firstNode;
    m_closed = 1;
}

void cTextScrolling::AddTextFromFile(const char* path)
{
    GUARD("cTextScrolling::AddTextFromFile");
    // The callback captures nothing, so the object travels through the void pointer. Lines are
    // appended to those already there, and the ring is closed only when the read reports success.
    if (UiReadLines(
            path,
            [](void* self, const char* line)
            { static_cast<cTextScrolling*>(self)->AddTextLine(line); },
            this))
        EndOfText();
    UNGUARD;
}

void cTextScrolling::Clear()
{
    GUARD("cTextScrolling::Clear");
    tTextLine* n = m_firstNode;
    // The count ends the walk in a closed ring, where the last line points back to the first,
    // already freed one.
    for (int i = 0; i < m_lineCount && n; ++i)
    {
        tTextLine* next = n->next;
        UiFreeText(n->text);
        SFREE(n);
        n = next;
    }
    m_firstNode = m_currentNode = nullptr;
    m_lineCount = 0;
    m_closed = 0;
    UNGUARD;
}

const char* cTextScrolling::CurrentLine() const
{
    return m_currentNode ? m_currentNode->text : nullptr;
}

void cTextScrolling::Update()
{
    // Before the ring is closed the walk stops at the last line.
    if (m_currentNode && (m_closed || m_currentNode->next))
        m_currentNode = m_currentNode->next;
}

void cTextScrolling::Draw()
{
    GUARD("cTextScrolling::Draw");
    if (!m_visible)
        return;
    cWnd::Draw();
    cFont* font = PrepareFont();
    if (!font)
        return;
    float x, y;
    GetGlobalPos(&x, &y);
    // Centres the glyph cell in the line: a line height of 30 and a cell of 16 at scale 1.5 (24
    // pixels) give an inset of 3.
    const float inset = (m_lineHeight - font->m_fCellHeight * m_fontScaleY) * 0.5f;
    const tTextLine* n = m_currentNode;
    for (int i = 0; i < m_lineCount && n; ++i, n = n->next)
    {
        const float ly = y + float(i) * m_lineHeight + inset;
        // The font's colour is shared state, so it is set before each of the two passes; the
        // shadow goes first to lie beneath the text.
        font->m_colour = m_shadowColor;
        font->Text(x + 2.0f, ly + 2.0f, n->text);
        font->m_colour = m_textColor;
        font->Text(x, ly, n->text);
    }
    UNGUARD;
}

// --- cTextCredits ---

cTextCredits::cTextCredits(cWnd* parent) : cTextScrolling(parent)
{
    // On a screen 640 wide the left column is centred at 150 and the right one at 440 (3 * 150 -
    // 10), and a line without columns at 300. Both values are worked out only here.
    m_leftCentre = float(UiScreenWidth() / 4 - 10);
    m_rightCentre = 3.0f * m_leftCentre - 10.0f;
}

void cTextCredits::SetColors(int font, float size, float lineHeight)
{
    // The base class takes pixels, so the menu units are scaled on the way in.
    cTextScrolling::SetColors(font, size, lineHeight * g_uiScaleY);
}

void cTextCredits::Draw()
{
    GUARD("cTextCredits::Draw");
    if (!m_visible || !render)
        return;
    // A fixed band of the screen, whatever the window's position.
    const float band[4] = {0.0f, 61.0f * g_uiScaleY, 640.0f * g_uiScaleX, 419.0f * g_uiScaleY};
    cWnd::Draw();
    render->SetClippingRect(band);
    if (cFont* font = PrepareFont())
    {
        float x, y;
        GetGlobalPos(&x, &y);
        const float inset = (m_lineHeight - font->m_fCellHeight * m_fontScaleY) * 0.5f;
        char text[1024];
        auto shadowed = [&](float tx, float ty, const char* t)
        {
            font->m_colour = m_shadowColor;
            font->Text(tx + 2.0f, ty + 2.0f, t);
            font->m_colour = m_textColor;
            font->Text(tx, ty, t);
        };
        const tTextLine* n = m_currentNode;
        for (int i = 0; i < m_lineCount && n; ++i, n = n->next)
        {
            const float ly = y + float(i) * m_lineHeight + inset;
            // A copy is needed because the split writes a terminator over the '#'. Lines are cut
            // to 1023 characters, and strncpy adds no terminator to a full buffer, so the next
            // line does.
            strncpy(text, n->text, sizeof text - 1);
            text[sizeof text - 1] = 0;
            // Only the first '#' splits; a later one is drawn as part of the right column.
            char* hash = strchr(text, '#');
            if (!hash)
                shadowed(2.0f * m_leftCentre - font->GetTextWidth(text) * 0.5f, ly, text);
            else
            {
                *hash = 0;
                const char* right = hash + 1;
                shadowed(m_leftCentre - font->GetTextWidth(text) * 0.5f, ly, text);
                shadowed(m_rightCentre - font->GetTextWidth(right) * 0.5f, ly, right);
            }
        }
    }
    // Without this reset, everything drawn afterwards would stay clipped to the band.
    render->SetClippingRect(nullptr);
    UNGUARD;
}
