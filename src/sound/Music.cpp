// Music control: four slots of streamed tracks with their cross-fade, and the three fade
// sequences of the credits screen.
#include "sound/Music.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "platform/Time.h"
#include "sound/QVSoundInterface.h"

#include <cstring>

namespace
{
enum
{
    TRACK_PLAYING = 0,
    TRACK_FADING = 2,
};

struct tMusicSlot
{
    // The members below mean something only while this is nonzero; an empty slot keeps m_sound at
    // -1 once SetUp has run.
    int m_occupied;
    int m_sound;
    int m_state;
    // Cross-fade level of this track alone, from 100 down to 0, sent as parameter 7. The music
    // volume is separate and goes out as parameter 20.
    float m_volume;
};

tMusicSlot s_slots[kMusicSlots];
int s_musicVolume = 100;
int s_setUp = 0;

// The fade sequences' shared controller and each operation's own clock.
int s_fadePhase = 0;
// Share of s_fadeStart now applied as music volume. s_fadeStart holds the volume found at the
// start of a sequence, so that it can be put back after the fade.
float s_fadeFactor = 1.0f;
float s_fadeStart = 0.0f;
char* s_savedTrack = nullptr;

// A sequence is stepped without a frame time, so each one measures its own.
struct tFadeClock
{
    int m_started;
    uint32_t m_last;
};
tFadeClock s_menuClock, s_resumeClock, s_creditsClock;

// Seconds since this operation's previous call; 0 at its first.
float StepTime(tFadeClock& clock)
{
    const uint32_t now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps. A long pause between two
    // runs does no harm, since the phase 0 step returns without using dt.
    const float dt = clock.m_started ? float(uint32_t(now - clock.m_last)) * 0.001f : 0.0f;
    clock.m_started = 1;
    clock.m_last = now;
    return dt;
}

// Only forgets the track. A caller that wants silence must call Stop first, because the sound
// number is lost here.
void EmptySlot(tMusicSlot& slot)
{
    slot.m_occupied = 0;
    slot.m_sound = -1;
    slot.m_state = TRACK_PLAYING;
    slot.m_volume = 0.0f;
}

void SetUp()
{
    if (s_setUp)
        return;
    for (tMusicSlot& slot : s_slots)
        EmptySlot(slot);
    // SetMusicVolume writes this same setting, so a volume chosen before the first track started
    // is read back here unchanged.
    if (g_soundInterface)
        s_musicVolume = g_soundInterface->m_settings.MusicGain;
    AddShutdownProcedure(ReleaseMusic, "ReleaseMusic");
    s_setUp = 1;
}

// Every occupied slot starts fading out; the first empty one is taken. Null when none is empty.
tMusicSlot* TakeSlotFadingOthers()
{
    tMusicSlot* taken = nullptr;
    for (tMusicSlot& slot : s_slots)
    {
        // A track that is already fading keeps its level, so a further start does not lengthen its
        // fade. The marking happens even when no slot is free: with four tracks occupied the new
        // one is refused and all four fade out.
        if (slot.m_occupied)
            slot.m_state = TRACK_FADING;
        else if (!taken)
            taken = &slot;
    }
    if (taken)
    {
        taken->m_occupied = 1;
        taken->m_sound = -1;
        taken->m_state = TRACK_PLAYING;
        taken->m_volume = 100.0f;
    }
    return taken;
}

int FirstEmpty()
{
    for (int i = 0; i < kMusicSlots; ++i)
        if (!s_slots[i].m_occupied)
            return i;
    return -1;
}
} // namespace

void StartMenuMusic()
{
    GUARD("StartMenuMusic");
    ASSERT(g_soundInterface);
    if (!g_soundInterface)
        return;
    SetUp();
    if (s_musicVolume == 0)
        return;
    tMusicSlot* slot = TakeSlotFadingOthers();
    if (!slot)
        return;
    cQVSoundInterface& si = *g_soundInterface;
    slot->m_sound = si.NewStreamingSound("Music\\menu101.wav", 0, 0);
    si.Set(slot->m_sound, 15, 1);
    si.Set(slot->m_sound, 1, 1);
    si.Set(slot->m_sound, 38, 1);
    si.Set(slot->m_sound, 20, s_musicVolume);
    si.Play(slot->m_sound);
    si.Refresh3d();
    UNGUARD;
}

