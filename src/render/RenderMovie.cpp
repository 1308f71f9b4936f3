#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "platform/Media.h"
#include "render/Render.h"

#include <cctype>
#include <cstring>

namespace
{
// The part of a path after its last "Data" folder (either slash, any case): the name of the file
// inside a data home. Null when the path has no such folder.
const char* InsideDataFolder(const char* path)
{
    const char* found = nullptr;
    for (const char* p = path; *p; ++p)
    {
        const bool start = p == path || p[-1] == '\\' || p[-1] == '/';
        if (start && strncasecmp(p, "data", 4) == 0 && (p[4] == '\\' || p[4] == '/') && p[5])
            found = p + 5;
    }
    return found;
}
} // namespace

int cRender::PlayMovie(HWND window, const char* name, const RECT* rect)
{
    GUARD("cRender::PlayMovie");
    if (!name || !rect)
        return 1;
    std::unique_ptr<cMediaSource> source = OpenMediaDiskFile(name);
    // A movie in a data home or an archive plays too.
    if (!source && g_fileManager)
    {
        const char* relative = InsideDataFolder(name);
        if (relative)
            source = OpenMediaGameFile(g_fileManager->Open(relative));
    }
    if (!source)
    {
        LogPrintf(LOG_APP, "movie '%s' not found\n", name);
        return 1;
    }
    cMediaWindowVideo video(window, *rect);
    cMediaOpenALAudio audio;
    const tMediaResult result =
        PlayMedia(*source, video, &audio, int(rect->right - rect->left), int(rect->bottom - rect->top), window);
    if (result.m_end == MEDIA_END_NONE)
        LogPrintf(LOG_APP, "movie '%s' not played: %s\n", name, result.m_error.c_str());
    return 1;
    UNGUARD;
}
