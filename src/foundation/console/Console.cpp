/*
 * Keeps a scrollback of coloured lines and an editable input line with history and name
 * completion, and draws both over the upper half of the screen. Update runs the input side: it
 * adds the lines held back during drawing, handles the toggle key, then passes queued key presses
 * to HandleKey, which edits the line or hands it to ProcessCommand. Output enters through
 * AddText2Display, which appends to a linked list and moves the view to its end. Draw walks that
 * list from the view start, so text arriving meanwhile waits in a pending list until the next
 * Update.
 */
#include "foundation/console/Console.h"

#include "foundation/console/ConsoleDrawing.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

cConsole* g_console = nullptr;

namespace
{
// Scan codes of the editing keys.
enum
{
    SCAN_BACKSPACE = 14,
    SCAN_TAB = 15,
    SCAN_ENTER = 28,
    SCAN_HOME = 199,
    SCAN_UP = 200,
    SCAN_PAGEUP = 201,
    SCAN_LEFT = 203,
    SCAN_RIGHT = 205,
    SCAN_END = 207,
    SCAN_DOWN = 208,
    SCAN_PAGEDOWN = 209,
    SCAN_DELETE = 211,
};

// Keys without a character that do nothing: Shift, Ctrl, Alt, the locks, F1 to F12 and the keypad
// keys 4, 5, 6 and 0.
bool Ignored(int code)
{
    switch (code)
    {
    case 42: case 54:            // shifts
    case 29: case 157:           // controls
    case 56: case 184:           // alts
    case 58: case 69: case 70:   // caps, num and scroll lock
    case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: // F1-F10
    case 87: case 88:            // F11, F12
    case 75: case 76: case 77: case 82: // keypad 4, 5, 6, 0
        return true;
    default:
        return false;
    }
}

// Copies at most 255 characters and the terminator.
void CopyLine(char* out, const char* in)
{
    snprintf(out, cConsole::kLineSize, "%s", in ? in : "");
}

void Lower(char* text)
{
    // The cast matters: tolower is undefined for the negative values that a plain char can hold.
    for (; *text; ++text)
        *text = char(tolower(static_cast<unsigned char>(*text)));
}
} // namespace

cConsole::cConsole() {}

cConsole::~cConsole()
{
    GUARD("cConsole::~cConsole");
    Release();
    UNGUARD;
}

// The order counts: the page size is worked out from the font and the area, and the first line
// added at the end needs the page size to place the view.
void cConsole::Init(cFont* font, int shader, int x, int y, int width, int height)
{
    GUARD("cConsole::Init");
    m_pFont = font;
    m_backgroundShader = shader;
    m_area[0] = x;
    m_area[1] = y;
    m_area[2] = width;
    m_area[3] = height;
    SetMapping(0.0f, 0.0f, 1.0f, 1.0f);
    SetPageLines();
    Clear();
    CommandClear();
    snprintf(m_prompt, sizeof m_prompt, "> ");
    m_cursor = 0;
    m_completionIndex = -1;
    m_bOpen = 0;
    m_defaultColour = 0xFFFFFFFF;
    m_errorColour = 0xFFFF0000;
    m_inputColour = 0xFFFFFFFF;
    m_completionColour = 0xFFDDDD00;
    SetOutput(this);
    InitEntries();
    AddText2Display(kHelpColour, "Console ready...");
    UNGUARD;
}

void cConsole::Release()
{
    GUARD("cConsole::Release");
    Clear();
    CommandClear();
    // Clear frees only the lines in the list; those still waiting from a Draw are dropped here.
    m_pending.clear();
    ReleaseEntries();
    UNGUARD;
}

void cConsole::Open()
{
    GUARD("cConsole::Open");
    // Opening an open console does nothing, so the input buffer is emptied only on the change from
    // closed to open.
    if (m_bOpen)
        return;
    m_bOpen = 1;
    if (g_input)
        g_input->EmptyBuffer();
    UNGUARD;
}

void cConsole::Close() { m_bOpen = 0; }

// --- display lines ---

tConsoleLine* cConsole::Advance(int count) const
{
    // A count of zero or less gives the head, and a count past the end gives null. With five
    // lines, a count of 3 gives the fourth.
    tConsoleLine* line = m_head;
    for (int i = 0; i < count && line; ++i)
        line = line->next;
    return line;
}

// The text lies in the same block as its record, so this one call releases both.
void cConsole::FreeLine(tConsoleLine* line) { safe_free(line, __FILE__, __LINE__, "cConsole::FreeLine"); }

int cConsole::AddText2Display(const char* text) { return AddText2Display(m_defaultColour, text); }

