#pragma once
// cMultimediaPlayer: the abstract media player the music and movie players derive. Its own
// operations are never meant to run: each logs the call and raises the fatal error report, so a
// player that forgot one is caught at once. Also the two things both players share: the table
// of result codes by name (GetError) and the volume table from percent to attenuation.
// Main thread only.

#include "platform/Win.h"

typedef void (*tMediaFinishCallback)();

// Attenuation in hundredths of a decibel for each volume percent 0..100; the audio gets the
// negative value.
extern const int g_mediaVolumeTable[101];
// The table row for a percent clamped to 0..100.
int MediaVolumeAttenuation(int percent);

class cMultimediaPlayer
{
public:
    cMultimediaPlayer() {}
    virtual ~cMultimediaPlayer();
    cMultimediaPlayer(const cMultimediaPlayer&) = delete;
    cMultimediaPlayer& operator=(const cMultimediaPlayer&) = delete;

    // 1 loaded, 0 failed; the int is not used.
    virtual int RenderFile(const char* fileName, int unused);
    virtual void SetLooping(int looping);
    // Starts at this fraction of the length.
    virtual void Play(float fraction);
    virtual void Stop();
    virtual void SetGain(int percent);
    virtual void Update();
    virtual int IsPlaying();
    virtual void SetFinishCallback(tMediaFinishCallback callback);
    // The current position as a fraction of the length; 0 while not loaded.
    virtual double GetPlayPosition();

    // The name (which 0) or the description (which 1) of a result code; an unknown code answers
    // the last row, "E_UNKNOWN".
    static const char* GetError(HRESULT code, int which);
    static int GetErrorTableSize();
};
