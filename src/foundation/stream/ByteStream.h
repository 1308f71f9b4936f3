#pragma once
// cByteStream: the growable byte stream every game message is built in and read from.
//
// Writing appends raw little-endian bytes at the position and grows an owned buffer in whole
// blocks of the grow size. Reading hands out pointers into the buffer instead of copying. A
// stream either owns its buffer or borrows a received block (SetBuf); a borrowed block is only
// read, never written, resized or freed.
//
// Received messages are hostile input, so the position always stays within 0..length: Seek
// refuses anything else, Read never hands out a byte outside the data, and ReadString always
// terminates and bounds what it stores. Reading past the end reports failure to the caller
// (short counts, null, 0); nothing is logged. The limit, when above 0, is the largest length a
// write may reach. Main thread only.

#include <cstdint>
#include <cstring>

class cByteStream
{
public:
    // Results of ReadString.
    enum
    {
        READSTRING_END = 0,        // the data ended before a terminator (or no destination size)
        READSTRING_OK = 1,         // a whole string was read
        READSTRING_TRUNCATED = 2,  // the string was cut to fit; the stream is past its terminator
    };

    // A grow size not above 0 means 1024. A non-zero initial length starts that many zero bytes.
    explicit cByteStream(int growSize = 32768, int length = 0);
    virtual ~cByteStream();

    cByteStream(const cByteStream&) = delete;
    cByteStream& operator=(const cByteStream&) = delete;

    // Copies count bytes to the position and advances it; the length follows the position.
    // 1 when written; 0 when nothing was written: a negative count, a borrowed buffer, a write
    // that would pass the limit, or a length that would not fit an int.
    int Write(const void* source, int count);
    // Makes the capacity at least needed bytes, in whole blocks; 0 when it cannot (borrowed
    // buffer, size overflow).
    int GrowStream(int needed);

    // The next count bytes: got receives how many are really there (fewer at the end of the
    // data, 0 at the very end) and the position moves past them. Null for a count not above 0.
    // The pointer is valid until a write grows the buffer.
    const uint8_t* Read(int count, int& got);
    // Reads one zero-terminated string into destination, which has room for max bytes (max above
    // 0): at most max - 1 characters are stored and the text is always terminated. A longer
    // string is cut and read on to its terminator, so the next field starts in the right place.
    // READSTRING_OK, READSTRING_TRUNCATED, or READSTRING_END when the data ended without a
    // terminator (what was there is stored, bounded and terminated, and the stream is at its
    // end) or when max is not above 0 (nothing read or stored).
    int ReadString(char* destination, int max);

    // Copies a value of the given width out; 1 when all its bytes were there, else 0 and value
    // untouched (the position still moves over what there was, as Read does).
    template <class T>
    int ReadValue(T& value)
    {
        int got = 0;
        const uint8_t* p = Read(static_cast<int>(sizeof(T)), got);
        if (!p || got != static_cast<int>(sizeof(T)))
            return 0;
        std::memcpy(&value, p, sizeof(T));
        return 1;
    }
    template <class T>
    int WriteValue(const T& value)
    {
        return Write(&value, static_cast<int>(sizeof(T)));
    }

    // Origin 0 the start, 1 the position, 2 the end. Returns the new position; -1 and no change
    // for another origin or a position outside 0..length.
    int Seek(int offset, int origin);
    void Rewind() { m_position = 0; }
    // Position and length 0; an owned buffer is kept for the next message, a borrowed one is let
    // go.
    void Empty();
    // Lets an owned buffer go and reads the block in place: position 0, length and capacity the
    // size. The caller keeps the block alive while the stream reads it, and frees it itself.
    void SetBuf(const void* block, int size);
    // Lets the buffer go (freeing it when owned) and zeroes the sizes. Only the destructor needs
    // it.
    void Close();

    int GetPosition() const { return m_position; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowSize() const { return m_growSize; }
    int OwnsBuffer() const { return m_ownsBuffer; }
    // The data from the start: GetLength() bytes of it. Null before the first write.
    const uint8_t* GetBuffer() const { return m_buffer; }
    // Above 0: the largest length a write may reach; -1 (or 0) for none.
    void SetLimit(int limit) { m_limit = limit; }
    int GetLimit() const { return m_limit; }

private:
    int m_growSize;
    int m_position;
    int m_capacity;
    int m_length;
    int m_ownsBuffer;
    uint8_t* m_buffer;
    int m_limit;
};
