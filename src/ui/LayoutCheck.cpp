#include "ui/LayoutCheck.h"

#include "foundation/debug/Guard.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/GeneralScroller.h"
#include "ui/GeneralScroller2.h"
#include "ui/ListBox.h"
#include "ui/ListMulti.h"
#include "ui/PicScroll.h"
#include "ui/ScrollBar.h"
#include "ui/Scroller.h"
#include "ui/Slider.h"
#include "ui/StaticText.h"
#include "ui/TabControl.h"
#include "ui/TextBreak.h"
#include "ui/TextScrolling.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Rounding of the centring arithmetic and of whole-pixel drawing.
constexpr float kSlack = 1.0f;
// The part of a font cell that a line's capitals and small letters take (see TextBox).
constexpr float kInkTop = 0.2f, kInkBottom = 0.8f;

struct tBox
{
    float x0, y0, x1, y1;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool Inside(const tBox& o) const
    {
        return x0 >= o.x0 - kSlack && y0 >= o.y0 - kSlack && x1 <= o.x1 + kSlack &&
               y1 <= o.y1 + kSlack;
    }
    bool Overlaps(const tBox& o, float slack = kSlack) const
    {
        return std::min(x1, o.x1) - std::max(x0, o.x0) > slack &&
               std::min(y1, o.y1) - std::max(y0, o.y0) > slack;
    }
    tBox Union(const tBox& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

tBox ScreenBox(const cWnd* w)
{
    float gx, gy;
    w->GetGlobalPos(&gx, &gy);
    return {gx, gy, gx + w->m_width, gy + w->m_height};
}

std::string Name(const cWnd* w)
{
    char head[64];
    snprintf(head, sizeof head, "type %d id %d", w->m_type, w->m_id);
    std::string out = head;
    const char* text = nullptr;
    if (const cButton* b = dynamic_cast<const cButton*>(w))
        text = b->m_caption;
    else if (const cStaticText* s = dynamic_cast<const cStaticText*>(w))
        text = s->m_text;
    else if (const cComboBox* c = dynamic_cast<const cComboBox*>(w))
        text = c->GetComboText();
    if (text)
        out += std::string(" \"") + text + "\"";
    char at[96];
    const tBox b = ScreenBox(w);
    snprintf(at, sizeof at, " at (%.0f, %.0f)-(%.0f, %.0f)", b.x0, b.y0, b.x1, b.y1);
    return out + at;
}

std::string Describe(const tBox& b)
{
    char out[96];
    snprintf(out, sizeof out, "(%.1f, %.1f)-(%.1f, %.1f)", b.x0, b.y0, b.x1, b.y1);
    return out;
}

// The largest share of its cell that a text of a multi-column list takes (its titles and its
// cells), at the list's font and scale; 0 without a font.
float WidestCellShare(cListMulti* l, std::string* worst, float* excess = nullptr)
{
    cFont* f = UiPrepareFont(l, l->m_font, l->m_fontScaleX, l->m_fontScaleY);
    if (!f)
        return 0.0f;
    float share = 0.0f;
    for (int i = 0; i < l->m_columns && i < cListMulti::kMaxColumns; ++i)
    {
        const float room = g_uiScaleX * l->m_widths[i] - 2.0f * l->m_cellInset;
        auto take = [&](const char* text)
        {
            if (!text || !text[0])
                return;
            const float width = f->GetTextWidth(text);
            const float k = room > 0.0f ? width / room : 1e9f;
            if (excess)
                *excess = std::max(*excess, width - room);
            if (k > share)
            {
                share = k;
                if (worst)
                    *worst = text;
            }
        };
        if (l->m_titlesShown)
            take(l->m_titles[i]);
        for (const tListItem* c = l->m_firstCell[i]; c; c = c->next)
            take(c->text);
    }
    return share;
}

// The largest share of its room that a text of a picture list's cells takes in detail mode (the
// name beside the picture, a little smaller; the primary weapon under the picture, the armour
// beside it; the assignment across the cell), at the list's scales; 0 without a font.
float WidestPictureShare(cPicScroll* l, std::string* worst, float* excess)
{
    if (!l->m_detail)
        return 0.0f;
    cFont* f = UiPrepareFont(l, l->m_font, l->m_fontScaleX, l->m_fontScaleY);
    if (!f)
        return 0.0f;
    const float beside = l->m_cellWidth - l->m_pictureWidth - 2.0f;
    float share = 0.0f;
    auto take = [&](const char* text, float room, float scale)
    {
        if (!text[0])
            return;
        f->m_fScaleX = scale;
        const float width = f->GetTextWidth(text);
        f->m_fScaleX = l->m_fontScaleX;
        const float k = room > 0.0f ? width / room : 1e9f;
        if (excess)
            *excess = std::max(*excess, width - room);
        if (k > share)
        {
            share = k;
            if (worst)
                *worst = text;
        }
    };
    for (int i = 0; i < l->m_count; ++i)
        if (const tPicture* p = l->PictureAt(i))
        {
            take(p->name, beside, l->m_fontScaleX - 0.1f);
            take(p->primary, l->m_pictureWidth - 2.0f, l->m_fontScaleX);
            take(p->armour, beside, l->m_fontScaleX);
            take(p->assignment, l->m_cellWidth, l->m_fontScaleX);
        }
    return share;
}

// The screen box of a text drawn at a point relative to the window's parent.
tBox TextBox(cWnd* w, int font, float scaleX, float scaleY, float x, float y, const char* text)
{
    if (!text || !text[0])
        return {0, 0, 0, 0};
    cFont* f = UiPrepareFont(w, font, scaleX, scaleY);
    if (!f)
        return {0, 0, 0, 0};
    w->MakePosGlobal(&x, &y);
    // The font's cells hold the accents' room above the capitals and the descenders' below the
    // line; a text's body is the middle of its cell, which is what must stay in its box.
    const float cell = f->m_fCellHeight * scaleY;
    // A bearing of one texel is the letter's smoothed edge; a hook reaches further.
    const float overhang = std::max(0.0f, UiTextOverhang(f, text) - f->m_fScaleX);
    return {x - overhang, y + kInkTop * cell, x + f->GetTextWidth(text), y + kInkBottom * cell};
}

class cChecker
{
public:
    std::vector<std::string> m_problems;

    void Leaves(const cWnd* w, const tBox& text, const char* room, const tBox& box)
    {
        m_problems.push_back(Name(w) + ": text " + Describe(text) + " leaves its " + room + " " +
                             Describe(box));
    }

    // The rectangle the window takes on the screen with the text it draws outside itself, after
    // checking that text.
    tBox Check(cWnd* w)
    {
        const tBox own = ScreenBox(w);
        // Texts are held to their parent only where the parent shows all of itself: a scrolled
        // panel's content reaches past its window by design.
        cWnd* const up = w->m_parent;
        const bool framed = up && (up->m_type == WND_DIALOG || up->m_type == WND_GROUP);
        const tBox parent = framed ? ScreenBox(up) : tBox{-1e9f, -1e9f, 1e9f, 1e9f};
        switch (w->m_type)
        {
        case WND_BUTTON:
        {
            cButton* b = dynamic_cast<cButton*>(w);
            if (!b)
                return own;
            const tBox t = TextBox(w, b->m_font, b->m_fontScaleX, b->m_fontScaleY, b->m_captionX,
                                   b->m_captionY, b->m_caption);
            if (!t.Empty() && !t.Inside(own))
                Leaves(w, t, "button", own);
            return own;
        }
        case WND_CHECKBUTTON:
        case WND_RADIOBUTTON:
        {
            cCheckButton* b = dynamic_cast<cCheckButton*>(w);
            if (!b || b->m_textX < 0.0f)
                return own;
            const tBox t = TextBox(w, b->m_font, b->m_fontScaleX, b->m_fontScaleY,
                                   b->m_x + b->m_textX, b->m_y + b->m_textY, b->m_caption);
            if (t.Empty())
                return own;
            // A caption that starts on the box belongs inside it; one beside it, in the parent.
            if (b->m_textX < b->m_width)
            {
                if (!t.Inside(own))
                    Leaves(w, t, "button", own);
                return own;
            }
            if (!t.Inside(parent))
                Leaves(w, t, "parent", parent);
            return own.Union(t);
        }
        case WND_STATICTEXT:
        case WND_LABEL:
        {
            cStaticText* s = dynamic_cast<cStaticText*>(w);
            if (!s)
                return own;
            const tBox t =
                TextBox(w, s->m_font, s->m_fontScaleX, s->m_fontScaleY, s->m_x, s->m_y, s->m_text);
            if (t.Empty())
                return own;
            if (!t.Inside(parent))
                Leaves(w, t, "parent", parent);
            return own.Union(t);
        }
        case WND_SLIDER:
        {
            // The value shown right of the bar, at its widest (the range's ends).
            cSlider* sl = dynamic_cast<cSlider*>(w);
            if (!sl || sl->m_captionFont < 0)
                return own;
            const float x = g_uiScaleX * sl->m_captionX + sl->m_width + sl->m_x;
            const float y = g_uiScaleY * sl->m_captionY + sl->m_y;
            tBox t = {0, 0, 0, 0};
            for (int value : {sl->m_min, sl->m_max})
            {
                char text[16];
                snprintf(text, sizeof text, sl->m_max == 100 ? "%d%%" : "%d", value);
                t = t.Union(TextBox(w, sl->m_captionFont, sl->m_captionScaleX, sl->m_captionScaleY,
                                    x, y, text));
            }
            if (t.Empty())
                return own;
            if (!t.Inside(parent))
                Leaves(w, t, "parent", parent);
            return own.Union(t);
        }
        case WND_COMBOBOX:
        {
            cComboBox* c = dynamic_cast<cComboBox*>(w);
            if (!c)
                return own;
            cFont* f = UiPrepareFont(w, c->m_font, c->m_fontScaleX, c->m_fontScaleY);
            const tBox t = TextBox(w, c->m_font, c->m_fontScaleX, c->m_fontScaleY,
                                   c->m_textX + UiTextOverhang(f, c->GetComboText()), c->m_textY,
                                   c->GetComboText());
            float clip[4];
            c->TextClip(clip);
            const tBox field = {clip[0], clip[1], clip[2], clip[3]};
            if (!t.Empty() && !t.Inside(field))
                Leaves(w, t, "text field", field);
            return own;
        }
        case WND_TEXTVIEWER:
        {
            cTextViewer* v = dynamic_cast<cTextViewer*>(w);
            if (!v)
                return own;
            // A viewer with a horizontal bar shows its wide lines by scrolling.
            if (v->m_hasHBar)
                return own;
            cWnd* const owner = w->m_parent;
            const cGeneralScroller* panel = dynamic_cast<cGeneralScroller*>(owner);
            const cGeneralScroller2* panel2 = dynamic_cast<cGeneralScroller2*>(owner);
            const bool inPanel = panel || panel2;
            float right;
            // Drawn unclipped into the panel's view, from the block's left edge: the block's own
            // width may reach past the view.
            if (panel)
                right = panel->m_viewWidth - v->m_x;
            else if (panel2)
                right = panel2->m_viewWidth - v->m_x;
            else
                right = v->m_width - v->m_vBarWidth - v->m_textRight;
            const float widest = v->WidestLine();
            if (widest + 1.0f > right + kSlack)
            {
                const tBox t = {own.x0 + 1.0f, own.y0, own.x0 + 1.0f + widest, own.y1};
                const tBox area = {own.x0, own.y0, own.x0 + right, own.y1};
                Leaves(w, t, inPanel ? "panel's view" : "text area", area);
            }
            if (panel && float(v->m_lineCount) * v->m_lineHeight > v->m_height + kSlack)
                m_problems.push_back(Name(w) + ": its lines reach below the block");
            // A viewer of its own without a bar to scroll by shows the lines its height holds.
            const bool scrolls = v->m_vBar && v->m_vBar->m_visible;
            const float room = v->m_height - v->m_hBarHeight - v->m_textBottom;
            if (!inPanel && !scrolls && float(v->m_lineCount) * v->m_lineHeight > room + kSlack)
                m_problems.push_back(Name(w) + ": " + std::to_string(v->m_lineCount) +
                                     " lines reach below its text area");
            return own;
        }
        case WND_LISTMULTI:
        {
            // Each title and cell inside its column, where the list clips it.
            cListMulti* l = dynamic_cast<cListMulti*>(w);
            std::string worst;
            float excess = 0.0f;
            if (l && WidestCellShare(l, &worst, &excess) > 1.0f && excess > kSlack)
                m_problems.push_back(Name(w) + ": \"" + worst + "\" is wider than its column");
            return own;
        }
        case WND_PICSCROLL:
        {
            cPicScroll* l = dynamic_cast<cPicScroll*>(w);
            std::string worst;
            float excess = 0.0f;
            if (l && WidestPictureShare(l, &worst, &excess) > 1.0f && excess > kSlack)
                m_problems.push_back(Name(w) + ": \"" + worst + "\" is wider than its room");
            return own;
        }
        case WND_TEXTSCROLLING:
        {
            cTextScrolling* t = dynamic_cast<cTextScrolling*>(w);
            cFont* f = t ? UiPrepareFont(w, t->m_font, t->m_fontScaleX, t->m_fontScaleY) : nullptr;
            if (!f)
                return own;
            cTextCredits* credits = dynamic_cast<cTextCredits*>(w);
            // The credits roll is centred on the screen; a plain roll starts at its left edge
            // and is seen inside its window and its dialog.
            const tBox room = credits ? tBox{0.0f, own.y0, float(UiScreenWidth()), own.y1}
                                      : tBox{own.x0, own.y0, std::min(own.x1, parent.x1), own.y1};
            // Every line once (a closed ring leads back to the first).
            for (const tTextLine* n = t->m_firstNode; n && n->text; n = n->next)
            {
                std::string line = n->text;
                const size_t hash = line.find('#');
                std::vector<tBox> parts;
                auto part = [&](float x, const std::string& text)
                {
                    const float width = f->GetTextWidth(text.c_str());
                    const float overhang =
                        std::max(0.0f, UiTextOverhang(f, text.c_str()) - f->m_fScaleX);
                    parts.push_back({x - overhang, own.y0, x + width, own.y0 + 1.0f});
                };
                if (!credits)
                    part(own.x0, line);
                else if (hash == std::string::npos)
                    part(2.0f * credits->m_leftCentre - f->GetTextWidth(line.c_str()) * 0.5f, line);
                else
                {
                    const std::string left = line.substr(0, hash), right = line.substr(hash + 1);
                    part(credits->m_leftCentre - f->GetTextWidth(left.c_str()) * 0.5f, left);
                    part(credits->m_rightCentre - f->GetTextWidth(right.c_str()) * 0.5f, right);
                }
                for (const tBox& b : parts)
                    if (b.x1 > b.x0 && (b.x0 < room.x0 - kSlack || b.x1 > room.x1 + kSlack))
                        m_problems.push_back(Name(w) + ": line \"" + line + "\" " + Describe(b) +
                                             " leaves its room " + Describe(room));
                if (parts.size() == 2 && parts[0].x1 > parts[1].x0 - kSlack)
                    m_problems.push_back(Name(w) + ": the columns of \"" + line + "\" meet");
                if (n->next == t->m_firstNode)
                    break;
            }
            return own;
        }
        default:
            return own;
        }
    }

    static bool IsControl(const cWnd* w)
    {
        switch (w->m_type)
        {
        case WND_PLAIN: // frames and backgrounds drawn under the controls
        case WND_IMAGE:
        case WND_TOOLTIP:
        case WND_SCROLLBAR:
            return false;
        default:
            return w->m_width > 0.0f || w->m_height > 0.0f || w->m_type == WND_STATICTEXT ||
                   w->m_type == WND_LABEL;
        }
    }

    // The window's texts and, when it is a dialog, the overlaps of its controls; then its
    // children.
    void Walk(cWnd* w)
    {
        std::vector<std::pair<cWnd*, tBox>> controls;
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
        {
            if (!c->m_visible)
                continue;
            const tBox taken = Check(c);
            if (c->m_type == WND_TABCONTROL)
            {
                // What it draws, its tab buttons and its current page, each as a control of its
                // own: its rectangle's corner beside a row of tabs shorter than the page is free.
                for (cWnd* t = c->m_firstChild; t; t = t->m_nextSibling)
                    if (t->m_visible)
                        controls.push_back({t, ScreenBox(t)});
                if (cWnd* page = c->CurrentPage(); page && page->m_visible)
                    controls.push_back({page, ScreenBox(page)});
            }
            else if (IsControl(c))
                controls.push_back({c, taken});
            Walk(c);
        }
        // A tab control's pages hang off it through their own links, not its child list.
        cWnd* page = w->CurrentPage();
        bool listed = false;
        for (cWnd* c = w->m_firstChild; c && page && !listed; c = c->m_nextSibling)
            listed = c == page;
        if (page && !listed && page->m_visible)
        {
            Check(page);
            Walk(page);
        }
        if (w->m_type != WND_DIALOG && w->m_type != WND_GROUP)
            return;
        // Two frames that share their border line (one frame unit) are neighbours.
        const float border = std::max({kSlack, float(g_uiScaleX), float(g_uiScaleY)});
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
            {
                const tBox& a = controls[i].second;
                const tBox& b = controls[j].second;
                if (a.Empty() || b.Empty() || !a.Overlaps(b, border) || a.Inside(b) || b.Inside(a))
                    continue;
                m_problems.push_back(Name(controls[i].first) + " " + Describe(a) + " overlaps " +
                                     Name(controls[j].first) + " " + Describe(b));
            }
    }
};
} // namespace

std::vector<std::string> UiCheckLayout(cWnd* root)
{
    GUARD("UiCheckLayout");
    cChecker checker;
    if (root && root->m_visible)
        checker.Walk(root);
    return checker.m_problems;
    UNGUARD;
}

// --- fitting ---

namespace
{
// A font scale is never taken below this share of what the dialog asked for: smaller still would
// not be read.
constexpr float kSmallest = 0.6f;
constexpr float kGap = 3.0f;

float InkWidth(cWnd* w, int font, float scaleX, float scaleY, const char* text)
{
    cFont* f = text && text[0] ? UiPrepareFont(w, font, scaleX, scaleY) : nullptr;
    return f ? f->GetTextWidth(text) : 0.0f;
}

// The factor that makes a text of that width fit the room, within the readable limit; 1 when it
// fits already.
float Shrink(float width, float room)
{
    if (width <= room || width <= 0.0f)
        return 1.0f;
    return std::max(kSmallest, room / width);
}

// Captions inside their buttons (tabs among them): smaller until they fit, centred in the cell.
void FitCaption(cWnd* w)
{
    cButton* b = dynamic_cast<cButton*>(w);
    if (!b || !b->m_caption)
        return;
    cCheckButton* check = dynamic_cast<cCheckButton*>(w);
    if (check && (check->m_textX < 0.0f || check->m_textX >= check->m_width))
        return; // a caption beside its box is fitted among its siblings
    const float width = InkWidth(w, b->m_font, b->m_fontScaleX, b->m_fontScaleY, b->m_caption);
    const float inset = check ? std::min(check->m_textX, 4.0f) : 2.0f;
    const float k = Shrink(width, b->m_width - 2.0f * inset);
    cFont* f = UiPrepareFont(w, b->m_font, b->m_fontScaleX * k, b->m_fontScaleY * k);
    if (!f)
        return;
    const float cell = f->m_fCellHeight * b->m_fontScaleY * k;
    const bool low = check && check->m_textY + kInkBottom * cell > b->m_height + kSlack;
    if (k == 1.0f && !low)
        return;
    b->m_fontScaleX *= k;
    b->m_fontScaleY *= k;
    const float w2 = width * k;
    if (check)
    {
        check->m_textX = std::max(inset, (check->m_width - w2) * 0.5f);
        check->m_textY = (check->m_height - cell) * 0.5f;
    }
    else
    {
        b->m_captionX = b->m_x + (b->m_width - w2) * 0.5f;
        b->m_captionY = b->m_y + (b->m_height - cell) * 0.5f;
    }
}

void FitComboText(cWnd* w)
{
    cComboBox* c = dynamic_cast<cComboBox*>(w);
    if (!c || !c->GetComboText())
        return;
    float clip[4];
    c->TextClip(clip);
    float width = InkWidth(w, c->m_font, c->m_fontScaleX, c->m_fontScaleY, c->GetComboText());
    width += UiTextOverhang(UiPrepareFont(w, c->m_font, c->m_fontScaleX, c->m_fontScaleY),
                            c->GetComboText());
    const float k = Shrink(width, clip[2] - clip[0]);
    if (k == 1.0f)
        return;
    // The longest item decides, so that choosing another one does not overflow again.
    c->m_fontScaleX *= k;
    c->m_fontScaleY *= k;
}

// The rectangles of a dialog's controls as the checker takes them.
std::vector<std::pair<cWnd*, tBox>> Controls(cWnd* w)
{
    cChecker quiet;
    std::vector<std::pair<cWnd*, tBox>> out;
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
        if (c->m_visible && cChecker::IsControl(c))
            out.push_back({c, quiet.Check(c)});
    return out;
}

// A text beside or above another control: smaller so that it ends before a control right of it,
// raised above a control under it, moved right of a control it starts inside.
void FitBesideOthers(cWnd* dialog)
{
    for (cWnd* s = dialog->m_firstChild; s; s = s->m_nextSibling)
    {
        if (!s->m_visible)
            continue;
        cStaticText* text = dynamic_cast<cStaticText*>(s);
        cCheckButton* check = dynamic_cast<cCheckButton*>(s);
        if (check && (check->m_textX < check->m_width || !check->m_caption))
            check = nullptr;
        if ((!text || !text->m_text || s->m_type == WND_TOOLTIP) && !check)
            continue;
        for (int pass = 0; pass < 4; ++pass)
        {
            cChecker quiet;
            const tBox own = ScreenBox(s);
            const tBox ink = text ? TextBox(s, text->m_font, text->m_fontScaleX, text->m_fontScaleY,
                                            text->m_x, text->m_y, text->m_text)
                                  : TextBox(s, check->m_font, check->m_fontScaleX,
                                            check->m_fontScaleY, check->m_x + check->m_textX,
                                            check->m_y + check->m_textY, check->m_caption);
            const tBox mine = text ? ink : own.Union(ink);
            bool moved = false;
            for (const auto& [other, box] : Controls(dialog))
            {
                if (other == s || box.Empty() || !mine.Overlaps(box) || mine.Inside(box) ||
                    box.Inside(mine))
                    continue;
                if (ink.x0 < box.x0 - kSlack)
                {
                    // Beside: the text ends a gap before the other control.
                    const float k = Shrink(ink.x1 - ink.x0, box.x0 - kGap - ink.x0);
                    if (k < 1.0f)
                    {
                        float& sx = text ? text->m_fontScaleX : check->m_fontScaleX;
                        float& sy = text ? text->m_fontScaleY : check->m_fontScaleY;
                        sx *= k;
                        sy *= k;
                        moved = true;
                    }
                    if (k > kSmallest || !text || ink.y0 >= box.y0)
                        break;
                }
                if (text && ink.x0 >= box.x0 - kSlack && ink.y0 >= box.y0 - kSlack &&
                    ink.y1 <= box.y1 + kSlack)
                {
                    // Placed inside the other control (a label among its cells): smaller so
                    // that it ends inside it, when it can still be read.
                    const float k = Shrink(ink.x1 - ink.x0, box.x1 - kGap - ink.x0);
                    if (k > kSmallest)
                    {
                        text->m_fontScaleX *= k;
                        text->m_fontScaleY *= k;
                        moved = true;
                        break;
                    }
                }
                if (text && ink.y0 < box.y0)
                {
                    // Above: raised so that its letters end over the other control.
                    text->SetPosition(text->m_x, text->m_y - (ink.y1 - box.y0) - 1.0f);
                    moved = true;
                    break;
                }
                if (text && ink.x0 < box.x1)
                {
                    // Starting inside another control's room: right of it, smaller if the
                    // dialog's edge comes first.
                    const float k =
                        Shrink(ink.x1 - ink.x0, ScreenBox(dialog).x1 - kGap - (box.x1 + kGap));
                    text->m_fontScaleX *= k;
                    text->m_fontScaleY *= k;
                    text->SetPosition(text->m_x + (box.x1 + kGap - ink.x0), text->m_y);
                    moved = true;
                    break;
                }
            }
            if (!moved && text)
            {
                // Past the dialog's right edge: smaller so that it ends before it.
                const float edge = ScreenBox(dialog).x1 - kGap;
                const float k = Shrink(ink.x1 - ink.x0, edge - ink.x0);
                if (k < 1.0f)
                {
                    text->m_fontScaleX *= k;
                    text->m_fontScaleY *= k;
                    moved = true;
                }
            }
            if (!moved)
                break;
        }
    }
}

// A multi-column list's or a picture list's font smaller until its widest title or cell text
// fits its room.
void FitColumns(cWnd* w)
{
    cListMulti* l = dynamic_cast<cListMulti*>(w);
    cPicScroll* pictures = dynamic_cast<cPicScroll*>(w);
    if (pictures)
    {
        const float share = WidestPictureShare(pictures, nullptr, nullptr);
        if (share > 1.0f)
        {
            const float k = std::max(kSmallest, 1.0f / share);
            pictures->m_fontScaleX *= k;
            pictures->m_fontScaleY *= k;
        }
        return;
    }
    if (!l)
        return;
    const float share = WidestCellShare(l, nullptr);
    if (share <= 1.0f)
        return;
    const float k = std::max(kSmallest, 1.0f / share);
    l->m_fontScaleX *= k;
    l->m_fontScaleY *= k;
}

void Fit(cWnd* w)
{
    for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
    {
        FitCaption(c);
        FitComboText(c);
        FitColumns(c);
        Fit(c);
    }
    // Every page of a tab control, shown or not (its pages hang off it through their own links).
    if (cTabControl* tabs = dynamic_cast<cTabControl*>(w))
        for (int i = 0; cWnd* page = tabs->PageAt(i); ++i)
        {
            bool listed = false;
            for (cWnd* c = w->m_firstChild; c && !listed; c = c->m_nextSibling)
                listed = c == page;
            if (!listed)
                Fit(page);
        }
    if (w->m_type == WND_DIALOG || w->m_type == WND_GROUP)
        FitBesideOthers(w);
}
} // namespace

void UiFitTexts(cWnd* root)
{
    GUARD("UiFitTexts");
    if (root)
        Fit(root);
    UNGUARD;
}
