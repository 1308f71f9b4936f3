#pragma once
// cConsole: the in-game console's visible side on top of its entries and command parser: the
// scrolling list of coloured display lines, the input line with its cursor, the grave-accent key
// that opens and closes it, the editing keys, name completion with Tab, the command history, and
// the drawing over the upper half of the screen with its background shader and a bitmap font.
//
// What it promises:
// - At most 255 display lines (the oldest gives way; one line is one allocation); history,
//   input line and completion live in fixed arrays, so typing allocates nothing. Every text is
//   cut at 255 characters, never overrun.
// - A font that failed to load (line height below 1) shows no lines, only the background.
// - Lines added while Draw runs (a log line from something it calls) wait for the next Update,
//   so the list Draw walks never changes under it.
// - The held grave-accent key toggles once; closing restores the input mode that opening saved.
// The application owns the one instance (g_console), heap-allocated (the object is large).
// Main thread only.

#include "foundation/console/ConsoleEntries.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class cFont;

struct tConsoleLine
{
    uint32_t colour;
    int length;
    char* text; // lies in the same block as the record
    tConsoleLine* next;
};

class cConsole : public cConsoleEntries, public cConsoleOutput
{
public:
    static constexpr int kMaxLines = 255;
    static constexpr int kLineSize = 256; // 255 characters and the terminator
    static constexpr int kHistorySize = 256;
    static constexpr int kMaxCandidates = 256;
    static constexpr int kToggleKey = 41; // grave accent, the key left of 1
    static constexpr uint32_t kBackgroundColour = 0x88FFFFFF;

    cConsole();
    ~cConsole() override;

    void Init(cFont* font, int shader, int x, int y, int width, int height);
    // Frees the lines, the history and every entry.
    void Release();
    void Open();
    void Close();
    int Opened() const { return m_bOpen; }

    // --- display lines ---
    // The text's length, 0 (nothing added) for a null or empty text.
    int AddText2Display(const char* text);
    int AddText2Display(uint32_t colour, const char* text) override;
    int AddString2Display(const char* format, ...) __attribute__((format(printf, 2, 3)));
    using cConsoleEntries::AddString2Display;
    void UpdateCrtLine();
    // A copy of every display line goes to the echo too (a dedicated server's operator reads the
    // console on standard output), except the log's lines: the log writes those there itself.
    using tEcho = void (*)(uint32_t colour, const char* line);
    void SetEcho(tEcho echo) { m_echo = echo; }
    // A log line's text, which the echo does not repeat.
    int AddLogText(const char* text);
    // Frees the lines, empties the history, resets the completion.
    void Clear();

    // --- input line, history, completion ---
    void CommandClear() override;
    void ResetCompletion();
    void Add2History(const char* text) override;
    void FindWordsWithRoot();
    void DisplayWordsWithRoot();
    void SetPageLines();
    void SetMapping(float left, float top, float right, float bottom);

    // The open and close key and, while open, the buffered key events; once a frame.
    void Update();
    // The open console; once a frame.
    void Draw();

    // --- state the tests and the drawing read ---
    const char* GetInputLine() const { return m_input; }
    int GetCursor() const { return m_cursor; }
    int GetLineCount() const { return m_nLines; }
    int GetPageLines() const { return m_nPageLines; }
    int GetScroll() const { return m_nScroll; }
    float GetLineHeight() const { return m_fLineHeight; }
    const tConsoleLine* GetFirstLine() const { return m_head; }
    const tConsoleLine* GetViewStart() const { return m_viewStart; }
    int GetHistoryCount() const { return m_nHistory; }
    const char* GetHistory(int i) const { return i >= 0 && i < m_nHistory ? m_history[i] : nullptr; }
    int GetCandidateCount() const { return m_nCandidates; }
    const char* GetPrompt() const { return m_prompt; }
    const int* GetArea() const { return m_area; }

    uint32_t m_inputColour = 0xFFFFFFFF;

private:
    void HandleKey(int code, int shifted);
    void ReplaceLine(const char* text);
    void FreeLine(tConsoleLine* line);
    tConsoleLine* Advance(int count) const;
    void AddPending();

    int m_backgroundShader = -1;
    float m_mapping[4] = {0, 0, 1, 1};
    cFont* m_pFont = nullptr;
    int m_bViewDirty = 0;
    int m_bOpen = 0;
    char m_input[kLineSize] = {};
    char m_prompt[8] = "> ";
    int m_cursor = 0;
    char m_candidates[kMaxCandidates][kLineSize] = {};
    char m_root[kLineSize] = {};
    int m_completionIndex = -1;
    int m_nCandidates = 0;
    tConsoleLine* m_head = nullptr;
    tConsoleLine* m_tail = nullptr;
    tConsoleLine* m_viewStart = nullptr;
    int m_nLines = 0;
    int m_nPageLines = 0;
    int m_nScroll = 0;
    char m_history[kHistorySize][kLineSize] = {};
    int m_nHistory = 0;
    int m_nHistoryIndex = 0;
    float m_fLineHeight = 0.0f;
    int m_area[4] = {0, 0, 0, 0}; // x, y, width, height
    int m_bToggleLatch = 0;
    int m_savedMode = 0;
    int m_bDrawing = 0;
    std::vector<std::pair<uint32_t, std::string>> m_pending;
    tEcho m_echo = nullptr;
    int m_echoMuted = 0;
};

// The application's console, null when there is none.
extern cConsole* g_console;
