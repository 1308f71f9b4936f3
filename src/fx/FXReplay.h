#pragma once
// Replaying effect functions. An effect function runs in a state without libraries: no
// randomness, no clock, no input, and no command gives anything back to Lua. What it does is
// therefore decided by the Lua state alone, and a function that writes nothing (no global, upvalue
// or table; no script load; no C function but the commands) makes exactly the same command calls
// again as long as no other Lua code ran in between. The manager records such a run once and
// afterwards plays the recorded commands natively (see tFXOp), without calling Lua.
//
// A command is a native body over converted arguments and a Lua entry that converts them from
// the stack (lua_tonumber for every argument, lua_tostring where the command reads a text), so a
// replayed call sees exactly the values the recorded one saw.

#include <cstddef>
#include <cstdint>

struct lua_State;
class cFXManager;

// The most arguments any command reads.
inline constexpr int kFXMaxArgs = 6;
// The most text arguments any command reads (always the first ones).
inline constexpr int kFXMaxTexts = 2;
inline constexpr size_t kFXErrorSize = 300;

struct tFXArgs
{
    int32_t count;                 // arguments given
    double number[kFXMaxArgs];     // each as a number; 0 when missing or not a number
    const char* text[kFXMaxTexts]; // the text of an argument the command reads as text, or null
    // What the body looked up from its texts, kept with a recorded call for its next play: the
    // shader manager's names generation it was found under (0: nothing kept) and the slot.
    mutable uint64_t lookedUpUnder;
    mutable int32_t lookedUp;
};

// A command's body: 0 when done, else the message of its failure written to error.
using tFXBody = int (*)(cFXManager& manager, const tFXArgs& args, char* error);

// An argument as a system command stores it: narrowed to a float, or a whole number truncated and
// clamped as the command takes it.
union tFXValue
{
    float f;
    int32_t i;
};

// The commands of the effect language.
inline constexpr int32_t kFXCommandCount = 39;

// A recorded call ready to play: a command that only stores into the current system keeps its
// arguments converted, so a played call does only its store; any other (or one whose call logs)
// is played through its body over the call's arguments. A record's ops end with kFXOpEnd.
struct tFXOp
{
    int32_t command; // a command's index, kFXOpByBody or kFXOpEnd
    int32_t call;    // the recorded call it stands for
    tFXValue value[kFXMaxArgs];
};
inline constexpr int32_t kFXOpByBody = kFXCommandCount;
inline constexpr int32_t kFXOpEnd = kFXCommandCount + 1;

// The op a recorded call of the command plays as.
tFXOp FXCommandOp(int command, const tFXArgs& args, int call);

int FXCommandCount();
const char* FXCommandName(int index);
tFXBody FXCommandBody(int index);
// The command whose Lua entry f is; -1 for any other C function.
int FXCommandOf(int (*f)(lua_State*));
// Whether a recorded call of the command can be played again: loading a script runs Lua code and
// defining an effect takes a reference in the state, so neither is replayed.
bool FXCommandReplayable(int index);

// Whether a dumped Lua 5.1 function (lua_dump's output) may write: 1 when its code holds a global,
// upvalue or table store, or the chunk cannot be read; 0 when it only reads.
int FXChunkMayWrite(const uint8_t* chunk, size_t size);

// The recorded command calls of one run: a fixed scratch filled while recording, copied into one
// block per effect when the run proved replayable.
class cFXRecording
{
public:
    static constexpr int kMaxCalls = 512;
    static constexpr int kMaxText = 8192;

    struct tCall
    {
        int32_t command;
        tFXBody body; // the command's body, looked up once when recorded
        tFXArgs args;
    };

    // One effect's copy: the ops (and the end), the calls and their texts in one block.
    struct tRecord
    {
        tFXOp* ops = nullptr;
        tCall* calls = nullptr;
        int32_t nCalls = 0;
        size_t bytes = 0;
        uint32_t generation = 0;
        bool usable = false;
    };

    static constexpr int kMaxVerdicts = 1024;
    static constexpr int kDumpSize = 32768;

    void Begin();
    // A command called during the recorded run.
    void Add(int command, const tFXArgs& args);
    // Something the run did cannot be replayed.
    void Spoil() { m_spoiled = true; }
    bool Spoiled() const { return m_spoiled; }
    // Copies the scratch into the record (allocating only when it does not fit): 1 when kept.
    int Keep(tRecord& record, uint32_t generation);
    static void Free(tRecord& record);

    // Whether a Lua function met while recording may write: -1 when not judged yet. Each judged
    // function is pinned by a registry reference, so its address is never reused by another.
    int Verdict(const void* function) const;
    // 0 when the table is full (the function is then judged again at its next call).
    int AddVerdict(const void* function, int writes);
    // Forgets the verdicts with the state that held the functions.
    void ClearVerdicts() { m_nVerdicts = 0; }

    // Where a judged function's dump is written: the code comes early in a dump, so a function too
    // big for it reads as unreadable and so as writing.
    uint8_t m_dump[kDumpSize];
    size_t m_nDump = 0;

private:
    struct tVerdict
    {
        const void* function;
        int writes;
    };
    tVerdict m_verdicts[kMaxVerdicts];
    int m_nVerdicts = 0;
    tCall m_calls[kMaxCalls];
    char m_text[kMaxText];
    int32_t m_nCalls = 0;
    int32_t m_nText = 0;
    bool m_spoiled = false;
};

// Plays a record on the manager's current system (none: the bodies alone): 1 when done, 0 when a
// command failed (logged as a Lua run logs the error the command raised).
int FXPlay(cFXManager& manager, const cFXRecording::tRecord& record);
