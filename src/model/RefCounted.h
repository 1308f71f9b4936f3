#pragma once
// cRefCounted: the shared base of meshes and animation sets. The count starts at 1 for whoever
// made the object; every further owner raises it, and the owner that lowers it from 1 deletes
// the object (Release does both). The name is a short label ("BlendedMesh", "RigidMesh", or the
// start of an animation file's name). Main thread only.

#include <cstring>

class cRefCounted
{
public:
    static constexpr int kNameSize = 72;

    explicit cRefCounted(const char* name) : m_refCount(1)
    {
        SetLabel(name);
    }
    virtual ~cRefCounted() {}

    cRefCounted(const cRefCounted&) = delete;
    cRefCounted& operator=(const cRefCounted&) = delete;

    void AddRef() { ++m_refCount; }
    int GetRefCount() const { return m_refCount; }
    // Lowers the count; the object is deleted (and 1 answered) when it was the last hold.
    int Release();

    // Copies at most 71 characters.
    void SetLabel(const char* name)
    {
        std::memset(m_label, 0, sizeof m_label);
        if (name)
        {
            size_t length = std::strlen(name);
            if (length > kNameSize - 1)
                length = kNameSize - 1;
            std::memcpy(m_label, name, length);
        }
    }
    const char* GetLabel() const { return m_label; }

    int m_refCount;

protected:
    char m_label[kNameSize];
};
