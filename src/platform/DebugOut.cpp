/*
 * Appends each given text to the file an environment variable names, opening and closing it per
 * call under a lock.
 */
#include "platform/DebugOut.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void OutputDebugStringA(const char* text)
{
    // The variable is read once, on the first call, so changing it later in the run has no effect.
    static const char* const s_path = getenv("ZR_DEBUG_OUTPUT");
    if (!s_path || !*s_path || !text)
        return;
    static std::mutex s_lock;
    std::lock_guard<std::mutex> lock(s_lock);
    if (FILE* f = fopen(s_path, "a"))
    {
        fputs(text, f);
        fclose(f);
    }
}
