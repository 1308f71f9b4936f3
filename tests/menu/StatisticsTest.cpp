// The score overlay and its two pages on the menus' test ground: the layout and rows of the score
// table against the arithmetic of its rules, the sort against an independent ordering, the
// server-information panel's lines, the skin the overlay answers, the small font it shares, and
// the table over a real game whose players joined over UDP on this machine.

#include "menu/Statistics.h"

#include "MenuTestSupport.h"
#include "foundation/common/List.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "menu/ChatLine.h"
#include "menu/PrjServerInfo.h"
#include "render/Font.h"
#include "support/GameTestSupport.h"
#include "ui/ListMulti.h"
#include "ui/StaticText.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// The in-game fixture gives the first three names to clients 0 to 2 in this order, so the rows
// expected at the end of the file depend on it. The row-count test cycles through the four and
// appends the index to keep its names distinct.
const char* const kNames[] = {"Tamsin Vale", "Odo Brack", "Ilse Marrow", "Quill Hart"};

// Serves both as input to the client and as the expected row. Tests fill it by position, so {"Odo
// Brack", 3, 1, 2, 0} means score 3, kills 1, deaths 2, team 0; reordering the fields would
// silently change those cases.
struct tPlayer
{
    std::string name;
    int score, kills, deaths, team;
};

// The children of a dialog of one type, in order.
template <class T> std::vector<T*> ChildrenOf(cWnd* dialog, int type)
{
    // A null dialog gives an empty vector. The cast is unchecked: m_type alone decides what is
    // kept, so the type constant passed must belong to T.
    std::vector<T*> out;
    for (cWnd* c = dialog ? dialog->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_type == type)
            out.push_back(static_cast<T*>(c));
    return out;
}

std::vector<std::string> Texts(cWnd* dialog)
{
    std::vector<std::string> out;
    for (cStaticText* t : ChildrenOf<cStaticText>(dialog, WND_STATICTEXT))
        out.push_back(t->GetText() ? t->GetText() : "");
    return out;
}

// One row of a list as "No|Team|Name|Score|Kills|Deaths".
std::string RowOf(const cListMulti* list, int row)
{
    // A null cell is written as "(null)", which keeps it apart from an empty cell and lets a
    // comparison fail with a readable text instead of building a string from null.
    std::string s;
    for (int c = 0; c < 6; ++c)
    {
        const char* cell = list->GetCellText(row, c);
        s += (c ? "|" : "") + std::string(cell ? cell : "(null)");
    }
    return s;
}

// Puts a client with made-up players behind g_client, where the overlay finds its rows, so the
// table can be tested without a server. A test calls Players first, then ShowTable, then reads the
// dialog's children.
class Statistics : public menutest::MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        m_client = std::make_unique<cQVClient>();
        m_savedClient = g_client;
        g_client = m_client.get();
    }
    void TearDown() override
    {
        // The overlay goes first, while the client and the ground still exist. Tests that delete
        // it themselves set the pointer to null, so this delete then does nothing. g_client is put
        // back before m_client is reset and therefore doesn't point at a destroyed client.
        delete m_overlay;
        m_overlay = nullptr;
        g_client = m_savedClient;
        m_client.reset();
        MenuFixture::TearDown();
    }
    void Players(const std::vector<tPlayer>& players, int places, int teamMode)
    {
        // A fresh client for each call means no players, places or scores carry over from an
        // earlier case. The assignment destroys the old client, so g_client has to be pointed at
        // the new one straight away.
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        int id = 1;
        for (const tPlayer& p : players)
            tClientTestAccess::AddPlayer(*m_client, id++, p.name.c_str(), p.score, p.kills,
                                         p.deaths, p.team);
        // Negative places skip the call and leave the client's own starting value, which stands
        // for a client that has heard nothing from a server.
        if (places >= 0)
            tClientTestAccess::SetMaxClients(*m_client, places);
        // Mode 3 makes the table show the two team totals; with mode 2 they are absent.
        tClientTestAccess::SetGameKind(*m_client, teamMode, 0);
    }
    // The overlay as the head-up display makes it, showing the score table.
    void ShowTable(int count, const char* title = "Scores")
    {
        // Dropping the previous overlay lets a test call this in a loop. Pointers taken from Lists
        // or ChildrenOf belong to the old dialog and must not be used after the next call.
        delete m_overlay;
        m_overlay = g_createStatistics();
        m_overlay->Init();
        m_overlay->SetColor(0xFF45DC90u);
        m_overlay->SetPlayers(count, title);
    }
    std::vector<cListMulti*> Lists()
    {
        // Child order puts the left list at index 0 and the right one at index 1. Both exist even
        // when there are no players.
        return ChildrenOf<cListMulti>(m_overlay->m_scoreDialog, WND_LISTMULTI);
    }

    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
    cStatistics* m_overlay = nullptr;
};

