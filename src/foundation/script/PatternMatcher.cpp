/*
 * Matches Lua-style patterns by backtracking, paying for its work from a step allowance. Match
 * clears the capture count and enters DoMatch, which walks the pattern in a loop and calls itself,
 * through the capture and expand helpers, where a choice may have to be undone. A null result
 * means either that one branch failed or that the whole match is over; m_stopped tells the two
 * apart. Spent steps and malformed patterns both set it and nothing here clears it. Steps start at
 * zero, so the caller must set them first; Match tries one starting place only.
 */
#include "foundation/script/PatternMatcher.h"

#include <cctype>
#include <cstring>

namespace
{
constexpr char kPatternEscape = '%';

// Plain char may be signed: byte 0xE9 could be -23, which the ctype functions do not accept and
// which would break the order of set ranges. Here it is 233.
int PatternByte(char c)
{
    return static_cast<unsigned char>(c);
}

// One class letter against a character; any other character after "%" stands for itself.
bool PatternClassMatches(int c, int letter)
{
    bool result;
    switch (tolower(letter))
    {
    case 'a':
        result = isalpha(c);
        break;
    case 'c':
        result = iscntrl(c);
        break;
    case 'd':
        result = isdigit(c);
        break;
    case 'l':
        result = islower(c);
        break;
    case 'p':
        result = ispunct(c);
        break;
    case 's':
        result = isspace(c);
        break;
    case 'u':
        result = isupper(c);
        break;
    case 'w':
        result = isalnum(c);
        break;
    case 'x':
        result = isxdigit(c);
        break;
    case 'z':
        result = c == 0;
        break;
    default:
        // Returns before the complement below, so an upper-case letter that names no class, as in
        // "%Q", matches just itself.
        return letter == c;
    }
    return isupper(letter) ? !result : result;
}

// What a set's test costs beside its one step: the sets are scanned for each character tried, and
// a pattern may carry a set of any length.
int64_t PatternSetCost(const char* p, const char* ep)
{
    // Whole division: a set of 5 bytes adds nothing, one of 80 bytes adds 10 steps.
    return int64_t(ep - p) / 8;
}
} // namespace

cPatternMatcher::cPatternMatcher(const char* subject, size_t subjectLength, const char* pattern,
                                 size_t patternLength)
    : m_subject(subject), m_subjectEnd(subject + subjectLength), m_pattern(pattern)
{
    const void* zero = memchr(pattern, 0, patternLength);
    m_patternEnd = zero ? static_cast<const char*>(zero) : pattern + patternLength;
    for (tPatternCapture& capture : m_captures)
        capture = {nullptr, kCaptureUnfinished};
}

// An allowance of exactly 0 is still good: with 1 step set, the first Step succeeds and the second
// leaves -1 and stops the matcher. Giving new steps afterwards does not revive it, since m_stopped
// stays set.
bool cPatternMatcher::TakeSteps(int64_t steps)
{
    m_steps -= steps;
    if (m_steps < 0)
        m_stopped = true;
    return !m_stopped;
}

bool cPatternMatcher::Step()
{
    return TakeSteps(1);
}

// Keeps the first error and stops the matcher, so that the callers up the recursion unwind instead
// of trying other branches. The null lets a caller fail and return in one statement.
const char* cPatternMatcher::Fail(const char* error)
{
    if (!m_error)
        m_error = error;
    m_stopped = true;
    return nullptr;
}

ePatternResult cPatternMatcher::Match(const char* s, const char* p, const char** end)
{
    if (!m_stopped)
    {
        m_level = 0;
        m_depth = 0;
        const char* result = DoMatch(s, p);
        if (result && !m_stopped)
        {
            *end = result;
            return PATTERN_MATCH;
        }
        if (!m_stopped)
            return PATTERN_NO_MATCH;
    }
    return m_error ? PATTERN_ERROR : PATTERN_OUT_OF_STEPS;
}

// Finds candidates for the first byte with memchr and compares the rest with memcmp. Both are
// charged at a sixteenth of a step per byte, plus one step per candidate.
const char* cPatternMatcher::FindPlain(const char* s, const char* text, size_t length)
{
    size_t left = size_t(m_subjectEnd - s);
    if (!TakeSteps(1))
        return nullptr;
    if (length == 0)
        return s;
    if (length > left)
        return nullptr;
    const size_t rest = length - 1;
    // From here left counts the possible starting places, not bytes: 10 bytes searched for a text
    // of 3 leave 8 starts, so the memcmp below never reads past the subject.
    left -= rest;
    const int64_t compareCost = 1 + int64_t(rest / 16);
    while (left > 0)
    {
        const char* at = static_cast<const char*>(memchr(s, text[0], left));
        if (!at)
        {
            // The scan that found nothing is paid for too; the answer is null whether or not this
            // spends the allowance.
            TakeSteps(int64_t(left / 16));
            return nullptr;
        }
        ++at;
        if (!TakeSteps(compareCost + int64_t(at - s) / 16))
            return nullptr;
        if (memcmp(at, text + 1, rest) == 0)
            return at - 1;
        left -= size_t(at - s);
        s = at;
    }
    return nullptr;
}

