// The host's restriction dialogs on the menus' real skin, fonts and sounds, over a menu host of
// their own: the rows each builds from the profile and the game data, the one-team-per-model
// rule run through the real event queue against an independent model of it, and what Accept,
// Cancel and the refusals leave in the profile and its file.

#include "MenuTestSupport.h"
#include "game/client/QVClient.h"
#include "menu/Menu.h"
#include "menu/PrjEnterIP.h"
#include "menu/PrjKitRestrictions.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjModelRestictions.h"
#include "menu/PrjMultiplayerStart.h"
#include "menu/PrjRestrictionsViewer.h"
#include "menu/PrjServerOptions.h"
#include "menu/Profile.h"
#include "menu/Restrictions.h"
#include "objects/GameData.h"
#include "support/GameTestSupport.h"
#include "ui/Button.h"
#include "ui/CheckButton.h"
#include "ui/GeneralScroller2.h"
#include "ui/InputLine.h"
#include "ui/StaticText.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Position in these lists matters as much as the ids. The weapons get table indices 0 to 4, with
// Lantern (type 15) at 1, and the characters 0 to 3, with Odo the only one of modeltype 1. The
// tests below name rows by these indices, so inserting or reordering a definition shifts their
// expected values.
constexpr const char* kGameData = R"(
DefineWeapon() Set("shortname", "Kestrel") Set("id", "2") Set("type", "11")
DefineWeapon() Set("shortname", "Lantern") Set("id", "3") Set("type", "15")
DefineWeapon() Set("shortname", "Pike") Set("id", "5") Set("type", "12")
DefineWeapon() Set("shortname", "Vest") Set("id", "7") Set("type", "13")
DefineWeapon() Set("shortname", "Flare") Set("id", "9") Set("type", "14")
DefineCharacter() Set("id", "1") Set("shortname", "Odo") Set("modeltype", "1") Set("team", "0")
DefineCharacter() Set("id", "2") Set("shortname", "Trooper") Set("modeltype", "2") Set("team", "0")
DefineCharacter() Set("id", "3") Set("shortname", "Raider") Set("modeltype", "2") Set("team", "1")
DefineCharacter() Set("id", "4") Set("shortname", "Ranger") Set("modeltype", "2") Set("team", "0")
)";

// The children of a window with an id, in order.
std::vector<cWnd*> WithId(cWnd* parent, int id)
{
    // A null parent gives an empty list, so a lookup that failed further up shows as a missing row
    // rather than a crash. Only direct children are walked; widgets inside a scroller need the
    // scroller itself as the parent.
    std::vector<cWnd*> out;
    for (cWnd* c = parent ? parent->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_id == id)
            out.push_back(c);
    return out;
}

std::vector<std::string> TextsOf(cWnd* parent)
{
    std::vector<std::string> out;
    // The m_type tag is checked before the static_cast, so other widgets among the children are
    // skipped and the result keeps child order, which the tests read as row order.
    for (cWnd* c = parent ? parent->m_firstChild.Get() : nullptr; c; c = c->m_nextSibling)
        if (c->m_type == WND_STATICTEXT)
            out.push_back(static_cast<cStaticText*>(c)->GetText());
    return out;
}

// A menu host that notes the commands the dialogs send it.
class cNotingHost : public cBaseMenu
{
public:
    cNotingHost() : cBaseMenu(nullptr) {}
    void MenuHandleEvent(tEvent* e) override
    {
        // Commands for other targets are dropped without being noted, and nothing is passed on to
        // cBaseMenu, so m_codes holds just the codes addressed to this host, in arrival order.
        if (e->type == UI_EVENT_COMMAND && e->command.target == this)
            m_codes.push_back(e->command.code);
    }
    std::vector<int> m_codes;
};

class Restrictions : public menutest::MenuFixture
{
protected:
    // An ASSERT inside StartGround returns only from StartGround, hence the wrapper that also
    // stops this method. The globals are pointed at the test's own data and profile before the
    // host is made, so whatever the menu reads through them is the fixture's.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartGround());
        ASSERT_EQ(m_data.LoadText(kGameData, strlen(kGameData), "restrictions test"), 1);
        m_savedData = g_gameData;
        g_gameData = &m_data;
        m_savedProfile = g_profile;
        m_profile = new cProfile();
        m_profile->CreateNewProfile("Tamsin Vale");
        g_profile = m_profile;
        fs::create_directories(m_dir.File("user/Save"));
        m_notingHost = new cNotingHost();
        Host(m_notingHost);
        m_menu->SetCurrentFonts();
    }
    // The base teardown runs first, while g_profile and g_gameData still point at live test
    // objects that the menu may read as it goes down. The old profile pointer is put back before
    // the test's profile is deleted, so the global never dangles.
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_profile = m_savedProfile;
        delete m_profile;
        g_gameData = m_savedData;
    }
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    // The frame after the post is what runs the command. Commands that boxes post in answer have
    // to settle within that same frame, since callers compare the grid straight afterwards.
    void Post(int code, cWnd* target)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, target);
        MenuFrame();
    }
    // Model rows as given: {characterIndex, allowed, team 0, team 1}.
    void SetModels(const std::vector<std::array<int, 4>>& rows)
    {
        // The first field is 100 + row, which equals no row number and no character index used
        // here, so a dialog that took it for either would show wrong names. Records beyond the
        // given rows keep their old contents; only modelCount hides them. The rows must fit the
        // profile's fixed array, as nothing checks that here.
        tProfileMultiplayer& mp = g_profile->multiplayer;
        mp.modelCount = int32_t(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            mp.modelRestrictions[r] = {int32_t(100 + r), rows[r][0], rows[r][1], rows[r][2],
                                       rows[r][3]};
    }
    // The dialog is made with new, but the tests do not delete it. They end it with a command or a
    // key, or leave it open for the teardown.
    cPrjModelRestictions* OpenModels()
    {
        auto* d = new cPrjModelRestictions(m_menu);
        d->CreateDlg();
        MenuFrame();
        return d;
    }
    static cWndScroller* Panel(cDialog* d)
    {
        return dynamic_cast<cWndScroller*>(d->FindChildrenWithId(1204));
    }
    // All boxes of a column share one id, 1200 + column, so a row is the position among the
    // children with that id. A row past the end gives null, which callers test before use; a
    // negative row is not checked for.
    static cCheckButton* Box(cDialog* d, int column, int row)
    {
        const std::vector<cWnd*> boxes = WithId(Panel(d), 1200 + column);
        return row < int(boxes.size()) ? static_cast<cCheckButton*>(boxes[size_t(row)]) : nullptr;
    }
    // The "(none)" answer differs from every caption the tests expect, so a missing button fails a
    // comparison instead of passing as an empty caption.
    static std::string Caption(cDialog* d, int id)
    {
        auto* b = dynamic_cast<cButton*>(d->FindChildrenWithId(id));
        return b && b->m_caption ? b->m_caption : "(none)";
    }
    void ClickWnd(cWnd* w)
    {
        // Far enough from the last click not to make a double click of it.
        MenuFrame(1000);
        // The position is read after the long frame above, so the click goes to where the widget
        // is now. It lands at the centre, which only works for a widget that is in view; long
        // lists use SetCheck instead.
        float x, y;
        w->GetGlobalPos(&x, &y);
        MenuClick(int(x + w->m_width / 2), int(y + w->m_height / 2));
        for (int i = 0; i < 3; ++i)
            MenuFrame();
    }

    cNotingHost* m_notingHost = nullptr;
    cGameData m_data;
    cGameData* m_savedData = nullptr;
    cProfile* m_profile = nullptr;
    cProfile* m_savedProfile = nullptr;
};