TEST_F(Statistics, LayoutFollowsTheRowArithmeticFromNoneToForty)
{
    // The range covers even and odd counts, the empty table, and counts on both sides of the
    // 32-row limit.
    for (int n = 0; n <= 40; ++n)
    {
        std::vector<tPlayer> players;
        // Scores fall as i rises, so the players are entered in an order that is already sorted,
        // and this test is about layout alone.
        for (int i = 0; i < n; ++i)
            players.push_back({"p" + std::to_string(100 + i), 40 - i, i, 0, 3});
        // With 40 places the places never limit the rows here; only the table's own limit of 32
        // does.
        Players(players, 40, 2);
        ShowTable(n);
        SCOPED_TRACE("players " + std::to_string(n));
        // The left list takes the odd player: 7 players split into 4 and 3. The split uses the
        // full count and not the limited one, so 40 players give left 20, right 20 and rows 32.
        const int left = n - n / 2, right = n / 2, rows = std::min(n, 32);
        cPrjStatistics* d = m_overlay->m_scoreDialog;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(float(d->m_x), 10.0f);
        EXPECT_EQ(float(d->m_y), 10.0f);
        EXPECT_EQ(float(d->m_width), 620.0f);
        // The taller, left list sets the dialog's height. For 7 players it is 18 * 4 + 110 = 182,
        // and for none it is 110.
        EXPECT_EQ(float(d->m_height), 18.0f * float(left) + 110.0f);
        const std::vector<cListMulti*> lists = Lists();
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(float(lists[0]->m_x), 26.0f);
        EXPECT_EQ(float(lists[1]->m_x), 315.0f);
        EXPECT_EQ(float(lists[0]->m_y), 66.0f);
        EXPECT_EQ(float(lists[0]->m_height), 18.0f * float(left) + 18.0f);
        // The right list is sized for its share of the players, not for the rows it receives. With
        // 40 players it is 18 * 20 + 18 = 378 high although it holds 12 rows.
        EXPECT_EQ(float(lists[1]->m_height), 18.0f * float(right) + 18.0f);
        EXPECT_EQ(float(lists[0]->m_width), 300.0f);
        // The left list fills up before the right one gets a row. At 40 players that makes 20 rows
        // on the left and the remaining 12 on the right.
        const int inLeft = std::min(rows, left);
        ASSERT_EQ(lists[0]->GetRowCount(), inLeft);
        ASSERT_EQ(lists[1]->GetRowCount(), rows - inLeft);
        for (int k = 1; k <= rows; ++k)
        {
            // Numbering runs on from the left list into the right one. With 7 players, number 5 is
            // row 5 - 1 - 4 = 0 of the right list.
            const cListMulti* list = k <= left ? lists[0] : lists[1];
            const int row = k <= left ? k - 1 : k - 1 - left;
            EXPECT_EQ(std::string(list->GetCellText(row, 0)), std::to_string(k));
        }
        for (cListMulti* list : lists)
        {
            EXPECT_EQ(list->m_columns, 6);
            const float widths[] = {20, 35, 80, 45, 45, 45};
            const char* titles[] = {"No", "Team", "Name", "Score", "Kills", "Deaths"};
            for (int c = 0; c < 6; ++c)
            {
                EXPECT_EQ(list->GetColumnWidth(c), widths[c]);
                EXPECT_STREQ(list->m_titles[c], titles[c]);
            }
        }
        EXPECT_EQ(d->m_rowCount, rows);
    }
}

