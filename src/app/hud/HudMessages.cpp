// The message list: server notices and chat, wrapped to a fixed width, coloured by their
// sender, appended below the older lines and faded out.
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "render/Font.h"

#include <algorithm>
#include <cstring>

namespace
{
// By the type's low byte: the server, a player of unknown team, a team message, teams 0, 1, 2.
const uint32_t kTypeColours[6] = {0xFF6FD96F, 0xFF3DA614, 0xFFFFF799,
                                  0xFF3DA614, 0xFFCE5125, 0xFFD6D2BE};
// The longest message the client hands over.
constexpr int kMaxMessage = 255;

struct tSpan
{
    int m_start, m_length;
};
} // namespace

void cHud::SetMessage(int characters)
{
    GUARD("cHud::SetMessage");
    m_nCharsPerLine = std::clamp(characters, 0, HUD_MESSAGE_TEXT);
    CalculateMaxMessageLines();
    m_fadeTime = 25.0;
    UNGUARD;
}

void cHud::CalculateMaxMessageLines()
{
    GUARD("cHud::CalculateMaxMessageLines");
    m_msgWidth = m_sx * 200.0f;
    m_msgLeft = m_sx * 10.0f;
    m_msgBottom = hud::ScreenHeight() - m_sy * 10.0f;
    m_msgTop = m_sy * 270.0f;
    m_nMaxMessages = 0;
    if (!m_pFont)
        return;
    m_pFont->m_fScaleX = m_sx;
    m_pFont->m_fScaleY = m_sy;
    // A font that did not load has no height: no line fits, and nothing divides by 0.
    const float lineHeight = m_pFont->m_fScaleY * m_pFont->m_fCellHeight;
    if (!(lineHeight > 0.0f))
        return;
    const float lines = (m_msgBottom - m_msgTop) / lineHeight;
    if (!(lines > 0.0f))
        return;
    m_nMaxMessages = lines >= float(HUD_MAX_MESSAGES) ? HUD_MAX_MESSAGES : int(lines);
    UNGUARD;
}

void cHud::AddNewMessage(const char* text, int type)
{
    GUARD("cHud::AddNewMessage");
    if (!text || !m_pFont)
        return;
    m_pFont->m_fScaleX = m_sx;
    m_pFont->m_fScaleY = m_sy;
    char message[kMaxMessage + 1];
    hud::CopyText(message, sizeof message, text, kMaxMessage + 1, kMaxMessage);

    // Wrapping: spaces are skipped only where a line begins; a line ends before the last space
    // that fitted, or inside a word wider than the whole width.
    tSpan lines[HUD_WRAP_LINES];
    int count = 0;
    int at = 0;
    bool dropped = false;
    for (;;)
    {
        while (message[at] == ' ')
            ++at;
        int length = 0;
        const int fits = m_pFont->Check(message + at, m_msgWidth, &length);
        if (!fits && length == 0)
        {
            dropped = true;
            break;
        }
        lines[count++] = tSpan{at, length};
        at += length;
        if (fits)
            break;
        if (count == HUD_WRAP_LINES)
        {
            dropped = true;
            break;
        }
    }
    if (dropped)
    {
        while (message[at] == ' ')
            ++at;
        if (message[at])
            LogPrintf(LOG_APP, "HUD: message cut after %i lines: \"%s\"\n", count, message + at);
    }

    const int typeByte = type & 0xFF;
    // Types no sender uses are shown as a player's of unknown team, never as the server's.
    if (typeByte > 5)
        LogPrintf(LOG_APP, "HUD: message type %i unknown\n", typeByte);
    const uint32_t colour = kTypeColours[typeByte <= 5 ? typeByte : 1];

    const int n = m_nMaxMessages;
    int first = 0; // the record the first new line takes
    int take = count;
    if (count < n && m_nMessages + count < n)
    {
        first = m_nMessages;
        m_nMessages += count;
    }
    else if (count < n)
    {
        // The oldest lines make room; the survivors move down.
        const int drop = m_nMessages + count - n;
        memmove(&m_messages[0], &m_messages[drop],
                size_t(m_nMessages - drop) * sizeof(tHudMessage));
        first = m_nMessages - drop;
        m_nMessages = n;
    }
    else
    {
        take = n;
        m_nMessages = n;
    }
    for (int i = 0; i < take; ++i)
    {
        tHudMessage& record = m_messages[first + i];
        const int length = std::min(lines[i].m_length, m_nCharsPerLine);
        memcpy(record.m_text, message + lines[i].m_start, size_t(length));
        record.m_text[length] = 0;
        record.m_age = 0.0;
        record.m_colour = colour;
    }
    UNGUARD;
}

void cHud::UpdateMessages(double dt)
{
    for (int i = 0; i < m_nMessages; ++i)
    {
        tHudMessage& record = m_messages[i];
        record.m_age += dt;
        if (!(record.m_age <= m_fadeTime))
            record.m_age = m_fadeTime;
        const double alpha = 255.0 - record.m_age * 255.0 / m_fadeTime;
        if (!(alpha >= 1.0))
            record.m_colour = 0;
        else
            record.m_colour = (record.m_colour & 0x00FFFFFF) | uint32_t(std::min(alpha, 255.0))
                                                                   << 24;
    }
}

void cHud::DrawMessages()
{
    GUARD("cHud::DrawMessages");
    if (m_nMessages == 0 || !m_pFont)
        return;
    m_pFont->m_fScaleX = m_sx;
    m_pFont->m_fScaleY = m_sy;
    float y = m_msgBottom;
    for (int i = m_nMessages - 1; i >= 0; --i)
    {
        const tHudMessage& record = m_messages[i];
        if (record.m_colour == 0)
            continue;
        y = y - m_pFont->m_fScaleY * m_pFont->m_fCellHeight;
        m_pFont->m_colour = record.m_colour;
        // Twice: a fading line shows denser than its alpha alone.
        m_pFont->Text(m_msgLeft + 1.0f, y - 1.0f, record.m_text);
        m_pFont->Text(m_msgLeft + 1.0f, y - 1.0f, record.m_text);
    }
    UNGUARD;
}