// The rule written from its description: the commands the boxes post wait in a queue and run in
// order; a SpecOps command clears the Tango box of the first row holding both, a Tango command
// the SpecOps box, and each cleared box posts its own column's command.
struct tModelRule
{
    // Each row holds the no-team, SpecOps and Tango boxes in that order. toggle holds the value
    // that the next press of a column's header will write, and queue the command codes still to
    // run: 717 to 719 for the headers, 721 to 723 for the boxes.
    std::vector<std::array<int, 3>> rows;
    int toggle[3] = {0, 0, 0};
    std::deque<int> queue;

    // A command is queued even when the value does not change, as the random steps often set a box
    // to what it already holds. That command can still start the rule on another row.
    void Set(size_t row, int column, int value)
    {
        rows[row][size_t(column)] = value;
        queue.push_back(721 + column);
    }
    void Toggle(int column)
    {
        // One command per row is queued, and each clears at most one double row, so checking a
        // whole column provides enough commands to clear the other. With two rows on Tango only,
        // pressing SpecOps queues 722 twice: the first clears row 0's Tango box, the second row
        // 1's.
        for (size_t r = 0; r < rows.size(); ++r)
            Set(r, column, toggle[column]);
        toggle[column] = 1 - toggle[column];
        // The two team headers may not both be left at 0. Starting from SpecOps 1 and Tango 0, a
        // SpecOps press checks that column and brings its toggle to 0; Tango's is then raised to
        // 1, fitting a column the rule is about to empty.
        if (column > 0 && toggle[1] == 0 && toggle[2] == 0)
            toggle[column == 1 ? 2 : 1] = 1;
    }
    // The loop ends because a command adds another only by clearing a box that was set, and header
    // codes are never queued from here. Code 721 is taken off and ignored, as the no-team column
    // has no part in the rule.
    void Run()
    {
        while (!queue.empty())
        {
            const int code = queue.front();
            queue.pop_front();
            if (code >= 717 && code <= 719)
                Toggle(code - 717);
            else if (code == 722 || code == 723)
                for (size_t r = 0; r < rows.size(); ++r)
                    if (rows[r][1] && rows[r][2])
                    {
                        // Stopping at the first double row makes the chain alternate sides. If
                        // rows 0 and 3 hold both teams, one 722 clears Tango in row 0 and queues
                        // 723; that clears SpecOps in row 3 and queues 722, which finds nothing.
                        // Clearing every row in one go would leave row 3 with a different box.
                        Set(r, code == 722 ? 2 : 1, 0);
                        break;
                    }
        }
    }
};