// Answers the number of characters taken, summed over the pieces of a multi-line text, and 0 for
// null or empty text. A line held back during drawing counts as well.
int cConsole::AddText2Display(uint32_t colour, const char* text)
{
    GUARD("cConsole::AddText2Display");
    if (!text || !*text)
        return 0;
    // A text of several lines (a log line's feed, a report of many lines) is one display line
    // each: the font draws no line feed, so the lines would be written over each other. A blank
    // line inside the text stays; the feed that ends the text opens no line.
    if (strchr(text, '\n'))
    {
        // "a\r\n\nb" becomes the three lines "a", " " and "b" and answers 3. The space stands in
        // for a blank line because empty text would add nothing. No piece contains a line feed, so
        // the calls nest only one level deep.
        int added = 0;
        for (const char* start = text; *start;)
        {
            const char* feed = strchr(start, '\n');
            std::string line(start, feed ? size_t(feed - start) : strlen(start));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            added += AddText2Display(colour, line.empty() ? " " : line.c_str());
            if (!feed)
                break;
            start = feed + 1;
        }
        return added;
    }
    const size_t length = strlen(text);
    // The echo comes before the drawing test, so a held-back line is echoed when it arrives, and
    // AddPending can replay it muted.
    if (m_echo && !m_echoMuted)
        m_echo(colour, text);
    if (m_bDrawing)
    {
        // The list Draw walks stays as it is; the line joins at the next Update.
        m_pending.emplace_back(colour, std::string(text, length));
        return int(length);
    }
    // At the limit the oldest line makes room for the new one. Every remaining line moves one
    // place towards the head, hence the smaller scroll offset, and the view start is found again
    // because it may have been the line just freed.
    if (m_nLines >= kMaxLines && m_head)
    {
        tConsoleLine* oldest = m_head;
        m_head = oldest->next;
        if (m_tail == oldest)
            m_tail = nullptr;
        FreeLine(oldest);
        --m_nLines;
        --m_nScroll;
        m_viewStart = m_nScroll > 0 ? Advance(m_nScroll) : m_head;
    }
    // One block for the record and its text: one allocation a line.
    auto* line = static_cast<tConsoleLine*>(SMALLOC(sizeof(tConsoleLine) + length + 1));
    line->colour = colour;
    line->length = int(length);
    // The text begins right behind the record, in the extra length plus one bytes requested above.
    line->text = reinterpret_cast<char*>(line + 1);
    memcpy(line->text, text, length + 1);
    line->next = nullptr;
    if (m_tail)
        m_tail->next = line;
    else
        m_head = line;
    m_tail = line;
    ++m_nLines;
    // Any new line brings the view back to the newest page, even if the user had paged up.
    UpdateCrtLine();
    return int(length);
    UNGUARD;
}

namespace
{
// Mutes the echo for a scope, also when what it runs raises an error.
struct tEchoMute
{
    // A count instead of a flag lets muted scopes nest: the echo returns only when the outermost
    // one ends.
    explicit tEchoMute(int& count) : m_count(count) { ++m_count; }
    ~tEchoMute() { --m_count; }
    int& m_count;
};
} // namespace

int cConsole::AddLogText(const char* text)
{
    const tEchoMute mute(m_echoMuted);
    return AddText2Display(m_defaultColour, text);
}

// Output is cut at 1023 characters by the buffer. Text that may hold percent signs has to be
// passed as an argument to %s, not as the format.
int cConsole::AddString2Display(const char* format, ...)
{
    GUARD("cConsole::AddString2Display");
    if (!format)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text[0] ? AddText2Display(text) : 0;
    UNGUARD;
}

void cConsole::AddPending()
{
    GUARD("cConsole::AddPending");
    if (m_pending.empty())
        return;
    // The waiting lines are moved to a local list first, because AddText2Display can itself append
    // to m_pending, which would invalidate a loop running over it.
    std::vector<std::pair<uint32_t, std::string>> pending;
    pending.swap(m_pending);
    // Each was echoed as it came.
    const tEchoMute mute(m_echoMuted);
    for (const auto& [colour, text] : pending)
        AddText2Display(colour, text.c_str());
    UNGUARD;
}

// Shows the last page. With 50 lines and 20 to a page the offset is 30 and the view starts at the
// 31st line. With fewer lines than a page the offset is negative and the view starts at the head.
void cConsole::UpdateCrtLine()
{
    m_nScroll = m_nLines - m_nPageLines;
    m_viewStart = m_nScroll > 0 ? Advance(m_nScroll) : m_head;
}