// Where the single-character class at p ends (past a set's "]"); null with the error for a
// malformed one.
const char* cPatternMatcher::ClassEnd(const char* p)
{
    const char* start = p;
    const char c = *p++;
    if (c == kPatternEscape)
    {
        if (p >= m_patternEnd)
            return Fail("malformed pattern (ends with '%')");
        return p + 1;
    }
    if (c == '[')
    {
        if (p < m_patternEnd && *p == '^')
            ++p;
        // The first character after "[" or "[^" belongs to the set even when it is "]".
        do
        {
            // The loop condition also lets p at the pattern's end come back here, so an unclosed
            // set is reported before a byte beyond the end is read.
            if (p >= m_patternEnd)
                return Fail("malformed pattern (missing ']')");
            // An escaped character is skipped with its "%", so the "]" in "[%]]" does not close
            // the set.
            if (*p++ == kPatternEscape && p < m_patternEnd)
                ++p;
        } while (p >= m_patternEnd || *p != ']');
        if (!TakeSteps(PatternSetCost(start, p)))
            return nullptr;
        return p + 1;
    }
    return p;
}

// The set from p (its "[") to ec (its "]") against a character.
bool cPatternMatcher::MatchBracketClass(int c, const char* p, const char* ec) const
{
    // found is the answer for a member of the set; "^" turns it round, and running off the end
    // gives the opposite.
    bool found = true;
    if (p[1] == '^')
    {
        found = false;
        ++p;
    }
    while (++p < ec)
    {
        if (*p == kPatternEscape)
        {
            ++p;
            if (PatternClassMatches(c, PatternByte(*p)))
                return found;
        }
        else if (p[1] == '-' && p + 2 < ec)
        {
            // Moves to the range's upper end, leaving the lower at p[-2]. A "-" just before the
            // closing "]" fails the test above and counts as a plain character, as in "[a-]".
            p += 2;
            if (PatternByte(p[-2]) <= c && c <= PatternByte(*p))
                return found;
        }
        else if (PatternByte(*p) == c)
            return found;
    }
    return !found;
}

// The character at s (within the subject) against the class from p to ep; false also once the
// steps are spent.
bool cPatternMatcher::SingleMatch(const char* s, const char* p, const char* ep)
{
    const int c = PatternByte(*s);
    switch (*p)
    {
    case '.':
        return Step();
    case kPatternEscape:
        return Step() && PatternClassMatches(c, PatternByte(p[1]));
    case '[':
        return TakeSteps(1 + PatternSetCost(p, ep)) && MatchBracketClass(c, p, ep - 1);
    default:
        return Step() && PatternByte(*p) == c;
    }
}

const char* cPatternMatcher::MatchBalance(const char* s, const char* p)
{
    if (p >= m_patternEnd || p + 1 >= m_patternEnd)
        return Fail("unbalanced pattern");
    if (s >= m_subjectEnd || *s != *p)
        return nullptr;
    const char open = p[0];
    const char close = p[1];
    int depth = 1;
    while (++s < m_subjectEnd)
    {
        if (!Step())
            return nullptr;
        // The closing character is tested first, so with two equal delimiters, as in %b||, the
        // next one ends the match instead of nesting.
        if (*s == close)
        {
            if (--depth == 0)
                return s + 1;
        }
        else if (*s == open)
            ++depth;
    }
    return nullptr;
}

// Matches the rest of the pattern after the longest run, then gives characters back. For "a*ab" on
// "aaab" the run is 3; the rest fails there and succeeds with a run of 2.
const char* cPatternMatcher::MaxExpand(const char* s, const char* p, const char* ep)
{
    ptrdiff_t count = 0;
    while (s + count < m_subjectEnd && SingleMatch(s + count, p, ep))
        ++count;
    if (m_stopped)
        return nullptr;
    // The longest run first, then one shorter at a time.
    for (; count >= 0; --count)
    {
        if (const char* result = DoMatch(s + count, ep + 1))
            return result;
        if (m_stopped)
            return nullptr;
    }
    return nullptr;
}

// Tries the rest of the pattern before taking one more character, so the shortest run that lets
// the rest match wins.
const char* cPatternMatcher::MinExpand(const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        if (const char* result = DoMatch(s, ep + 1))
            return result;
        if (m_stopped)
            return nullptr;
        if (s < m_subjectEnd && SingleMatch(s, p, ep))
            ++s;
        else
            return nullptr;
    }
}

const char* cPatternMatcher::StartCapture(const char* s, const char* p, ptrdiff_t what)
{
    if (m_level >= kPatternMaxCaptures)
        return Fail("too many captures");
    m_captures[m_level] = {s, what};
    ++m_level;
    const char* result = DoMatch(s, p);
    // Backtracking must find the capture count as it was, or another branch would number its
    // captures wrongly.
    if (!result)
        --m_level;
    return result;
}