TEST_F(Restrictions, ModelRowsFollowTheProfileRecords)
{
    // Row order and names follow the profile's records; an index the character table does not
    // hold shows no name.
    SetModels({{3, 1, 0, 1}, {1, 0, 1, 0}, {-1, 0, 0, 0}, {77, 1, 1, 0}});
    cPrjModelRestictions* d = OpenModels();
    ASSERT_EQ(Top(), d);
    float gx, gy;
    d->GetGlobalPos(&gx, &gy);
    // The dialog is centred on the 640 by 480 screen: (640 - 606) / 2 is 17, and (480 - 391) / 2
    // is 44.5, cut to 44.
    EXPECT_EQ(gx, 17.0f);
    EXPECT_EQ(gy, 44.0f);
    EXPECT_EQ(float(d->m_width), 606.0f);
    EXPECT_EQ(float(d->m_height), 391.0f);
    EXPECT_EQ(d->m_modal, 1);
    EXPECT_EQ(d->m_stayOnTop, 0);
    EXPECT_EQ(TextsOf(Panel(d)), (std::vector<std::string>{"Ranger", "Trooper", "", ""}));
    // The columns are the allowed, team 0 and team 1 fields of the records above. Rows without a
    // name still have their three boxes with the stored values.
    const int want[4][3] = {{1, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
        {
            ASSERT_NE(Box(d, c, r), nullptr);
            EXPECT_EQ(Box(d, c, r)->GetCheck(), want[r][c]) << r << " " << c;
            float bx, by;
            Box(d, c, r)->GetGlobalPos(&bx, &by);
            float px, py;
            Panel(d)->GetGlobalPos(&px, &py);
            // Rows are spaced 20 units apart, measured from the panel rather than the screen.
            EXPECT_EQ(by - py, 20.0f * float(r));
        }
    // Each column has at least one box checked, such as row 0 for the no-team and Tango columns
    // and row 1 for SpecOps, so every header offers to clear.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Caption(d, 1214 + c), "None");
    Post(19, d);

    // A column with no box checked offers " All".
    SetModels({{1, 0, 1, 0}, {2, 0, 1, 0}});
    d = OpenModels();
    EXPECT_EQ(Caption(d, 1214), " All");
    EXPECT_EQ(Caption(d, 1215), "None");
    EXPECT_EQ(Caption(d, 1216), " All");
    // A toggle of 1 means the next press checks the column, which is the state shown as " All"
    // with its leading space.
    EXPECT_EQ(d->m_toggleAll[0], 1);
    EXPECT_EQ(d->m_toggleAll[2], 1);
}

TEST_F(Restrictions, ModelRuleMatchesTheQueueModel)
{
    // Four rows take 80 units and stay in view, so real clicks can reach them; sixty take 1200,
    // far more than the dialog's height, and test long chains of commands.
    for (int rows : {4, 60})
    {
        const unsigned seed = 5100u + unsigned(rows);
        // The seed is printed so that a failing run can be matched to its sequence. Adding or
        // removing a draw from rng changes every later step.
        std::printf("seed %u\n", seed);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> bit(0, 1), column(0, 2), op(0, 3);
        std::vector<std::array<int, 4>> records;
        tModelRule model;
        for (int r = 0; r < rows; ++r)
        {
            // The flags are independent random bits, so about a quarter of the rows start on both
            // teams. The dialog leaves such rows alone until a team command runs, and the model
            // has to do the same.
            records.push_back({r % 3, bit(rng), bit(rng), bit(rng)});
            model.rows.push_back({records.back()[1], records.back()[2], records.back()[3]});
        }
        SetModels(records);
        cPrjModelRestictions* d = OpenModels();
        // The model takes its starting toggles from the dialog, so this test checks how they
        // change. Their initial values are checked in ModelRowsFollowTheProfileRecords.
        for (int c = 0; c < 3; ++c)
            model.toggle[c] = d->m_toggleAll[c];
        std::uniform_int_distribution<int> row(0, rows - 1);
        for (int step = 0; step < 80; ++step)
        {
            std::string what;
            const int c = column(rng);
            if (op(rng) == 0)
            {
                // The same code goes to the dialog and into the model's queue, so both sides start
                // the step from the same command.
                Post(717 + c, d);
                model.queue.push_back(717 + c);
                what = "toggle " + std::to_string(c);
            }
            else
            {
                const int r = row(rng), v = bit(rng);
                cCheckButton* box = Box(d, c, r);
                ASSERT_NE(box, nullptr);
                if (rows == 4 && step % 2 == 0)
                {
                    // A player's click flips the box.
                    ClickWnd(box);
                    // The drawn value v is not used here: a click can only flip, so the expected
                    // value is the opposite of what the model holds before the step.
                    model.Set(size_t(r), c, 1 - model.rows[size_t(r)][size_t(c)]);
                }
                else
                {
                    // v may equal the present state. The box is still expected to post its
                    // command, which is why the model queues one in either case.
                    box->SetCheck(v);
                    MenuFrame();
                    model.Set(size_t(r), c, v);
                }
                what = "box " + std::to_string(r) + "," + std::to_string(c);
            }
            model.Run();
            SCOPED_TRACE(std::to_string(rows) + " rows, step " + std::to_string(step) + " " + what);
            // No choice of boxes may bring up a message or close the dialog; conflicts are settled
            // silently in the grid.
            ASSERT_EQ(m_menu->GetOpenCount(), 1);
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Box(d, k, r)->GetCheck(), model.rows[size_t(r)][size_t(k)])
                        << "row " << r << " column " << k;
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_EQ(d->m_toggleAll[k], model.toggle[k]) << k;
                EXPECT_EQ(Caption(d, 1214 + k), model.toggle[k] ? " All" : "None");
            }
            // A team box's change leaves no model on both teams.
            if (c != 0)
            {
                // This holds for the whole grid, not just the changed row, because the chain goes
                // on until a team command finds no double row. Column 0 is left out, since its
                // command never starts the rule and double rows from the random records may still
                // be there.
                for (int r = 0; r < rows; ++r)
                    ASSERT_FALSE(Box(d, 1, r)->GetCheck() && Box(d, 2, r)->GetCheck()) << r;
            }
        }
        Post(19, d);
    }
}

TEST_F(Restrictions, ModelAcceptStoresAndSavesOnlyWhenEveryColumnHasOne)
{
    SetModels({{1, 1, 1, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}});
    // The copy covers the whole multiplayer block, so the byte comparisons below also catch a
    // stray write to fields that have nothing to do with models.
    const tProfileMultiplayer before = g_profile->multiplayer;
    cPrjModelRestictions* d = OpenModels();
    // No Tango box: refused with a message, nothing stored, the dialog stays.
    Post(713, d);
    ASSERT_EQ(m_menu->GetOpenCount(), 2);
    auto* box = dynamic_cast<cPrjMessageBox*>(Top());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextsOf(box), (std::vector<std::string>{"Select at least one model for each team"}));
    EXPECT_EQ(memcmp(&before, &g_profile->multiplayer, sizeof before), 0);
    // 17 dismisses the message box only; the dialog under it must come back on top with its grid
    // still usable.
    Post(17, box);
    ASSERT_EQ(Top(), d);

    // Cancel after changes stores nothing.
    Box(d, 2, 1)->SetCheck(1);
    Post(18, d);
    EXPECT_EQ(m_menu->GetOpenCount(), 0);
    EXPECT_EQ(memcmp(&before, &g_profile->multiplayer, sizeof before), 0);

    // Enter accepts: both team boxes of a row stay as the profile had them when untouched.
    SetModels({{1, 1, 1, 1}, {2, 0, 0, 0}, {3, 1, 0, 0}});
    // Every column has a box here, so the accept goes through. The only change is in the no-team
    // column, whose command does not start the one-team rule, and that is why row 0 can keep both
    // its team boxes.
    d = OpenModels();
    Box(d, 0, 1)->SetCheck(1);
    MenuFrame();
    MenuTap(SDL_SCANCODE_RETURN);
    MenuPump();
    EXPECT_EQ(m_menu->GetOpenCount(), 0);
    const tModelRestriction* m = g_profile->multiplayer.modelRestrictions;
    EXPECT_EQ(m[0].allowed, 1);
    EXPECT_EQ(m[0].allowedTeam0, 1);
    EXPECT_EQ(m[0].allowedTeam1, 1);
    EXPECT_EQ(m[1].allowed, 1);
    EXPECT_EQ(m[2].allowedTeam1, 0);
    EXPECT_EQ(m[1].characterIndex, 2);
    // Saved to the profile's own file, which reads back the same.
    ASSERT_TRUE(g_profile->fileName[0]);
    // A fresh profile is loaded, so the values compared come from the file and not from memory.
    // The comparison spans the full array, including records past modelCount.
    cProfile reread;
    ASSERT_EQ(reread.Load(g_profile->fileName), 1);
    EXPECT_EQ(memcmp(&reread.multiplayer.modelRestrictions, m,
                     sizeof g_profile->multiplayer.modelRestrictions),
              0);
}