TEST_F(Statistics, RowCountIsBoundByThePlacesAndNeverNegative)
{
    struct tCase
    {
        int joined, places, rows;
    };
    // The row count is the smallest of players joined, places and 32, with zero as its floor. Each
    // case makes a different one of these decide.
    const tCase cases[] = {
        {5, 3, 3},    // more joined than places: the places bound it
        {40, 40, 32}, // the table holds 32
        {4, -1, 0},   // no server information yet (no places known): no rows, not fewer than none
        {0, 8, 0},    {6, 16, 6},
    };
    for (const tCase& c : cases)
    {
        std::vector<tPlayer> players;
        for (int i = 0; i < c.joined; ++i)
            players.push_back({kNames[i % 4] + std::to_string(i), i, 0, 0, 0});
        Players(players, c.places, 2);
        if (c.places < 0)
        {
            // Confirms the premise of this case: the client really answers -1, so a plain minimum
            // would give -1 rows.
            EXPECT_EQ(m_client->GetMaxClients(), -1);
        }
        ShowTable(c.joined);
        EXPECT_EQ(m_overlay->m_scoreDialog->m_rowCount, c.rows)
            << c.joined << " joined, " << c.places << " places";
        const std::vector<cListMulti*> lists = Lists();
        // The dialog's counter and the rows actually inserted are checked separately, since either
        // could be right without the other.
        EXPECT_EQ(lists[0]->GetRowCount() + lists[1]->GetRowCount(), c.rows);
    }
}

TEST_F(Statistics, RowsAreSortedByTeamScoreAndNameInByteOrder)
{
    // A fixed seed repeats the same rounds on each run, and printing it puts it in the log beside
    // a failure.
    const unsigned seed = 6502;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Mixes both cases, a space, an underscore and bytes above 127. Compared as signed characters
    // 0xC3 and 0xA9 would come before the letters; as unsigned bytes they come after. Capitals
    // sort before small letters, so "B" precedes "a". Picking bytes singly can split a two-byte
    // character, which is fine for a byte-order rule.
    const std::string letters = "aAbBzZ _\x7f\xc3\xa9";
    for (int round = 0; round < 30; ++round)
    {
        // The ranges are narrow on purpose: four teams and seven scores among up to 32 players
        // give many ties, so the later sort keys get used. A length of 0 brings in empty names.
        std::uniform_int_distribution<int> count(0, 32), team(0, 3), score(-3, 3), len(0, 6),
            letter(0, int(letters.size()) - 1);
        // At most 32 players, matching the places given below and the table's limit, so no row is
        // cut off and the whole order can be compared.
        std::vector<tPlayer> players(size_t(count(rng)));
        for (tPlayer& p : players)
        {
            p.name.clear();
            for (int i = len(rng); i > 0; --i)
                p.name += letters[size_t(letter(rng))];
            p.team = team(rng);
            p.score = score(rng);
            p.kills = score(rng) + 3;
            p.deaths = score(rng) + 3;
        }
        Players(players, 32, 3);
        ShowTable(int(players.size()));
        // The expected order, written from the rule: team up, score down, name by unsigned bytes.
        std::vector<tPlayer> want = players;
        // Works on a copy, because the client received the players unsorted and the table has to
        // do its own sorting.
        std::stable_sort(want.begin(), want.end(),
                         [](const tPlayer& a, const tPlayer& b)
                         {
                             const std::basic_string<unsigned char> an(a.name.begin(),
                                                                       a.name.end()),
                                 bn(b.name.begin(), b.name.end());
                             // Negating the score turns the tuple's ascending comparison into
                             // descending scores: 3 becomes -3 and comes before 2, which becomes
                             // -2. The name is looked at only when team and score are equal.
                             return std::make_tuple(a.team, -a.score, an) <
                                    std::make_tuple(b.team, -b.score, bn);
                         });
        // Indexed by team number, so the order must follow the teams 0 to 3 drawn above.
        const char* labels[] = {"SOp", "T", "O", "-"};
        const std::vector<cListMulti*> lists = Lists();
        const int n = int(players.size()), left = n - n / 2;
        for (int k = 1; k <= n; ++k)
        {
            const tPlayer& p = want[size_t(k - 1)];
            const std::string expected = std::to_string(k) + "|" + labels[p.team] + "|" + p.name +
                                         "|" + std::to_string(p.score) + "|" +
                                         std::to_string(p.kills) + "|" + std::to_string(p.deaths);
            const std::string got =
                k <= left ? RowOf(lists[0], k - 1) : RowOf(lists[1], k - 1 - left);
            // Two players of one team and score with one name are the same row either way.
            EXPECT_EQ(got, expected) << "round " << round << " row " << k;
        }
    }
}

