/*
 * Gives back one hold; after an answer of 1 the object is gone and must not be touched.
 */
#include "model/RefCounted.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

int cRefCounted::Release()
{
    GUARD("cRefCounted::Release");
    if (m_refCount > 1)
    {
        --m_refCount;
        return 0;
    }
    cRefCounted* self = this;
    SDELETE(self);
    return 1;
    UNGUARD;
}