// --- the kit dialog ---

TEST_F(Restrictions, KitRowsAreTheKitWeaponsInWeaponOrder)
{
    tKitRestriction* kit = g_profile->multiplayer.kitRestrictions;
    // Only the SpecOps field varies, being 1 for odd indices. Weapon 1 has no row, so weapon 3
    // (Vest) supplies that column's single checked box, while Tango is full and no-team is empty.
    for (int w = 0; w < 5; ++w)
        kit[w] = {int32_t(w), 0, w % 2, 1};
    auto* d = new cPrjKitRestrictions(m_menu);
    d->CreateDlg();
    MenuFrame();
    cWndScroller* panel = dynamic_cast<cWndScroller*>(d->FindChildrenWithId(1203));
    ASSERT_NE(panel, nullptr);
    // The type 15 weapon between them has no row.
    EXPECT_EQ(TextsOf(panel), (std::vector<std::string>{"Kestrel (primary)", "Pike (sidearm)",
                                                        "Vest (armor)", "Flare (equipment)"}));
    // Grid row to weapon table index. The gap at 1 is Lantern, so from the second row on the row
    // number and the weapon index differ, and a dialog that mixed them up would fail.
    const int weapons[] = {0, 2, 3, 4};
    for (int c = 0; c < 3; ++c)
    {
        const std::vector<cWnd*> boxes = WithId(panel, 1200 + c);
        ASSERT_EQ(boxes.size(), 4u);
        for (int r = 0; r < 4; ++r)
        {
            const tKitRestriction& k = kit[weapons[r]];
            const int want = c == 0 ? k.allowed : c == 1 ? k.allowedTeam0 : k.allowedTeam1;
            EXPECT_EQ(static_cast<cCheckButton*>(boxes[size_t(r)])->GetCheck(), want) << r << c;
        }
    }
    float gx, gy;
    d->GetGlobalPos(&gx, &gy);
    // Integer division is intended: the offsets come to 17 and 44, the same place as the model
    // dialog.
    EXPECT_EQ(gx, float(int(640 - 606) / 2));
    EXPECT_EQ(gy, float(int(480 - 391) / 2));
    // The no-team column is all off: its header offers " All", the others "None".
    EXPECT_EQ(Caption(d, 1214), " All");
    EXPECT_EQ(Caption(d, 1215), "None");
    EXPECT_EQ(Caption(d, 1216), "None");
    // The header is pressed once by a real click and once by its command 717, and both must switch
    // the whole column and its caption.
    ClickWnd(d->FindChildrenWithId(1214));
    for (cWnd* b : WithId(panel, 1200))
        EXPECT_EQ(static_cast<cCheckButton*>(b)->GetCheck(), 1);
    EXPECT_EQ(Caption(d, 1214), "None");
    Post(717, d);
    for (cWnd* b : WithId(panel, 1200))
        EXPECT_EQ(static_cast<cCheckButton*>(b)->GetCheck(), 0);
    EXPECT_EQ(Caption(d, 1214), " All");
    // The SpecOps header clears its column; the others are left alone.
    Post(718, d);
    for (cWnd* b : WithId(panel, 1201))
        EXPECT_EQ(static_cast<cCheckButton*>(b)->GetCheck(), 0);
    // Vest starts on both teams here and Tango remains fully checked afterwards: the kit dialog
    // has no one-team rule.
    for (cWnd* b : WithId(panel, 1202))
        EXPECT_EQ(static_cast<cCheckButton*>(b)->GetCheck(), 1);
    EXPECT_EQ(Caption(d, 1215), " All");

    // Cancel stores nothing.
    tKitRestriction before[kProfileRestrictions];
    memcpy(before, kit, sizeof before);
    Post(18, d);
    EXPECT_EQ(m_menu->GetOpenCount(), 0);
    EXPECT_EQ(memcmp(before, kit, sizeof before), 0);
}

TEST_F(Restrictions, KitAcceptAsksAboutEmptyColumnsAndStoresByWeaponIndex)
{
    tKitRestriction* kit = g_profile->multiplayer.kitRestrictions;
    // The index is a bit mask of the empty columns: bit 0 no-team, bit 1 SpecOps, bit 2 Tango. So
    // 5, bits 0 and 2, is the Deathmatch and Tango text. The strings are compared exactly,
    // including the small d in the first one.
    const char* messages[8] = {
        nullptr,
        "No weapon available on deathmatch",
        "No weapon available on SpecOps",
        "No weapon available on Deathmatch and SpecOps",
        "No weapon available on Tango",
        "No weapon available on Deathmatch and Tango",
        "No weapon available on SpecOps and Tango",
        "No weapon available",
    };
    for (int empty = 0; empty < 8; ++empty)
    {
        SCOPED_TRACE("empty columns " + std::to_string(empty));
        for (int w = 0; w < 5; ++w)
            kit[w] = {int32_t(w), 1, 1, 1};
        kit[1] = {1, 7, 7, 7}; // the non-kit weapon's record is not the dialog's
        auto* d = new cPrjKitRestrictions(m_menu);
        d->CreateDlg();
        MenuFrame();
        cWndScroller* panel = dynamic_cast<cWndScroller*>(d->FindChildrenWithId(1203));
        // Row 1 (Pike) keeps only its no-team box; the empty columns lose every box.
        for (int c = 0; c < 3; ++c)
        {
            // With empty at 2, the no-team column becomes 1 1 1 1, SpecOps 0 0 0 0 and Tango 1 0 1
            // 1. A lone cleared box in row 1 must not count as an empty column, so only SpecOps is
            // named in the question.
            const std::vector<cWnd*> boxes = WithId(panel, 1200 + c);
            for (size_t r = 0; r < boxes.size(); ++r)
                static_cast<cCheckButton*>(boxes[r])->SetCheck(
                    (empty >> c) & 1 ? 0 : (r == 1 && c > 0 ? 0 : 1));
        }
        MenuFrame();
        MenuTap(SDL_SCANCODE_RETURN);
        MenuPump();
        if (empty == 0)
        {
            EXPECT_EQ(m_menu->GetOpenCount(), 0);
        }
        else
        {
            ASSERT_EQ(m_menu->GetOpenCount(), 2);
            EXPECT_EQ(TextsOf(Top()), (std::vector<std::string>{
                                          messages[empty], "Accept restrictions as they are?"}));
            // Pike's SpecOps box is cleared in all eight cases, so a 1 here can only be the value
            // set before the dialog opened.
            EXPECT_EQ(kit[2].allowedTeam0, 1) << "nothing stored before the answer";
            // No keeps the dialog open; Yes stores the grid as it is.
            Post(18, Top());
            ASSERT_EQ(Top(), d);
            // After the No, the accept command 712 is sent again and has to ask again; the refusal
            // must not be remembered as an answer.
            Post(712, d);
            ASSERT_EQ(m_menu->GetOpenCount(), 2);
            Post(17, Top());
            EXPECT_EQ(m_menu->GetOpenCount(), 0);
        }
        // The grid was set by row but is read back by weapon index. Storing row 1 at kit[1]
        // instead of kit[2] would overwrite the 7s checked below.
        const int weapons[] = {0, 2, 3, 4};
        for (int r = 0; r < 4; ++r)
        {
            const tKitRestriction& k = kit[weapons[r]];
            const int got[3] = {k.allowed, k.allowedTeam0, k.allowedTeam1};
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[c], (empty >> c) & 1 ? 0 : (r == 1 && c > 0 ? 0 : 1))
                    << "row " << r << " column " << c;
        }
        EXPECT_EQ(kit[1].allowed, 7);
        EXPECT_EQ(kit[1].allowedTeam1, 7);
        // Both ways of accepting, direct and after Yes, have to write the file, so it is read back
        // for each mask.
        cProfile reread;
        ASSERT_EQ(reread.Load(g_profile->fileName), 1);
        EXPECT_EQ(memcmp(reread.multiplayer.kitRestrictions, kit,
                         sizeof g_profile->multiplayer.kitRestrictions),
                  0);
    }
}

