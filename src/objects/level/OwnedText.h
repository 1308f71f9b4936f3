#pragma once
// The owned texts of level entities (key values read by the key descriptors, which allocate
// them with the checked allocator): freed and cleared in one step.

#include "foundation/debug/Memory.h"

inline void FreeOwnedText(char*& text)
{
    if (text)
    {
        ::safe_free(text, __FILE__, __LINE__, "level entity text");
        text = nullptr;
    }
}
