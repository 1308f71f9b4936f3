/*
 * Loads keys of texture coordinates from a binary or text block and copies one key's pairs into a
 * vertex array at draw time. Both loaders free the old arrays, check the counts against the file,
 * allocate, fill and then run Check, whose rules the arithmetic in Transform rests on. The
 * bone-driven Transform only waits for the end time, then calls the drawing form on the published
 * vertices and lets go of the bone.
 */
#include "model/TextureAnim.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "model/BlendedMesh.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"

#include <climits>
#include <cstring>

cTextureAnim::cTextureAnim(cAnimSet* owner)
    : cAnimControl(owner), m_times(nullptr), m_indices(nullptr), m_coords(nullptr), m_vertexCount(0), m_keyCount(0)
{
}

cTextureAnim::~cTextureAnim()
{
    GUARD("cTextureAnim::~cTextureAnim");
    Free();
    UNGUARD;
}

void cTextureAnim::Free()
{
    GUARD("cTextureAnim::Free");
    if (m_times)
        SFREE(m_times);
    if (m_indices)
        SFREE(m_indices);
    if (m_coords)
        SFREE(m_coords);
    m_times = nullptr;
    m_indices = nullptr;
    m_coords = nullptr;
    m_vertexCount = 0;
    m_keyCount = 0;
    UNGUARD;
}

void cTextureAnim::Allocate(int keys, int vertices)
{
    GUARD("cTextureAnim::Allocate");
    m_times = static_cast<uint32_t*>(SMALLOC(sizeof(uint32_t) * size_t(keys)));
    m_indices = static_cast<uint16_t*>(SMALLOC(sizeof(uint16_t) * size_t(vertices)));
    // One block, key after key, with a (u, v) pair per listed vertex. For 3 keys and 10 vertices
    // it holds 60 floats, and key 2 starts at float 40.
    m_coords = static_cast<float*>(SMALLOC(sizeof(float) * 2 * size_t(keys) * size_t(vertices)));
    UNGUARD;
}

float cTextureAnim::GetLength()
{
    // Key times are in milliseconds, so a last key at 2500 gives 2.5 seconds.
    return m_keyCount ? float(m_times[m_keyCount - 1]) * 0.001f : 0.0f;
}

