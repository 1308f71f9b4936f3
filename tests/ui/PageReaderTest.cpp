// Both panels' readers of the page description markup against a reference reader written here
// from the markup's description alone (std::string searches, strtod), over the hand-written pages
// and over many generated and mutated pages: stops, case, truncation, unknown kinds, numbers at
// their limits, zero bytes. For every page the element list (kind, rectangle, text lines,
// shader) and the content size must match, and the shader references must balance once the
// panels are gone. The table of the hand-written pages lists where the two readers differ.
#include "ControlsSupport.h"
#include "foundation/file/FileManager.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "support/TestSupport.h"
#include "ui/GeneralScroller.h"
#include "ui/GeneralScroller2.h"
#include "ui/Scroller.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace uitest;

namespace
{
// --- the reference reader ---

struct tElement
{
    char kind = 0; // 'T' or 'I'
    float x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
    std::string shader;
    int size = 0;
    float iw = 0, ih = 0;
    bool operator==(const tElement& o) const
    {
        return kind == o.kind && x == o.x && y == o.y && w == o.w && h == o.h && lines == o.lines &&
               shader == o.shader && size == o.size && iw == o.iw && ih == o.ih;
    }
};
std::ostream& operator<<(std::ostream& out, const tElement& e)
{
    out << e.kind << "(" << e.x << "," << e.y << "," << e.w << "," << e.h << ")";
    if (e.kind == 'I')
        out << "[" << e.shader << " " << e.size << " " << e.iw << "x" << e.ih << "]";
    for (const std::string& l : e.lines)
        out << " |" << l;
    return out;
}

struct tPage
{
    std::vector<tElement> elements;
    float width = 0, height = 0;
};

// Cuts like strtok: skip the separators, take up to the next one, swallow that one.
class cCutter
{
public:
    explicit cCutter(std::string text) : m_text(std::move(text)) {}
    bool Take(const std::string& separators, std::string* piece)
    {
        const size_t start = m_text.find_first_not_of(separators, m_at);
        if (start == std::string::npos)
        {
            m_at = m_text.size();
            return false;
        }
        size_t end = m_text.find_first_of(separators, start);
        m_closedBy = end == std::string::npos ? 0 : m_text[end];
        if (end == std::string::npos)
            end = m_text.size();
        *piece = m_text.substr(start, end - start);
        m_at = end < m_text.size() ? end + 1 : end;
        return true;
    }
    // Up to the next mark, without skipping marks first: an empty piece when one comes at once.
    bool TakeUntil(char mark, std::string* piece)
    {
        const size_t end = m_text.find(mark, m_at);
        if (m_at >= m_text.size() || end == std::string::npos)
        {
            m_closedBy = 0;
            m_at = m_text.size();
            return false;
        }
        *piece = m_text.substr(m_at, end - m_at);
        m_closedBy = mark;
        m_at = end + 1;
        return true;
    }
    char m_closedBy = 0;

private:
    std::string m_text;
    size_t m_at = 0;
};

bool Same(const std::string& token, const char* word)
{
    if (token.size() != strlen(word))
        return false;
    for (size_t i = 0; i < token.size(); ++i)
        if (toupper(static_cast<unsigned char>(token[i])) != word[i])
            return false;
    return true;
}

bool Value(const std::string& token, float* v)
{
    const double d = strtod(token.c_str(), nullptr);
    if (std::isnan(d) || std::isinf(d) || d > 100000.0 || d < -100000.0)
        return false;
    *v = float(d);
    return true;
}

// The wrap of a text with the widths the font draws its characters at (each with the letter
// spacing after it), every line end (a pair or one character) a space: pieces whose widths add
// up to at most the width, cut after the last space that fits
// (or where it stops fitting), at least one character each; further pieces lose their leading
// spaces.
std::vector<std::string> Wrap(std::string text, cFont* font, float width)
{
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            joined += ' ', ++i;
        else if (text[i] == '\n' || text[i] == '\r')
            joined += ' ';
        else
            joined += text[i];
    std::vector<std::string> lines;
    size_t at = 0;
    bool first = true;
    while (at < joined.size())
    {
        if (!first)
            while (at < joined.size() && joined[at] == ' ')
                ++at;
        first = false;
        if (at >= joined.size())
            break;
        float sum = 0;
        size_t n = at, space = std::string::npos;
        bool fits = true;
        for (; n < joined.size(); ++n)
        {
            if (joined[n] == ' ')
                space = n;
            const char one[2] = {joined[n], 0};
            sum += font ? font->GetTextWidth(one) : 0.0f;
            if (sum > width)
            {
                fits = false;
                break;
            }
        }
        size_t cut = fits ? joined.size() : (space != std::string::npos ? space : n);
        if (cut <= at)
            cut = at + 1;
        lines.push_back(joined.substr(at, cut - at));
        at = cut;
        if (fits)
            break;
    }
    return lines;
}

// modern: the live panel's reader (wraps "T" without a width, ends at an unknown kind).
tPage Reference(std::string bytes, bool modern, cFont* font, float viewWidth)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::string tokens = " :<>\n";
    cCutter c(bytes);
    tPage page;
    std::string t;
    for (;;)
    {
        tElement e;
        float* values[4] = {&e.x, &e.y, &e.w, &e.h};
        const char* keys[4] = {"X", "Y", "W", "H"};
        bool placed = true;
        for (int k = 0; k < 4 && placed; ++k)
        {
            placed = c.Take(tokens, &t) && !(k == 0 && t[0] == '.') && Same(t, keys[k]) &&
                     c.Take(tokens, &t) && Value(t, values[k]);
        }
        if (!placed)
            break;
        page.width = std::max(page.width, e.x + e.w);
        page.height = std::max(page.height, e.y + e.h);
        if (!c.Take(tokens, &t))
            break;
        if (Same(t, "T"))
        {
            e.kind = 'T';
            if (!c.Take("\n", &t))
                break;
            if (modern && e.w == 0.0f)
            {
                if (!c.TakeUntil('>', &t))
                    break;
                e.lines = Wrap(t, font, viewWidth - e.x);
                page.height += 15.0f * float(e.lines.size());
                page.elements.push_back(e);
                continue;
            }
            bool closed = false;
            while (!closed && c.Take("\n", &t))
            {
                closed = t[0] == '>';
                if (!closed)
                    e.lines.push_back(t);
            }
            if (!closed)
                break;
            page.elements.push_back(e);
        }
        else if (Same(t, "I"))
        {
            e.kind = 'I';
            std::string size;
            if (!c.Take(tokens, &e.shader) || !c.Take(tokens, &t) || !Same(t, "TEXTURE") ||
                !c.Take(tokens, &size))
                break;
            errno = 0;
            const long s = strtol(size.c_str(), nullptr, 10);
            if (errno || s < 1 || s > 100000)
                break;
            e.size = int(s);
            if (!c.Take(tokens, &t) || !Same(t, "IW") || !c.Take(tokens, &t) || !Value(t, &e.iw) ||
                !c.Take(tokens, &t) || !Same(t, "IH") || !c.Take(tokens, &t) || !Value(t, &e.ih))
                break;
            page.elements.push_back(e);
            if (!c.Take(tokens, &t))
                break;
        }
        else if (modern)
            break;
    }
    return page;
}