// --- the restrictions viewer ---

// A search answer's block: type byte, the four masks, a map name.
std::vector<uint8_t> Block(int type, const tRestrictions& masks)
{
    // The 93 bytes leave room for 64 bytes of masks from offset 29; a larger tRestrictions would
    // run past the end in the memcpy. The map name follows with its closing zero.
    std::vector<uint8_t> b(93, 0);
    b[1] = 1;
    b[4] = uint8_t(type);
    // This is the copy of the type that the viewer goes by: in ShortBlocksAndMissingServers a
    // block of 5 bytes, which has offset 4 but not 6, counts as no team game, while 7 bytes are
    // enough.
    b[6] = uint8_t(type);
    memcpy(b.data() + 29, &masks, sizeof masks);
    for (char ch : std::string("arena"))
        b.push_back(uint8_t(ch));
    b.push_back(0);
    return b;
}

class RestrictionsViewer : public Restrictions
{
protected:
    // The base setup comes first because m_under needs the menu it creates. m_under fills the
    // screen and gives the viewer a dialog to cover, so hiding and uncovering can be checked.
    void SetUp() override
    {
        Restrictions::SetUp();
        m_client = std::make_unique<cQVClient>();
        m_savedClient = g_client;
        g_client = m_client.get();
        m_under = new cPrjCoverable(m_menu);
        m_under->SetWnd(0, 0, 640, 480, 1053);
        m_under->ExecuteDlg(m_under);
    }
    // The base teardown goes first, so the open dialogs still find this client through g_client.
    // The old pointer is then restored before the client is destroyed.
    void TearDown() override
    {
        Restrictions::TearDown();
        g_client = m_savedClient;
        m_client.reset();
    }
    std::unique_ptr<cQVClient> m_client;
    cQVClient* m_savedClient = nullptr;
    cPrjCoverable* m_under = nullptr;
};

TEST_F(RestrictionsViewer, RowsShowTheServersMasksPerTeamOrForEverybody)
{
    const unsigned seed = 1520;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> word;
    struct tCase
    {
        int type;
        bool teams;
    };
    // Only types 3 and 4 get a column per team. The values 0, 255 and 32 check that an odd type
    // byte from a server falls back to the single column for everybody.
    const tCase cases[] = {{1, false}, {2, false},   {3, true},  {4, true},
                           {0, false}, {255, false}, {32, false}};
    int index = 0;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type));
        tRestrictions masks;
        for (auto& m : masks.masks)
            for (uint32_t& w : m)
                w = word(rng);
        tClientTestAccess::AddFoundServer(*m_client, "kestrel", 0x0100007Fu, 7778,
                                          Block(c.type, masks));
        auto* v = new cPrjRestrictionsViewer(m_under);
        // Found servers pile up in the client over the loop, so the growing index picks the one
        // just added.
        ASSERT_EQ(v->CreateDlg(index++), 1);
        MenuFrame();
        ASSERT_EQ(Top(), v);
        EXPECT_EQ(m_under->m_hidden, 1);
        EXPECT_EQ(v->m_teamGame, c.teams ? 1 : 0);
        // The two panels are told apart by child order: kit first, models second. The p index
        // below depends on it.
        std::vector<cWndScroller*> panels;
        for (cWnd* w = v->m_firstChild; w; w = w->m_nextSibling)
            if (auto* p = dynamic_cast<cWndScroller*>(w))
                panels.push_back(p);
        ASSERT_EQ(panels.size(), 2u);
        EXPECT_EQ(TextsOf(panels[0]),
                  (std::vector<std::string>{"Kestrel (primary)", "Pike (sidearm)", "Vest (armor)",
                                            "Flare (equipment)"}));
        // Odo, the one character of modeltype 1, gets no row, so the model rows stand for
        // character indices 1 to 3.
        EXPECT_EQ(TextsOf(panels[1]), (std::vector<std::string>{"Trooper", "Raider", "Ranger"}));
        const std::vector<int> rows[2] = {{0, 2, 3, 4}, {1, 2, 3}};
        for (int p = 0; p < 2; ++p)
        {
            const int ids[2] = {c.teams ? 1201 : 1200, 1202};
            const float xs[2] = {c.teams ? 350.0f : 230.0f, 470.0f};
            for (int b = 0; b < (c.teams ? 2 : 1); ++b)
            {
                const std::vector<cWnd*> boxes = WithId(panels[size_t(p)], ids[b]);
                ASSERT_EQ(boxes.size(), rows[p].size());
                for (size_t r = 0; r < boxes.size(); ++r)
                {
                    auto* box = static_cast<cCheckButton*>(boxes[r]);
                    // The masks are ordered kit SpecOps, kit Tango, model SpecOps, model Tango;
                    // without teams, b stays 0 and the single column shows the first of each pair.
                    // Bits count from the top of a word: index 3 is word 0 shifted right by 28,
                    // and index 32 would be the top bit of word 1.
                    const int n = rows[p][r], mask = 2 * p + b;
                    const bool want = (masks.masks[mask][n / 32] >> (31 - n % 32)) & 1u;
                    EXPECT_EQ(box->GetCheck(), want ? 1 : 0) << "panel " << p << " row " << r;
                    // State 3 is the disabled state, since the viewer only shows the server's
                    // settings.
                    EXPECT_EQ(box->m_state, 3);
                    float px, py, bx, by;
                    panels[size_t(p)]->GetGlobalPos(&px, &py);
                    box->GetGlobalPos(&bx, &by);
                    EXPECT_EQ(bx - px, xs[b]);
                    EXPECT_EQ(by - py, 20.0f * float(r));
                }
            }
            // The columns of the other layout must not exist at all, not merely be hidden.
            EXPECT_TRUE(WithId(panels[size_t(p)], c.teams ? 1200 : 1201).empty());
        }
        // A click on a disabled box changes nothing.
        cWnd* first = WithId(panels[0], c.teams ? 1201 : 1200)[0];
        const int before = static_cast<cCheckButton*>(first)->GetCheck();
        ClickWnd(first);
        EXPECT_EQ(static_cast<cCheckButton*>(first)->GetCheck(), before);
        // Escape closes it and uncovers the dialog under it.
        MenuTap(SDL_SCANCODE_ESCAPE);
        MenuPump();
        EXPECT_EQ(Top(), m_under);
        EXPECT_EQ(m_under->m_hidden, 0);
    }
}

