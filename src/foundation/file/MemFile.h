#pragma once
// cMemFile: a file that lies whole in memory, as every entry taken out of a zip or pack archive
// does. The memory file owns its block (from the accounted allocator) and frees it on Close,
// Reset, a new Open or the destructor. A derived kind may hold its block elsewhere (a mapped
// archive entry) and give it back its own way through ReleaseBlock; such a kind calls Reset in
// its own destructor, since the base's destructor no longer reaches the override.
//
// Reads follow the shared rules of cFile and never look past the block's size: the zero byte
// the archives put after their data is a courtesy to callers, not something the readers need.

#include "foundation/file/File.h"

#include <cstdint>

class cMemFile : public cFile
{
public:
    cMemFile();
    ~cMemFile() override;

    void Close() override;
    int ReadStr(char* buffer, int max) override;
    // (block, size): takes the block (ownership passes to the file; an earlier block is freed).
    // Size 0 takes the block's usable size. 1 when the block is non-null, else 0.
    int Open(const void* block, int size) override;
    // Takes the block with exactly this size, 0 included (the archives' entries); an earlier
    // block is freed. 1 when the block is non-null, else 0.
    int OpenBlock(uint8_t* block, uint32_t size);
    // Positions past the size stop at the size and answer 1; an unknown origin answers 1.
    int Seek(int offset, int origin) override;
    int GetPos() override { return m_block ? int(m_position) : 0; }
    int GetSize() override { return m_block ? int(m_size) : 0; }
    // Closed: 0. Else 1 at the end.
    int Eof() override { return m_block && m_position >= m_size ? 1 : 0; }
    int Read(void* destination, int count) override;
    int ReadInt(int* value) override;
    int ReadFloat(float* value) override;
    int ReadString(char* destination, int size) override;
    void Reset() override;

    // The data, for readers that take the block as it is (null when closed).
    const uint8_t* GetData() const { return m_block; }

protected:
    // Gives a block the file no longer needs back to where it came from.
    virtual void ReleaseBlock(uint8_t* block);

private:
    int ScanToken(char format, void* value, int valueSize);

    uint8_t* m_block;
};