// The sound number comes straight from the interface and is also kept in the slot, where
// StopMusic, SetMusicVolume and UpdateMusic find it.
int StartMusic(const char* fileName, int repeat)
{
    GUARD("StartMusic");
    ASSERT(g_soundInterface);
    if (!g_soundInterface)
        return -1;
    SetUp();
    cQVSoundInterface& si = *g_soundInterface;
    if (s_musicVolume == 0 || (si.CurrentDriver() == 0 && si.CurrentDevice() == 0))
        return -1;
    if (!fileName)
    {
        StartMenuMusic();
        return -1;
    }
    tMusicSlot* slot = TakeSlotFadingOthers();
    if (!slot)
        return -1;
    slot->m_sound = si.NewStreamingSound(fileName, 0, 0);
    si.Set(slot->m_sound, 15, 1);
    si.Set(slot->m_sound, 38, 1);
    si.Set(slot->m_sound, 20, s_musicVolume);
    si.Set(slot->m_sound, 39, repeat);
    si.Play(slot->m_sound);
    si.Refresh3d();
    return slot->m_sound;
    UNGUARD;
}

void StopMusic()
{
    GUARD("StopMusic");
    for (tMusicSlot& slot : s_slots)
    {
        if (!slot.m_occupied)
            continue;
        if (g_soundInterface)
            g_soundInterface->Stop(slot.m_sound);
        EmptySlot(slot);
    }
    UNGUARD;
}

void StopMusicI(int trackId)
{
    GUARD("StopMusicI");
    if (!g_soundInterface)
        return;
    // The id belongs to the sound, not to the slot, so it is first turned into a sound number that
    // can be compared with the slots.
    const int sound = g_soundInterface->GetById(trackId);
    for (tMusicSlot& slot : s_slots)
        if (slot.m_occupied && slot.m_sound == sound)
        {
            g_soundInterface->Stop(sound);
            EmptySlot(slot);
        }
    UNGUARD;
}

void StopLoopingMusicI(int trackId)
{
    GUARD("StopLoopingMusicI");
    if (!g_soundInterface)
        return;
    const int sound = g_soundInterface->GetById(trackId);
    for (tMusicSlot& slot : s_slots)
        if (slot.m_occupied && slot.m_sound == sound)
        {
            // Clears the repeat that StartMusic set through parameter 39. The sound is not
            // stopped, and with its slot emptied neither a later StopMusic nor a volume change
            // reaches it.
            g_soundInterface->Set(sound, 39, 0);
            EmptySlot(slot);
        }
    UNGUARD;
}

// Tracks are checked for their end before they are faded, so a track that ended by itself in
// mid-fade just gives up its slot.
void UpdateMusic(double frameTime)
{
    GUARD("UpdateMusic");
    for (tMusicSlot& slot : s_slots)
    {
        if (!slot.m_occupied)
            continue;
        // Stays 0 when there is no interface, which empties the slot below. The calls further down
        // therefore run only with an interface present.
        int status = 0;
        if (g_soundInterface)
            g_soundInterface->Geti(slot.m_sound, 6, &status);
        if (!(status & 1))
        {
            // Not stopped: the interface releases it by its disposable mark.
            EmptySlot(slot);
            continue;
        }
        if (slot.m_state != TRACK_FADING)
            continue;
        // frameTime is in seconds: a frame of 0.02 takes 1 off the level, so 100 reaches 0 after
        // two seconds.
        slot.m_volume = float(double(slot.m_volume) - frameTime * 50.0);
        if (slot.m_volume <= 0.0f)
        {
            g_soundInterface->Stop(slot.m_sound);
            EmptySlot(slot);
        }
        else
            g_soundInterface->Set(slot.m_sound, 7, int(slot.m_volume));
    }
    UNGUARD;
}

// The fade sequences also go through here, so the stored setting follows their reduced values
// until they put the starting volume back.
void SetMusicVolume(int volume)
{
    GUARD("SetMusicVolume");
    ASSERT(g_soundInterface);
    for (tMusicSlot& slot : s_slots)
        if (slot.m_occupied && g_soundInterface)
            g_soundInterface->Set(slot.m_sound, 20, volume);
    s_musicVolume = volume;
    if (g_soundInterface)
        g_soundInterface->m_settings.MusicGain = volume;
    UNGUARD;
}

// A second run finds no occupied slot and no saved name, and so does nothing but log.
void ReleaseMusic()
{
    GUARD("ReleaseMusic");
    LogPrintf(LOG_MMEDIA, "Releasing multimedia\n");
    StopMusic();
    SetMusicResumeTrack(nullptr);
    UNGUARD;
}

void SetMusicResumeTrack(const char* fileName)
{
    GUARD("SetMusicResumeTrack");
    if (s_savedTrack)
        SFREE(s_savedTrack);
    s_savedTrack = nullptr;
    if (fileName)
    {
        const size_t length = strlen(fileName);
        // One byte more than the length, so that the copy takes the terminating zero along.
        s_savedTrack = static_cast<char*>(SMALLOC(length + 1));
        memcpy(s_savedTrack, fileName, length + 1);
    }
    UNGUARD;
}

