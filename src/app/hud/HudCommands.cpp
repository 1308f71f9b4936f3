// The team-command pages of single-player missions, the agent lists they are built from and
// the selection of agents a command goes to.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "game/server/QVServer.h"
#include "objects/ai/ObjAgent.h"
#include "objects/ai/ObjTeam.h"
#include "platform/Crt.h"
#include "render/Font.h"
#include "sound/QVSoundInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Builds the eight squad-menu pages as lines of text with a number, keeps the agent lists behind
// pages 2 and 3, and sends an order with its voice line to the agents selected. InitCommands fills
// the pages before they are drawn or picked from; PickCommandLine then reads a line's number as a
// page, a list entry or an order. Ids gather in m_selected until SendCommandToSelected hands them
// to the server's team and empties the selection. The font's scale is shared state: page widths
// are measured at 0.7 and multiplied by the screen scale when drawn.
const char* const kComeWithMe[3] = {"Sound\\Hud\\COME_WITH_ME_c_mon.wav",
                                    "Sound\\Hud\\COME_WITH_ME_come.wav",
                                    "Sound\\Hud\\COME_WITH_ME_follow.wav"};

// The voice line of a team command. Only the commands with a choice draw a random number, so a
// seeded sequence stays the same whatever else was sent.
const char* CommandVoice(int command)
{
    // These are the team's command numbers, not the numbers in the page tables: 11 here is the
    // order to watch a direction, while 11 in kPage1 is the line "Wait here", which OrderOfLine
    // first turns into an order.
    switch (command)
    {
    case 1:
        return "Sound\\Hud\\WAIT_HERE.wav";
    case 2:
        return rand() % 2 == 0 ? "Sound\\Hud\\GO_THERE.wav" : "Sound\\Hud\\GO_LOCATION.wav";
    case 3:
        return kComeWithMe[rand() % 3];
    case 4:
        return "Sound\\Hud\\HOLD_hold.wav";
    case 5:
        return "Sound\\Hud\\REPORT_status.wav";
    case 6:
        return "Sound\\Hud\\ATTACK_THIS_PERSON.wav";
    case 11:
        return "Sound\\Hud\\WATCH_THIS_DIRECTION.wav";
    default:
        return "";
    }
}
// The fixed pages: each line's text and command number.
struct tPageLine
{
    const char* m_text;
    int m_command;
};
const tPageLine kPage0[] = {{"1. Team", 1}, {"2. Agent", 2},    {"3. Static Agent", 3},
                            {"4. You", 4},  {"5. Get down", 5}, {"TAB Cancel", 6}};
const tPageLine kPage1[] = {{"1. Wait here", 11},       {"2. Go to location", 12},
                            {"3. Follow me", 13},       {"4. Attack person", 14},
                            {"5. Watch direction", 15}, {"6. Hold Fire", 16},
                            {"7. Report status", 17},   {"TAB Cancel", 18}};
const tPageLine kPage4[] = {
    {"1. Wait here", 81},     {"2. Go to location", 82},  {"3. Follow me", 83},
    {"4. Attack person", 84}, {"5. Watch direction", 85}, {"6. ...and Agent", 86},
    {"7. Hold Fire", 87},     {"8. Report status", 88},   {"TAB Cancel", 89}};
const tPageLine kPage5[] = {
    {"1. Wait here", 41},     {"2. Go to location", 42},  {"3. Follow me", 43},
    {"4. Attack person", 44}, {"5. Watch direction", 45}, {"6. ...and You", 46},
    {"7. Hold Fire", 47},     {"8. Report status", 48},   {"TAB Cancel", 49}};
const tPageLine kPage6[] = {{"1. Wait here", 61},     {"2. Go to location", 62},
                            {"3. Follow me", 63},     {"4. Follow agent", 64},
                            {"5. Crouch On/Off", 65}, {"TAB Cancel", 66}};
const tPageLine kPage7[] = {
    {"1. Wait here", 71},     {"2. Go to location", 72},  {"3. Follow me", 73},
    {"4. Attack person", 74}, {"5. Watch direction", 75}, {"6. ...and Agent", 76},
    {"7. Hold Fire", 77},     {"8. Report status", 78},   {"TAB Cancel", 79}};

// N comes from the array itself, so the line count, cancel line included, follows the table. A
// table longer than a page stops the build instead of writing past m_lines.
template <size_t N> void FillPage(tCommandPage& page, const tPageLine (&lines)[N])
{
    static_assert(N <= HUD_PAGE_LINES);
    page.m_lineCount = int(N);
    for (size_t i = 0; i < N; ++i)
    {
        snprintf(page.m_lines[i].m_text, sizeof page.m_lines[i].m_text, "%s", lines[i].m_text);
        page.m_lines[i].m_command = lines[i].m_command;
    }
}
} // namespace

cObjTeam* hud::ServerTeam()
{
    return g_server ? g_server->GetTeam() : nullptr;
}

// Pages 2 and 3 are left out because their lines are agents' names; FillAgentPage makes those.
void cHud::FillFixedPages()
{
    FillPage(m_pages[0], kPage0);
    FillPage(m_pages[1], kPage1);
    FillPage(m_pages[4], kPage4);
    FillPage(m_pages[5], kPage5);
    FillPage(m_pages[6], kPage6);
    FillPage(m_pages[7], kPage7);
}

