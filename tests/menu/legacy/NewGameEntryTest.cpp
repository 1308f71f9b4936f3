// The new career box on the test host with real input: the preselected difficulty of both forms,
// a career made with the typed name and the chosen difficulty (553 to the parent), a blank name
// refused, Cancel, and a branch whose source is out of range, which changes nothing.
#include "DialogSupport.h"
#include "menu/Profile.h"
#include "menu/legacy/DlgConfirmationInput.h"
#include "menu/legacy/MessageBox.h"
#include "ui/CheckButton.h"
#include "ui/Group.h"

#include <algorithm>

using namespace legacytest;

namespace
{
class NewGameEntry : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_saved = g_profile;
        g_profile = &m_profile;
        m_profile.CreateNewGame("Autumn");
        m_profile.games[0]->difficulty = 1;
        m_profile.CreateNewGame("Beacon");
        m_profile.games[1]->difficulty = 4;
    }
    void TearDown() override
    {
        g_profile = m_saved;
        DialogFixture::TearDown();
    }
    cDlgConfirmationInput* Open(int mode)
    {
        m_owner = OpenRecording();
        const char* kTraceName = "NewGameEntry::Open";
        cDlgConfirmationInput* box = SNEW cDlgConfirmationInput(m_owner);
        box->CreateDlg(mode);
        Commands();
        return box;
    }
    static int Active(cDlgConfirmationInput* box)
    {
        auto* group =
            static_cast<cGroup*>(box->FindChildrenWithId(cDlgConfirmationInput::kGroupId));
        return group->GetActive() ? group->IndexOf(group->GetActive()) : -1;
    }
    cWnd* Line(cDialog* box)
    {
        for (cWnd* c = box->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == WND_INPUTLINE)
                return c;
        return nullptr;
    }
    int Heard(int code) const
    {
        return int(std::count(m_owner->m_received.begin(), m_owner->m_received.end(), code));
    }
    cProfile m_profile;
    cProfile* m_saved = nullptr;
    cRecordingDialog* m_owner = nullptr;
};
} // namespace

// A new career preselects Normal; a branch the current career's difficulty (Hard here).
TEST_F(NewGameEntry, PreselectedDifficulty)
{
    cDlgConfirmationInput* box = Open(0);
    EXPECT_EQ(Active(box), 1);
    EXPECT_NE(Texts(box).find("New Game"), std::string::npos);
    Press(box, "Cancel");
    box = Open(1);
    EXPECT_EQ(Active(box), 2);
    EXPECT_NE(Texts(box).find("Branch Game"), std::string::npos);
    m_profile.games[1]->difficulty = 3; // none of the three: nothing active
    Press(box, "Cancel");
    EXPECT_EQ(Active(Open(1)), -1);
}

// The typed name and the clicked difficulty make the new current career; the parent hears 553.
// A branch takes the box's difficulty, not the source's.
TEST_F(NewGameEntry, CareerMadeWithNameAndDifficulty)
{
    struct tCase
    {
        int mode;
        const char* name;
        int click; // difficulty button to click, -1 keep the preselection
        int difficulty;
    };
    for (tCase c : {tCase{0, "acorn", 2, 4}, tCase{0, " b ", -1, 2}, tCase{1, "ripple", 0, 1}})
    {
        SCOPED_TRACE(c.name);
        const int before = m_profile.gameCount;
        cDlgConfirmationInput* box = Open(c.mode);
        if (c.mode == 1)
            box->SetSelectedItems(0, 3);
        TypeInto(Line(box), c.name);
        if (c.click >= 0)
            ClickAt(box->FindChildrenWithId(cDlgConfirmationInput::kEasyId + c.click));
        Press(box, "Ok");
        EXPECT_EQ(Top(), m_owner);
        ASSERT_EQ(m_profile.gameCount, before + 1);
        EXPECT_EQ(m_profile.currentGame, before);
        EXPECT_STREQ(m_profile.games[before]->name, c.name);
        EXPECT_EQ(m_profile.games[before]->difficulty, c.difficulty);
        EXPECT_EQ(Heard(553), 1);
    }
    EXPECT_EQ(m_profile.games[0]->difficulty, 1);
    EXPECT_EQ(m_profile.games[1]->difficulty, 4);
}

// A branch from a career the profile does not have makes nothing: the careers keep their
// difficulties and the parent hears nothing.
TEST_F(NewGameEntry, BranchThatMakesNothingChangesNothing)
{
    cDlgConfirmationInput* box = Open(1);
    box->SetSelectedItems(5, 2);
    TypeInto(Line(box), "thistle");
    ClickAt(box->FindChildrenWithId(cDlgConfirmationInput::kEasyId));
    Press(box, "Ok");
    EXPECT_EQ(Top(), m_owner);
    EXPECT_EQ(m_profile.gameCount, 2);
    EXPECT_EQ(m_profile.currentGame, 1);
    EXPECT_EQ(m_profile.games[0]->difficulty, 1);
    EXPECT_EQ(m_profile.games[1]->difficulty, 4);
    EXPECT_EQ(Heard(553), 0);
}

// A name of spaces is refused with the message over the box's parent; Cancel after typing a name
// changes nothing.
TEST_F(NewGameEntry, BlankNameAndCancel)
{
    cDlgConfirmationInput* box = Open(0);
    TypeInto(Line(box), "   ");
    Press(box, "Ok");
    cDialog* message = Top();
    ASSERT_NE(dynamic_cast<cMessageBox*>(message), nullptr);
    EXPECT_EQ(message->m_parent.Get(), m_owner);
    EXPECT_NE(Texts(message).find("Write a name first"), std::string::npos);
    Press(message, "Ok");
    EXPECT_EQ(Top(), box);
    TypeInto(Line(box), "lantern");
    Press(box, "Cancel");
    EXPECT_EQ(Top(), m_owner);
    EXPECT_EQ(m_profile.gameCount, 2);
    EXPECT_EQ(Heard(553), 0);
}
