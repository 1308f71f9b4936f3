#pragma once
// cMusic: plays one sound file through a media graph: load once, play from a fraction of its
// length, stop, loop, set the volume, report the position and call back at the end. Nothing in
// the game makes one (the game's music goes through the sound interface); it stands ready for a
// caller that wants a file streamed. Owned by its creator; main thread only (the graph decodes
// on its own thread).

#include "menu/media/MultimediaPlayer.h"
#include "platform/MediaGraph.h"

class cMusic : public cMultimediaPlayer
{
public:
    cMusic();
    ~cMusic() override;

    int RenderFile(const char* fileName, int unused) override;
    void SetLooping(int looping) override;
    void Play(float fraction) override;
    void Stop() override;
    void SetGain(int percent) override { SetVolume(percent); }
    void Update() override;
    int IsPlaying() override;
    void SetFinishCallback(tMediaFinishCallback callback) override;
    double GetPlayPosition() override;

    void SetVolume(int percent);
    int GetVolume() const { return m_volume; }
    int IsLoaded() const { return m_loaded; }
    cMediaGraph* GetGraph() const { return m_graph; }

    // The first pin of the graph that leads in the direction (0 in, 1 out), or null.
    static const tMediaPin* GetPin(const cMediaGraph* graph, int direction);

private:
    int m_playing;
    int m_looping;
    cMediaGraph* m_graph;
    int m_volume;
    int m_loaded;
    tMediaFinishCallback m_finishCallback;
};