// Empties the command history and the completion state along with the lines, but leaves the input
// line and the pending lines alone.
void cConsole::Clear()
{
    GUARD("cConsole::Clear");
    while (m_head)
    {
        tConsoleLine* next = m_head->next;
        FreeLine(m_head);
        m_head = next;
    }
    m_tail = m_viewStart = nullptr;
    m_nLines = 0;
    m_nScroll = 0;
    m_nHistory = 0;
    m_nHistoryIndex = 0;
    ResetCompletion();
    UNGUARD;
}

// --- input line, history and completion ---

void cConsole::CommandClear()
{
    m_input[0] = 0;
    m_cursor = 0;
}

void cConsole::ResetCompletion()
{
    m_root[0] = 0;
    // An index of -1 means no completion is under way, so the next Tab starts a new search.
    m_completionIndex = -1;
    m_nCandidates = 0;
    for (char* candidate : m_candidates)
        candidate[0] = 0;
}

void cConsole::Add2History(const char* text)
{
    if (m_nHistory < kHistorySize)
        CopyLine(m_history[m_nHistory++], text);
    else
    {
        // When the history is full, the oldest entry falls out and the rest move down one. The
        // ranges overlap, so this must be memmove.
        memmove(m_history[0], m_history[1], sizeof m_history - sizeof m_history[0]);
        CopyLine(m_history[kHistorySize - 1], text);
    }
    // The index rests one past the newest entry, so the first Up recalls that entry.
    m_nHistoryIndex = m_nHistory;
}

void cConsole::FindWordsWithRoot()
{
    GUARD("cConsole::FindWordsWithRoot");
    m_nCandidates = 0;
    for (const tConsCell* list : {GetVariables(), GetFunctions()})
        for (const tConsCell* cell = list; cell; cell = cell->m_next)
        {
            char name[kLineSize];
            CopyLine(name, cell->m_name);
            // HandleKey has lowered the root under the same switch setting, so both sides compare
            // in lower case. The candidates keep the spelling of the cell.
            if (GetCaseSwitch() == 0)
                Lower(name);
            // The root occurs in the name, and where it first does, the name's own first
            // character stands.
            const char* at = m_root[0] ? strstr(name, m_root) : nullptr;
            // The root "map" accepts "mapname" and also "minimap", where the match begins with the
            // same letter as the name, but not "showmap".
            if (!at || *at != name[0] || !cell->m_visible)
                continue;
            AddString2Display(m_completionColour, " > %s", cell->m_name);
            // Names beyond the limit are still listed on the display, but Tab does not offer them.
            if (m_nCandidates < kMaxCandidates)
                CopyLine(m_candidates[m_nCandidates++], cell->m_name);
        }
    UNGUARD;
}

// Lists matches for the input line exactly as typed: unlike FindWordsWithRoot, case counts
// whatever the switch says, and no candidates are collected.
void cConsole::DisplayWordsWithRoot()
{
    GUARD("cConsole::DisplayWordsWithRoot");
    for (const tConsCell* list : {GetVariables(), GetFunctions()})
        for (const tConsCell* cell = list; cell; cell = cell->m_next)
        {
            const char* at = m_input[0] ? strstr(cell->m_name, m_input) : nullptr;
            if (at && *at == cell->m_name[0] && cell->m_visible)
                AddString2Display(m_completionColour, " > %s", cell->m_name);
        }
    UNGUARD;
}

void cConsole::SetPageLines()
{
    const tConsoleDrawing* drawing = GetConsoleDrawing();
    m_fLineHeight = m_pFont && drawing ? drawing->LineHeight(m_pFont) : 0.0f;
    // A font that did not load has no height: nothing but the background fits.
    m_nPageLines = m_fLineHeight >= 1.0f ? int((float(m_area[3]) - m_fLineHeight) / m_fLineHeight) : 0;
    if (m_nPageLines < 0)
        m_nPageLines = 0;
}

void cConsole::SetMapping(float left, float top, float right, float bottom)
{
    m_mapping[0] = left;
    m_mapping[1] = top;
    m_mapping[2] = right;
    m_mapping[3] = bottom;
}

void cConsole::ReplaceLine(const char* text)
{
    CopyLine(m_input, text);
    m_cursor = int(strlen(m_input));
}

// --- keys ---

