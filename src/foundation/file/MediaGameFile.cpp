#include "foundation/file/MediaGameFile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"

namespace
{
class cGameFileSource : public cMediaSource
{
public:
    explicit cGameFileSource(cFile* file) : m_file(file) {}
    // The file manager made it with the counting allocator.
    ~cGameFileSource() override { SDELETE(m_file); }
    int Read(uint8_t* buffer, int size) override { return m_file->Read(buffer, size); }
    int64_t Seek(int64_t offset, int origin) override
    {
        const int64_t size = m_file->GetSize();
        const int64_t base = origin == 0 ? 0 : origin == 1 ? m_file->GetPos() : size;
        const int64_t target = base + offset;
        // The file's own seek takes an int: stay inside the file.
        if (target < 0 || target > size || m_file->Seek(int(target), 0) != 0)
            return -1;
        return target;
    }
    int64_t Size() override { return m_file->GetSize(); }

private:
    cFile* m_file;
};
} // namespace

std::unique_ptr<cMediaSource> OpenMediaGameFile(cFile* file)
{
    if (!file)
        return nullptr;
    return std::make_unique<cGameFileSource>(file);
}