TEST_F(RestrictionsViewer, ShortBlocksAndMissingServers)
{
    // With every mask bit set, a checked box means its byte arrived and an unchecked one that it
    // was cut off.
    tRestrictions all;
    memset(&all, 0xFF, sizeof all);
    std::vector<uint8_t> full = Block(3, all);
    // Cut inside the masks: the bits the block holds show, the rest read as unset.
    struct tCase
    {
        // The masks start at offset 29, so the fourth byte of the first word is at 32 and needs a
        // length of 33. At 32 bytes no kit row shows; at 33 all four do, because indices 0 to 4
        // lie in that one byte.
        size_t length;
        bool teams;
        int firstChecked; // kit rows checked under SpecOps, counted from the top
    };
    // Bit n is the top bit of word n / 32, and the words are little-endian: the first kit rows
    // arrive with the fourth byte of the first word.
    const tCase cases[] = {{0, false, 0}, {5, false, 0}, {7, true, 0}, {29, true, 0},
                           {32, true, 0}, {33, true, 4}, {93, true, 4}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        const tCase& c = cases[i];
        SCOPED_TRACE("length " + std::to_string(c.length));
        tClientTestAccess::AddFoundServer(
            *m_client, "short", 0x0100007Fu, 7778,
            std::vector<uint8_t>(full.begin(), full.begin() + long(c.length)));
        auto* v = new cPrjRestrictionsViewer(m_under);
        ASSERT_EQ(v->CreateDlg(int(i)), 1);
        EXPECT_EQ(v->m_teamGame, c.teams ? 1 : 0);
        int checked = 0;
        for (cWnd* w = v->m_firstChild; w; w = w->m_nextSibling)
            if (auto* p = dynamic_cast<cWndScroller*>(w))
            {
                for (cWnd* b : WithId(p, c.teams ? 1201 : 1200))
                    checked += static_cast<cCheckButton*>(b)->GetCheck();
                // Only the first scroller, the kit panel, is counted; the model rows come from
                // later masks.
                break;
            }
        EXPECT_EQ(checked, c.firstChecked);
        Post(711, v);
        EXPECT_EQ(Top(), m_under);
    }
    // Indexes that name no found server: nothing placed or registered, the dialog not covered.
    for (int index : {-1, 7, 1000})
    {
        auto* v = new cPrjRestrictionsViewer(m_under);
        EXPECT_EQ(v->CreateDlg(index), 0);
        EXPECT_EQ(m_menu->GetOpenCount(), 1);
        EXPECT_EQ(m_under->m_hidden, 0);
        // A dialog whose CreateDlg returned 0 was never registered with the menu, so it is the
        // test that has to delete it.
        delete v;
    }
}

// --- the address box ---