// --- the panels' side ---

class Pages : public ControlsFixture
{
protected:
    std::string Page(const std::string& bytes)
    {
        static int n = 0;
        const std::string folder = m_dir.File("pages" + std::to_string(n));
        const std::string name = "page" + std::to_string(n++) + ".txt";
        mkdir(folder.c_str(), 0755);
        FILE* f = fopen((folder + "/" + name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        m_files->AddHomeDirectory(folder.c_str());
        return name;
    }
    template <class T> T* Panel(cDialog* d)
    {
        const char* kTraceName = "Pages::Panel";
        T* p = SNEW T(d);
        p->SetWnd(0, 0, 300, 200, -1);
        p->SetScrollProperties(0, 1, 0, 12);
        p->SetScrollerButtons(6, 12, 12, 6, 12, 12, 12, 12);
        p->SetEdges(10, 10);
        p->SetScrollerText(1, 0.5f, 0xFFFFFFFF);
        p->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
        d->AddChild(p);
        return p;
    }
    // What a panel built, read back from its children.
    tPage Read(cWnd* panel, float contentWidth, float contentHeight)
    {
        tPage page;
        page.width = contentWidth;
        page.height = contentHeight;
        for (cWnd* c = panel->m_firstChild; c; c = c->m_nextSibling)
        {
            tElement e;
            e.x = c->m_x;
            e.y = c->m_y;
            e.w = c->m_width;
            e.h = c->m_height;
            if (c->m_type == WND_TEXTVIEWER)
            {
                e.kind = 'T';
                const cTextViewer* v = static_cast<const cTextViewer*>(c);
                for (int i = 0; i < v->m_lineCount; ++i)
                    e.lines.push_back(v->GetLine(i));
            }
            else if (c->m_type == WND_IMAGE)
            {
                e.kind = 'I';
                const tImageCell& cell = c->m_tex.cell[0][0];
                const cShader* s = m_shaders->GetShader(cell.shader);
                e.shader = s ? m_shaderNames[cell.shader] : "?";
                e.size = cell.texSize;
                e.iw = cell.width;
                e.ih = cell.height;
            }
            else
                continue;
            page.elements.push_back(e);
        }
        return page;
    }
    // The reference's elements as the panels place them (the live panel sizes a block without a
    // width to its view).
    static void Place(tPage* page, bool modern, float viewWidth, float viewHeight)
    {
        for (tElement& e : page->elements)
        {
            if (e.kind == 'I')
                continue;
            if (modern && e.w == 0.0f)
            {
                e.w = viewWidth;
                e.h = viewHeight;
            }
        }
    }
    // Both readers over one page, each against the reference.
    void Compare(const std::string& bytes, const std::string& what)
    {
        const std::string name = Page(bytes);
        cDialog* d = OpenDialog();
        cFont* font = m_host->GetFont(1);
        auto* old = Panel<cGeneralScroller>(d);
        old->SetScript(name.c_str());
        auto* live = Panel<cGeneralScroller2>(d);
        live->SetScript(name.c_str());
        font->m_fScaleX = font->m_fScaleY = 0.5f;
        tPage wantOld = Reference(bytes, false, font, old->m_viewWidth);
        tPage wantLive = Reference(bytes, true, font, live->m_viewWidth);
        Place(&wantOld, false, old->m_viewWidth, old->m_viewHeight);
        Place(&wantLive, true, live->m_viewWidth, live->m_viewHeight);
        for (tElement& e : wantOld.elements)
            if (e.kind == 'I' && m_shaders->GetShaderIndex(e.shader.c_str()) < 0)
                e.shader = "?";
        for (tElement& e : wantLive.elements)
            if (e.kind == 'I' && m_shaders->GetShaderIndex(e.shader.c_str()) < 0)
                e.shader = "?";
        const tPage gotOld = Read(old, old->m_contentWidth, old->m_contentHeight);
        const tPage gotLive = Read(live, live->m_contentWidth, live->m_contentHeight);
        EXPECT_EQ(gotOld.elements, wantOld.elements) << what;
        EXPECT_EQ(gotLive.elements, wantLive.elements) << what;
        EXPECT_FLOAT_EQ(gotOld.width, wantOld.width) << what;
        EXPECT_FLOAT_EQ(gotOld.height, wantOld.height) << what;
        EXPECT_FLOAT_EQ(gotLive.width, wantLive.width) << what;
        EXPECT_FLOAT_EQ(gotLive.height, wantLive.height) << what;
        m_lastOld = int(gotOld.elements.size());
        m_lastLive = int(gotLive.elements.size());
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        Deliver();
    }
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // The shaders the pages name, loaded once so that slots can be named.
        m_shaders->BeginShadersLoad();
        for (const char* n :
             {"uitest_c00", "uitest_c01", "uitest_c02", "uitest_c03", "uitest_c04", "uitest_c05",
              "uitest_c06", "uitest_c07", "uitest_c08", "uitest_c09", "uitest_face0",
              "uitest_face1", "uitest_face2", "uitest_face3", "uitest_face4"})
            m_shaderNames[m_shaders->LoadShader(n)] = n;
        m_shaders->EndShadersLoad();
    }
    int References() const
    {
        int sum = 0;
        for (const auto& s : m_shaderNames)
            sum += m_shaders->GetShader(s.first) ? m_shaders->GetShader(s.first)->m_nRefCount : 0;
        return sum;
    }
    std::map<int, std::string> m_shaderNames;
    int m_lastOld = 0, m_lastLive = 0;
};

// The pages of the benchmark: 300 elements, 200 pictures of 10 shaders and 100 text blocks of five
// lines.
std::string BigPage()
{
    std::ostringstream out;
    for (int i = 0; i < 300; ++i)
    {
        const int x = (i % 4) * 110, y = (i / 4) * 70;
        if (i % 3 == 2)
        {
            out << "X " << x << " Y " << y << " W 100 H 60 T\n<\n";
            for (int k = 1; k <= 5; ++k)
                out << "Line " << k << " of block " << i << "\n";
            out << ">\n";
        }
        else
        {
            char shader[16];
            snprintf(shader, sizeof shader, "uitest_c%02d", (i * 7) % 10);
            out << "X " << x << " Y " << y << " W 100 H 60 I " << shader
                << " TEXTURE 8 IW 8 IH 8 end\n";
        }
    }
    return out.str();
}
} // namespace

