#pragma once
// Music control: the menu track, the numbered tracks the game server asks for, and the credits
// track, each a streamed sound of the sound interface in one of four slots. Starting a track
// never cuts the music off: every track still playing fades out over two seconds while the new
// one starts at full volume. No track starts while the music volume is 0 or while the sound
// interface runs its silent driver (driver 0, device 0).
//
// Free functions over module state; main thread only. The state lives for the whole process;
// ReleaseMusic runs at shutdown and may run twice.

// Starts "Music\menu101.wav" as the looping menu track.
void StartMenuMusic();
// Starts the file as a track (repeat: the file's own loop section repeats); no name starts the
// menu track and answers -1. The track's sound slot, or -1 when nothing started.
int StartMusic(const char* fileName, int repeat);
// Stops every track.
void StopMusic();
// Stops the track tagged (parameter 16) with the id.
void StopMusicI(int trackId);
// Ends the repetition of the tagged track; it plays out on its own, no longer tracked.
void StopLoopingMusicI(int trackId);
// Runs the cross-fades and frees the slots of tracks that have ended.
void UpdateMusic(double frameTime);
// Applies the volume (percent) to every track and stores it with the sound settings.
void SetMusicVolume(int volume);
// Shutdown: stops everything and frees the saved track name.
void ReleaseMusic();
// The credits screen's fade sequences: one step a call, 2 when the sequence is done.
int FadeOutMenu();
int FadeOutMenuResume();
int FadeOutCredits();
// The track FadeOutMenuResume restarts (copied; null clears it).
void SetMusicResumeTrack(const char* fileName);

// Read by tests: the slot's sound (-1 for none or a refused sound), whether it is occupied, its
// state (0 playing, 2 fading out) and track volume; the music volume.
struct tMusicSlotInfo
{
    int m_occupied;
    int m_sound;
    int m_state;
    float m_volume;
};
inline constexpr int kMusicSlots = 4;
tMusicSlotInfo GetMusicSlot(int slot);
int GetMusicVolume();
