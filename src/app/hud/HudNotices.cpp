// The objective notice, the capture-the-flag display, the two clocks and the out-of-breath
// sound.
#include "app/GameAppFlags.h"
#include "app/hud/Hud.h"
#include "app/hud/HudInternal.h"
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/input/Input.h"
#include "game/client/KeyActions.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "objects/level/GameRules.h"
#include "objects/level/Objectives.h"
#include "platform/Time.h"
#include "render/Font.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>

namespace
{
// Sound parameters of a slot: looping, volume in percent.
constexpr int kParamLoop = 1;
constexpr int kParamVolume = 7;

// Clock values are seconds from the player data: a value that is not a number or does not fit
// a whole number of seconds leaves the clock as it was.
bool ClockValue(float seconds, const char* clock)
{
    // A NaN fails both comparisons, so it is logged and refused like a value that is too large.
    // The callers convert with int() only after this returned true, because converting a float
    // outside the int range is undefined. The bounds are exclusive: 2147483648 itself no longer
    // fits an int.
    if (seconds > -2147483648.0f && seconds < 2147483648.0f)
        return true;
    LogPrintf(LOG_APP, "HUD: %s clock value %f ignored\n", clock, double(seconds));
    return false;
}

// The volume parameter: the volume truncated, a volume that is not a number as silence.
int VolumePercent(float volume)
{
    // A NaN fails both tests and ends at 0. So 57.9 gives 57, 130 gives 100 and -3 gives 0.
    return volume >= 0.0f && volume <= 100.0f ? int(volume) : volume > 100.0f ? 100 : 0;
}
} // namespace

// Takes the global flag over into the HUD and stamps when the notice was first seen.
// DrawNoteBookIcon measures the notice's duration from that stamp, so it is taken once per notice,
// and 0 means that none has been taken yet.
void cHud::UpdateObjective()
{
    m_nObjective = g_objectiveUpdated;
    if (m_nObjective == 0)
    {
        m_firstSeen = 0;
        // With a blink time of 0, a tick count above 350 already counts as past the interval, so a
        // new notice goes to phase 1 on its first blink call instead of waiting in the dark.
        m_blinkTime = 0;
        m_nBlinkPhase = 0;
    }
    else if (m_firstSeen == 0)
        m_firstSeen = GetTickCount();
}

// Whether the server's entities hold an objective trigger, looked for in slot order.
static bool ObjectiveTriggerStands()
{
    for (int i = 0; i < g_server->m_nEntities; ++i)
    {
        cObjEntity* entity = g_server->GetEntity(i);
        // Slots without an entity, a replicator or a script name are passed over, as strcmp needs
        // a real string.
        const cEntityReplicator* replicator = entity ? entity->GetReplicator() : nullptr;
        if (replicator && replicator->m_scriptName &&
            strcmp(replicator->m_scriptName, "trigger_objective") == 0)
            return true;
    }
    return false;
}

void cHud::DrawNoteBookIcon()
{
    GUARD("cHud::DrawNoteBookIcon");
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: first seen at 0xFFFFFFF0 and
    // now at 0x10 gives 32 milliseconds.
    if (now - m_firstSeen > m_noticeDuration)
    {
        // The notice has run its time: it ends while a game runs, and with a trigger still
        // standing the flag goes too (else the next update would take it up again).
        if (g_server && g_server->GetState() == Server_GameStarted)
        {
            if (ObjectiveTriggerStands())
                g_objectiveUpdated = 0;
            m_nObjective = 0;
            m_firstSeen = 0;
        }
        // Without a started server game the notice flags stay as they are, and only the drawing
        // stops.
        return;
    }
    BlinkNoteBookIcon(now);
    UNGUARD;
}

// Alternates between two phases of about 350 milliseconds, and phase 1 is the one that draws. The
// call that switches the phase draws nothing itself. If phase 1 begins at tick 1000, the icon is
// drawn up to 1350, a call at 1351 turns it off, and one at 1702 turns phase 1 on again.
void cHud::BlinkNoteBookIcon(uint32_t now)
{
    GUARD("cHud::BlinkNoteBookIcon");
    // Tick counts are compared by their unsigned differences: the 32-bit wrap changes nothing.
    const bool within = now - m_blinkTime <= 350u;
    if (m_nBlinkPhase == 1)
    {
        if (within)
        {
            if (render)
                hud::Sprite(m_sx * 288.0f, m_sy * 388.0f, m_sx * 352.0f, m_sy * 452.0f,
                            m_nNoteBookShader, hud::kWhite);
            return;
        }
        m_nBlinkPhase = 0;
        m_blinkTime = now;
        return;
    }
    if (within)
        return;
    m_nBlinkPhase = 1;
    m_blinkTime = now;
    UNGUARD;
}

