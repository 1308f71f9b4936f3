// The team-command side of the HUD: the selection of agents and the voice lines, played as
// speakers on the real sound interface with the C library's seeded generator.
#include "HudTestSupport.h"
#include "platform/Crt.h"
#include "render/Font.h"
#include "sound/QVSoundInterface.h"
#include "sound/SoundInterface.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hudtest;

namespace
{
// Each test here works on a new HUD whose agent lists are written directly, four team agents with
// ids 101 to 104 and two static agents with 900 and 901. The selection test turns page commands
// into those ids, the voice test reads the speakers after SpeakCommand, and the two page tests
// check the text and command number of each line.
class HudCommands : public cHudTest
{
protected:
    void SetUp() override
    {
        m_hud = MakeHud();
        const int ids[4] = {101, 102, 103, 104};
        // An id is never equal to its list position (101 sits at 0), so a position stored in place
        // of an id shows up in the selection.
        for (int i = 0; i < 4; ++i)
        {
            snprintf(m_hud->m_protection[i].m_name, sizeof m_hud->m_protection[i].m_name,
                     "Agent %d", i);
            m_hud->m_protection[i].m_id = ids[i];
        }
        m_hud->m_nProtection = 4;
        m_hud->m_static[0].m_id = 900;
        m_hud->m_static[1].m_id = 901;
        // The count ends the static list at index 1. Command 93, which would be index 2, depends
        // on it to be turned down.
        m_hud->m_nStatic = 2;
    }
    // Copies only the first m_nSelected entries, in the order they were added.
    std::vector<int> Selected() const
    {
        return std::vector<int>(m_hud->m_selected, m_hud->m_selected + m_hud->m_nSelected);
    }

    std::unique_ptr<cHud> m_hud;
};
} // namespace

TEST_F(HudCommands, SelectionAppendsUnlessPresent)
{
    cHud& hud = *m_hud;
    // A team page command maps to the list index command - 21: 22 is index 1 (id 102), 24 is index
    // 3 (id 104), and 25 is index 4, equal to the count and so refused.
    EXPECT_EQ(hud.AddSelectedFromProtection(20), 0); // the page's cancel line
    EXPECT_EQ(hud.AddSelectedFromProtection(25), 0); // past the list
    EXPECT_EQ(hud.AddSelectedFromProtection(22), 1);
    // Adding an agent already selected still returns 1, but the list does not grow.
    EXPECT_EQ(hud.AddSelectedFromProtection(22), 1);
    EXPECT_EQ(hud.AddSelectedFromProtection(24), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{102, 104}));
    // The static page counts from 91 in the same way: 92 gives index 1, id 901, while 90 is its
    // cancel line.
    EXPECT_EQ(hud.AddSelectedFromStatic(90), 0);
    EXPECT_EQ(hud.AddSelectedFromStatic(93), 0);
    EXPECT_EQ(hud.AddSelectedFromStatic(92), 1);
    // Here the argument is the id itself, not a page command, so 102 is recognised as the agent
    // added through command 22.
    EXPECT_EQ(hud.AddSelectedFromYou(7), 1);
    EXPECT_EQ(hud.AddSelectedFromYou(102), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{102, 104, 901, 7}));
    // Selecting the team replaces the selection: 901 and 7 are gone, and the ids follow the order
    // of the team list.
    hud.SelectAllTeam();
    EXPECT_EQ(Selected(), (std::vector<int>{101, 102, 103, 104}));
    // Beyond 16 ids the selection is full.
    for (int id = 0; id < 40; ++id)
        hud.AddSelectedFromYou(1000 + id);
    // The four team ids leave room for twelve more, 1000 to 1011. The calls after that change
    // nothing, so the last slot holds 1011.
    EXPECT_EQ(hud.m_nSelected, 16);
    EXPECT_EQ(hud.m_selected[15], 1011);
    hud.ClearSelected();
    EXPECT_EQ(hud.m_nSelected, 0);
    // Clearing resets the slots themselves to -1 as well as the count.
    for (int id : hud.m_selected)
        EXPECT_EQ(id, -1);
}

