/*
 * Judges whether a Lua chunk may change shared state, and keeps the commands of a run as a record
 * of ops. FXChunkMayWrite scans the instructions of the chunk's main function. A recording starts
 * with Begin, takes commands through Add into fixed buffers, and Keep copies them into one block:
 * ops, calls, then texts. A command that can't be kept spoils the recording until the next Begin.
 * The verdicts per function are a separate table that Begin leaves alone.
 */
#include "fx/FXReplay.h"

#include "foundation/debug/Memory.h"

#include <cstring>

namespace
{
constexpr const char* kTraceName = "FXReplay";

// Reads a Lua 5.1 binary chunk as far as the main function's code. Every size comes from the
// chunk's own header; anything unexpected fails the read.
class cChunkReader
{
public:
    cChunkReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Bytes(size_t n, const uint8_t** out)
    {
        // m_at never passes m_size, so the subtraction can't wrap, while m_at + n could for a huge
        // n read from the chunk.
        if (n > m_size - m_at)
            return false;
        *out = m_data + m_at;
        m_at += n;
        return true;
    }

    bool Skip(size_t n)
    {
        const uint8_t* ignored;
        return Bytes(n, &ignored);
    }

    // An unsigned whole number of the given width in the chunk's byte order.
    bool Unsigned(size_t width, uint64_t* out)
    {
        const uint8_t* p;
        if (width == 0 || width > 8 || !Bytes(width, &p))
            return false;
        // Bytes 01 02 give 0x0201 in little-endian order and 0x0102 otherwise.
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v |= uint64_t(p[m_little ? i : width - 1 - i]) << (8 * i);
        *out = v;
        return true;
    }

    bool m_little = true;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The Lua 5.1 instructions that store into shared state: SETGLOBAL, SETUPVAL, SETTABLE, SETLIST.
bool Writes(unsigned opcode)
{
    // SETTABLE and SETLIST count even on a table local to the function, so the answer leans
    // towards writing.
    return opcode == 7 || opcode == 8 || opcode == 9 || opcode == 34;
}
constexpr unsigned kLastOpcode = 37; // VARARG
} // namespace

// Returns 1 for whatever it can't read; 0 means the main function's instructions were all seen and
// none of them stores.
int FXChunkMayWrite(const uint8_t* chunk, size_t size)
{
    if (!chunk)
        return 1;
    cChunkReader r(chunk, size);
    const uint8_t* header;
    if (!r.Bytes(12, &header) || memcmp(header, "\033Lua", 4) != 0 || header[4] != 0x51 ||
        header[5] != 0)
        return 1;
    r.m_little = header[6] == 1;
    const size_t sizeInt = header[7], sizeSize = header[8], sizeInstruction = header[9];
    if (sizeInstruction != 4)
        return 1;
    uint64_t n;
    // The source name, the line range, then the four byte-sized counts.
    if (!r.Unsigned(sizeSize, &n) || !r.Skip(n) || !r.Skip(2 * sizeInt) || !r.Skip(4))
        return 1;
    if (!r.Unsigned(sizeInt, &n))
        return 1;
    for (uint64_t i = 0; i < n; ++i)
    {
        uint64_t instruction;
        if (!r.Unsigned(4, &instruction))
            return 1;
        // The low six bits are the opcode: 0x47 gives 7, SETGLOBAL. The raw count word that may
        // follow a SETLIST is never taken for an instruction, since the scan ends at the SETLIST.
        const unsigned opcode = unsigned(instruction & 0x3F);
        if (opcode > kLastOpcode || Writes(opcode))
            return 1;
    }
    return 0;
}

void cFXRecording::Begin()
{
    m_nCalls = 0;
    m_nText = 0;
    m_spoiled = false;
}

void cFXRecording::Add(int command, const tFXArgs& args)
{
    if (m_spoiled)
        return;
    if (!FXCommandReplayable(command) || m_nCalls >= kMaxCalls)
    {
        m_spoiled = true;
        return;
    }
    tCall& call = m_calls[m_nCalls];
    call.command = command;
    call.body = FXCommandBody(command);
    call.args = args;
    // The copied args still point at the caller's strings; each is moved into m_text with its
    // ending zero, so a text of 3 characters takes 4 bytes.
    for (const char*& text : call.args.text)
    {
        if (!text)
            continue;
        const size_t length = strlen(text) + 1;
        if (length > size_t(kMaxText - m_nText))
        {
            m_spoiled = true;
            return;
        }
        memcpy(m_text + m_nText, text, length);
        text = m_text + m_nText;
        m_nText += int32_t(length);
    }
    ++m_nCalls;
}

int cFXRecording::Keep(tRecord& record, uint32_t generation)
{
    // Cleared first, so a spoiled recording leaves the record unusable but keeps its block for a
    // later one.
    record.usable = false;
    if (m_spoiled)
        return 0;
    // One op more than there are calls, for the end mark; a recording without calls is still
    // usable.
    const size_t opBytes = size_t(m_nCalls + 1) * sizeof(tFXOp);
    const size_t callBytes = size_t(m_nCalls) * sizeof(tCall);
    const size_t bytes = opBytes + callBytes + size_t(m_nText);
    static_assert(sizeof(tFXOp) % alignof(tCall) == 0, "the calls follow the ops aligned");
    if (bytes > record.bytes || !record.ops)
    {
        Free(record);
        record.ops = static_cast<tFXOp*>(SMALLOC(bytes));
        record.bytes = bytes;
    }
    record.calls = reinterpret_cast<tCall*>(reinterpret_cast<char*>(record.ops) + opBytes);
    char* text = reinterpret_cast<char*>(record.calls) + callBytes;
    if (m_nCalls)
        memcpy(record.calls, m_calls, callBytes);
    if (m_nText)
        memcpy(text, m_text, size_t(m_nText));
    // The texts move with the copy.
    for (int i = 0; i < m_nCalls; ++i)
    {
        for (const char*& t : record.calls[i].args.text)
            if (t)
                t = text + (t - m_text);
        // Made after the texts moved, so the op is built from the record's own pointers.
        record.ops[i] = FXCommandOp(record.calls[i].command, record.calls[i].args, i);
    }
    record.ops[m_nCalls] = tFXOp{kFXOpEnd, m_nCalls, {}};
    record.nCalls = m_nCalls;
    record.generation = generation;
    record.usable = true;
    return 1;
}

void cFXRecording::Free(tRecord& record)
{
    // The calls and texts lie inside the ops' block, so this one call frees them too.
    if (record.ops)
        SFREE(record.ops);
    record.ops = nullptr;
    record.calls = nullptr;
    record.nCalls = 0;
    record.bytes = 0;
    record.usable = false;
}

int cFXRecording::Verdict(const void* function) const
{
    for (int i = 0; i < m_nVerdicts; ++i)
        if (m_verdicts[i].function == function)
            return m_verdicts[i].writes;
    return -1;
}

// Does not look for an earlier entry; Verdict returns the first match. A full table gives 0 and
// keeps nothing.
int cFXRecording::AddVerdict(const void* function, int writes)
{
    if (m_nVerdicts >= kMaxVerdicts)
        return 0;
    m_verdicts[m_nVerdicts++] = tVerdict{function, writes};
    return 1;
}
