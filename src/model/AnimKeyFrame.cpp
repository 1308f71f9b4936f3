/*
 * Loads key tracks for one bone from binary or text blocks and evaluates them against a looping
 * time. Both loaders read the key type, bone name and count, let Prepare pick and allocate the
 * channels, then fill the arrays and set the count last. Which arrays exist is the record of which
 * channels the track has: the loaders, Transform and GetControlType test the pointers instead of a
 * stored type. Transform also writes to the object, filling the per-pair slerp data as pairs are
 * first reached.
 */
#include "model/AnimKeyFrame.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"

#include <climits>
#include <cstring>

cAnimControlKeyFrame::cAnimControlKeyFrame(cAnimSet* owner)
    : cAnimControl(owner), m_times(nullptr), m_positions(nullptr), m_rotations(nullptr),
      m_pairs(nullptr), m_visibilities(nullptr), m_lastMs(0), m_keyCount(0)
{
}

cAnimControlKeyFrame::~cAnimControlKeyFrame()
{
    GUARD("cAnimControlKeyFrame::~cAnimControlKeyFrame");
    Free();
    UNGUARD;
}

// Used by the destructor and at the start of a load, so it must cope with any mix of allocated and
// null arrays. Clearing the pointers keeps a later call from freeing them twice, and the zero
// count makes Transform and GetLength treat the track as empty.
void cAnimControlKeyFrame::Free()
{
    GUARD("cAnimControlKeyFrame::Free");
    if (m_times)
        SFREE(m_times);
    if (m_positions)
        SFREE(m_positions);
    if (m_rotations)
        SFREE(m_rotations);
    if (m_pairs)
        SFREE(m_pairs);
    if (m_visibilities)
        SFREE(m_visibilities);
    m_times = nullptr;
    m_positions = nullptr;
    m_rotations = nullptr;
    m_pairs = nullptr;
    m_visibilities = nullptr;
    m_lastMs = 0;
    m_keyCount = 0;
    UNGUARD;
}

// Derived from the arrays present, so position is also the answer before a load.
int cAnimControlKeyFrame::GetControlType()
{
    if (m_positions && m_rotations)
        return ANIMCTRL_KEY_POSROT;
    if (m_rotations)
        return ANIMCTRL_KEY_ROT;
    return ANIMCTRL_KEY_POS;
}

float cAnimControlKeyFrame::GetLength()
{
    if (m_keyCount == 0)
        return 0.0f;
    return static_cast<float>(m_lastMs) * 0.001f;
}

void cAnimControlKeyFrame::Prepare(cModelFileReader& reader, const char* keyType, const char* boneName, int count)
{
    GUARD("cAnimControlKeyFrame::Prepare");
    Free();
    char type[128];
    // Works on a copy because the suffix is cut off below, while the error message still needs the
    // full keyType.
    std::strncpy(type, keyType, sizeof type - 1);
    type[sizeof type - 1] = 0;
    size_t length = std::strlen(type);
    bool visibility = false;
    // Visibility is a suffix on the type: "PosRotVis" becomes "PosRot" plus the flag. A bare "Vis"
    // leaves an empty string, which matches no type and is refused. The length test keeps the
    // pointer from landing before the buffer.
    if (length >= 3 && std::strcmp(type + length - 3, "Vis") == 0)
    {
        visibility = true;
        type[length - 3] = 0;
    }
    bool positions = false, rotations = false;
    if (std::strcmp(type, "Pos") == 0)
        positions = true;
    else if (std::strcmp(type, "Rot") == 0)
        rotations = true;
    else if (std::strcmp(type, "PosRot") == 0)
        positions = rotations = true;
    else
    {
        LogPrintf(LOG_SYSTEM, "%s: key type \"%s\" of bone \"%s\"\n", reader.GetName(), keyType, boneName);
        RAISE_ERROR(LOG_SYSTEM, "Invalid KeyFrame control type!");
    }
    // Checked before SetName, which would silently cut the name to 71 characters and so name a
    // different bone.
    if (std::strlen(boneName) > kNameSize - 1)
        reader.Fail("key frames: bone name \"%.64s...\" is longer than %d characters", boneName, kNameSize - 1);
    SetName(boneName);
    // The loaders read m_times[count - 1] after their loop, so an empty track has to stop here.
    if (count < 1)
        reader.Fail("key frames of \"%s\": no keys", boneName);
    m_times = static_cast<uint32_t*>(SMALLOC(sizeof(uint32_t) * size_t(count)));
    if (positions)
        m_positions = static_cast<cVector3*>(SMALLOC(sizeof(cVector3) * size_t(count)));
    if (rotations)
    {
        m_rotations = static_cast<tQuaternion*>(SMALLOC(sizeof(tQuaternion) * size_t(count)));
        m_pairs = static_cast<tSlerpPair*>(SMALLOC(sizeof(tSlerpPair) * size_t(count)));
        // Transform reads the state to decide whether a pair still needs preparing, so it must be
        // set before the first evaluation. There are count - 1 pairs; the last element goes
        // unused.
        for (int i = 0; i < count; ++i)
            m_pairs[i].m_state = kSlerpUnprepared;
    }
    if (visibility)
        m_visibilities = static_cast<int16_t*>(SMALLOC(sizeof(int16_t) * size_t(count)));
    UNGUARD;
}