TEST_F(HudCommands, VoiceLinesFollowTheSeededGenerator)
{
    cSoundScope sound;
    cLogLines log;
    // Six of these commands draw a number (2, 3, 3, 2, 2, 3). 7 and 0 have no voice line and are
    // mixed in so that a stray draw for them would shift the later choices.
    const int commands[] = {2, 3, 1, 3, 2, 4, 5, 6, 11, 7, 0, 2, 3};
    const unsigned seed = 12345;
    // The expected files: only commands 2 and 3 draw, in order.
    crt_srand(seed);
    std::vector<std::string> expected;
    for (int command : commands)
    {
        static const char* const come[3] = {"Sound\\Hud\\COME_WITH_ME_c_mon.wav",
                                            "Sound\\Hud\\COME_WITH_ME_come.wav",
                                            "Sound\\Hud\\COME_WITH_ME_follow.wav"};
        switch (command)
        {
        case 1:
            expected.push_back("Sound\\Hud\\WAIT_HERE.wav");
            break;
        case 2:
            // One draw chooses between two files: even is GO_THERE, odd is GO_LOCATION.
            expected.push_back(crt_rand() % 2 == 0 ? "Sound\\Hud\\GO_THERE.wav"
                                                   : "Sound\\Hud\\GO_LOCATION.wav");
            break;
        case 3:
            expected.push_back(come[crt_rand() % 3]);
            break;
        case 4:
            expected.push_back("Sound\\Hud\\HOLD_hold.wav");
            break;
        case 5:
            expected.push_back("Sound\\Hud\\REPORT_status.wav");
            break;
        case 6:
            expected.push_back("Sound\\Hud\\ATTACK_THIS_PERSON.wav");
            break;
        case 11:
            expected.push_back("Sound\\Hud\\WATCH_THIS_DIRECTION.wav");
            break;
        default:
            expected.push_back("");
            break;
        }
    }
    // The seventh number of the sequence, which must be the next one left once the HUD has made
    // its six draws.
    const int afterAll = crt_rand();

    // Restarts the sequence for the HUD. Any draw between this line and the loop would shift all
    // the expected files.
    srand(seed);
    int lastId = 0;
    for (size_t i = 0; i < std::size(commands); ++i)
    {
        SCOPED_TRACE("command " + std::to_string(commands[i]));
        m_hud->SpeakCommand(commands[i]);
        // The newest speaker holds the voice, played with priority 254, not 3D.
        int newest = -1;
        // Looks for the highest id rather than the last slot, since a slot's position does not
        // tell when its speaker started. A speaker with m_sound -1 is passed over.
        for (int k = 0; k < cSoundInterface::kMaxSpeakers; ++k)
            if (sound.m_si->Speaker(k).m_sound != -1 &&
                (newest == -1 || sound.m_si->Speaker(k).m_id > sound.m_si->Speaker(newest).m_id))
                newest = k;
        if (expected[i].empty())
        {
            // The empty name: the sound interface finds no file and logs it; its slot has no
            // sound of the driver to play.
            EXPECT_TRUE(log.Has("File  not found"));
            if (newest != -1 && sound.m_si->Speaker(newest).m_id > lastId)
            {
                // A speaker made for the empty name uses up an id too, so lastId moves on and the
                // next command must exceed it.
                lastId = sound.m_si->Speaker(newest).m_id;
                const tSoundSlot* slot = sound.m_si->Slot(sound.m_si->Speaker(newest).m_sound);
                EXPECT_TRUE(!slot || slot->m_handle == -1);
            }
            continue;
        }
        ASSERT_NE(newest, -1);
        const tSpeaker& speaker = sound.m_si->Speaker(newest);
        // A strictly greater id proves that this command started a speaker of its own. Without it,
        // an earlier speaker with the same file could pass for the new one.
        EXPECT_GT(speaker.m_id, lastId);
        lastId = speaker.m_id;
        EXPECT_STREQ(speaker.m_name, expected[i].c_str());
        const tSoundSlot* slot = sound.m_si->Slot(speaker.m_sound);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->m_priority, 254);
        EXPECT_EQ(slot->m_is3D, 0);
        // The start is still pending because the test runs no sound update after the command.
        EXPECT_NE(slot->m_flags & SLOT_START_PENDING, 0);
    }
    // The generator was drawn exactly as often as the choices need.
    EXPECT_EQ(rand(), afterAll);
}