// Measures at whatever scale the font has at the moment, so the caller must set 0.7 first. Without
// a font the width stays 0.
void cHud::MeasurePage(int page)
{
    tCommandPage& p = m_pages[page];
    p.m_widest = 0.0f;
    if (!m_pFont)
        return;
    for (int i = 0; i < p.m_lineCount; ++i)
        p.m_widest = std::max(p.m_widest, m_pFont->GetTextWidth(p.m_lines[i].m_text));
}

void cHud::FillAgentPage(int page, const tAgentListEntry* list, int count, int firstCommand,
                         int cancel)
{
    GUARD("cHud::FillAgentPage");
    // A page holds 16 lines: at most 15 agents and the cancel line.
    count = std::clamp(count, 0, HUD_PAGE_LINES - 1);
    tCommandPage& p = m_pages[page];
    p.m_lineCount = count + 1;
    for (int j = 0; j < count; ++j)
    {
        // A name too long for the line is cut at its end.
        if (snprintf(p.m_lines[j].m_text, sizeof p.m_lines[j].m_text, "%i. %s", j + 1,
                     list[j].m_name) < 0)
            p.m_lines[j].m_text[0] = '\0';
        p.m_lines[j].m_command = firstCommand + j;
    }
    snprintf(p.m_lines[count].m_text, sizeof p.m_lines[count].m_text, "TAB Cancel");
    p.m_lines[count].m_command = cancel;
    if (m_pFont)
    {
        // Plain 0.7 without the screen scale, because DrawCommands multiplies the measured width
        // by m_sx itself.
        m_pFont->m_fScaleX = 0.7f;
        m_pFont->m_fScaleY = 0.7f;
        m_pFont->m_colour = hud::kGreen;
    }
    MeasurePage(page);
    UNGUARD;
}

// Also called directly by PickCommandLine for the protectee's orders, which do not pass through
// SendCommandToSelected.
void cHud::SpeakCommand(int command)
{
    GUARD("cHud::SpeakCommand");
    // The voice is chosen before the sound check, so the random numbers drawn are the same with
    // and without sound.
    const char* voice = CommandVoice(command);
    if (!g_soundInterface)
        return;
    const int speaker = g_soundInterface->SpeakerNew(voice, 254, 0);
    g_soundInterface->Play(g_soundInterface->SpeakerQuery(speaker));
    UNGUARD;
}

// Draws the current page without asking whether the menu is open; that choice is the caller's.
void cHud::DrawCommands()
{
    GUARD("cHud::DrawCommands");
    if (!render || !m_pFont || m_nCurrentPage < 0 || m_nCurrentPage >= HUD_MAX_PAGES)
        return;
    const tCommandPage& page = m_pages[m_nCurrentPage];
    cFont& font = *m_pFont;
    font.m_fScaleX = m_sx * 0.7f;
    font.m_fScaleY = m_sy * 0.7f;
    font.m_colour = hud::kGreen;
    // The 3 pixels between lines are not scaled with the screen.
    const float lineHeight = font.m_fScaleY * font.m_fCellHeight + 3.0f;
    const float x0 = m_sx * 14.0f;
    const float y0 = m_sy * 18.0f;
    // The text starts 10 units inside the box, which leaves 28 of the 38 extra units on its right.
    // With m_sx 2 and a widest line of 100, the box runs from 28 to 304 and the text from 48 to
    // 248.
    tRenderRect box{x0, y0, x0 + (page.m_widest + 38.0f) * m_sx,
                    y0 + lineHeight * float(page.m_lineCount)};
    render->DrawBar(box, hud::kBoxFill);
    const float x = m_sx * 24.0f;
    float y = m_sy * 18.0f + 2.0f;
    for (int i = 0; i < page.m_lineCount && i < HUD_PAGE_LINES; ++i)
    {
        font.Text(x, y, page.m_lines[i].m_text);
        y += lineHeight;
    }
    UNGUARD;
}

// Appends the id unless it is there already or the list is full.
void cHud::SelectId(int id)
{
    for (int i = 0; i < m_nSelected; ++i)
        if (m_selected[i] == id)
            return;
    if (m_nSelected < HUD_MAX_SELECTED)
        m_selected[m_nSelected++] = id;
}

// Takes the number of a line on page 2 and returns 0 for one that names no agent. With two agents
// 21 and 22 are accepted, while the cancel line's 20 falls below the range, which makes
// PickCommandLine close the menu.
int cHud::AddSelectedFromProtection(int command)
{
    if (command < 21 || command > 20 + m_nProtection)
        return 0;
    // The number is an index into the list as last made, so page 2 and m_protection have to come
    // from the same pass.
    SelectId(m_protection[command - 21].m_id);
    return 1;
}

int cHud::AddSelectedFromStatic(int command)
{
    if (command < 91 || command > 90 + m_nStatic)
        return 0;
    SelectId(m_static[command - 91].m_id);
    return 1;
}