const char* cPatternMatcher::EndCapture(const char* s, const char* p)
{
    // Closes the innermost capture still open. In "((a)b)" the first ")" closes index 1; the
    // second finds that closed and goes on to index 0. Position captures count as closed.
    int open = m_level - 1;
    while (open >= 0 && m_captures[open].m_length != kCaptureUnfinished)
        --open;
    if (open < 0)
        return Fail("invalid pattern capture");
    m_captures[open].m_length = s - m_captures[open].m_init;
    const char* result = DoMatch(s, p);
    // Opened again, so that another branch can close it at a different place.
    if (!result)
        m_captures[open].m_length = kCaptureUnfinished;
    return result;
}

// A back-reference: the text of capture l ("1" to "9") again at s. A position capture never
// matches again.
const char* cPatternMatcher::MatchCapture(const char* s, int l)
{
    l -= '1';
    if (l < 0 || l >= m_level || m_captures[l].m_length == kCaptureUnfinished)
        return Fail("invalid capture index");
    // A position capture's -2 becomes a huge unsigned length here, so the test below refuses it.
    const size_t length = size_t(m_captures[l].m_length);
    if (size_t(m_subjectEnd - s) < length)
        return nullptr;
    if (!TakeSteps(int64_t(length / 16)))
        return nullptr;
    return memcmp(m_captures[l].m_init, s, length) == 0 ? s + length : nullptr;
}

// Returns where the match of the pattern from p ends, or null. Plain items advance s and p within
// the loop; only captures and quantifiers recurse, so a long literal pattern uses one level of
// m_depth. Exits after the increment must leave through the bottom, where the depth is given back.
const char* cPatternMatcher::DoMatch(const char* s, const char* p)
{
    if (m_depth >= kPatternMaxDepth)
        return Fail("pattern too complex");
    ++m_depth;
    const char* result = nullptr;
    for (;;)
    {
        if (!Step())
            break;
        if (p == m_patternEnd)
        {
            result = s;
            break;
        }
        // Stays true when the item at p is an ordinary single-character class, handled below the
        // switch; false means result is already decided.
        bool single = true;
        switch (*p)
        {
        case '(':
            if (p + 1 < m_patternEnd && p[1] == ')')
                result = StartCapture(s, p + 2, kCapturePosition);
            else
                result = StartCapture(s, p + 1, kCaptureUnfinished);
            single = false;
            break;
        case ')':
            result = EndCapture(s, p + 1);
            single = false;
            break;
        case kPatternEscape:
            // A lone "%" at the end falls through to ClassEnd, which raises the error for it.
            if (p + 1 >= m_patternEnd)
                break;
            if (p[1] == 'b')
            {
                s = MatchBalance(s, p + 2);
                if (!s)
                    single = false;
                else
                {
                    p += 4;
                    continue;
                }
            }
            else if (p[1] == 'f')
            {
                p += 2;
                if (p >= m_patternEnd || *p != '[')
                {
                    Fail("missing '[' after '%f' in pattern");
                    single = false;
                    break;
                }
                const char* ep = ClassEnd(p);
                if (!ep)
                {
                    single = false;
                    break;
                }
                // The frontier: the character before is not in the set and the one at s is (the
                // subject's ends count as a zero byte).
                const int previous = s == m_subject ? 0 : PatternByte(s[-1]);
                const int current = s < m_subjectEnd ? PatternByte(*s) : 0;
                if (MatchBracketClass(previous, p, ep - 1) ||
                    !MatchBracketClass(current, p, ep - 1))
                {
                    single = false;
                    break;
                }
                p = ep;
                continue;
            }
            else if (isdigit(PatternByte(p[1])))
            {
                s = MatchCapture(s, PatternByte(p[1]));
                if (!s)
                    single = false;
                else
                {
                    p += 2;
                    continue;
                }
            }
            break;
        case '$':
            // Elsewhere than at the pattern's end "$" is an ordinary character.
            if (p + 1 == m_patternEnd)
            {
                result = s == m_subjectEnd ? s : nullptr;
                single = false;
            }
            break;
        default:
            break;
        }
        if (!single)
            break;
        const char* ep = ClassEnd(p);
        if (!ep)
            break;
        const bool matched = s < m_subjectEnd && SingleMatch(s, p, ep);
        // SingleMatch also answers false when the steps run out, which must not be taken for a
        // mismatch.
        if (m_stopped)
            break;
        const char quantifier = ep < m_patternEnd ? *ep : '\0';
        if (quantifier == '?')
        {
            if (matched)
            {
                result = DoMatch(s + 1, ep + 1);
                if (result || m_stopped)
                    break;
            }
            // The item is left out and the loop goes on at the same s. For "a?ab" on "ab", taking
            // the "a" fails first, then the rest matches without it.
            p = ep + 1;
            continue;
        }
        if (quantifier == '*')
        {
            result = MaxExpand(s, p, ep);
            break;
        }
        if (quantifier == '+')
        {
            // The one required character is already matched, so the expansion starts after it and
            // may be empty.
            result = matched ? MaxExpand(s + 1, p, ep) : nullptr;
            break;
        }
        if (quantifier == '-')
        {
            result = MinExpand(s, p, ep);
            break;
        }
        if (!matched)
            break;
        ++s;
        p = ep;
    }
    --m_depth;
    return m_stopped ? nullptr : result;
}
