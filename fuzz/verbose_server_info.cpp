// The compact server record as text: any 23 bytes (the record comes from other servers) into a
// buffer of any size holding any earlier text, terminated or not. The buffer is a heap block of
// exactly its size, so one byte written past it shows under AddressSanitizer; the result must be
// terminated inside the buffer.
//
// Input: bytes 0..22 the record; byte 23 and 24 the buffer size (1 .. 65536); the rest the
// buffer's earlier contents (cut to the size; shorter input leaves it terminated after them).
#include "objects/level/VerboseServerInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tCompactServerInfo info;
    uint8_t record[sizeof info] = {};
    memcpy(record, data, size < sizeof record ? size : sizeof record);
    memcpy(&info, record, sizeof info);
    size_t capacity = 1;
    if (size > 24)
        capacity += size_t(data[23]) | size_t(data[24]) << 8;
    std::unique_ptr<char[]> text(new char[capacity]);
    memset(text.get(), 0, capacity);
    if (size > 25)
        memcpy(text.get(), data + 25, size - 25 < capacity ? size - 25 : capacity);
    VerboseServerInfo(&info, text.get(), capacity);
    if (strnlen(text.get(), capacity) >= capacity)
        abort();
    return 0;
}