TEST_F(Statistics, TeamLabelsColoursAndTotals)
{
    struct tCase
    {
        int team;
        const char* label;
        uint32_t colour;
    };
    // Label and colour are chosen separately. Team 3 has no label of its own but shares the colour
    // of team 0, while numbers outside 0 to 3 get "-" with another colour. The values -5 and 300
    // check that neither a negative nor a large number is used as an index.
    const tCase cases[] = {
        {0, "SOp", 0xFFA5C54Eu}, {1, "T", 0xFFC98D45u}, {2, "O", 0xFFD6D2BEu},
        {3, "-", 0xFFA5C54Eu},   {7, "-", 0xFF989D69u}, {-5, "-", 0xFF989D69u},
        {300, "-", 0xFF989D69u},
    };
    for (int mode : {2, 3})
        for (const tCase& c : cases)
        {
            Players({{"Odo Brack", 3, 1, 2, c.team}}, 8, mode);
            // Scores belong to the client that Players has just created, so they are set after it
            // and before the table reads them. The negative total checks that the sign reaches the
            // text.
            m_client->SetGameScores(12, -4, 0);
            ShowTable(1);
            SCOPED_TRACE("team " + std::to_string(c.team) + " mode " + std::to_string(mode));
            const std::vector<cListMulti*> lists = Lists();
            ASSERT_EQ(lists[0]->GetRowCount(), 1);
            EXPECT_EQ(RowOf(lists[0], 0), std::string("1|") + c.label + "|Odo Brack|3|1|2");
            // Column 1 is the team column, and with a single row its first cell is that player's
            // team cell.
            const tListItem* cell = lists[0]->m_firstCell[1];
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->colour, c.colour);
            // The order matters here, because Texts returns the children as they were added: the
            // heading, the title, then the SpecOps and Tango totals.
            std::vector<std::string> want = {"Players", "Scores"};
            if (mode == 3)
            {
                want.push_back("SpecOps: 12");
                want.push_back("Tango: -4");
            }
            EXPECT_EQ(Texts(m_overlay->m_scoreDialog), want);
        }
    // The totals sit at (200, 30) and (315, 30).
    Players({}, 8, 3);
    // With no players the totals are still created, so mode 3 gives four texts, the totals at
    // indexes 2 and 3.
    ShowTable(0);
    const auto texts = ChildrenOf<cStaticText>(m_overlay->m_scoreDialog, WND_STATICTEXT);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(float(texts[2]->m_x), 200.0f);
    EXPECT_EQ(float(texts[3]->m_x), 315.0f);
    EXPECT_EQ(float(texts[3]->m_y), 30.0f);
}

