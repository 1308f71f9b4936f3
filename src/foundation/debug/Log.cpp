/*
 * Sends each message to the log file, standard output, the hook, the debugger and the back-trace
 * text, as far as both the channel's flags and the global output mask allow. LogPrintfV does the
 * work; the other print functions feed it, and the fatal ones then throw cBackTraceException for
 * the guards to carry upwards. AddChannel must register an id before OpenChannel can change its
 * flags. One recursive mutex is held while a line is written and is shared with the back-trace
 * code, which the logger calls in turn.
 */
#include "foundation/debug/Log.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/LogInternal.h"
#include "platform/DebugOut.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct tChannel
{
    std::string m_name;
    int m_flags;
};

// Function-local statics: the logger is used from static initialisers and during exit.
std::map<int, tChannel>& Channels()
{
    static auto* s_channels = new std::map<int, tChannel>();
    return *s_channels;
}

// Holds a path of up to 260 characters; SetLogFileName cuts a longer one.
char g_logFileName[261] = "debug.log";
tLogHook g_hook = DefaultLogHook;
int g_stdoutYield = 0;
int g_outputs = LOG_OUT_ALL;

// Formats into the 512-character buffer that the hook, the debugger and the back-trace get.
void FormatShort(char (&buffer)[512], const char* format, va_list args)
{
    // Formatting uses up a va_list, and the same arguments are formatted again for other outputs,
    // so each pass works on a copy.
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
}
}

// Recursive because a thread already holding it takes it again: LogPrintfV calls
// AppendBackTraceText, and OpenChannel logs. A plain mutex would deadlock there.
std::recursive_mutex& LogLock()
{
    static auto* s_lock = new std::recursive_mutex();
    return *s_lock;
}

// Stands in when no hook is set, so g_hook is never null and LogPrintfV can call it untested.
int DefaultLogHook(const char*)
{
    return 1;
}

void SetLogHook(tLogHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    g_hook = hook ? hook : DefaultLogHook;
}

// Channel -1 prints without a prefix to all outputs in the global mask; an unregistered id does
// the same under the name UNKNOWN.
void LogPrintfV(int channel, const char* format, va_list args)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::string name;
    int flags = LOG_OUT_ALL;
    if (channel != -1)
    {
        auto it = Channels().find(channel);
        if (it == Channels().end())
            name = "UNKNOWN";
        else
        {
            name = it->second.m_name;
            flags = it->second.m_flags;
        }
    }
    flags &= g_outputs;
    char prefix[64] = "";
    // Names are padded to 8 characters, so channel 5 gives "[APP     ] ".
    if (channel != -1)
        snprintf(prefix, sizeof prefix, "[%-8s] ", name.c_str());

    if (flags & LOG_OUT_FILE)
    {
        // Opening and closing for every line puts the text in the file before the program goes on.
        // If the file cannot be opened, the other outputs still get the line.
        if (FILE* f = fopen(g_logFileName, "a"))
        {
            fputs(prefix, f);
            va_list copy;
            va_copy(copy, args);
            vfprintf(f, format, copy);
            va_end(copy);
            fclose(f);
        }
    }
    if (flags & LOG_OUT_STDOUT)
    {
        fputs(prefix, stdout);
        va_list copy;
        va_copy(copy, args);
        vfprintf(stdout, format, copy);
        va_end(copy);
        fflush(stdout);
        if (g_stdoutYield)
            Sleep(0);
    }
    char buffer[512];
    if (flags & LOG_OUT_HOOK)
    {
        FormatShort(buffer, format, args);
        // The hook runs with the lock held and gets the message without its prefix, cut to 511
        // characters.
        g_hook(buffer);
    }
    if (flags & LOG_OUT_DEBUGGER)
    {
        OutputDebugStringA(prefix);
        FormatShort(buffer, format, args);
        OutputDebugStringA(buffer);
    }
    if ((flags & LOG_OUT_BACKTRACE) && GetBackTraceCapture())
    {
        AppendBackTraceText(prefix);
        FormatShort(buffer, format, args);
        AppendBackTraceText(buffer);
    }
}

void LogPrintf(int channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintfV(channel, format, args);
    va_end(args);
}

void FatalPrintfV(int channel, const char* format, va_list args)
{
    LogPrintfV(channel, format, args);
    throw cBackTraceException(1);
}

// Calls LogPrintfV rather than FatalPrintfV so that va_end runs before the throw.
void FatalPrintf(int channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintfV(channel, format, args);
    va_end(args);
    throw cBackTraceException(1);
}

void AddChannel(int channel, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // Registering an id again replaces its name and opens all its outputs.
    Channels()[channel] = tChannel{name ? name : "", LOG_OUT_ALL};
}

void OpenChannel(int channel, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    auto it = Channels().find(channel);
    if (it == Channels().end())
    {
        LogPrintf(0, "OpenChannel called with unknown channel id %d", channel);
        return;
    }
    it->second.m_flags = flags;
}

// Returns 0 for an unknown id, the same as for a channel with every output closed, although
// LogPrintfV prints unknown ids.
int GetChannelFlags(int channel)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    auto it = Channels().find(channel);
    return it == Channels().end() ? 0 : it->second.m_flags;
}

void RegisterDebugChannels()
{
    // Position decides the id: HOB is 4, CONSOLE 26 and BSP 46, so a name inserted in the middle
    // would shift all later ids.
    static const char* const s_names[] = {
        "HOB",        "APP",       "INPUT",     "CPU",        "PROFILE",    "RUNTIME",
        "SOUND",      "DS",        "EAX",       "EAX_3",      "A3D",        "NET_RDP",
        "BASETEXTURE", "DXTEXTURE", "GLTEXTURE", "TEXTUREMAN", "SHADERMAN", "RENDER",
        "IRENDER",    "MESHMAN",   "LIGHTENGINE", "FONT",     "CONSOLE",    "PHYS",
        "TEVA",       "NET",       "MENU",      "DATA",       "SCRIPT",     "PAK",
        "SERVER",     "CLIENT",    "AI",        "TRIGGER",    "FX",         "PATH",
        "LOADSAVE",   "MMEDIA",    "SHOOT",     "BERTOL",     "TEAM",       "BOT",
        "BSP"};
    static_assert(sizeof s_names / sizeof s_names[0] == 43);
    for (int i = 0; i < 43; ++i)
    {
        AddChannel(4 + i, s_names[i]);
        OpenChannel(4 + i, LOG_OUT_ALL);
    }
}

void SetLogFileName(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    snprintf(g_logFileName, sizeof g_logFileName, "%s", path ? path : "");
}

const char* GetLogFileName()
{
    return g_logFileName;
}

void SetLogOutputs(int outputs)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    g_outputs = outputs & LOG_OUT_ALL;
}

int GetLogOutputs()
{
    return g_outputs;
}

// Opening for writing empties the file; with file output off, it is neither created nor touched.
void ClearLogFile()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (!(g_outputs & LOG_OUT_FILE))
        return;
    if (FILE* f = fopen(g_logFileName, "w"))
        fclose(f);
}

void SetStdoutYield(int on)
{
    g_stdoutYield = on;
}

void DebugTrace(int, const char*, int)
{
}

// Writes the text as it is, without prefix or channel flags; only the global mask can stop it.
void AppendLogFile(const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (!(g_outputs & LOG_OUT_FILE))
        return;
    if (FILE* f = fopen(g_logFileName, "a"))
    {
        fputs(text, f);
        fclose(f);
    }
}