TEST_F(Pages, TheHandWrittenPagesAndWhereTheReadersDiffer)
{
    const int before = References();
    struct
    {
        const char* file;
        int oldElements, liveElements; // the panel of the older dialogs, the live one
    } table[] = {
        {"basic.txt", 2, 2},   {"stops.txt", 2, 1}, // the live reader stops at the unknown kind
        {"noextra.txt", 1, 1}, {"unclosed.txt", 1, 1},
        {"wrap.txt", 2, 2}, // the live reader wraps the block without a width
        {"big.txt", 300, 300},
    };
    for (const auto& k : table)
    {
        const std::string bytes =
            zrtest::ReadFileText(std::string(ZR_UI_TEST_DATA) + "/pages/" + k.file);
        ASSERT_FALSE(bytes.empty()) << k.file;
        Compare(bytes, k.file);
        EXPECT_EQ(m_lastOld, k.oldElements) << k.file;
        EXPECT_EQ(m_lastLive, k.liveElements) << k.file;
    }
    EXPECT_EQ(References(), before);
    // The benchmark's page is the generator's.
    EXPECT_EQ(zrtest::ReadFileText(std::string(ZR_UI_TEST_DATA) + "/pages/big.txt"), BigPage());
}

TEST_F(Pages, GeneratedAndMutatedPagesAgainstTheReference)
{
    const int before = References();
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* numbers[] = {"0",    "12",    "-7.5",   "100000", "-100000", "100000.01",
                             "1e5",  "1e999", "nan",    "inf",    "-inf",    "0x1A",
                             "3abc", "",      "99.999", "1e-40",  ".5",      "+8"};
    const char* keys[] = {"X", "Y", "W", "H"};
    const char* separators[] = {" ", ":", "  ", " : ", "<", ">", "\t ", " \r "};
    const char* shaders[] = {"uitest_c01", "uitest_face2", "no_such_shader", "UITEST_C03"};
    int pages = 0, builtOld = 0, builtLive = 0;
    for (int round = 0; round < 120; ++round)
    {
        std::string page;
        // Every other page is hostile; the others are well formed but for the unknown kind, so
        // that long pages are read through as well.
        const bool hostile = round % 2 == 1;
        auto bad = [&](int oneIn) { return hostile && pick(oneIn) == 0; };
        const int elements = 1 + pick(6);
        for (int n = 0; n < elements; ++n)
        {
            // Tab and carriage return are no separators: they glue to the token.
            auto sep = [&] { return std::string(separators[bad(12) ? 6 + pick(2) : pick(6)]); };
            auto num = [&]
            { return bad(4) ? std::string(numbers[pick(18)]) : std::to_string(pick(300)); };
            for (int k = 0; k < 4; ++k)
            {
                std::string key = keys[k];
                if (pick(5) == 0)
                    key[0] = char(tolower(key[0]));
                if (bad(40))
                    key = ".";
                page += key + sep() + num() + sep();
            }
            switch (pick(4))
            {
            case 0: // a text block
            {
                page += (pick(2) ? "T" : "t");
                page += pick(2) ? "\n<\n" : " <\n";
                const int lines = pick(4);
                for (int l = 0; l < lines; ++l)
                    page += "Line " + std::to_string(l) + (pick(3) ? " of the page" : "") +
                            (pick(4) ? "\n" : "\r\n");
                if (!bad(4))
                    page += ">\n";
                break;
            }
            case 1: // a text block without a width: the live reader wraps it
            {
                page = page.substr(0, page.rfind('W')) + "W 0 H 0 T\n<\n";
                page += "Ash leads, Birch and Cedar follow.\r\nDune holds the rear with Elm "
                        "until the second flare goes up over the river.\r\n";
                if (!bad(4))
                    page += ">\n";
                break;
            }
            case 2: // a picture
                page += std::string(pick(6) ? "I" : "i") + sep() + shaders[pick(4)] + sep() +
                        (bad(6) ? "TEXTUR" : "TEXTURE") + sep() +
                        (bad(4) ? numbers[pick(18)] : "8") + sep() + "IW" + sep() + num() + sep() +
                        "IH" + sep() + num() + (bad(6) ? "\n" : " end\n");
                break;
            default: // an unknown kind
                page += "Q\n";
                break;
            }
        }
        // Mutations: a cut anywhere, a zero byte, a stray token.
        if (bad(3))
            page = page.substr(0, size_t(pick(int(page.size()) + 1)));
        if (bad(4))
            page.insert(size_t(pick(int(page.size()) + 1)), 1, '\0');
        if (bad(4))
            page.insert(size_t(pick(int(page.size()) + 1)), " stray ");
        Compare(page, "round " + std::to_string(round) + ":\n" + page);
        ++pages;
        builtOld += m_lastOld;
        builtLive += m_lastLive;
        if (HasFailure())
            break;
    }
    EXPECT_EQ(pages, 120);
    // Enough of the pages get past their first elements to mean something.
    EXPECT_GT(builtOld, 120);
    EXPECT_GT(builtLive, 100);
    EXPECT_NE(builtOld, builtLive);
    EXPECT_EQ(References(), before);
}