TEST_F(Statistics, TheTitleIsCentredWithFontZero)
{
    // Mode 2 keeps the team totals out, which leaves exactly the heading at index 0 and the title
    // at index 1.
    Players({}, 8, 2);
    for (const char* title : {"", "Game Over", "Tango team wins the round by a long way"})
    {
        ShowTable(0, title);
        cFont* font = m_overlay->GetFont(0);
        ASSERT_NE(font, nullptr);
        // The measured width depends on the font's scale, and the font may have been left scaled
        // by earlier use. The title's position is based on scale 1.
        font->m_fScaleX = font->m_fScaleY = 1.0f;
        const float width = font->GetTextWidth(title);
        const auto texts = ChildrenOf<cStaticText>(m_overlay->m_scoreDialog, WND_STATICTEXT);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_STREQ(texts[1]->GetText(), title);
        // The fraction is cut before halving, and the halving is a whole-number division. A title
        // 101.5 wide gives 620 - 101.5 = 518.5, then 518, then x = 259.
        EXPECT_EQ(float(texts[1]->m_x), float(int(620.0f - width) / 2)) << title;
        EXPECT_EQ(float(texts[1]->m_y), 48.0f);
        EXPECT_EQ(float(texts[0]->m_x), 30.0f);
    }
}

TEST_F(Statistics, TheSkinIsTheLightFrameAndNothingElse)
{
    m_overlay = g_createStatistics();
    m_overlay->Init();
    // Picture 18 is available after Init alone; neither a page nor a colour has been set at this
    // point.
    const tTexStruct* frame = m_overlay->GetTex(18);
    for (int cell = 0; cell < 9; ++cell)
    {
        char name[32];
        std::snprintf(name, sizeof name, "windowlight_%d", cell);
        const tImageCell& c = frame->cell[0][cell];
        EXPECT_GE(c.shader, 0) << name;
        // Asking for the same name again has to return the same shader number, which ties the cell
        // to its picture without fixing the number itself.
        EXPECT_EQ(c.shader, cBaseMenu::PRECACHE_SHADER(name));
        EXPECT_EQ(c.texSize, 32);
        EXPECT_EQ(c.width, 32.0f);
        EXPECT_EQ(c.height, 32.0f);
        // Only state 0 has pictures. The other three states hold -1, the mark for no shader.
        for (int state = 1; state < 4; ++state)
            EXPECT_EQ(frame->cell[state][cell].shader, -1);
    }
    // Takes both neighbours of 18, a negative number and a large one. GetTex must answer these
    // with an empty structure rather than null, since the result is dereferenced at once.
    for (int number : {-1, 0, 17, 19, 40})
        for (int state = 0; state < 4; ++state)
            for (int cell = 0; cell < 9; ++cell)
                EXPECT_EQ(m_overlay->GetTex(number)->cell[state][cell].shader, -1) << number;
    EXPECT_EQ(m_overlay->GetCurrentSkinNo(), -1);
    EXPECT_EQ(m_overlay->GetCurrentFontNo(), -1);
}

TEST_F(Statistics, DrawingShowsOnePageOrNothing)
{
    m_overlay = g_createStatistics();
    m_overlay->Init();
    m_overlay->SetColor(0xFF45DC90u);
    // The result is dropped to clear away anything drawn earlier, so the next call reports only
    // what DrawMenu adds.
    Drawn();
    m_overlay->DrawMenu();
    // Before SetPlayers or SetServerInfo is called the overlay has no page, and drawing it must
    // leave no quads.
    EXPECT_TRUE(Drawn().quads.empty());

    const int frame = m_overlay->GetTex(18)->cell[0][4].shader;
    m_overlay->SetServerInfo("Game: Deathmatch\nMap: demo");
    m_overlay->DrawMenu();
    uitest::tDrawn drawn = Drawn();
    // Matching the colour as well as the shader shows that the value given to SetColor reached the
    // panel's frame.
    const auto framed = [&](const uitest::tDrawn& d)
    {
        return std::count_if(d.quads.begin(), d.quads.end(),
                             [&](const uitest::tQuad& q)
                             { return q.shader == frame && q.colour == 0xFF45DC90u; });
    };
    EXPECT_GT(framed(drawn), 0);
    // With both pages the score table alone is drawn: its frame reaches below the panel's.
    Players({{"Quill Hart", 1, 1, 1, 0}, {"Ilse Marrow", 2, 2, 2, 1}, {"Odo Brack", 0, 0, 0, 2}}, 8,
            3);
    // The server information set above is still in place, so from here the overlay holds both
    // pages.
    m_overlay->SetPlayers(3, "Scores");
    m_overlay->DrawMenu();
    drawn = Drawn();
    std::vector<float> bottoms;
    for (const uitest::tQuad& q : drawn.quads)
        if (q.shader == m_overlay->GetTex(18)->cell[0][7].shader)
            bottoms.push_back(q.y1);
    // Without this check the loop below would pass when no bottom edge was drawn at all.
    ASSERT_FALSE(bottoms.empty());
    // Three players put two in the left list, so the table is 18 * 2 + 110 = 146 high and,
    // starting at 10, ends at 156. A quad with another bottom edge would come from the other page.
    for (float y : bottoms)
        EXPECT_EQ(y, 10.0f + 18.0f * 2 + 110.0f);
}

