// The agent's radio: voice files after their delay, "This is <name>: <text>" lines, the status
// report and the crowd scan.
#include "foundation/debug/Guard.h"
#include "objects/EntityServer.h"
#include "objects/ai/ObjAgent.h"
#include "platform/Crt.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>

namespace
{
// Voice files by radio code, 13 to 21.
const char* const kRadioFiles[] = {
    "all clear.wav",  "bad guys in sight.wav", "badly injured.wav",
    "injured.wav",    "roger.wav",             "task done.wav",
    "cant comply.wav", "incontact.wav",        "im hit.wav",
};
// The code minus 13 is the index into kRadioFiles, so both bounds must move with the table: its
// nine entries serve exactly the codes 13 to 21.
constexpr int kFirstRadioCode = 13;
constexpr int kLastRadioCode = 21;
// Below this share of its base health an agent reports itself badly injured.
constexpr float kBadlyInjured = 0.65f;
// The speaker priority of radio voices.
constexpr int kRadioPriority = 254;

void SendToAll(const char* text)
{
    if (g_entityServer)
        g_entityServer->SendTextMessage(text, 0, -1);
}
} // namespace

// Goes from file to speaker to sound; a negative sound number means there is nothing to play.
void cObjAgent::PlayRadioFile(const char* path)
{
    GUARD("cObjAgent::PlayRadioFile");
    // A server without sound (a dedicated one) still sends the texts.
    if (!g_soundInterface)
        return;
    const int speaker = g_soundInterface->SpeakerNew(path, kRadioPriority, 0);
    const int sound = g_soundInterface->SpeakerQuery(speaker);
    if (sound >= 0)
        g_soundInterface->Play(sound);
    UNGUARD;
}

// Holds at most one waiting voice: a new call replaces it, and even a code outside the table
// cancels it. Update plays the voice once the delay has run out.
void cObjAgent::PlaySound(int code)
{
    GUARD("cObjAgent::PlaySound");
    // Every call cancels a waiting voice.
    m_bRadioPending = 0;
    // The draw spreads the delay from 0.5 s up to 1.5 s; a draw of 0.5 gives 1.0 s, or 1.25 s for
    // "all clear" further down.
    const float r = float(rand()) / 32767.0f;
    m_fRadioDelay = 0.5f + r;
    if (code < kFirstRadioCode || code > kLastRadioCode)
        return;
    // Once one static agent has reported a sighting, the flag keeps later sighting reports by
    // static agents silent.
    if (code == RADIO_BAD_GUYS_IN_SIGHT && m_nAgentType == AGENT_STATIC)
    {
        if (s_bStaticSightReported)
            return;
        s_bStaticSightReported = 1;
    }
    // As large as the member it is copied to, so the copy below cuts nothing more off. Code 17
    // gives index 4, "roger.wav", in the m folder unless m_nSex is 2.
    char path[sizeof m_szRadioSound];
    snprintf(path, sizeof path, "%s\\%s", m_nSex == 2 ? "sound\\radio\\f" : "sound\\radio\\m",
             kRadioFiles[code - kFirstRadioCode]);
    // The cry of a hit skips the delay. The voice that was waiting has been dropped above and does
    // not come back.
    if (code == RADIO_IM_HIT)
    {
        PlayRadioFile(path);
        return;
    }
    if (code == RADIO_ALL_CLEAR)
        m_fRadioDelay = 1.0f + 0.5f * r;
    snprintf(m_szRadioSound, sizeof m_szRadioSound, "%s", path);
    m_bRadioPending = 1;
    UNGUARD;
}

void cObjAgent::Update(float frameTime)
{
    GUARD("cObjAgent::Update");
    // The base update runs first, so a voice queued during it already loses this frame's time.
    cObjBaseAI::Update(frameTime);
    if (!m_bRadioPending)
        return;
    m_fRadioDelay -= frameTime;
    if (m_fRadioDelay <= 0.0f)
    {
        m_bRadioPending = 0;
        PlayRadioFile(m_szRadioSound);
    }
    UNGUARD;
}

void cObjAgent::Report(const char* text)
{
    GUARD("cObjAgent::Report");
    // An agent without a team sends no text, though its voices still play.
    if (!m_pTeam)
        return;
    char line[512];
    // A line longer than the buffer is cut, and a null text gives an empty one.
    snprintf(line, sizeof line, "This is %s: %s", m_szName, text ? text : "");
    SendToAll(line);
    UNGUARD;
}

// The first finding wins: hostiles in sight come before the agent's own wounds, and "All clear" is
// left for when neither holds. The text goes out at once, the voice after its delay.
void cObjAgent::TaskReportStatus()
{
    GUARD("cObjAgent::TaskReportStatus");
    for (int i = 0; i < m_nSeenEntities && i < kMaxSeen; ++i)
    {
        cObjEntity* seen = m_seenEntities[i];
        if (!seen || !seen->IsEntityKindOf("obj_baseai"))
            continue;
        const int relationship = GetRelationship(seen);
        if (relationship >= 4 && relationship <= 6)
        {
            Report("In contact with hostiles");
            PlaySound(RADIO_IN_CONTACT);
            return;
        }
    }
    // With a base health of 100, an agent at 60 is badly injured and one at 70 is not.
    if (m_health < kBadlyInjured * m_baseHealth)
    {
        Report("Badly Injuried");
        PlaySound(RADIO_BADLY_INJURED);
        return;
    }
    Report("All clear");
    PlaySound(RADIO_ALL_CLEAR);
    UNGUARD;
}

// The first civilian in the seen list with a stress from 2 to 4 decides, not the most stressed
// one: 2.5 followed by 3.5 sends "Suspicious". A stress of exactly 3 is still "Suspicious";
// outside the range the scan goes on, and with no match nothing is sent.
void cObjAgent::TaskScanCrowd()
{
    GUARD("cObjAgent::TaskScanCrowd");
    for (int i = 0; i < m_nSeenEntities && i < kMaxSeen; ++i)
    {
        cObjEntity* seen = m_seenEntities[i];
        cObjBaseAI* civilian =
            seen && seen->IsEntityKindOf("obj_civilian") ? dynamic_cast<cObjBaseAI*>(seen) : nullptr;
        if (!civilian)
            continue;
        const float stress = civilian->m_fStress;
        if (stress >= 2.0f && stress <= 3.0f)
        {
            SendToAll("Suspicious");
            return;
        }
        if (stress > 3.0f && stress <= 4.0f)
        {
            SendToAll("Danger");
            return;
        }
    }
    UNGUARD;
}