void cTextureAnim::LoadBIN(cFile* file)
{
    GUARD("cTextureAnim::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadBIN(reader);
    UNGUARD;
}

void cTextureAnim::LoadASCII(cFile* file)
{
    GUARD("cTextureAnim::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadASCII(reader);
    UNGUARD;
}

void cTextureAnim::Check(cModelFileReader& reader)
{
    GUARD("cTextureAnim::Check");
    if (m_keyCount < 2)
        reader.Fail("texture animation \"%s\": %d keys, at least 2 needed", m_name, m_keyCount);
    // Equal neighbouring times pass; only a step back fails. The order makes the last time the
    // largest, which is why it can serve as the length.
    for (int k = 1; k < m_keyCount; ++k)
        if (m_times[k] < m_times[k - 1])
            reader.Fail("texture animation \"%s\": key time %u of key %d is out of order", m_name, m_times[k], k);
    // Transform takes the time modulo this value and divides by it.
    if (m_times[m_keyCount - 1] == 0)
        reader.Fail("texture animation \"%s\": last key time is 0", m_name);
    UNGUARD;
}

void cTextureAnim::LoadBIN(cModelFileReader& reader)
{
    GUARD("cTextureAnim::LoadBIN");
    Free();
    // The length byte counts the terminator, whose place the file fills with anything.
    const int length = reader.ReadU8("texture animation: name length");
    if (length == 0 || length > kNameSize)
        reader.Fail("texture animation: name length %d is not 1..%d", length, kNameSize);
    char name[kNameSize];
    reader.ReadBytes(name, length, "texture animation: name");
    name[length - 1] = 0;
    SetName(name);
    const int keys = reader.ReadU16("texture animation: key count");
    const int vertices = reader.ReadU16("texture animation: vertex count");
    reader.CheckFits(uint64_t(vertices), 2u, "texture animation: vertex indices");
    // A key is a 4-byte time and 8 bytes per vertex: 84 bytes for 10 vertices. The check comes
    // before Allocate, so a false count cannot ask for a huge block.
    reader.CheckFits(uint64_t(keys), 4u + 8u * uint64_t(vertices), "texture animation: keys");
    Allocate(keys, vertices);
    for (int i = 0; i < vertices; ++i)
        m_indices[i] = reader.ReadU16("texture animation: vertex index");
    for (int k = 0; k < keys; ++k)
    {
        m_times[k] = reader.ReadU32("texture animation: key time");
        float* coords = m_coords + size_t(k) * vertices * 2;
        for (int i = 0; i < vertices * 2; ++i)
            coords[i] = reader.ReadF32("texture animation: key coordinates");
    }
    // The counts are set only after the arrays are filled. If a read raises earlier they are still
    // 0, so Transform does nothing, and the destructor frees the arrays by their pointers.
    m_keyCount = uint16_t(keys);
    m_vertexCount = uint16_t(vertices);
    Check(reader);
    UNGUARD;
}

void cTextureAnim::LoadASCII(cModelFileReader& reader)
{
    GUARD("cTextureAnim::LoadASCII");
    Free();
    // Larger than the longest name accepted, so a name somewhat too long is still read whole and
    // can be quoted in the message.
    char name[128];
    reader.ReadToken(name, int(sizeof name), "texture animation: name");
    if (std::strlen(name) > kNameSize - 1)
        reader.Fail("texture animation: name \"%.64s...\" is longer than %d characters", name, kNameSize - 1);
    SetName(name);
    const int keys = reader.ReadIntRange("texture animation: key count", 0, 65535);
    const int vertices = reader.ReadIntRange("texture animation: vertex count", 0, 65535);
    // Counted in tokens: one index per vertex, then a time and two coordinates per vertex for each
    // key. For 10 vertices and 3 keys that is 10 + 3 * 21 = 73.
    reader.CheckTokensFit(uint64_t(vertices) + uint64_t(keys) * (1u + 2u * uint64_t(vertices)),
                          "texture animation: keys");
    Allocate(keys, vertices);
    for (int i = 0; i < vertices; ++i)
        m_indices[i] = uint16_t(reader.ReadIntRange("texture animation: vertex index", 0, 65535));
    for (int k = 0; k < keys; ++k)
    {
        m_times[k] = uint32_t(reader.ReadIntRange("texture animation: key time", 0, INT_MAX));
        float* coords = m_coords + size_t(k) * vertices * 2;
        for (int i = 0; i < vertices * 2; ++i)
            coords[i] = reader.ReadFloat("texture animation: key coordinates");
    }
    m_keyCount = uint16_t(keys);
    m_vertexCount = uint16_t(vertices);
    Check(reader);
    UNGUARD;
}

int cTextureAnim::Transform(float time, tMeshVertex* vertices, int vertexCount)
{
    if (m_keyCount < 2 || !vertices)
        return 0;
    const uint32_t last = m_times[m_keyCount - 1];
    if (last == 0)
        return 0;
    const uint32_t c = AnimTimeToMs(time) % last;
    // Spreads keys 0 to K - 3 evenly over the length, whatever times the inner keys carry. With 5
    // keys, last 3000 and c 1500, k is 1500 * 3 / 3000 = 1; at c 2999 it is 2. The product needs
    // 64 bits, as c alone may fill 32.
    const int k = int(uint64_t(c) * uint64_t(m_keyCount - 2) / last);
    const float* coords = GetKeyCoords(k);
    for (int i = 0; i < m_vertexCount; ++i)
    {
        const int index = m_indices[i];
        // The array may belong to a mesh with fewer vertices than the animation lists.
        if (index >= vertexCount)
            continue;
        vertices[index].u = coords[2 * i];
        vertices[index].v = coords[2 * i + 1];
    }
    return k + 1;
}

int cTextureAnim::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    GUARD("cTextureAnim::Transform_Dummy");
    try
    {
        if (m_keyCount < 2)
            return 1;
        if (AnimTimeToMs(time) < m_times[m_keyCount - 1])
            return 1;
        int count = 0;
        if (tMeshVertex* vertices = GetPublishedSkinVertices(&count))
            Transform(time, vertices, count);
        // Cleared only while the bone still points here, so a controller set in the meantime stays
        // in place.
        if (bone && bone->m_control == this)
            bone->m_control = nullptr;
        return 0;
    }
    catch (...)
    {
        LogPrintf(LOG_SYSTEM, "Time: %f keys %d\n", double(time), int(m_keyCount));
        throw;
    }
    UNGUARD;
}
