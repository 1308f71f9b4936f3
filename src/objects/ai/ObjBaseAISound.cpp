// The AI's sound categories: who may panic, scream or shout, how often, and with which voice.
#include "foundation/debug/Guard.h"
#include "objects/EntityServer.h"
#include "objects/ai/ObjBaseAI.h"
#include "objects/character/CharacterInternal.h"
#include "platform/Crt.h"

#include <cstdlib>

// The budget is shared by all AIs, while the timers and pending marks belong to each one.
// PlaySound takes a place in g_aiSoundUsed and UpdateSoundCategories gives it back when the AI's
// period has run out, so one AI's shout can silence another's.
int g_aiSoundMax[kSoundCategories];
int g_aiSoundUsed[kSoundCategories];

namespace
{
// Per category: the period (seconds), the shared budget and the load value.
const float kCategoryPeriod[kSoundCategories] = {10, 0, 0, 0, 2, 0, 15, 3, 6, 4};
const int kCategoryMax[kSoundCategories] = {3, 1, 1, 1, 3, 1, 3, 1, 2, 1};
// LoadSoundCategory narrows these to uint8_t before the server call, so a value must not exceed
// 255.
const int kCategoryLoad[kSoundCategories] = {190, 195, 194, 187, 203, 193, 217, 213, 212, 218};

const char* const kPanicYoung[] = {"panic\\5.wav", "panic\\6.wav", "panic\\7.wav",
                                   "panic\\8.wav", "panic\\9.wav", "panic\\10.wav"};
const char* const kPanicWoman[] = {
    "panic\\1.wav",        "panic\\2.wav",        "panic\\3.wav",        "panic\\4.wav",
    "screams\\woman1.wav", "screams\\woman2.wav", "screams\\woman3.wav", "screams\\woman4.wav"};
const char* const kPanicOld[] = {"panic\\1.wav", "panic\\2.wav", "panic\\3.wav", "panic\\4.wav",
                                 "screams\\woman_old.wav"};
const char* const kScreamMan[] = {"screams\\man1.wav", "screams\\man2.wav", "screams\\man3.wav",
                                  "screams\\man4.wav", "screams\\man5.wav", "screams\\man6.wav"};
const char* const kScreamWoman[] = {"screams\\woman1.wav", "screams\\woman2.wav",
                                    "screams\\woman3.wav", "screams\\woman4.wav"};
const char* const kScreamOld[] = {"screams\\woman_old.wav"};
const char* const kSur[] = {"Sur\\1.wav", "Sur\\2.wav", "Sur\\3.wav"};
const char* const kChase[] = {"Chase\\1.wav", "Chase\\2.wav", "Chase\\3.wav",
                              "Chase\\4.wav", "Chase\\5.wav", "Chase\\6.wav",
                              "Chase\\7.wav", "Chase\\8.wav", "Chase\\9.wav"};
const char* const kHit[] = {"IAmHit\\1.wav"};
const char* const kGetHim[] = {"GetHim\\1.wav", "GetHim\\2.wav", "GetHim\\3.wav", "GetHim\\4.wav",
                               "GetHim\\5.wav"};
const char* const kTerr[] = {"Terr\\1.wav",   "Terr\\2.wav",   "Terr\\3.wav",   "Terr\\4.wav",
                             "GetHim\\1.wav", "GetHim\\2.wav", "GetHim\\3.wav", "GetHim\\4.wav",
                             "GetHim\\5.wav", "Terr\\5.wav",   "Terr\\6.wav",   "Terr\\7.wav",
                             "Terr\\8.wav"};

// N is deduced from the array, so the count follows the name table when files are added or
// removed.
template <size_t N>
void LoadCategory(int category, tSoundCategoryVoice& voice, const char* const (&names)[N])
{
    LoadSoundCategory(kCategoryLoad[category], &voice, int(N), names);
}

float RandomTimer(float period)
{
    // With rand() between 0 and 32767 the result lies between 0 and the period: 16384 with a
    // period of 10 gives about 5. A period of 0 gives 0, which PlaySound accepts at once because 0
    // is not below 0.
    return period > 0.0f ? (float(rand()) / 32767.0f) * period : 0.0f;
}
} // namespace

void LoadSoundCategory(int loadValue, tSoundCategoryVoice* voice, int count,
                       const char* const* names)
{
    GUARD("LoadSoundCategory");
    if (!voice)
        return;
    // The count is cut to the capacity of m_sounds; names beyond it are ignored.
    if (count > kCategorySounds)
        count = kCategorySounds;
    if (count < 0)
        count = 0;
    voice->m_count = count;
    for (int i = 0; i < count; ++i)
    {
        const uint16_t index =
            g_entityServer ? g_entityServer->svLoadSound(names[i], uint8_t(loadValue), 1.0f, 1) : 0xFFFF;
        // The server's 0xFFFF, also used when there is no server, becomes -1. The entry still
        // counts in m_count, so a missing file keeps its share of the random choice.
        voice->m_sounds[i] = index == 0xFFFF ? -1 : int32_t(index);
    }
    UNGUARD;
}

