#pragma once
// The logger: numbered channels, each with a name and output flags, no levels.
// Outputs: 1 the log file (opened and closed per message, so it is complete after a crash),
// 2 standard output, 4 the debugger output, 8 the log hook (the in-game console), 16 the
// back-trace text while capture is on. Thread-safe: one lock around the outputs.

#include <cstdarg>

enum eLogOutput
{
    LOG_OUT_FILE = 1,
    LOG_OUT_STDOUT = 2,
    LOG_OUT_DEBUGGER = 4,
    LOG_OUT_HOOK = 8,
    LOG_OUT_BACKTRACE = 16,
    LOG_OUT_ALL = 31,
};

// Channel numbers; names as they are registered.
enum eLogChannel
{
    LOG_PLAIN = -1,
    LOG_SYSTEM = 0, LOG_MEMORY = 1, LOG_SHUTDOWN = 2,
    LOG_HOB = 4, LOG_APP = 5, LOG_INPUT = 6, LOG_CPU = 7, LOG_PROFILE = 8, LOG_RUNTIME = 9,
    LOG_SOUND = 10, LOG_DS = 11, LOG_EAX = 12, LOG_EAX_3 = 13, LOG_A3D = 14, LOG_NET_RDP = 15,
    LOG_BASETEXTURE = 16, LOG_DXTEXTURE = 17, LOG_GLTEXTURE = 18, LOG_TEXTUREMAN = 19,
    LOG_SHADERMAN = 20, LOG_RENDER = 21, LOG_IRENDER = 22, LOG_MESHMAN = 23,
    LOG_LIGHTENGINE = 24, LOG_FONT = 25, LOG_CONSOLE = 26, LOG_PHYS = 27, LOG_TEVA = 28,
    LOG_NET = 29, LOG_MENU = 30, LOG_DATA = 31, LOG_SCRIPT = 32, LOG_PAK = 33, LOG_SERVER = 34,
    LOG_CLIENT = 35, LOG_AI = 36, LOG_TRIGGER = 37, LOG_FX = 38, LOG_PATH = 39,
    LOG_LOADSAVE = 40, LOG_MMEDIA = 41, LOG_SHOOT = 42, LOG_BERTOL = 43, LOG_TEAM = 44,
    LOG_BOT = 45, LOG_BSP = 46,
};

void LogPrintf(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintfV(int channel, const char* format, va_list args);
[[noreturn]] void FatalPrintf(int channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void FatalPrintfV(int channel, const char* format, va_list args);

void AddChannel(int channel, const char* name);
void OpenChannel(int channel, int flags);
int GetChannelFlags(int channel);
void RegisterDebugChannels();

// The outputs any message may reach at all (LOG_OUT_ALL by default), whatever its channel's
// flags: programs that must log nowhere (the fuzz targets) pass 0.
void SetLogOutputs(int outputs);
int GetLogOutputs();

void SetLogFileName(const char* path);
const char* GetLogFileName();
void ClearLogFile();
void SetStdoutYield(int on);

typedef int (*tLogHook)(const char* text);
int DefaultLogHook(const char* text);
void SetLogHook(tLogHook hook);   // null puts the default hook back

// Trace entry of the datagram channels; does nothing.
void DebugTrace(int channel, const char* text, int value);

// Appends raw text to the log file only (no prefix, no other output).
void AppendLogFile(const char* text);
