// The team choice and the score table of a multiplayer game on the real in-game host: the side
// each button and Escape writes, the rows of a team game and of a game without teams, and the
// table built from the game client's player list (order, split, team letters, team counts and
// a list longer than the table).
#include "InGameSupport.h"
#include "foundation/stream/ByteStream.h"
#include "game/GameProtocol.h"
#include "game/client/QVClient.h"
#include "menu/legacy/DlgSelectTeam.h"
#include "support/GameTestSupport.h"
#include "ui/ListMulti.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace legacytest;

namespace
{
class SelectTeam : public InGameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InGameFixture::SetUp());
        m_savedClient = g_client;
        NewClient(0);
    }
    void TearDown() override
    {
        InGameFixture::TearDown();
        g_client = m_savedClient;
        m_client.reset();
    }
    // A client of a game type (0: none known yet).
    void NewClient(int gameType)
    {
        m_client = std::make_unique<cQVClient>();
        g_client = m_client.get();
        if (gameType)
            gametest::JoinGameType(*m_client, gameType);
    }
    std::vector<cListMulti*> Lists(cWnd* d)
    {
        std::vector<cListMulti*> out;
        for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_LISTMULTI)
                out.push_back(static_cast<cListMulti*>(c));
        return out;
    }
    static std::string Row(const cListMulti* list, int row)
    {
        std::string s;
        for (int c = 0; c < 6; ++c)
        {
            const char* cell = list->GetCellText(row, c);
            s += (c ? "|" : "") + std::string(cell ? cell : "(null)");
        }
        return s;
    }
    std::vector<std::string> Texts(cWnd* d)
    {
        std::vector<std::string> out;
        for (cWnd* c = d->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_STATICTEXT)
                out.push_back(static_cast<cStaticText*>(c)->GetText());
        return out;
    }
    cDlgStatistics* Scores(int n)
    {
        auto* d = new cDlgStatistics(m_menu);
        d->CreateDlg(n, 0xFF45DC90u, "Harbour Gate");
        return d;
    }
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
};
} // namespace

TEST_F(SelectTeam, EachButtonWritesItsSideAndClosesTheMenu)
{
    struct tCase
    {
        int gameType;       // 3 Team Deathmatch, 2 Deathmatch
        const char* button; // null: Escape
        int team;
        std::vector<int> rows;
    };
    const tCase cases[] = {
        {3, "Join Agents", 0, {57, 109, 161}},
        {3, "Join Terrorists", 1, {57, 109, 161}},
        {3, "Join Observers", 2, {57, 109, 161}},
        {3, nullptr, -1, {57, 109, 161}},
        {2, "Join Game", 3, {83, 135}},
        {2, "Join Observers", 2, {83, 135}},
        {2, nullptr, -1, {83, 135}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.gameType) + " " + (c.button ? c.button : "Escape"));
        NewClient(c.gameType);
        // The page follows the game's definition, whichever the application chose.
        cGameMenu* host = Open(GAME_MENU_PAGE_TEAM_SELECT_ANY);
        auto* box = dynamic_cast<cDlgSelectTeam*>(Top());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_bTeamGame, c.gameType == 3 ? 1 : 0);
        std::vector<int> rows;
        for (cWnd* w = box->m_firstChild; w; w = w->m_nextSibling)
            if (w->m_type == WND_BUTTON)
                rows.push_back(int(w->m_y));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(box->m_tabCount, int(c.rows.size()));
        if (c.button)
            Press(box, c.button);
        else
            MenuTap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(host->m_team, c.team);
        EXPECT_EQ(host->m_closeRequested, 1);
    }
}

// Team before score, score before name, names by their bytes; the left list takes the first
// a = n - n/2 rows.
TEST_F(SelectTeam, TheTableSortsAndSplitsThePlayers)
{
    struct tP
    {
        const char* name;
        int score, kills, deaths, team;
    };
    const std::vector<tP> players = {
        {"wren", 9, 1, 2, 0},  {"Finch", 5, 3, 4, 0}, {"Zed", 20, 5, 6, 1},
        {"finch", 9, 7, 8, 0}, {"Wren", 9, 0, 0, 0},  {"Odd", 1, 1, 1, 4},
    };
    NewClient(3);
    int id = 1;
    for (const tP& p : players)
        tClientTestAccess::AddPlayer(*m_client, id++, p.name, p.score, p.kills, p.deaths, p.team);
    Open(GAME_MENU_PAGE_TEAM_SELECT);
    cDlgStatistics* d = Scores(5);
    EXPECT_EQ(int(d->m_height), 18 * 3 + 100);
    ASSERT_EQ(d->m_nPlayers, 6);
    auto lists = Lists(d);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(int(lists[0]->m_height), 18 * 4);
    EXPECT_EQ(int(lists[1]->m_height), 18 * 3);
    std::vector<std::string> rows;
    for (cListMulti* l : lists)
        for (int r = 0; r < l->GetRowCount(); ++r)
            rows.push_back(Row(l, r));
    const std::vector<std::string> expected = {
        "1|A|Wren|9|0|0",  "2|A|finch|9|7|8", "3|A|wren|9|1|2",
        "4|A|Finch|5|3|4", "5|T|Zed|20|5|6",  "6|?|Odd|1|1|1",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(lists[0]->GetRowCount(), 3);
    const auto texts = Texts(d);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Agents: 4"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Terrorists: 1"), texts.end());
    EXPECT_EQ(texts[1], "Harbour Gate");
}

// The team counts belong to Team Deathmatch only.
TEST_F(SelectTeam, TeamCountsOnlyInTeamDeathmatch)
{
    for (int type : {1, 2, 3, 4})
    {
        SCOPED_TRACE(type);
        NewClient(type);
        tClientTestAccess::AddPlayer(*m_client, 1, "Finch", 1, 1, 1, 0);
        Open(GAME_MENU_PAGE_TEAM_SELECT);
        const auto texts = Texts(Scores(1));
        EXPECT_EQ(texts.size(), type == 3 ? 4u : 2u);
    }
}

// More players announced than a game holds, as the server's join messages build the list: the
// client keeps the first 32, the table reads them all and nothing is written past it.
TEST_F(SelectTeam, ALongerPlayerListFillsTheTableOnly)
{
    NewClient(2);
    for (int i = 0; i < 40; ++i)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        const std::string name = "player" + std::to_string(100 + i);
        WriteClientJoinedMsg(out, 10 + i, name.c_str());
        gametest::FeedClient(
            *m_client,
            std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength()));
        ASSERT_EQ(m_client->ReceiveMessage(), 1);
        m_client->ParseMessage();
    }
    ASSERT_EQ(m_client->GetJoinedClientCount(), 32);
    Open(GAME_MENU_PAGE_TEAM_SELECT);
    cDlgStatistics* d = Scores(m_client->GetJoinedClientCount());
    EXPECT_EQ(d->m_nPlayers, 32);
    auto lists = Lists(d);
    EXPECT_EQ(lists[0]->GetRowCount(), 16);
    EXPECT_EQ(lists[1]->GetRowCount(), 16);
    EXPECT_EQ(Row(lists[1], 15), "32|A|player131|0|0|0");
}