void cAnimControlKeyFrame::LoadBIN(cFile* file)
{
    GUARD("cAnimControlKeyFrame::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadBIN(reader);
    UNGUARD;
}

void cAnimControlKeyFrame::LoadASCII(cFile* file)
{
    GUARD("cAnimControlKeyFrame::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadASCII(reader);
    UNGUARD;
}

void cAnimControlKeyFrame::LoadBIN(cModelFileReader& reader)
{
    GUARD("cAnimControlKeyFrame::LoadBIN");
    char keyType[128];
    char boneName[128];
    reader.ReadName(keyType, int(sizeof keyType), "key frames: key type");
    reader.ReadName(boneName, int(sizeof boneName), "key frames: bone name");
    const uint16_t count = reader.ReadU16("key frames: key count");
    Prepare(reader, keyType, boneName, count);
    // Bytes per key in the file, known only once Prepare has set up the channels. A "PosRotVis"
    // key takes 4 + 12 + 16 + 2 = 34 bytes, so 100 keys need 3400.
    const uint64_t keySize = 4 + (m_positions ? 12 : 0) + (m_rotations ? 16 : 0) + (m_visibilities ? 2 : 0);
    reader.CheckFits(count, keySize, "key frames: keys");
    for (int i = 0; i < count; ++i)
    {
        m_times[i] = reader.ReadU32("key frames: key time");
        if (m_positions)
            m_positions[i] = reader.ReadVector("key frames: key position");
        if (m_rotations)
            m_rotations[i] = reader.ReadQuaternion("key frames: key rotation");
        if (m_visibilities)
            m_visibilities[i] = reader.ReadI16("key frames: key visibility");
    }
    m_lastMs = m_times[count - 1];
    // Set last: if a read raises an error midway, the count is still 0 from Free and the
    // half-filled arrays are not evaluated, yet the destructor releases them by pointer.
    m_keyCount = count;
    UNGUARD;
}

void cAnimControlKeyFrame::LoadASCII(cModelFileReader& reader)
{
    GUARD("cAnimControlKeyFrame::LoadASCII");
    char keyType[128];
    char boneName[128];
    reader.ReadToken(keyType, int(sizeof keyType), "key frames: key type");
    reader.ReadToken(boneName, int(sizeof boneName), "key frames: bone name");
    // Zero is let through here so that Prepare can refuse it with the bone's name in the message.
    const int count = reader.ReadIntRange("key frames: key count", 0, 65535);
    Prepare(reader, keyType, boneName, count);
    for (int i = 0; i < count; ++i)
    {
        m_times[i] = static_cast<uint32_t>(reader.ReadIntRange("key frames: key time", 0, INT_MAX));
        if (m_positions)
            m_positions[i] = reader.ReadTextVector("key frames: key position");
        if (m_rotations)
            m_rotations[i] = reader.ReadTextQuaternion("key frames: key rotation");
        if (m_visibilities)
            m_visibilities[i] = static_cast<int16_t>(reader.ReadIntRange("key frames: key visibility", -32768, 32767));
    }
    m_lastMs = m_times[count - 1];
    m_keyCount = static_cast<uint16_t>(count);
    UNGUARD;
}

int cAnimControlKeyFrame::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    const int count = m_keyCount;
    if (count == 0)
        return 1; // never loaded: nothing to play
    int key = 0;
    if (count >= 2)
    {
        const uint32_t last = m_lastMs;
        // Guards the modulo and the division below; the pose passed in stays as it was.
        if (last == 0)
            return 1;
        // The modulo makes the loop. With 5 keys ending at 4000 ms, a time of 6.5 s gives 6500 %
        // 4000 = 2500, then i = 2500 * 4 / 4000 = 2; keys at 2000 and 3000 ms give f = 0.5.
        const uint32_t ms = AnimTimeToMs(time) % last;
        // At most count - 2, because ms < last. The product needs 64 bits on long tracks.
        const int i = static_cast<int>(uint64_t(ms) * uint64_t(count - 1) / last);
        const uint32_t t0 = m_times[i], t1 = m_times[i + 1];
        // Two keys with the same time would divide by zero in the fraction.
        if (t0 == t1)
            return 1;
        const float f = static_cast<float>(ms - t0) / static_cast<float>(t1 - t0);
        if (m_positions)
        {
            const cVector3& p0 = m_positions[i];
            const cVector3& p1 = m_positions[i + 1];
            position.Set(p0.x + (p1.x - p0.x) * f, p0.y + (p1.y - p0.y) * f, p0.z + (p1.z - p0.z) * f);
        }
        if (m_rotations)
        {
            tSlerpPair& pair = m_pairs[i];
            // Prepared once per pair and reused on later frames and loops, which saves the acos
            // and one sine.
            if (pair.m_state == kSlerpUnprepared)
                AnimSlerpPrepare(m_rotations[i], m_rotations[i + 1], pair);
            rotation = AnimSlerpPrepared(m_rotations[i], m_rotations[i + 1], f, pair);
        }
        key = i;
    }
    else
    {
        if (m_positions)
            position = m_positions[0];
        if (m_rotations)
            rotation = m_rotations[0];
    }
    // A negative value shows the bone, zero or above hides it. With a single key, key is still 0.
    if (m_visibilities && bone)
        bone->SetVisible(m_visibilities[key] < 0);
    return 1;
}