// Takes an agent id, not a line number, since the agent in the sights has no line on a page. It
// adds to the selection, so "...and You" keeps the agents chosen before.
int cHud::AddSelectedFromYou(int id)
{
    SelectId(id);
    return 1;
}

void cHud::ClearSelected()
{
    for (int& id : m_selected)
        id = -1;
    m_nSelected = 0;
}

// Reads m_protection as it stands; PickCommandLine makes the list again just before, so that the
// dead are left out.
void cHud::SelectAllTeam()
{
    ClearSelected();
    for (int i = 0; i < m_nProtection; ++i)
        SelectId(m_protection[i].m_id);
}

void cHud::InitCommands()
{
    GUARD("cHud::InitCommands");
    if (!m_bSinglePlayer)
        return;
    if (m_pFont)
    {
        m_pFont->m_fScaleX = m_sx * 0.7f;
        m_pFont->m_fScaleY = m_sy * 0.7f;
        m_pFont->m_colour = hud::kGreen;
    }
    // Wipes the agent pages along with the fixed ones, so they have to be made again below before
    // anything is measured.
    memset(static_cast<void*>(m_pages), 0, sizeof m_pages);
    FillFixedPages();
    MakeProtectionAgentsCommandPage();
    MakeStaticAgentsCommandPage();
    m_nPages = 8;
    // The agent pages left the font at scale 0.7: every page is measured there, the scale the
    // drawing multiplies by sx.
    for (int page = 0; page < m_nPages; ++page)
        MeasurePage(page);
    UNGUARD;
}

void cHud::MakeProtectionAgentsList()
{
    GUARD("cHud::MakeProtectionAgentsList");
    cObjTeam* team = hud::ServerTeam();
    if (!team)
        return;
    m_nProtection = 0;
    for (int i = 0; i < team->GetAgentCount() && m_nProtection < HUD_LIST_AGENTS; ++i)
    {
        const int id = team->GetAgentId(i);
        if (team->GetAgentType(i) == AGENT_STATIC || id == -1)
            continue;
        const cObjAgent* agent = team->GetAgentById(id);
        if (!agent || !(agent->m_health > 0.0f))
            continue;
        tAgentListEntry& entry = m_protection[m_nProtection++];
        char name[128] = "";
        // The name is asked for by the agent's place in the team, not by its id or its place in
        // this list.
        team->GetAgentName(i, name);
        hud::CopyText(entry.m_name, sizeof entry.m_name, name, sizeof name, sizeof name - 1);
        entry.m_id = id;
    }
    // Unused entries get -1, so no id of an earlier, longer list remains behind the count.
    for (int i = m_nProtection; i < HUD_LIST_AGENTS; ++i)
        m_protection[i].m_id = -1;
    if (m_nAgents == 0)
        FillTeamPanel();
    UNGUARD;
}

void cHud::MakeStaticAgentsList()
{
    GUARD("cHud::MakeStaticAgentsList");
    m_nStatic = 0;
    if (cObjTeam* team = hud::ServerTeam())
        for (int i = 0; i < team->GetAgentCount() && m_nStatic < HUD_LIST_AGENTS; ++i)
        {
            if (team->GetAgentType(i) != AGENT_STATIC)
                continue;
            tAgentListEntry& entry = m_static[m_nStatic++];
            char name[128] = "";
            team->GetAgentName(i, name);
            hud::CopyText(entry.m_name, sizeof entry.m_name, name, sizeof name, sizeof name - 1);
            entry.m_id = team->GetAgentId(i);
        }
    for (int i = m_nStatic; i < HUD_LIST_AGENTS; ++i)
        m_static[i].m_id = -1;
    UNGUARD;
}

// List and page are made in one go, so that line number 21 + j stays entry j of m_protection.
void cHud::MakeProtectionAgentsCommandPage()
{
    MakeProtectionAgentsList();
    FillAgentPage(2, m_protection, m_nProtection, 21, 20);
}

void cHud::MakeStaticAgentsCommandPage()
{
    MakeStaticAgentsList();
    FillAgentPage(3, m_static, m_nStatic, 91, 90);
}

// Selects by agent type straight from the team, so unlike SelectAllTeam it needs no list made
// first. Without a team the selection ends up empty.
void cHud::SelectDetailTeam()
{
    GUARD("cHud::SelectDetailTeam");
    ClearSelected();
    cObjTeam* team = hud::ServerTeam();
    if (!team)
        return;
    for (int i = 0; i < team->GetAgentCount(); ++i)
    {
        const int type = team->GetAgentType(i);
        if (type == AGENT_POINT || type == AGENT_MIDDLE || type == AGENT_REAR)
            SelectId(team->GetAgentId(i));
    }
    UNGUARD;
}

// The ids must reach the team before the selection is cleared. An empty selection is sent as well,
// with a count of 0: the "Get down" line clears it on purpose before ordering.
void cHud::SendCommandToSelected(int command)
{
    GUARD("cHud::SendCommandToSelected");
    if (cObjTeam* team = hud::ServerTeam())
        team->ExecCommand(command, m_selected, m_nSelected);
    SpeakCommand(command);
    ClearSelected();
    UNGUARD;
}
