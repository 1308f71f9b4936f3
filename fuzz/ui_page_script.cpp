// Fuzz target: the two scrolled panels' readers of the page description markup. The first byte
// selects the panel (bit 0: the older panel or the live one) and its width (bits 1-2: 20, 60,
// 300 or 640 pixels, so that wrapping meets views narrower than a character); the rest is the
// page file. A hand-made font of fixed advances stands in for a loaded one, so the live
// reader's wrapping runs. Whatever the bytes, reading ends, the content size stays finite and
// within the numbers a page may hold, and every child lies where its element placed it.
#include "UiFuzzFiles.h"
#include "foundation/common/List.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "ui/GeneralScroller.h"
#include "ui/GeneralScroller2.h"
#include "ui/PageScript.h"
#include "ui/Scroller.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

template <class T> void Read(float width)
{
    T panel(nullptr);
    panel.SetWnd(0, 0, width, 200, -1);
    panel.SetScrollProperties(0, 1, 0, 12);
    panel.SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
    panel.SetEdges(4, 4);
    panel.SetScrollerText(0, 1.0f, 0xFFFFFFFF);
    panel.SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    // The input is really read (the file manager lists the file).
    char* text = cPageScript::ReadFile("input.txt");
    if (!text)
        abort();
    SFREE(text);
    panel.SetScript("input.txt");
    // Every element's numbers are at most 100,000 in magnitude; a wrapped block adds 15 a line,
    // and a line holds at least one of the file's bytes.
    const double limit = 2.0 * cPageScript::kLimit + 15.0 * 1e6;
    if (!std::isfinite(panel.m_contentWidth) || !std::isfinite(panel.m_contentHeight) ||
        std::fabs(panel.m_contentWidth) > limit || std::fabs(panel.m_contentHeight) > limit)
        abort();
    for (cWnd* c = panel.m_firstChild; c; c = c->m_nextSibling)
    {
        if (c->m_type != WND_TEXTVIEWER && c->m_type != WND_IMAGE)
            continue;
        if (!std::isfinite(c->m_x) || !std::isfinite(c->m_y) ||
            std::fabs(c->m_x) > cPageScript::kLimit || std::fabs(c->m_y) > cPageScript::kLimit)
            abort();
    }
    // Nothing is drawn without a renderer; the panel walks its children all the same.
    panel.Draw();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        UiFuzzInputPath();
        // Every printable character advances 7 pixels, a space 4.
        cFont* font = new cFont();
        font->m_fSpaceWidth = 4.0f;
        font->m_fCellHeight = 12.0f;
        for (tFontGlyph& g : font->m_glyphs)
            g.width = 7;
        g_uiFonts = new cList<cFont*>(1, 1);
        g_uiFonts->Add(font);
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    UiFuzzWriteInput(data + 1, size - 1);
    static const float widths[4] = {20.0f, 60.0f, 300.0f, 640.0f};
    const float width = widths[(data[0] >> 1) & 3];
    if (data[0] & 1)
        Read<cGeneralScroller2>(width);
    else
        Read<cGeneralScroller>(width);
    return 0;
}