void cConsole::Update()
{
    GUARD("cConsole::Update");
    // This runs before the early returns below, so held-back lines join the list even while the
    // console is closed or there is no input object.
    AddPending();
    if (!g_input)
        return;
    if (g_input->m_keyStates[kToggleKey])
    {
        // The latch makes one press count once: it stays set while the key is held and is cleared
        // in the first Update that finds the key up.
        if (!m_bToggleLatch)
        {
            m_bToggleLatch = 1;
            if (m_bOpen)
            {
                Close();
                int code, kind;
                // Draining the queue before the former mode returns keeps keys meant for the
                // console from being read by someone else.
                while (g_input->KeyHit())
                    g_input->GetKey(&code, &kind);
                g_input->SetMode(m_savedMode);
            }
            else
            {
                // The current mode must be saved before it is replaced, since closing with the
                // toggle key restores it.
                m_savedMode = g_input->GetMode();
                g_input->SetMode(1);
                Open();
            }
        }
    }
    else
        m_bToggleLatch = 0;
    if (!m_bOpen)
        return;
    while (g_input->KeyHit())
    {
        const int shifted = g_input->GetShifted();
        int code = 0, kind = 0;
        if (!g_input->GetKey(&code, &kind))
            break;
        // A release ends this frame's keys; the rest wait for the next frame.
        if (kind == KEY_RELEASE)
            break;
        HandleKey(code, shifted);
        if (m_nLines > m_nPageLines)
        {
            // The page keys change only the offset and set this flag; the walk to the matching
            // line happens here. When everything fits on one page, the view simply starts at the
            // head.
            if (m_bViewDirty)
            {
                m_viewStart = Advance(m_nScroll);
                m_bViewDirty = 0;
            }
        }
        else
            m_viewStart = m_head;
    }
    UNGUARD;
}

void cConsole::HandleKey(int code, int shifted)
{
    GUARD("cConsole::HandleKey");
    // The cast keeps characters above 127 positive; the range test further down then drops them.
    const int character = static_cast<unsigned char>(g_input->Scan2ASCII(code, shifted));
    if (!character && Ignored(code))
        return;
    // Characters and scan codes share one number range, so the editing cases also check that there
    // was no character. A character with the value 14 is thus not taken for Backspace.
    const int key = character ? character : code;
    const int length = int(strlen(m_input));
    switch (key)
    {
    case SCAN_BACKSPACE:
        if (!character)
        {
            if (m_cursor > 0)
            {
                // The count includes the terminator. In "abcd" with the cursor at 2, the three
                // bytes of "cd" and its end move left, leaving "acd" and the cursor at 1.
                memmove(m_input + m_cursor - 1, m_input + m_cursor, size_t(length - m_cursor + 1));
                --m_cursor;
            }
            ResetCompletion();
            return;
        }
        break;
    case SCAN_TAB:
        if (!character)
        {
            // Further presses of Tab step through the candidates found by the first and wrap
            // round: with three of them, 0, 1, 2, then 0 again.
            if (m_completionIndex != -1 && m_nCandidates > 0)
            {
                m_completionIndex = (m_completionIndex + 1) % m_nCandidates;
                ReplaceLine(m_candidates[m_completionIndex]);
            }
            else if (m_input[0])
            {
                // The typed text is saved as the root because ReplaceLine is about to overwrite
                // the input line with a candidate.
                CopyLine(m_root, m_input);
                if (GetCaseSwitch() == 0)
                    Lower(m_root);
                FindWordsWithRoot();
                if (m_nCandidates > 0)
                {
                    m_completionIndex = 0;
                    ReplaceLine(m_candidates[0]);
                }
            }
            return;
        }
        break;
    case SCAN_ENTER:
        if (!character)
        {
            if (m_input[0])
            {
                // The parser empties the input line through the output as it goes.
                char line[kLineSize];
                CopyLine(line, m_input);
                ProcessCommand(line);
            }
            m_cursor = 0;
            ResetCompletion();
            return;
        }
        break;
    default:
        break;
    }
    if (character)
    {
        if (character == '`' || character == '~')
            return;
        if (character == ' ' && length == 0)
            return;
        // The length test leaves room for one more character and the terminator. The move opens a
        // gap at the cursor and carries the terminator along.
        if (character >= 32 && character <= 127 && length < kLineSize - 1)
        {
            memmove(m_input + m_cursor + 1, m_input + m_cursor, size_t(length - m_cursor + 1));
            m_input[m_cursor++] = char(character);
        }
        return;
    }
    switch (code)
    {
    case SCAN_HOME:
        m_cursor = 0;
        break;
    case SCAN_UP:
        // The index stops at 0, so further presses keep showing the oldest entry.
        if (m_nHistoryIndex > 0)
            --m_nHistoryIndex;
        if (m_nHistory > 0)
            ReplaceLine(m_history[m_nHistoryIndex]);
        break;
    case SCAN_PAGEUP:
        // The offset can be negative when the lines do not fill a page, so it is raised to 0 at
        // least.
        m_nScroll = std::max(0, m_nScroll - m_nPageLines);
        m_bViewDirty = 1;
        break;
    case SCAN_LEFT:
        if (m_cursor > 0)
            --m_cursor;
        break;
    case SCAN_RIGHT:
        if (m_cursor < length)
            ++m_cursor;
        break;
    case SCAN_END:
        m_cursor = length;
        break;
    case SCAN_DOWN:
        ++m_nHistoryIndex;
        // Stepping past the newest entry leaves an empty line, with the index back where Up finds
        // the newest again.
        if (m_nHistoryIndex < m_nHistory)
            ReplaceLine(m_history[m_nHistoryIndex]);
        else
        {
            m_nHistoryIndex = m_nHistory;
            CommandClear();
        }
        m_cursor = int(strlen(m_input));
        break;
    case SCAN_PAGEDOWN:
        m_nScroll += m_nPageLines;
        // The last page is the limit: with 50 lines, 20 to a page and an offset of 25, the sum of
        // 45 is cut back to 30.
        if (m_nScroll >= m_nLines || m_nScroll > m_nLines - m_nPageLines)
            m_nScroll = std::max(0, m_nLines - m_nPageLines);
        m_bViewDirty = 1;
        break;
    case SCAN_DELETE:
        // The count covers the terminator: deleting at 1 in "abc" moves two bytes and leaves "ac".
        // At the end of the line there is nothing to delete.
        if (m_cursor < length)
            memmove(m_input + m_cursor, m_input + m_cursor + 1, size_t(length - m_cursor));
        ResetCompletion();
        break;
    default:
        break;
    }
    UNGUARD;
}

