/*
 * Keeps the command line as a singly linked list of tokens in the order they were added. Text,
 * files and argument vectors all end in Append, which copies each token, so the sources may be
 * released afterwards. Search and Get then address the list by position, counted from 0. CmdInit
 * replaces the global instance and registers CmdDone to delete it at shutdown.
 */
#include "foundation/io/CmdLine.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"

#include <cstring>
#include <strings.h>

cCmdLine* g_cmdLine = nullptr;

void SetCmdFileReader(tCmdFileReader reader)
{
    SetGameFileReader(reader);
}

cCmdLine::cCmdLine()
{
    GUARD("cCmdLine::cCmdLine");
    SetSeparators(" \t\n\r");
    UNGUARD;
}

cCmdLine::~cCmdLine()
{
    GUARD("cCmdLine::~cCmdLine");
    Forget();
    if (m_separators)
        SFREE(m_separators);
    m_separators = nullptr;
    UNGUARD;
}

void cCmdLine::SetSeparators(const char* separators)
{
    GUARD("cCmdLine::SetSeparators");
    if (!separators)
        separators = "";
    const size_t length = strlen(separators);
    // The new copy is complete before the old string is freed, so the argument may even point into
    // the present separators.
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, separators, length + 1);
    if (m_separators)
        SFREE(m_separators);
    m_separators = copy;
    m_separatorCount = int(length);
    UNGUARD;
}

// Takes a length, so the text needs no terminator; one is added to the copy. m_last makes adding
// at the end independent of the list's length.
void cCmdLine::Append(const char* text, int length)
{
    GUARD("cCmdLine::Append");
    tToken* token = static_cast<tToken*>(SMALLOC(sizeof(tToken)));
    token->m_text = static_cast<char*>(SMALLOC(size_t(length) + 1));
    memcpy(token->m_text, text, size_t(length));
    token->m_text[length] = 0;
    token->m_next = nullptr;
    if (m_last)
        m_last->m_next = token;
    else
        m_first = token;
    m_last = token;
    ++m_count;
    UNGUARD;
}

// Splits in a single pass. Quotes are dropped and only switch the splitting off and on, so -map
// "my level" gives two tokens, and ab"c d"e gives the single token abc de. An empty pair of quotes
// yields no token.
int cCmdLine::ReadFromString(const char* text)
{
    GUARD("cCmdLine::ReadFromString");
    if (!text)
        return 1;
    char buffer[kMaxToken];
    int length = 0;
    const char* separators = m_separators ? m_separators : "";
    for (const char* p = text;; ++p)
    {
        const char c = *p;
        if (c == '"')
        {
            m_quoted = !m_quoted;
            continue;
        }
        // The separators are searched by count, so their terminator is not among them; the zero at
        // the end of the text is tested separately and ends a token even inside quotes.
        const bool ends = c == 0 || (!m_quoted && memchr(separators, c, size_t(m_separatorCount)));
        if (ends)
        {
            // The end of the text closes an open quote too: its token is kept and the next
            // text starts outside quotes.
            if (length > 0)
                Append(buffer, length);
            length = 0;
            if (c == 0)
            {
                m_quoted = 0;
                break;
            }
            continue;
        }
        // Characters beyond kMaxToken are dropped until the token ends; they do not start a new
        // token.
        if (length < kMaxToken)
            buffer[length++] = c;
    }
    return 1;
    UNGUARD;
}

int cCmdLine::ReadFromFile(const char* fileName)
{
    GUARD("cCmdLine::ReadFromFile");
    cGameFileBuffer file(fileName);
    char* buffer = file.Data();
    if (!buffer)
        return 0;
    // A zero byte inside the file would end the text early and lose what follows it.
    for (size_t i = 0; i < file.Size(); ++i)
        if (buffer[i] == 0)
            buffer[i] = ' ';
    // Needs one writable byte behind the file's contents, because ReadFromString stops only at a
    // zero.
    buffer[file.Size()] = 0;
    ReadFromString(buffer);
    return 1;
    UNGUARD;
}

void cCmdLine::ReadFromArgs(int count, const char* const* args)
{
    GUARD("cCmdLine::ReadFromArgs");
    for (int i = 0; i < count; ++i)
    {
        if (!args[i])
            continue;
        // strnlen looks at no more than kMaxToken characters, which does the cutting. An empty
        // argument is kept as an empty token here, unlike in ReadFromString.
        const size_t length = strnlen(args[i], kMaxToken);
        Append(args[i], int(length));
    }
    UNGUARD;
}

// The index counts from the start of the list, not from first, so it can go straight to Get; the
// value after a switch is Get(index + 1). A first beyond the end gives -1.
int cCmdLine::Search(const char* name, int first)
{
    GUARD("cCmdLine::Search");
    if (!name || first < 0)
        return -1;
    int index = 0;
    for (tToken* token = m_first; token; token = token->m_next, ++index)
        if (index >= first && strcasecmp(token->m_text, name) == 0)
            return index;
    return -1;
    UNGUARD;
}

void cCmdLine::Forget()
{
    GUARD("cCmdLine::Forget");
    tToken* token = m_first;
    while (token)
    {
        // The link must be read before the token that holds it is freed.
        tToken* next = token->m_next;
        SFREE(token->m_text);
        SFREE(token);
        token = next;
    }
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
    UNGUARD;
}

const char* cCmdLine::Get(int index)
{
    GUARD("cCmdLine::Get");
    if (index < 0)
        return nullptr;
    tToken* token = m_first;
    for (; token && index > 0; --index)
        token = token->m_next;
    return token ? token->m_text : nullptr;
    UNGUARD;
}

// Output stays terminated at every return after the first check, since each copy brings its
// terminator. With "-map" and "e1", a blank and size 6, the second token would need 5 + 2
// characters, so the result is 6 and output holds "-map ".
int cCmdLine::Join(char* output, const char* separator, int size)
{
    GUARD("cCmdLine::Join");
    if (!output || size <= 0)
        return size;
    if (!separator)
        separator = "";
    const int separatorLength = int(strlen(separator));
    output[0] = 0;
    int length = 0;
    for (tToken* token = m_first; token; token = token->m_next)
    {
        const int tokenLength = int(strlen(token->m_text));
        if (length + tokenLength >= size)
            return size;
        memcpy(output + length, token->m_text, size_t(tokenLength) + 1);
        length += tokenLength;
        if (length + separatorLength >= size)
            return size;
        if (token->m_next)
        {
            memcpy(output + length, separator, size_t(separatorLength) + 1);
            length += separatorLength;
        }
    }
    return 0;
    UNGUARD;
}

static void CreateGlobal()
{
    GUARD("CmdInit");
    // A second CmdInit starts with an empty list instead of adding to the old tokens.
    if (g_cmdLine)
        SDELETE(g_cmdLine);
    g_cmdLine = SNEW cCmdLine;
    AddShutdownProcedure(CmdDone, "DoneCmd");
    UNGUARD;
}

void CmdInit(const char* text)
{
    GUARD("CmdInit");
    CreateGlobal();
    if (text)
        g_cmdLine->ReadFromString(text);
    UNGUARD;
}

void CmdInit(int argc, const char* const* argv)
{
    GUARD("CmdInit");
    CreateGlobal();
    if (argc > 1 && argv)
        g_cmdLine->ReadFromArgs(argc - 1, argv + 1);
    UNGUARD;
}

void CmdDone()
{
    GUARD("CmdDone");
    // The null test lets this run again after the object is gone.
    if (g_cmdLine)
        SDELETE(g_cmdLine);
    g_cmdLine = nullptr;
    UNGUARD;
}
