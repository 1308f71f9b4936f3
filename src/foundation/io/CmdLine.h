#pragma once
// The program's command line as a list of tokens, asked by every subsystem for its own
// switches ("-map" and the level name after it, "-port" and its number). Switches are not
// declared anywhere; each user searches for its own, ignoring case.
//
// Tokens come either from the argument vector the operating system hands over (already split:
// each argument is one token, blanks included) or from a text split at the separators, where a
// pair of double quotes keeps blanks inside one token. A token holds at most 1024 characters.
// A text that ends inside quotes keeps its last token and leaves no quote open for the next
// text. Main thread only.

#include "foundation/io/GameFileBuffer.h"

#include <cstddef>

class cCmdLine
{
public:
    static constexpr int kMaxToken = 1024;

    cCmdLine();
    virtual ~cCmdLine();

    // The characters that end a token (" \t\n\r" at first).
    virtual void SetSeparators(const char* separators);
    // Appends the tokens of the text; returns 1.
    virtual int ReadFromString(const char* text);
    // Appends the tokens of a game file (loose or in an archive); 0 when it can't be opened.
    virtual int ReadFromFile(const char* fileName);
    // Index of the first token at or after `first` equal to the name ignoring case, or -1.
    virtual int Search(const char* name, int first);
    // Drops every token.
    virtual void Forget();
    // The token's text, or null when there is no such token.
    virtual const char* Get(int index);
    // The tokens joined by the separator into output (size bytes with the terminator); 0 when
    // every token went in, the size when it stopped for lack of room.
    virtual int Join(char* output, const char* separator, int size);

    // Appends each argument as one token, cut to kMaxToken characters.
    void ReadFromArgs(int count, const char* const* args);
    int Count() const { return m_count; }

private:
    struct tToken
    {
        char* m_text;
        tToken* m_next;
    };

    void Append(const char* text, int length);

    tToken* m_first = nullptr;
    tToken* m_last = nullptr;
    char* m_separators = nullptr;
    int m_separatorCount = 0;
    int m_quoted = 0;
    int m_count = 0;
};

// Installs the game-file reader ReadFromFile uses; the same hook as SetGameFileReader.
typedef tGameFileReader tCmdFileReader;
void SetCmdFileReader(tCmdFileReader reader);

// The command line of the program, null before CmdInit and after CmdDone.
extern cCmdLine* g_cmdLine;

// Creates the global command line from a text (null for none) and registers "DoneCmd".
void CmdInit(const char* text);
// The same from the entry routine's argument vector; argv[0], the program, is skipped.
void CmdInit(int argc, const char* const* argv);
void CmdDone();
