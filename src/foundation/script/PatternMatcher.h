#pragma once
// cPatternMatcher: the pattern language of the scripts' string library (Lua 5.1's): single
// characters, ".", the classes %a %c %d %l %p %s %u %w %x %z and their upper-case complements,
// "%" before any other character for that character, sets "[...]" and "[^...]" with ranges and
// classes, the quantifiers * + - ?, the anchors ^ (left to the caller) and $, captures "(...)"
// with position captures "()", back-references %1 to %9, %bxy and the frontier %f[set].
//
// Lua's own matcher cannot be stopped once it runs: a script's pattern such as ".-.-.-.-b" on a
// few hundred characters takes minutes inside one call, where no count of instructions is ever
// looked at. This one takes every step from an allowance the caller gives, and a match that has
// spent it ends at once with PATTERN_OUT_OF_STEPS; the callers (ScriptPatterns.h) charge the steps
// to the script's budget. It also bounds its own depth of recursion (a pattern of thousands of
// quantifiers would otherwise run the stack out) with the error "pattern too complex".
//
// It owns nothing and allocates nothing, and it is trivially destructible, so a Lua error may be
// raised in a frame that holds one. The subject and the pattern stay the caller's.

#include <cstddef>
#include <cstdint>

inline constexpr int kPatternMaxCaptures = 32;
inline constexpr int kPatternMaxDepth = 400;
// A capture's length while it is still open, and the length of a position capture.
inline constexpr ptrdiff_t kCaptureUnfinished = -1;
inline constexpr ptrdiff_t kCapturePosition = -2;

enum ePatternResult
{
    PATTERN_NO_MATCH = 0,
    PATTERN_MATCH,
    PATTERN_OUT_OF_STEPS,
    PATTERN_ERROR,
};

struct tPatternCapture
{
    const char* m_init;
    ptrdiff_t m_length; // or kCaptureUnfinished, kCapturePosition
};

class cPatternMatcher
{
public:
    // The pattern ends at its length or at its first zero byte, whichever comes first, as the
    // script library's always did (%z matches a zero byte of the subject).
    cPatternMatcher(const char* subject, size_t subjectLength, const char* pattern,
                    size_t patternLength);

    const char* Subject() const { return m_subject; }
    const char* SubjectEnd() const { return m_subjectEnd; }
    const char* Pattern() const { return m_pattern; }
    const char* PatternEnd() const { return m_patternEnd; }

    // Steps the next matches may take; what is left after them.
    void SetSteps(int64_t steps) { m_steps = steps; }
    int64_t GetStepsLeft() const { return m_steps; }
    // Takes steps for work done beside the matching (a plain search); false once spent.
    bool TakeSteps(int64_t steps);

    // Tries the pattern, from the place p of it, at the place s of the subject (both within
    // their texts). On PATTERN_MATCH *end is where the match ended and the captures are set.
    // PATTERN_ERROR tells a malformed pattern (GetError); the matcher is then spent.
    ePatternResult Match(const char* s, const char* p, const char** end);

    // The plain search of the pattern's whole bytes (zero bytes included) in the subject from s:
    // where it starts, or null (also when the steps ran out: see GetStepsLeft).
    const char* FindPlain(const char* s, const char* text, size_t length);

    const char* GetError() const { return m_error; }
    int GetLevel() const { return m_level; }
    const tPatternCapture& GetCapture(int index) const { return m_captures[index]; }

private:
    const char* DoMatch(const char* s, const char* p);
    const char* ClassEnd(const char* p);
    bool SingleMatch(const char* s, const char* p, const char* ep);
    bool MatchBracketClass(int c, const char* p, const char* ec) const;
    const char* MatchBalance(const char* s, const char* p);
    const char* MaxExpand(const char* s, const char* p, const char* ep);
    const char* MinExpand(const char* s, const char* p, const char* ep);
    const char* StartCapture(const char* s, const char* p, ptrdiff_t what);
    const char* EndCapture(const char* s, const char* p);
    const char* MatchCapture(const char* s, int l);
    bool Step();
    const char* Fail(const char* error);

    const char* m_subject;
    const char* m_subjectEnd;
    const char* m_pattern;
    const char* m_patternEnd;
    int64_t m_steps = 0;
    const char* m_error = nullptr;
    bool m_stopped = false;
    int m_depth = 0;
    int m_level = 0;
    tPatternCapture m_captures[kPatternMaxCaptures];
};