// Draws two boxes of 32 by 32 layout units side by side in the top-left corner, the left one with
// the score of team 0 and the right one with that of team 1. Flag bit 2 puts the carrier icon in
// the left box and bit 1 puts it in the right box, each in place of the team's own icon.
void cHud::DrawCTF()
{
    GUARD("cHud::DrawCTF");
    if (!g_client || !render)
        return;
    const int flags = g_client->GetCtfFlags();
    const float size = 32.0f, shift = m_sx * 2.0f;
    if (flags & 2)
        hud::Sprite(0.0f - shift, 0.0f, m_sx * size - shift, m_sy * size, m_nCarrierShader,
                    0xFFCE5125);
    else
        hud::Sprite(0.0f, 0.0f, m_sx * size, m_sy * size, m_nSpecOpsShader, hud::kWhite);

    cFont* font = m_pFont;
    char score[16];
    // These outlive the first font block because the second score is placed from them.
    float tx = 0.0f, ty = 0.0f;
    if (font)
    {
        font->m_fScaleX = m_sx * 1.2f;
        font->m_fScaleY = m_sy * 1.2f;
        snprintf(score, sizeof score, "%i", g_client->GetTeamScore(0));
        // The text height is the cell height times the scale. With m_sy at 1 and a cell height of
        // 16, the text is 19.2 high and starts at (32 - 19.2) / 2 = 6.4.
        ty = (m_sy * size - font->m_fScaleY * font->m_fCellHeight) * 0.5f;
        tx = (m_sx * size - font->GetTextWidth(score)) * 0.5f;
        // The black copy goes first, so that the coloured one, two pixels up and to the left,
        // covers it and leaves a shadow at the lower right.
        font->m_colour = hud::kBlack;
        font->Text(tx, ty, score);
        font->m_colour = hud::kPanelText;
        font->Text(tx - 2.0f, ty - 2.0f, score);
    }

    if (flags & 1)
    {
        // The carrier icon faces the other way on team 1's side.
        tRenderRect rect{m_sx * size - shift, 0.0f, m_sx * (size * 2.0f) - shift, m_sy * size};
        tTextureRect mirrored{1.0f, 0.0f, 0.0f, 1.0f};
        render->DrawSprite(rect, mirrored, m_nCarrierShader, 0xFF3DA614);
    }
    else
        hud::Sprite(m_sx * size, 0.0f, m_sx * (size * 2.0f), m_sy * size, m_nTangosShader,
                    hud::kWhite);

    if (font)
    {
        // Placed by the team-0 score's centring, not by its own width.
        snprintf(score, sizeof score, "%i", g_client->GetTeamScore(1));
        const float x = tx + m_sx * size;
        font->m_colour = hud::kBlack;
        font->Text(x, ty, score);
        font->m_colour = hud::kPanelText;
        font->Text(x - 2.0f, ty - 2.0f, score);
    }
    UNGUARD;
}

// Decides from its arguments alone. The delay test is written as a negated "greater than", so a
// NaN time gives no hint, and neither does a time exactly equal to the delay.
bool cHud::RespawnHintDue(bool singlePlayer, int health, float deadSeconds,
                          const tCompactServerInfo& info, const int* deaths)
{
    if (singlePlayer || health > 0 || !(deadSeconds > cQVServer::kRespawnDelay) ||
        info.m_gameType == GAMETYPE_SURVIVAL)
        return false;
    // A limit of 0xFFFF means no limit, and an unknown death count, passed as null, does not hold
    // the hint back. With a limit of 3, two deaths still give the hint and three do not.
    return info.m_respawnLimit == 0xFFFF || !deaths || *deaths < int(info.m_respawnLimit);
}

bool cHud::RespawnAwaited() const
{
    if (!g_client)
        return false;
    int deaths = 0;
    // Whether the count is known is kept apart from its value, so that a failed query is not taken
    // for zero deaths.
    const bool known = g_client->GetClientDeaths(&deaths) != 0;
    return RespawnHintDue(g_singlePlayer != 0, m_nHealth, m_fDeadSeconds,
                          g_client->GetCompactServerInfo(), known ? &deaths : nullptr);
}

void cHud::DrawRespawnHint()
{
    GUARD("cHud::DrawRespawnHint");
    if (!m_pFont)
        return;
    // A negative code counts as no key: the first binding is preferred, then the second. If both
    // are negative, or there is no input object, the text names "fire" instead.
    const int key = g_keyActions[KEYACTION_FIRE].m_key1 >= 0 ? g_keyActions[KEYACTION_FIRE].m_key1
                                                             : g_keyActions[KEYACTION_FIRE].m_key2;
    char text[96];
    snprintf(text, sizeof text, "Press %s to respawn",
             key >= 0 && g_input ? g_input->GetKeyName(key) : "fire");
    // The font object is shared with the other drawing methods, which leave their own scale in it,
    // so the scale is set before the width is measured for centring.
    m_pFont->m_fScaleX = m_sx;
    m_pFont->m_fScaleY = m_sy;
    const float width = m_pFont->GetTextWidth(text);
    DrawShadowText((m_sx * 640.0f - width) * 0.5f, m_sy * 300.0f, hud::kGreen, text);
    UNGUARD;
}