TEST_F(Statistics, ServerInfoLinesSkipEmptyPiecesAndStepByTheFontHeight)
{
    m_overlay = g_createStatistics();
    m_overlay->Init();
    cFont* font = m_overlay->GetFont(0);
    ASSERT_NE(font, nullptr);
    // The distance from one line to the next is the font's cell height plus 3. The check that
    // follows rules out a zero cell height, with which the positions would prove little.
    const float h = font->m_fCellHeight + 3.0f;
    ASSERT_GT(h, 3.0f);
    const unsigned seed = 1144;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round)
    {
        // 0 to 20 lines with empty pieces between, before and after them.
        std::uniform_int_distribution<int> lines(0, 20), breaks(0, 3), len(0, 12);
        std::string text;
        std::vector<std::string> want;
        const int n = lines(rng);
        text.append(size_t(breaks(rng)), '\n');
        for (int i = 0; i < n; ++i)
        {
            // The index makes each line unique, so a lost or swapped line shows. The longest
            // possible text is 20 lines of 19 characters plus 3 leading breaks, 383 in all, well
            // under the cut at 1024.
            std::string line = "L" + std::to_string(i) + std::string(size_t(len(rng)), 'x');
            want.push_back(line);
            text += line;
            // One break ends the line and up to three more add empty pieces, which must produce
            // neither a text nor a gap.
            text.append(size_t(1 + breaks(rng)), '\n');
        }
        auto* panel = new cPrjServerInfo(m_overlay);
        panel->CreateDlg(0xFF45DC90u, text.c_str());
        const auto texts = ChildrenOf<cStaticText>(panel, WND_STATICTEXT);
        // The extra text is the "Server Info" heading, which comes first even when there are no
        // lines.
        ASSERT_EQ(texts.size(), want.size() + 1) << text;
        EXPECT_STREQ(texts[0]->GetText(), "Server Info");
        EXPECT_EQ(float(texts[0]->m_x), 30.0f);
        EXPECT_EQ(float(texts[0]->m_y), 30.0f);
        for (size_t k = 0; k < want.size(); ++k)
        {
            EXPECT_EQ(texts[k + 1]->GetText(), want[k]);
            EXPECT_EQ(float(texts[k + 1]->m_x), 50.0f);
            // Positions count only the lines shown, so empty pieces take no space. With a step of
            // 15 the third line would be at 56 + 2 * 15 = 86.
            EXPECT_FLOAT_EQ(float(texts[k + 1]->m_y), 56.0f + float(k) * h);
        }
        EXPECT_FLOAT_EQ(float(panel->m_height), float(want.size()) * h + 80.0f);
        EXPECT_EQ(float(panel->m_width), 620.0f);
    }
    // Past 1024 characters the text is cut; every line of the cut is a line of the panel.
    std::string longText;
    // Builds more than twice the characters the panel keeps, so the cut is certain to happen.
    for (int i = 0; longText.size() < 2000; ++i)
        longText += "line " + std::to_string(i) + " of a long description\n";
    auto* panel = new cPrjServerInfo(m_overlay);
    panel->CreateDlg(0, longText.c_str());
    std::string shown;
    for (cStaticText* t : ChildrenOf<cStaticText>(panel, WND_STATICTEXT))
        if (t != ChildrenOf<cStaticText>(panel, WND_STATICTEXT)[0])
            shown += std::string(t->GetText()) + "\n";
    // Rejoining the lines with breaks restores the original text up to the cut. The upper bound is
    // 1025 because the loop also adds a break after the last, possibly partial, line.
    EXPECT_EQ(shown.substr(0, 1023), longText.substr(0, 1023));
    EXPECT_LE(shown.size(), 1025u);
    auto* empty = new cPrjServerInfo(m_overlay);
    empty->CreateDlg(0, nullptr);
    // Null text counts as no lines, leaving just the fixed 80 of the height formula.
    EXPECT_EQ(float(empty->m_height), 80.0f);
}