// A text block without a width whose own ">" follows its "T" line at once is an empty block: the
// live reader must not skip that ">" and run the block on into the elements after it. Both pages
// must give, from the same bytes, what the older dialogs' reader gives: the same kinds, lines and
// pictures, in order.
TEST_F(Pages, AnEmptyBlockClosesAtItsOwnMarkInBothReaders)
{
    const std::string picture = "X 0 Y 30 W 100 H 50 I uitest_c01 TEXTURE 8 IW 8 IH 8 end\r\n";
    const struct
    {
        std::string bytes;
        std::vector<char> kinds;
    } pages[] = {
        {"X 0 Y 0 W 0 H 20 T <\r\n>\n" + picture, {'T', 'I'}},
        {"X 0 Y 0 W 0 H 20 T <\r\n>\n" + picture +
             "X 0 Y 90 W 100 H 20 T\n<\nFirst line\nSecond line\n>\n",
         {'T', 'I', 'T'}},
    };
    for (const auto& k : pages)
    {
        SCOPED_TRACE(k.bytes);
        const std::string name = Page(k.bytes);
        cDialog* d = OpenDialog();
        auto* old = Panel<cGeneralScroller>(d);
        old->SetScript(name.c_str());
        auto* live = Panel<cGeneralScroller2>(d);
        live->SetScript(name.c_str());
        const tPage gotOld = Read(old, old->m_contentWidth, old->m_contentHeight);
        const tPage gotLive = Read(live, live->m_contentWidth, live->m_contentHeight);
        std::vector<char> kindsOld, kindsLive;
        for (const tElement& e : gotOld.elements)
            kindsOld.push_back(e.kind);
        for (const tElement& e : gotLive.elements)
            kindsLive.push_back(e.kind);
        EXPECT_EQ(kindsOld, k.kinds);
        EXPECT_EQ(kindsLive, k.kinds);
        // Placement differs by design (the live panel sizes a block without a width to its
        // view); what was read does not.
        for (size_t i = 0; i < gotOld.elements.size() && i < gotLive.elements.size(); ++i)
        {
            const tElement& a = gotOld.elements[i];
            const tElement& b = gotLive.elements[i];
            EXPECT_EQ(a.lines, b.lines) << i;
            EXPECT_EQ(a.shader, b.shader) << i;
            EXPECT_EQ(a.size, b.size) << i;
            EXPECT_EQ(a.iw, b.iw) << i;
            EXPECT_EQ(a.ih, b.ih) << i;
            EXPECT_EQ(a.y, b.y) << i;
        }
        EXPECT_TRUE(gotLive.elements.empty() || gotLive.elements[0].lines.empty());
        cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
        Deliver();
        // And the reference reader agrees with each panel over the same bytes.
        Compare(k.bytes, "empty block");
    }
}