// A zero, negative or NaN value leaves the clock at its last reading instead of clearing it.
void cHud::SetGClock(float seconds)
{
    if (!(seconds > 0.0f) || !ClockValue(seconds, "G"))
        return;
    // The fraction is dropped: 3725.9 becomes 3725 seconds, stored as 1 hour, 2 minutes and 5
    // seconds.
    const int s = int(seconds);
    m_gClock[2] = s % 60;
    m_gClock[1] = (s / 60) % 60;
    m_gClock[0] = s / 3600;
}

// Unlike SetGClock this accepts zero and negative values. They leave both fields at or below 0,
// which makes DrawTime hide the row. Minutes are not folded into hours, so 3700 seconds reads
// 61:40.
void cHud::SetBClock(float seconds)
{
    if (!ClockValue(seconds, "B"))
        return;
    const int s = int(seconds);
    m_nBClock[0] = s / 60;
    m_nBClock[1] = s % 60;
}

void cHud::DrawTime()
{
    GUARD("cHud::DrawTime");
    if (!m_pFont)
        return;
    m_pFont->m_fScaleX = m_sx;
    m_pFont->m_fScaleY = m_sy;
    char text[64];
    if (m_gClock[0] != 0)
        snprintf(text, sizeof text, "%02i:%02i:%02i", m_gClock[0], m_gClock[1], m_gClock[2]);
    else
        snprintf(text, sizeof text, "%02i:%02i", m_gClock[1], m_gClock[2]);
    DrawShadowText(m_sx * 290.0f, m_sy * 460.0f, hud::kGreen, text);
    if (m_nBClock[0] > 0 || m_nBClock[1] > 0)
    {
        snprintf(text, sizeof text, "%02i:%02i", m_nBClock[0], m_nBClock[1]);
        DrawShadowText(m_sx * 290.0f, m_sy * 440.0f, hud::kGreen, text);
    }
    UNGUARD;
}

// Requests a change of the breathing state that UpdateBreathing runs: 0 silent, 1 rising, 2
// holding, 3 fading. A start is taken only from silence and a stop only while holding, so a stop
// during the rise has no effect and a start during the fade is dropped.
void cHud::SetBreathing(int on)
{
    if (on == 0)
    {
        if (m_bBreathing && m_nBreathState == 2)
            m_nBreathState = 3;
    }
    else if (!m_bBreathing && m_nBreathState == 0)
    {
        m_bBreathing = 1;
        m_nBreathState = 1;
    }
}

void cHud::UpdateBreathing(double dt)
{
    GUARD("cHud::UpdateBreathing");
    cQVSoundInterface* sound = g_soundInterface;
    switch (m_nBreathState)
    {
    case 1:
        // A volume still at 0 marks the first step of the rise, the point where the looping sound
        // has to be started.
        if (m_fBreathVolume == 0.0f && sound)
        {
            sound->Play(m_nBreathSound);
            sound->Set(m_nBreathSound, kParamLoop, 1);
        }
        // The volume moves by 10 per unit of dt, so the rise from 0 to 100 takes 10 units, and the
        // fade takes as long.
        m_fBreathVolume = float(double(m_fBreathVolume) + dt * 10.0);
        if (m_fBreathVolume >= 100.0f)
        {
            m_fBreathVolume = 100.0f;
            m_nBreathState = 2;
            m_fHoldTime = 0.0f;
        }
        if (sound)
            sound->Set(m_nBreathSound, kParamVolume, VolumePercent(m_fBreathVolume));
        break;
    case 2:
        m_fHoldTime = float(double(m_fHoldTime) + dt);
        // The hold ends by itself after 8 units of dt, even if SetBreathing is not called with 0.
        if (m_fHoldTime > 8.0f)
            m_nBreathState = 3;
        break;
    case 3:
        m_fBreathVolume = float(double(m_fBreathVolume) - dt * 10.0);
        if (m_fBreathVolume <= 0.0f)
        {
            if (sound)
                sound->Stop(m_nBreathSound);
            m_fBreathVolume = 0.0f;
            // Both the state and the flag go back to 0, because SetBreathing tests both before it
            // starts the sound again.
            m_nBreathState = 0;
            m_bBreathing = 0;
        }
        if (sound)
            sound->Set(m_nBreathSound, kParamVolume, VolumePercent(m_fBreathVolume));
        break;
    default:
        break;
    }
    UNGUARD;
}
