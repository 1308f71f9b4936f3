/*
 * Splits a text into lines, sizes a framed box to hold them and adds one static line for each
 * below a fixed heading. The cutting comes first because the number of lines sets the window's
 * height; a null text gives a box with the heading alone.
 */
#include "menu/PrjServerInfo.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Font.h"
#include "ui/StaticText.h"

#include <cstring>

namespace
{
cStaticText* AddServerInfoLine(cDialog* d, float x, float y, const char* text)
{
    cStaticText* t = SNEW cStaticText(d);
    t->SetText(0, 1.0f, 0);
    t->SetWndColor(0xFF989D69u, 0xFFFFFFFFu);
    t->Text(x, y, text);
    t->SetStandard();
    return t;
}
} // namespace

cPrjServerInfo::cPrjServerInfo(cWnd* parent) : cDialog(parent) {}

cPrjServerInfo::~cPrjServerInfo() = default;

void cPrjServerInfo::CreateDlg(uint32_t colour, const char* text)
{
    GUARD("cPrjServerInfo::CreateDlg");
    char copy[kTextSize + 1] = {};
    if (text)
        strncpy(copy, text, kTextSize);
    // The lines are cut out of the copy in place; consecutive breaks give no empty line.
    const char* lines[kTextSize / 2 + 1];
    // A kept line needs at least one character and, unless it is the last, a break. So 1024
    // characters give at most 512 lines, within the array's 513 entries.
    int n = 0;
    for (char* p = copy; *p;)
    {
        char* end = strchr(p, '\n');
        if (end)
            *end = 0;
        if (*p)
            lines[n++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    float step = 3.0f;
    if (cFont* font = GetFont(0))
    {
        font->m_fScaleX = font->m_fScaleY = 1.0f;
        step = font->m_fCellHeight * 1.0f + 3.0f;
    }
    SetWnd(10.0f, 10.0f, 620.0f, float(n) * step + 80.0f, -1);
    SetImage(0, GetTex(18), 1);
    SetWndColor(colour);
    ExecuteDlg(this);
    AddServerInfoLine(this, 30.0f, 30.0f, "Server Info");
    for (int k = 0; k < n; ++k)
        AddServerInfoLine(this, 50.0f, 56.0f + float(k) * step, lines[k]);
    UNGUARD;
}