// Re-creating the overlay every update while another manager lives (the chat line here, whose
// font serves the overlay) neither grows the font list nor keeps memory.
TEST_F(Statistics, ReCreationKeepsTheFontListAndTheAllocator)
{
    Players({{"Tamsin Vale", 1, 1, 0, 0}, {"Odo Brack", 0, 0, 1, 1}}, 8, 3);
    auto* chat = new cChatLine();
    // The chat line creates the font list and stays alive through the loop, so the list outlives
    // each overlay.
    chat->Init(1);
    ASSERT_NE(g_uiFonts, nullptr);
    const int fonts = g_uiFonts->Count();
    // Remembered by address: afterwards the last entry must be this same font object, not an equal
    // one loaded again.
    cFont* small = *g_uiFonts->Get(fonts - 1);
    // One round before the first measurement lets anything allocated once and then kept settle, so
    // it isn't counted as growth.
    ShowTable(2);
    delete m_overlay;
    m_overlay = nullptr;
    EXPECT_EQ(g_uiFonts->Count(), fonts);
    const tMemoryStatistics before = GetMemoryStatistics();
    for (int i = 0; i < 1000; ++i)
    {
        ShowTable(2, "Game Over");
        m_overlay->DrawMenu();
        delete m_overlay;
        m_overlay = nullptr;
    }
    // Takes out what the thousand drawings left behind before memory is measured again.
    Drawn();
    const tMemoryStatistics after = GetMemoryStatistics();
    EXPECT_EQ(g_uiFonts->Count(), fonts);
    EXPECT_EQ(*g_uiFonts->Get(fonts - 1), small);
    EXPECT_EQ(after.m_total, before.m_total);
    // Both counters rise with each round, so only their difference, the number of allocations
    // still alive, can be compared.
    EXPECT_EQ(after.m_snew - after.m_sdelete, before.m_snew - before.m_sdelete);
    delete chat;
    // Alone, the overlay brings its own list and its one font, and takes them away.
    ShowTable(2);
    ASSERT_NE(g_uiFonts, nullptr);
    EXPECT_EQ(g_uiFonts->Count(), 1);
    delete m_overlay;
    m_overlay = nullptr;
    EXPECT_EQ(g_uiFonts, nullptr);
}