TEST_F(HudCommands, TheFixedPagesHoldTheirTextsAndCommands)
{
    struct tLine
    {
        const char* text;
        int command;
    };
    // The position in this list is the page number. Pages 2 and 3 are empty here because
    // FillAgentPage writes them from the agent lists, and the loop below skips them. Within a
    // fixed page the commands run on by one from the first line, the cancel line taking the last
    // number.
    const std::vector<std::vector<tLine>> pages = {
        {{"1. Team", 1},
         {"2. Agent", 2},
         {"3. Static Agent", 3},
         {"4. You", 4},
         {"5. Get down", 5},
         {"TAB Cancel", 6}},
        {{"1. Wait here", 11},
         {"2. Go to location", 12},
         {"3. Follow me", 13},
         {"4. Attack person", 14},
         {"5. Watch direction", 15},
         {"6. Hold Fire", 16},
         {"7. Report status", 17},
         {"TAB Cancel", 18}},
        {},
        {},
        {{"1. Wait here", 81},
         {"2. Go to location", 82},
         {"3. Follow me", 83},
         {"4. Attack person", 84},
         {"5. Watch direction", 85},
         {"6. ...and Agent", 86},
         {"7. Hold Fire", 87},
         {"8. Report status", 88},
         {"TAB Cancel", 89}},
        {{"1. Wait here", 41},
         {"2. Go to location", 42},
         {"3. Follow me", 43},
         {"4. Attack person", 44},
         {"5. Watch direction", 45},
         {"6. ...and You", 46},
         {"7. Hold Fire", 47},
         {"8. Report status", 48},
         {"TAB Cancel", 49}},
        {{"1. Wait here", 61},
         {"2. Go to location", 62},
         {"3. Follow me", 63},
         {"4. Follow agent", 64},
         {"5. Crouch On/Off", 65},
         {"TAB Cancel", 66}},
        {{"1. Wait here", 71},
         {"2. Go to location", 72},
         {"3. Follow me", 73},
         {"4. Attack person", 74},
         {"5. Watch direction", 75},
         {"6. ...and Agent", 76},
         {"7. Hold Fire", 77},
         {"8. Report status", 78},
         {"TAB Cancel", 79}},
    };
    m_hud->FillFixedPages();
    for (size_t p = 0; p < pages.size(); ++p)
    {
        if (pages[p].empty())
            continue;
        const tCommandPage& page = m_hud->m_pages[p];
        // The count is asserted because the loop below indexes the lines by it.
        ASSERT_EQ(page.m_lineCount, int(pages[p].size())) << "page " << p;
        for (size_t i = 0; i < pages[p].size(); ++i)
        {
            EXPECT_STREQ(page.m_lines[i].m_text, pages[p][i].text) << "page " << p;
            EXPECT_EQ(page.m_lines[i].m_command, pages[p][i].command) << "page " << p;
        }
    }
}

TEST_F(HudCommands, AgentPagesTakeFifteenAgentsAndTheCancelLine)
{
    // One agent more than the page holds: the sixteenth line goes to the cancel entry, so agent 15
    // is left out.
    tAgentListEntry list[16];
    for (int i = 0; i < 16; ++i)
    {
        memset(list[i].m_name, 'a' + i, 127);
        list[i].m_name[127] = 0;
        list[i].m_id = i;
    }
    strcpy(list[0].m_name, "Short");
    m_hud->FillAgentPage(2, list, 16, 21, 20);
    const tCommandPage& page = m_hud->m_pages[2];
    ASSERT_EQ(page.m_lineCount, 16);
    EXPECT_STREQ(page.m_lines[0].m_text, "1. Short");
    EXPECT_EQ(page.m_lines[0].m_command, 21);
    EXPECT_EQ(strlen(page.m_lines[14].m_text), 127u);
    EXPECT_EQ(std::string(page.m_lines[14].m_text, 4), "15. ");
    EXPECT_EQ(page.m_lines[14].m_command, 35);
    EXPECT_STREQ(page.m_lines[15].m_text, "TAB Cancel");
    EXPECT_EQ(page.m_lines[15].m_command, 20);
    // Measured at scale 0.7.
    cFont& font = *m_hud->m_pFont;
    // Filling the page leaves the font at the scale it measured with, and the widths below rely on
    // that.
    EXPECT_EQ(font.m_fScaleX, 0.7f);
    float widest = 0.0f;
    for (int i = 0; i < 16; ++i)
        widest = std::max(widest, font.GetTextWidth(page.m_lines[i].m_text));
    EXPECT_EQ(page.m_widest, widest);
    // The static page: commands from 91, cancel 90; an empty list leaves the cancel line alone.
    m_hud->FillAgentPage(3, list, 2, 91, 90);
    // Two agents take 91 and 92, and the cancel line follows directly at index 2.
    EXPECT_EQ(m_hud->m_pages[3].m_lines[1].m_command, 92);
    EXPECT_EQ(m_hud->m_pages[3].m_lines[2].m_command, 90);
    m_hud->FillAgentPage(3, list, 0, 91, 90);
    EXPECT_EQ(m_hud->m_pages[3].m_lineCount, 1);
    EXPECT_EQ(m_hud->m_pages[3].m_widest, font.GetTextWidth("TAB Cancel"));
}
