/*
 * Plays one sound file by driving a cMediaGraph that RenderFile creates and the destructor
 * deletes. RenderFile must succeed first, as Play, Stop and Update return at once while m_loaded
 * is 0. The end of the file is noticed only by polling, so the caller has to keep calling Update
 * for the finish callback and looping to work.
 */
#include "menu/media/Music.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <algorithm>

cMusic::cMusic()
    : m_playing(0), m_looping(0), m_graph(nullptr), m_volume(0), m_loaded(0),
      m_finishCallback(nullptr)
{
}

cMusic::~cMusic()
{
    delete m_graph;
    m_graph = nullptr;
}

const tMediaPin* cMusic::GetPin(const cMediaGraph* graph, int direction)
{
    if (!graph)
        return nullptr;
    for (int i = 0; i < graph->GetPinCount(); ++i)
        if (graph->GetPin(i)->direction == direction)
            return graph->GetPin(i);
    return nullptr;
}

int cMusic::RenderFile(const char* fileName, int)
{
    GUARD("cMusic::RenderFile");
    if (m_graph || !fileName)
        return 0; // one file per player
    m_graph = new cMediaGraph;
    const HRESULT r = m_graph->RenderFile(fileName);
    if (FAILED(r))
    {
        LogPrintf(LOG_MMEDIA, "Could not automatically buid graph (file not found ?) %s: %s\n",
                  fileName, GetError(r, 0));
        // Dropping the graph and clearing the pointer lets RenderFile be tried again, since it
        // refuses a player that already has a graph.
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    // A file the graph plays without sound has no audio interface to give.
    if (!m_graph->HasAudio())
    {
        LogPrintf(LOG_MMEDIA, "Could not get the BaseAudio: %s\n", GetError(E_NOTIMPL, 0));
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    if (FAILED(m_graph->PutVolume(0)))
    {
        delete m_graph;
        m_graph = nullptr;
        return 0;
    }
    m_loaded = 1;
    return 1;
    UNGUARD;
}

void cMusic::SetLooping(int looping)
{
    m_looping = looping;
}

void cMusic::Play(float fraction)
{
    GUARD("cMusic::Play");
    if (!m_loaded)
        return;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    // A fraction of 0.25 with a stop position of 8000000 starts at 2000000; the stop position is
    // passed back unchanged.
    current = int64_t(double(stop) * double(fraction));
    m_graph->SetPositions(&current, &stop);
    m_graph->Run();
    m_playing = 1;
    UNGUARD;
}

void cMusic::Stop()
{
    GUARD("cMusic::Stop");
    if (!m_loaded)
        return;
    m_graph->Stop();
    m_playing = 0;
    UNGUARD;
}

void cMusic::SetVolume(int percent)
{
    GUARD("cMusic::SetVolume");
    m_volume = std::clamp(percent, 0, 100);
    // RenderFile puts 0 (no attenuation) on the new graph, so set the volume after loading; 50
    // percent is sent as -600.
    if (m_loaded)
        m_graph->PutVolume(-MediaVolumeAttenuation(m_volume));
    UNGUARD;
}

void cMusic::Update()
{
    GUARD("cMusic::Update");
    if (!m_loaded)
        return;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    if (current >= stop)
    {
        // Called at every update after a file that does not loop has ended, until it is played
        // again or stopped: the caller decides what the end means.
        if (m_finishCallback)
            m_finishCallback();
        // Read after the callback has run, so a callback that calls SetLooping(0) ends the
        // repetition here.
        if (m_looping)
            Play(0.0f);
        else
            m_playing = 0;
    }
    UNGUARD;
}

int cMusic::IsPlaying()
{
    return m_playing;
}

void cMusic::SetFinishCallback(tMediaFinishCallback callback)
{
    m_finishCallback = callback;
}

double cMusic::GetPlayPosition()
{
    if (!m_loaded)
        return 0.0;
    int64_t current = 0;
    int64_t stop = 0;
    m_graph->GetPositions(&current, &stop);
    // A stop position of 0 answers 0.0 instead of dividing by zero.
    return stop > 0 ? double(current) / double(stop) : 0.0;
}