// The table over a real game: three players joined over UDP, put in teams by the server.
class StatisticsInGame : public menutest::MenuFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        // Kept before the game support is set up, so that the test can switch back to the menu's
        // files when it creates the overlay.
        m_uiFiles = g_fileManager;
        gametest::RegisterGameTestClasses();
        m_home = std::make_unique<gametest::cGameHome>();
        ASSERT_TRUE(m_home->WriteLevel("small", gametest::SmallLevel()));
        m_ticks = std::make_unique<gametest::cTicks>();
        m_game = std::make_unique<gametest::cGameHarness>(true);
        m_game->m_stepped = true;
        ASSERT_TRUE(m_game->Listen(8, nullptr, 0));
        ASSERT_EQ(m_game->m_server.StartGame("small"), 1);
        for (int i = 0; i < 3; ++i)
            m_game->AddClient(kNames[i], nullptr);
        // Waits until each client has started and itself knows of three players, for at most 400
        // frames. The server's count alone wouldn't show that the news had reached the clients.
        ASSERT_TRUE(m_game->FramesUntil(
            [&]
            {
                for (auto& c : m_game->m_clients)
                    if (c->GetClientState() != Client_GameStarted || c->GetJoinedClientCount() < 3)
                        return false;
                return true;
            },
            400));
        m_savedClient = g_client;
        // The overlay sees the game as client 0 does, through data received from the server.
        g_client = &m_game->Client(0);
    }
    void TearDown() override
    {
        // The overlay goes before the game, and g_client is restored before m_game is reset,
        // because it points at a client the harness owns.
        delete m_overlay;
        m_overlay = nullptr;
        g_client = m_savedClient;
        m_game.reset();
        m_home.reset();
        m_ticks.reset();
        MenuFixture::TearDown();
    }

    cFileManager* m_uiFiles = nullptr;
    std::unique_ptr<gametest::cGameHome> m_home;
    std::unique_ptr<gametest::cTicks> m_ticks;
    std::unique_ptr<gametest::cGameHarness> m_game;
    cQVClient* m_savedClient = nullptr;
    cStatistics* m_overlay = nullptr;
};

TEST_F(StatisticsInGame, TheTableListsTheJoinedPlayersByTeam)
{
    cQVServer& s = m_game->m_server;
    s.SetClientTeam(m_game->Client(0).GetClientId(), TEAM_TANGO);
    s.SetClientTeam(m_game->Client(1).GetClientId(), TEAM_SPECOPS);
    s.SetClientTeam(m_game->Client(2).GetClientId(), TEAM_TANGO);
    // A team change is made on the server and takes some frames to reach client 0. Building the
    // table earlier could show the old teams.
    ASSERT_TRUE(m_game->FramesUntil(
        [&]
        {
            int team = -1;
            for (int i = 0; i < 3; ++i)
            {
                char name[64];
                int score, a, t, kills, deaths, id, ready;
                // The lookup comes first, so name and team are compared only once it has filled
                // them. The two comparisons must agree: Odo Brack in SpecOps, and nobody else
                // there.
                if (!g_client->GetJoinedClientInfo(i, &score, &a, &t, &kills, &deaths, &team, &id,
                                                   name, int(sizeof name), &ready) ||
                    (std::string(name) == "Odo Brack") != (team == TEAM_SPECOPS))
                    return false;
            }
            return true;
        },
        200));
    cFileManager* game = g_fileManager;
    // The overlay's pictures and fonts come from the menu's files, so the file manager is swapped
    // while it is built and put back straight after for the running game.
    g_fileManager = m_uiFiles;
    m_overlay = g_createStatistics();
    m_overlay->Init();
    m_overlay->SetColor(0xFF45DC90u);
    m_overlay->SetPlayers(g_client->GetJoinedClientCount(), "Game Over");
    g_fileManager = game;
    const auto lists = ChildrenOf<cListMulti>(m_overlay->m_scoreDialog, WND_LISTMULTI);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0]->GetRowCount(), 2);
    ASSERT_EQ(lists[1]->GetRowCount(), 1);
    // Odo Brack joined second but leads because SpecOps sorts before Tango. The other two tie on
    // score 0, so the name puts Ilse Marrow ahead of Tamsin Vale. Three players split into 2 and
    // 1, which moves number 3 to the right list.
    EXPECT_EQ(RowOf(lists[0], 0), "1|SOp|Odo Brack|0|0|0");
    EXPECT_EQ(RowOf(lists[0], 1), "2|T|Ilse Marrow|0|0|0");
    EXPECT_EQ(RowOf(lists[1], 0), "3|T|Tamsin Vale|0|0|0");
}
} // namespace