// Answers 1 on the call that begins the fade, 0 while it runs and 2 once the credits track has
// been started. Any phase other than 0 or 1 belongs to another sequence and is left alone.
int FadeOutMenu()
{
    GUARD("FadeOutMenu");
    const float dt = StepTime(s_menuClock);
    if (s_fadePhase == 0)
    {
        s_fadeFactor = 1.0f;
        s_fadeStart = float(s_musicVolume);
        s_fadePhase = 1;
        return 1;
    }
    if (s_fadePhase != 1)
        return 0;
    // Two units a second empty the factor in half a second. From volume 80, a step of 100 ms gives
    // 0.8 and a volume of 64.
    s_fadeFactor -= 2.0f * dt;
    SetMusicVolume(int(s_fadeStart * s_fadeFactor));
    if (s_fadeFactor >= 0.0f)
        return 0;
    s_fadeFactor = 0.0f;
    // The old track must stop before the volume returns, or it would be heard at full level again.
    // The volume must return before the start, because StartMusic refuses to play at volume 0.
    StopMusic();
    SetMusicVolume(int(s_fadeStart));
    StartMusic("Music\\credits.wav", 0);
    s_fadePhase = 0;
    return 2;
    UNGUARD;
}

int FadeOutCredits()
{
    GUARD("FadeOutCredits");
    const float dt = StepTime(s_creditsClock);
    if (s_fadePhase == 0)
    {
        s_fadeFactor = 1.0f;
        s_fadeStart = float(s_musicVolume);
        // FadeOutMenuResume uses the same number for its own fade-out, so a caller has to keep
        // stepping the sequence it began.
        s_fadePhase = 2;
        return 1;
    }
    if (s_fadePhase != 2)
        return 0;
    // At this rate the fade takes 0.625 seconds.
    s_fadeFactor -= 1.6f * dt;
    SetMusicVolume(int(s_fadeStart * s_fadeFactor));
    if (s_fadeFactor >= 0.0f)
        return 0;
    StopMusic();
    SetMusicVolume(int(s_fadeStart));
    // Comes after the volume is restored, since StartMenuMusic starts nothing at volume 0.
    StartMenuMusic();
    s_fadePhase = 0;
    return 2;
    UNGUARD;
}

// Fades the music out, starts the saved track and fades that in. It answers 1 while fading out, 0
// while fading in and 2 at the end.
int FadeOutMenuResume()
{
    GUARD("FadeOutMenuResume");
    const float dt = StepTime(s_resumeClock);
    switch (s_fadePhase)
    {
    case 0:
        s_fadeFactor = 1.0f;
        s_fadeStart = float(s_musicVolume);
        s_fadePhase = 2;
        return 1;
    case 2:
    {
        s_fadeFactor -= 1.6f * dt;
        SetMusicVolume(int(s_fadeStart * s_fadeFactor));
        if (s_fadeFactor >= 0.0f)
            return 1;
        StopMusic();
        s_fadeFactor = 0.0f;
        s_fadePhase = 3;
        // StopMusic has just emptied every slot, so this finds slot 0.
        const int index = FirstEmpty();
        if (index < 0)
            return 0;
        tMusicSlot& slot = s_slots[index];
        slot.m_occupied = 1;
        slot.m_state = TRACK_PLAYING;
        slot.m_volume = 100.0f;
        slot.m_sound = -1;
        if (g_soundInterface && s_savedTrack)
        {
            cQVSoundInterface& si = *g_soundInterface;
            slot.m_sound = si.NewStreamingSound(s_savedTrack, 0, 0);
            si.Set(slot.m_sound, 15, 1);
            si.Set(slot.m_sound, 1, 1);
            si.Set(slot.m_sound, 38, 1);
            // Starts the track almost silent; the SetMusicVolume calls of phase 3 then raise it.
            si.Set(slot.m_sound, 20, 1);
            si.Play(slot.m_sound);
        }
        return 1;
    }
    case 3:
        // The factor was left at 0, so the fade-in takes about one second, slower than the
        // fade-out.
        s_fadeFactor += dt;
        SetMusicVolume(int(s_fadeStart * s_fadeFactor));
        if (s_fadeFactor > 1.0f)
        {
            s_fadePhase = 0;
            return 2;
        }
        return 0;
    default:
        return 0;
    }
    UNGUARD;
}

tMusicSlotInfo GetMusicSlot(int slot)
{
    if (slot < 0 || slot >= kMusicSlots)
        return {0, -1, 0, 0.0f};
    const tMusicSlot& s = s_slots[slot];
    // Before SetUp the slots are all zero, so an empty slot's sound is given as -1 here instead of
    // being read.
    return {s.m_occupied, s.m_occupied ? s.m_sound : -1, s.m_state, s.m_volume};
}

int GetMusicVolume()
{
    return s_musicVolume;
}