TEST_F(Restrictions, EnterIPRefusesBlankAddressesAndJoinsWhatWasTyped)
{
    memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
    auto* under = new cPrjCoverable(m_menu);
    under->SetWnd(0, 0, 640, 480, 1053);
    under->ExecuteDlg(under);
    struct tCase
    {
        const char* text;
        bool accepted;
    };
    // Only text that is empty or all blanks is refused. Leading blanks before an address are
    // accepted and must reach g_joinAddress unchanged, as the comparison with c.text requires.
    const tCase cases[] = {
        {"", false}, {"   ", false}, {"  10.0.0.7", true}, {"kestrel.lan", true}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        m_notingHost->m_codes.clear();
        g_startJoin = 0;
        // The other start flags are set to 1 beforehand, so an accepted address has to clear them
        // itself for their sum to come out as 0.
        g_startHost = g_startDemo = g_startSinglePlayer = 1;
        auto* box = new cPrjEnterIP(under);
        box->CreateDlg();
        MenuFrame();
        ASSERT_EQ(Top(), box);
        EXPECT_EQ(box->m_modal, 1);
        EXPECT_EQ(box->m_stayOnTop, 1);
        auto* line = dynamic_cast<cInputLine*>(box->FindChildrenWithId(1174));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(box->m_focus, line);
        line->SetText(c.text);
        Post(596, box);
        MenuFrame();
        if (c.accepted)
        {
            EXPECT_STREQ(g_joinAddress, c.text);
            EXPECT_EQ(g_startJoin, 1);
            EXPECT_EQ(g_startHost + g_startDemo + g_startSinglePlayer, 0);
            // The host must be told exactly once, with 151; a second post would make the vector
            // longer and fail.
            EXPECT_EQ(m_notingHost->m_codes, std::vector<int>{151});
            Post(19, box);
        }
        else
        {
            // The three are the covered dialog, the address box and the message on top of it.
            ASSERT_EQ(m_menu->GetOpenCount(), 3);
            EXPECT_EQ(TextsOf(Top()), std::vector<std::string>{"No IP was entered"});
            EXPECT_EQ(float(Top()->m_width), 377.0f);
            EXPECT_EQ(g_startJoin, 0);
            EXPECT_TRUE(m_notingHost->m_codes.empty());
            Post(17, Top());
            ASSERT_EQ(Top(), box);
            // Escape closes the box alone.
            MenuTap(SDL_SCANCODE_ESCAPE);
            MenuPump();
        }
        EXPECT_EQ(Top(), under);
    }
    // Typed: the entry takes 18 characters and no more; Enter is Ok.
    auto* box = new cPrjEnterIP(under);
    box->CreateDlg();
    MenuFrame();
    for (int i = 0; i < 20; ++i)
    {
        // Every fourth key is a period, so the twenty keys spell groups of three sevens. The first
        // 18 fill the entry, and the last seven and the last period are dropped.
        MenuTap(i % 4 == 3 ? SDL_SCANCODE_PERIOD : SDL_SCANCODE_7);
        MenuPump();
    }
    MenuTap(SDL_SCANCODE_RETURN);
    MenuPump();
    EXPECT_STREQ(g_joinAddress, "777.777.777.777.77");
    EXPECT_EQ(g_startJoin, 1);
    // The request is global, so it is cleared again lest a later test find a pending join.
    memset(&g_menuStartRequest, 0, sizeof g_menuStartRequest);
}

// --- the settings box ---

class ServerOptions : public Restrictions
{
protected:
    // Accept writes into the global g_mpGameTypes table, which the base fixture does not restore,
    // so it is reset here for the tests that follow.
    void TearDown() override
    {
        Restrictions::TearDown();
        ResetMPGameTypes();
    }
    cPrjServerOptions* Open(int index)
    {
        auto* d = new cPrjServerOptions(m_menu);
        d->CreateDlg(index);
        MenuFrame();
        return d;
    }
    // The rows sit inside panel 1213 and WithId looks at direct children only, so the panel is
    // found first. Labels, entries and check buttons alike are fetched through here, hence the
    // plain cWnd result.
    static cWnd* Item(cDialog* d, int id)
    {
        const std::vector<cWnd*> found = WithId(d->FindChildrenWithId(1213), id);
        return found.empty() ? nullptr : found[0];
    }
    // An entry that exists but is blank gives "", which the tests expect of disabled rows;
    // "(none)" keeps a missing entry from being taken for one.
    static std::string EntryText(cDialog* d, int id)
    {
        auto* line = dynamic_cast<cInputLine*>(Item(d, id));
        return line ? line->GetText() : "(none)";
    }
    // The text is set directly, without key presses. A missing entry is passed over here and shows
    // up when the stored values are compared.
    static void Type(cDialog* d, int id, int value)
    {
        if (auto* line = dynamic_cast<cInputLine*>(Item(d, id)))
            line->SetText(std::to_string(value).c_str());
    }
};

// One option as label and entry ids plus pointers to members: offered is the flag that opens the
// row, value the number behind it. The entry shows sign * value and stores sign * entry, so a team
// kill of -3 reads as 3.
struct tOptionRow
{
    int label, entry;
    int32_t tMPGameType::*offered;
    int32_t tMPGameType::*value;
    int sign;
};
const tOptionRow kOptionRowsOfTheTest[] = {
    {1205, 1193, &tMPGameType::m_hasRounds, &tMPGameType::m_rounds, 1},
    {1206, 1186, &tMPGameType::m_hasKillScore, &tMPGameType::m_killScore, 1},
    {1207, 1187, &tMPGameType::m_hasTeamKillScore, &tMPGameType::m_teamKillScore, -1},
    {1208, 1188, &tMPGameType::m_hasOtherKillScore, &tMPGameType::m_otherKillScore, 1},
    {1209, 1189, &tMPGameType::m_hasPlayerCaptureScore, &tMPGameType::m_playerCaptureScore, 1},
    {1210, 1190, &tMPGameType::m_hasPlayerReturnScore, &tMPGameType::m_playerReturnScore, 1},
    {1211, 1191, &tMPGameType::m_hasTeamCaptureScore, &tMPGameType::m_teamCaptureScore, 1},
    {1212, 1192, &tMPGameType::m_hasTeamReturnScore, &tMPGameType::m_teamReturnScore, 1},
};