void cObjBaseAI::InitSoundCategories()
{
    GUARD("cObjBaseAI::InitSoundCategories");
    for (int c = 0; c < kSoundCategories; ++c)
    {
        m_fCategoryPeriod[c] = kCategoryPeriod[c];
        // A random start puts the AIs at different points of the period, so a group spawned
        // together does not become ready to shout in the same moment.
        m_fCategoryTimer[c] = RandomTimer(kCategoryPeriod[c]);
        m_nCategoryPending[c] = 0;
        g_aiSoundUsed[c] = 0;
        g_aiSoundMax[c] = kCategoryMax[c];
    }
    UNGUARD;
}

void cObjBaseAI::PrecacheSoundCategories()
{
    GUARD("cObjBaseAI::PrecacheSoundCategories");
    // All counts are zeroed first because only some slots are loaded below: categories 1, 2, 3 and
    // 5 get no files, and 6 to 9 only voice 1. PlaySound treats a count of 0 as silence.
    for (auto& category : m_soundCategories)
        for (tSoundCategoryVoice& voice : category)
            voice.m_count = 0;
    LoadCategory(0, m_soundCategories[0][0], kPanicYoung);
    LoadCategory(0, m_soundCategories[0][1], kPanicYoung);
    LoadCategory(0, m_soundCategories[0][2], kPanicWoman);
    LoadCategory(0, m_soundCategories[0][3], kPanicOld);
    LoadCategory(4, m_soundCategories[4][0], kScreamMan);
    LoadCategory(4, m_soundCategories[4][1], kScreamMan);
    LoadCategory(4, m_soundCategories[4][2], kScreamWoman);
    LoadCategory(4, m_soundCategories[4][3], kScreamOld);
    LoadCategory(6, m_soundCategories[6][1], kSur);
    LoadCategory(7, m_soundCategories[7][1], kChase);
    LoadCategory(8, m_soundCategories[8][1], kHit);
    // The character id decides between two voice sets for category 9, so it must be set before the
    // precache runs.
    const bool terrorist = IsEntityKindOf("obj_tango") &&
                           (m_nCharacterId == 2 || m_nCharacterId == 88 || m_nCharacterId == 89);
    if (terrorist)
        LoadCategory(9, m_soundCategories[9][1], kTerr);
    else
        LoadCategory(9, m_soundCategories[9][1], kGetHim);
    UNGUARD;
}

void cObjBaseAI::UpdateSoundCategories(float frameTime)
{
    for (int c = 0; c < kSoundCategories; ++c)
    {
        m_fCategoryTimer[c] += frameTime;
        // The test for a used count above 0 is needed because InitSoundCategories zeroes the
        // shared count while other AIs may still have a sound pending; without it the count could
        // go negative.
        if (m_fCategoryTimer[c] > m_fCategoryPeriod[c] && g_aiSoundUsed[c] > 0 &&
            m_nCategoryPending[c] > 0)
        {
            --g_aiSoundUsed[c];
            m_nCategoryPending[c] = 0;
            m_fCategoryTimer[c] = RandomTimer(m_fCategoryPeriod[c]);
        }
    }
}

// The result is the second index of m_soundCategories. Age is tested first: 16 gives voice 0 for
// either sex, while with sex 2 an age of 44 gives voice 2 and 45 gives 3.
int cObjBaseAI::GetSoundVoice() const
{
    if (m_nAge <= 16)
        return 0;
    if (m_nSex == 2)
        return m_nAge <= 44 ? 2 : 3;
    return 1;
}

void cObjBaseAI::PlaySound(int category)
{
    GUARD("cObjBaseAI::PlaySound");
    if (category < 0 || category >= kSoundCategories)
        return;
    if (m_fCategoryTimer[category] < m_fCategoryPeriod[category])
        return;
    const int voice = GetSoundVoice();
    // The timer and both counters change before the budget is tested, so a request that ends up
    // silent also has to wait for the next period and holds a place until UpdateSoundCategories
    // returns it.
    m_fCategoryTimer[category] = 0.0f;
    ++g_aiSoundUsed[category];
    ++m_nCategoryPending[category];
    const tSoundCategoryVoice& v = m_soundCategories[category][voice];
    if (g_aiSoundUsed[category] > g_aiSoundMax[category] || v.m_count <= 0)
        return;
    // The choice is drawn even for a file that could not be loaded, which then stays silent.
    const int sound = v.m_sounds[rand() % v.m_count];
    cEntityServer* server = EntityServerOf(this);
    if (sound < 0 || !server)
        return;
    cVector3 gun;
    GetGunPos(gun);
    // The returned handle is kept so that StopSound can end this sound. Only the latest one is
    // remembered.
    m_nLastSound = server->SvSendPlaySound(sound, gun, 100, 0, 0);
    UNGUARD;
}

void cObjBaseAI::StopSound()
{
    GUARD("cObjBaseAI::StopSound");
    if (m_nLastSound == -1)
        return;
    if (cEntityServer* server = EntityServerOf(this))
        server->svStopSound(m_nLastSound);
    // -1 marks that nothing is left to stop, and it is set even without a server, so a second call
    // returns at once.
    m_nLastSound = -1;
    UNGUARD;
}