// A page's pictures load inside one bracket around the whole page. Its close resolves the back
// shader of each shader once, and a shader's last release hands that one reference back, so a
// page built and gone leaves no reference behind, for both readers; read inside a bracket the
// caller holds, the caller's close resolves them, once. A page without pictures opens none.
TEST_F(Pages, APageBuiltAndGoneGivesBackEveryReference)
{
    ASSERT_TRUE(m_shaders->ExecuteBuffer(
        "function uitest_pb_back() BeginShader() BufferType(SHADER_FX) EndShader() end\n"
        "function uitest_pb_front() BeginShader() BufferType(SHADER_FX) "
        "BackShader(\"uitest_pb_back\") EndShader() end\n"
        "function uitest_pb_side() BeginShader() BufferType(SHADER_FX) "
        "BackShader(\"uitest_pb_back\") EndShader() end\n"));
    std::string bytes;
    for (int i = 0; i < 6; ++i)
        bytes += "X 0 Y " + std::to_string(i * 60) + " W 100 H 50 I " +
                 (i % 2 ? "uitest_pb_side" : "uitest_pb_front") + " TEXTURE 8 IW 8 IH 8 end\n";
    bytes += "X 0 Y 400 W 100 H 20 T\n<\nOne line\n>\n";
    const std::string name = Page(bytes);
    const int before = References();
    auto count = [&](const char* shader)
    {
        const cShader* s = m_shaders->GetShader(m_shaders->GetShaderIndex(shader));
        return s ? s->m_nRefCount : 0;
    };
    for (int outer = 0; outer < 2; ++outer)
        for (int live = 0; live < 2; ++live)
        {
            SCOPED_TRACE(std::string(live ? "live" : "older") + (outer ? ", in a bracket" : ""));
            cDialog* d = OpenDialog();
            cWnd* p;
            if (outer)
                m_shaders->BeginShadersLoad();
            if (live)
            {
                auto* q = Panel<cGeneralScroller2>(d);
                q->SetScript(name.c_str());
                p = q;
            }
            else
            {
                auto* q = Panel<cGeneralScroller>(d);
                q->SetScript(name.c_str());
                p = q;
            }
            if (outer)
            {
                // Nothing resolved before the caller's own close.
                EXPECT_EQ(count("uitest_pb_back"), 0);
                m_shaders->EndShadersLoad();
            }
            int children = 0;
            for (cWnd* c = p->m_firstChild; c; c = c->m_nextSibling)
                children += c->m_type == WND_IMAGE || c->m_type == WND_TEXTVIEWER;
            EXPECT_EQ(children, 7);
            EXPECT_EQ(count("uitest_pb_front"), 3);
            EXPECT_EQ(count("uitest_pb_side"), 3);
            // One close, one reference per shader that names it.
            EXPECT_EQ(count("uitest_pb_back"), 2);
            cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
            Deliver();
            for (const char* shader : {"uitest_pb_front", "uitest_pb_side", "uitest_pb_back"})
                EXPECT_EQ(m_shaders->GetShaderIndex(shader), -1) << shader;
            EXPECT_EQ(References(), before);
        }
    // With a shader held elsewhere, a page of text alone opens no bracket: its back shader gains
    // nothing from it.
    m_shaders->BeginShadersLoad();
    const int held = m_shaders->LoadShader("uitest_pb_front");
    m_shaders->EndShadersLoad();
    ASSERT_EQ(count("uitest_pb_back"), 1);
    const std::string text = Page("X 0 Y 0 W 100 H 20 T\n<\nOnly text\n>\n");
    cDialog* d = OpenDialog();
    Panel<cGeneralScroller>(d)->SetScript(text.c_str());
    Panel<cGeneralScroller2>(d)->SetScript(text.c_str());
    EXPECT_EQ(count("uitest_pb_back"), 1);
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, d);
    Deliver();
    m_shaders->DeleteShader(held);
    EXPECT_EQ(m_shaders->GetShaderIndex("uitest_pb_front"), -1);
    EXPECT_EQ(m_shaders->GetShaderIndex("uitest_pb_back"), -1);
}