TEST_F(ServerOptions, EachDefinitionShowsItsRowsAndAcceptStoresTheEdits)
{
    const unsigned seed = 1420;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> digits(0, 99);
    for (int index = 0; index < 4; ++index)
    {
        const tMPGameType shown = g_profile->multiplayer.gameDefinitions[index];
        SCOPED_TRACE(shown.m_name);
        cPrjServerOptions* d = Open(index);
        ASSERT_EQ(Top(), d);
        float gx, gy;
        d->GetGlobalPos(&gx, &gy);
        EXPECT_EQ(gx, 48.0f);
        EXPECT_EQ(gy, 9.0f);
        // Type 4 is the capture game; it uses the first row for m_captureLimit where the others
        // use m_killLimit.
        const bool capture = shown.m_type == 4;
        EXPECT_EQ(TextsOf(d->FindChildrenWithId(1213))[0],
                  capture ? "Capture limit" : "Kills limit");
        EXPECT_EQ(EntryText(d, 1169),
                  std::to_string(capture ? shown.m_captureLimit : shown.m_killLimit));
        for (const tOptionRow& row : kOptionRowsOfTheTest)
        {
            const bool offered = shown.*row.offered != 0;
            auto* label = dynamic_cast<cStaticText*>(Item(d, row.label));
            ASSERT_NE(label, nullptr) << row.label;
            EXPECT_EQ(label->m_textColor, offered ? 0xFF989D69u : 0xFF6B6762u) << row.label;
            // Both sides are booleans: the entry must be disabled exactly when the game type does
            // not offer the option.
            EXPECT_EQ(Item(d, row.entry)->m_state == 3, !offered) << row.entry;
            EXPECT_EQ(EntryText(d, row.entry),
                      offered ? std::to_string(row.sign * (shown.*row.value)) : "")
                << row.entry;
        }
        EXPECT_EQ(EntryText(d, 1185), std::to_string(-shown.m_suicideScore));
        // Two conditions open the respawn entry. A type that has the limit but does not use it
        // leaves the check button 1170 enabled, with entry 1171 disabled and blank.
        const bool respawns = shown.m_hasRespawnLimit && shown.m_useRespawnLimit;
        EXPECT_EQ(Item(d, 1170)->m_state == 3, !shown.m_hasRespawnLimit);
        EXPECT_EQ(Item(d, 1171)->m_state == 3, !respawns);
        EXPECT_EQ(EntryText(d, 1171), respawns ? std::to_string(shown.m_respawnLimit) : "");

        // Edits: every open entry gets a number, the time limit is switched off.
        tMPGameType want = shown;
        const int limit = digits(rng);
        Type(d, 1169, limit);
        (capture ? want.m_captureLimit : want.m_killLimit) = limit;
        for (const tOptionRow& row : kOptionRowsOfTheTest)
            if (shown.*row.offered)
            {
                const int v = digits(rng);
                Type(d, row.entry, v);
                want.*row.value = row.sign * v;
            }
        const int suicide = digits(rng);
        Type(d, 1185, suicide);
        want.m_suicideScore = -suicide;
        if (shown.m_hasTimeLimit)
        {
            static_cast<cCheckButton*>(Item(d, 1172))->SetCheck(0);
            MenuFrame();
            EXPECT_EQ(Item(d, 1173)->m_state, 3);
            EXPECT_EQ(EntryText(d, 1173), "");
            want.m_useTimeLimit = 0; // the minutes are kept as they were
        }
        static_cast<cCheckButton*>(Item(d, 1196))->SetCheck(!shown.m_bulletImpactFx);
        want.m_bulletImpactFx = !shown.m_bulletImpactFx;
        // Default puts the presets back in the widgets only; Cancel then stores nothing.
        Post(720, d);
        // Entries from 4 up in g_mpGameTypes hold the presets, and those below 4 the live settings
        // that Accept replaces, so definition 1 takes its defaults from entry 5.
        EXPECT_EQ(EntryText(d, 1169),
                  std::to_string(capture ? g_mpGameTypes[4 + index].m_captureLimit
                                         : g_mpGameTypes[4 + index].m_killLimit));
        EXPECT_EQ(EntryText(d, 1185), std::to_string(-g_mpGameTypes[4 + index].m_suicideScore));
        Post(18, d);
        EXPECT_EQ(memcmp(&g_profile->multiplayer.gameDefinitions[index], &shown, sizeof shown), 0);

        // Again, and Accept.
        d = Open(index);
        Type(d, 1169, limit);
        // Multiplying by the sign again gives back the typed number: a want of -5 for the team
        // kill is entered as 5.
        for (const tOptionRow& row : kOptionRowsOfTheTest)
            if (shown.*row.offered)
                Type(d, row.entry, row.sign * (want.*row.value));
        Type(d, 1185, suicide);
        if (shown.m_hasTimeLimit)
        {
            static_cast<cCheckButton*>(Item(d, 1172))->SetCheck(0);
            MenuFrame();
        }
        static_cast<cCheckButton*>(Item(d, 1196))->SetCheck(!shown.m_bulletImpactFx);
        Post(595, d);
        EXPECT_EQ(m_menu->GetOpenCount(), 0);
        const tMPGameType& live = g_mpGameTypes[index];
        const tMPGameType& kept = g_profile->multiplayer.gameDefinitions[index];
        // Accept has to write the same bytes to the live table and the profile, so the two cannot
        // drift apart. The checks on live below therefore hold for the profile as well.
        EXPECT_EQ(memcmp(&live, &kept, sizeof live), 0);
        EXPECT_EQ(live.m_killLimit, want.m_killLimit);
        EXPECT_EQ(live.m_captureLimit, want.m_captureLimit);
        EXPECT_EQ(live.m_useTimeLimit, want.m_useTimeLimit);
        EXPECT_EQ(live.m_timeLimit, shown.m_timeLimit);
        EXPECT_EQ(live.m_suicideScore, want.m_suicideScore);
        EXPECT_EQ(live.m_bulletImpactFx, want.m_bulletImpactFx);
        // Rows that are not offered are compared too: their entries are blank, yet the stored
        // numbers must survive and not turn into 0.
        for (const tOptionRow& row : kOptionRowsOfTheTest)
            EXPECT_EQ(live.*row.value, want.*row.value) << row.entry;
    }
}

TEST_F(ServerOptions, ThePartsNamedValues)
{
    // Deathmatch: "Kills limit" 30 and no respawns; Capture The Flag: "Capture limit" 8 (as the
    // presets give them); a team kill of -3 shows 3 and an entry of 5 stores -5.
    cPrjServerOptions* d = Open(0);
    EXPECT_EQ(EntryText(d, 1169), "30");
    EXPECT_EQ(static_cast<cCheckButton*>(Item(d, 1170))->GetCheck(), 0);
    Post(18, d);
    d = Open(2);
    EXPECT_EQ(TextsOf(d->FindChildrenWithId(1213))[0], "Capture limit");
    EXPECT_EQ(EntryText(d, 1169), "8");
    Post(18, d);
    // The profile is changed before the dialog opens, because the entries are filled from it then.
    g_profile->multiplayer.gameDefinitions[1].m_teamKillScore = -3;
    d = Open(1);
    EXPECT_EQ(EntryText(d, 1187), "3");
    Type(d, 1187, 5);
    Post(595, d);
    EXPECT_EQ(g_mpGameTypes[1].m_teamKillScore, -5);
    // Switching the time limit back on shows the profile's minutes.
    d = Open(1);
    auto* time = static_cast<cCheckButton*>(Item(d, 1172));
    // Switching off blanks the entry, so the minutes shown after switching on again cannot come
    // from the old text; they must be read back from the profile.
    time->SetCheck(0);
    MenuFrame();
    time->SetCheck(1);
    MenuFrame();
    EXPECT_EQ(Item(d, 1173)->m_state, 0);
    EXPECT_EQ(EntryText(d, 1173),
              std::to_string(g_profile->multiplayer.gameDefinitions[1].m_timeLimit));
}
} // namespace
