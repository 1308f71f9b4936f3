#include "foundation/io/GameFileBuffer.h"

#include "foundation/debug/Memory.h"

namespace
{
tGameFileReader g_reader = nullptr;
}

void SetGameFileReader(tGameFileReader reader)
{
    g_reader = reader;
}

// Not guarded: a failing reader reports through its own guard, and the trace goes on with the
// caller's frame as if the caller had read the file itself.
cGameFileBuffer::cGameFileBuffer(const char* fileName)
{
    if (fileName && g_reader)
        m_data = g_reader(fileName, &m_size);
}

cGameFileBuffer::~cGameFileBuffer()
{
    if (m_data)
        ::safe_free(m_data, __FILE__, __LINE__, "cGameFileBuffer::~cGameFileBuffer");
}
