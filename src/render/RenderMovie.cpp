#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/file/FileManager.h"
#include "foundation/file/MediaGameFile.h"
#include "platform/Media.h"
#include "render/Render.h"

#include <cctype>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    tMediaResult result;
    {
        cMediaWindowVideo video(window, *rect);
        cMediaOpenALAudio audio;
        const int width = int(rect->right - rect->left), height = int(rect->bottom - rect->top);
        result = PlayMedia(*source, video, &audio, width, height, window);
    }
    source.reset();
    if (result.m_end == MEDIA_END_NONE)
        LogPrintf(LOG_APP, "movie '%s' not played: %s\n", name, result.m_error.c_str());
#if defined(__GLIBC__)
    // A movie builds and drops a whole GL context (the driver compiles its shaders) and a sound
    // device. What they freed lies scattered through the heap, which the allocator only gives
    // back from its top: without this, the first few movies left some 24 MiB resident for good.
    malloc_trim(0);
#endif
    return 1;
    UNGUARD;
}