// --- drawing ---

void cConsole::Draw()
{
    GUARD("cConsole::Draw");
    const tConsoleDrawing* drawing = GetConsoleDrawing();
    int width = 0, height = 0;
    if (!m_bOpen || !drawing || !drawing->GetScreenSize(&width, &height))
        return;
    // From here on, added text goes to m_pending. The guard object clears the flag on each way
    // out, including the return for a missing font; left set, it would keep new lines out of the
    // list.
    m_bDrawing = 1;
    struct tDone
    {
        int& flag;
        ~tDone() { flag = 0; }
    } done{m_bDrawing};

    // Each Draw replaces the area given to Init with the upper half of the current screen. The
    // page size depends on the height, so it is worked out again right after.
    m_area[0] = 0;
    m_area[1] = 0;
    m_area[2] = width;
    m_area[3] = height / 2;
    SetPageLines();
    const float x = float(m_area[0]), top = float(m_area[1]);
    const float rect[4] = {x, top, x + float(m_area[2]), top + float(m_area[3])};
    drawing->DrawSprite(rect, m_mapping, m_backgroundShader, kBackgroundColour);
    if (!m_pFont || m_fLineHeight < 1.0f)
        return;

    const float inputY = top + float(m_area[3]) - m_fLineHeight;
    const float promptWidth = drawing->TextWidth(m_pFont, m_prompt);
    drawing->Text(m_pFont, x, inputY, m_inputColour, m_prompt);
    drawing->Text(m_pFont, x + promptWidth, inputY, m_inputColour, m_input);
    char before[kLineSize];
    CopyLine(before, m_input);
    // Cutting a copy of the input at the cursor gives the width of the text before it, which is
    // where the underscore goes.
    before[std::clamp(m_cursor, 0, kLineSize - 1)] = 0;
    drawing->Text(m_pFont, x + promptWidth + drawing->TextWidth(m_pFont, before), inputY,
                  m_inputColour, "_");

    // A short list sits directly above the input line. With the input line at 284 and lines of 16,
    // three lines start at 236, while 50 would start above the area and are held at its top.
    float y = std::max(top, inputY - float(m_nLines) * m_fLineHeight);
    int shown = 0;
    for (const tConsoleLine* line = m_viewStart; line && shown < m_nPageLines; line = line->next, ++shown)
    {
        drawing->Text(m_pFont, x + 10.0f, y, line->colour, line->text);
        y += m_fLineHeight;
    }
    UNGUARD;
}

// --- the drawing table ---

namespace
{
// Only the pointer is kept, so the table must outlive its use here. While it is null, Draw returns
// at once and SetPageLines finds no line height.
const tConsoleDrawing* g_consoleDrawing = nullptr;
} // namespace

void SetConsoleDrawing(const tConsoleDrawing* drawing)
{
    g_consoleDrawing = drawing;
}

const tConsoleDrawing* GetConsoleDrawing()
{
    return g_consoleDrawing;
}
