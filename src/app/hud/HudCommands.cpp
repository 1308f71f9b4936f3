// The team-command pages of single-player missions, the agent lists they are built from and
// the selection of agents a command goes to.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "platform/Crt.h"
#include "render/Font.h"
#include "sound/QVSoundInterface.h"

namespace
{
const char* const kComeWithMe[3] = {"Sound\\Hud\\COME_WITH_ME_c_mon.wav",
                                    "Sound\\Hud\\COME_WITH_ME_come.wav",
                                    "Sound\\Hud\\COME_WITH_ME_follow.wav"};

// The voice line of a team command. Only the commands with a choice draw a random number, so a
// seeded sequence stays the same whatever else was sent.
const char* CommandVoice(int command)
{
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
} // namespace

void cHud::SpeakCommand(int command)
{
    GUARD("cHud::SpeakCommand");
    const char* voice = CommandVoice(command);
    if (!g_soundInterface)
        return;
    const int speaker = g_soundInterface->SpeakerNew(voice, 254, 0);
    g_soundInterface->Play(g_soundInterface->SpeakerQuery(speaker));
    UNGUARD;
}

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
    const float lineHeight = font.m_fScaleY * font.m_fCellHeight + 3.0f;
    const float x0 = m_sx * 14.0f;
    const float y0 = m_sy * 18.0f;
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

int cHud::AddSelectedFromProtection(int command)
{
    if (command < 21 || command > 20 + m_nProtection)
        return 0;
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

void cHud::SelectAllTeam()
{
    ClearSelected();
    for (int i = 0; i < m_nProtection; ++i)
        SelectId(m_protection[i].m_id);
}
