/*
 * Implements two controllers that play once instead of looping. cAnimLight spreads the keys of
 * each channel evenly over one duration, writes the sampled values to the pose or to a light bone,
 * and detaches itself from the bone at the end. cAnimLipSync stores a time with each mouth opening
 * and turns the incoming rotation by the interpolated jaw angle. In both, the loaders establish
 * the limits that evaluation relies on without testing again, such as a duration that is not
 * negative or openings that fit the jaw table.
 */
#include "model/AnimLight.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "model/BoneLight.h"
#include "model/ModelFileReader.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// FindChannel returns the position in this table as the channel number, so the order must match
// the CHANNEL_ constants.
const char* const kChannelNames[cAnimLight::CHANNEL_COUNT] = {
    "Color", "Intens", "Falloff", "Hotspot", "Radius", "AttenStart", "NearAttenStart", "NearAttenEnd", "PosRot"};

// Mouth opening in degrees by value.
const float kJawDegrees[7] = {0.0f, 1.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f};

// Called before SetName by the loaders of both classes, since SetName would shorten a long name
// without a report.
void CheckName(cModelFileReader& reader, const char* name, const char* what)
{
    if (std::strlen(name) > cAnimControl::kNameSize - 1)
        reader.Fail("%s: bone name \"%.64s...\" is longer than %d characters", what, name,
                    cAnimControl::kNameSize - 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cAnimLight

cAnimLight::cAnimLight(cAnimSet* owner) : cAnimControl(owner), m_duration(0)
{
    // The pointers must be null before the first load, because FreeChannels and AllocChannel free
    // whatever is not null.
    for (tChannel& channel : m_channels)
        channel = tChannel{0, nullptr};
}

cAnimLight::~cAnimLight()
{
    GUARD("cAnimLight::~cAnimLight");
    FreeChannels();
    UNGUARD;
}

// Floats per key, used for allocation, reading and stepping through the keys alike: 3 for a
// colour, 7 for a position and a quaternion, 1 for the other channels.
int cAnimLight::GetKeySize(int channel)
{
    return channel == CHANNEL_COLOR ? 3 : channel == CHANNEL_POSROT ? 7 : 1;
}

// Exact, case-sensitive match; -1 for an unknown name, which callers must catch before using the
// result as an index.
int cAnimLight::FindChannel(const char* name)
{
    for (int i = 0; i < CHANNEL_COUNT; ++i)
        if (std::strcmp(name, kChannelNames[i]) == 0)
            return i;
    return -1;
}

void cAnimLight::FreeChannels()
{
    GUARD("cAnimLight::FreeChannels");
    for (tChannel& channel : m_channels)
    {
        if (channel.m_keys)
            SFREE(channel.m_keys);
        channel = tChannel{0, nullptr};
    }
    UNGUARD;
}

// Replaces the channel's old array, so a channel that occurs twice in a block keeps its last keys.
// Returns null for a count of 0. The stored count stays 0 here; the loader sets it once the keys
// are read. Ten "PosRot" keys take 4 * 7 * 10 = 280 bytes.
float* cAnimLight::AllocChannel(int channel, int count)
{
    GUARD("cAnimLight::AllocChannel");
    tChannel& c = m_channels[channel];
    if (c.m_keys)
        SFREE(c.m_keys);
    c = tChannel{0, nullptr};
    if (count > 0)
        c.m_keys = static_cast<float*>(SMALLOC(sizeof(float) * size_t(GetKeySize(channel)) * size_t(count)));
    return c.m_keys;
    UNGUARD;
}

void cAnimLight::LoadBIN(cFile* file)
{
    GUARD("cAnimLight::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadBIN(reader);
    UNGUARD;
}

void cAnimLight::LoadASCII(cFile* file)
{
    GUARD("cAnimLight::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadASCII(reader);
    UNGUARD;
}

void cAnimLight::LoadBIN(cModelFileReader& reader)
{
    GUARD("cAnimLight::LoadBIN");
    FreeChannels();
    char name[128];
    reader.ReadName(name, int(sizeof name), "light: bone name");
    CheckName(reader, name, "light");
    SetName(name);
    m_duration = reader.ReadI32("light: duration");
    // Transform compares the duration as unsigned, where -1 would become 4294967295 ms and the
    // animation would hardly ever end.
    if (m_duration < 0)
        reader.Fail("light \"%s\": negative duration %d", name, m_duration);
    const int channels = reader.ReadU16("light: channel count");
    for (int n = 0; n < channels; ++n)
    {
        char channelName[128];
        reader.ReadName(channelName, int(sizeof channelName), "light: channel name");
        const int channel = FindChannel(channelName);
        // Must come before GetKeySize and AllocChannel, as -1 would index outside m_channels.
        if (channel < 0)
            RAISE_ERROR(LOG_SYSTEM, "Invalid chunk: %s\n", channelName);
        const int count = reader.ReadU16("light: key count");
        const int size = GetKeySize(channel);
        reader.CheckFits(uint64_t(count), uint64_t(size) * 4u, "light: keys");
        float* keys = AllocChannel(channel, count);
        for (int i = 0; i < count * size; ++i)
            keys[i] = reader.ReadF32("light: keys");
        // Stored after the keys: if a read raises an error, the channel still counts as empty for
        // Transform, and its array is freed through the pointer.
        m_channels[channel].m_count = uint16_t(count);
    }
    UNGUARD;
}

void cAnimLight::LoadASCII(cModelFileReader& reader)
{
    GUARD("cAnimLight::LoadASCII");
    FreeChannels();
    char name[128];
    reader.ReadToken(name, int(sizeof name), "light: bone name");
    CheckName(reader, name, "light");
    SetName(name);
    // The lower bound of 0 takes the place of the negative check in LoadBIN.
    m_duration = reader.ReadIntRange("light: duration", 0, INT_MAX);
    const int channels = reader.ReadIntRange("light: channel count", 0, 65535);
    for (int n = 0; n < channels; ++n)
    {
        char channelName[128];
        reader.ReadToken(channelName, int(sizeof channelName), "light: channel name");
        const int channel = FindChannel(channelName);
        if (channel < 0)
            RAISE_ERROR(LOG_SYSTEM, "Invalid chunk: %s\n", channelName);
        const int count = reader.ReadIntRange("light: key count", 0, 65535);
        const int size = GetKeySize(channel);
        float* keys = AllocChannel(channel, count);
        for (int i = 0; i < count * size; ++i)
            keys[i] = reader.ReadFloat("light: keys");
        m_channels[channel].m_count = uint16_t(count);
    }
    UNGUARD;
}

// Requires ms below m_duration and at least one key. That keeps the divisor above 0 and i at most
// n - 2, so the key after i exists. values must have room for GetKeySize(channel) floats.
void cAnimLight::Sample(int channel, uint32_t ms, float* values) const
{
    const tChannel& c = m_channels[channel];
    const int size = GetKeySize(channel);
    const int n = c.m_count;
    int i = 0;
    float f = 0.0f;
    if (n > 1)
    {
        // The n keys split the duration into n - 1 equal steps. With 5 keys over 1000 ms, ms = 300
        // gives 1200: i = 1 and a remainder of 200, so f = 0.2, which is 50 ms into the 250 ms
        // step from key 1. The 64-bit product cannot overflow.
        const uint64_t product = uint64_t(ms) * uint64_t(n - 1);
        const uint64_t duration = uint32_t(m_duration);
        i = int(product / duration);
        f = float(double(product % duration) / double(duration));
    }
    const float* a = c.m_keys + size * i;
    // A lone key has no neighbour to blend with, and exactly on a key its stored values are
    // returned without a pass through the slerp.
    if (n <= 1 || f == 0.0f)
    {
        std::memcpy(values, a, sizeof(float) * size_t(size));
        return;
    }
    const float* b = a + size;
    // Only the position part of a "PosRot" key is blended linearly; its last four floats are a
    // quaternion and go through AnimSlerp.
    const int linear = channel == CHANNEL_POSROT ? 3 : size;
    for (int k = 0; k < linear; ++k)
        values[k] = a[k] + (b[k] - a[k]) * f;
    if (channel == CHANNEL_POSROT)
    {
        const tQuaternion q = AnimSlerp(tQuaternion{a[3], a[4], a[5], a[6]}, tQuaternion{b[3], b[4], b[5], b[6]}, f);
        values[3] = q.x;
        values[4] = q.y;
        values[5] = q.z;
        values[6] = q.w;
    }
}

int cAnimLight::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    GUARD("cAnimLight::Transform");
    const uint32_t ms = AnimTimeToMs(time);
    // False from the start for a duration of 0. A time just below zero also counts as finished:
    // -0.5 s wraps to 4294966796 ms, above any duration.
    const bool running = ms < uint32_t(m_duration);
    // Null both for a null bone and for a bone that is not a light. The light channels are then
    // dropped, while "PosRot" still moves the pose.
    cBoneLight* light = dynamic_cast<cBoneLight*>(bone);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
    {
        const tChannel& c = m_channels[channel];
        // A channel without keys leaves its target as it was, and the last-key index below never
        // becomes -1.
        if (c.m_count == 0)
            continue;
        // Seven floats hold the largest key, that of "PosRot".
        float values[7];
        // Once finished, the last key is copied directly, so the end values are exact however far
        // the frame overshot the duration. Sample could not be used there, since it needs ms below
        // the duration.
        if (running)
            Sample(channel, ms, values);
        else
            std::memcpy(values, c.m_keys + GetKeySize(channel) * (c.m_count - 1), sizeof(float) * size_t(GetKeySize(channel)));
        switch (channel)
        {
        case CHANNEL_POSROT:
            position.Set(values[0], values[1], values[2]);
            rotation = tQuaternion{values[3], values[4], values[5], values[6]};
            break;
        case CHANNEL_COLOR:
            if (light)
                light->m_color.Set(values[0], values[1], values[2]);
            break;
        case CHANNEL_INTENS:
            if (light)
                light->m_intensity = values[0];
            break;
        case CHANNEL_FALLOFF:
            if (light)
                light->m_falloff = values[0];
            break;
        case CHANNEL_HOTSPOT:
            if (light)
                light->m_hotspot = values[0];
            break;
        case CHANNEL_RADIUS:
            if (light)
                light->m_radius = values[0];
            break;
        case CHANNEL_ATTEN_START:
            if (light)
                light->m_attenStart = values[0];
            break;
        case CHANNEL_NEAR_ATTEN_START:
            if (light)
                light->m_nearAttenStart = values[0];
            break;
        case CHANNEL_NEAR_ATTEN_END:
            if (light)
                light->m_nearAttenEnd = values[0];
            break;
        }
    }
    if (running)
        return 1;
    // Only when it drives the bone itself: inside a blender the blender owns the field.
    if (bone && bone->m_control == this)
        bone->m_control = nullptr;
    // The end values have been written before this point, so detaching does not lose them.
    return 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cAnimLipSync

cAnimLipSync::cAnimLipSync(cAnimSet* owner) : cAnimControl(owner), m_count(0), m_times(nullptr), m_values(nullptr) {}

cAnimLipSync::~cAnimLipSync()
{
    GUARD("cAnimLipSync::~cAnimLipSync");
    Free();
    UNGUARD;
}

// Resets the count together with the pointers, because GetLength and Transform index the arrays on
// the strength of the count alone.
void cAnimLipSync::Free()
{
    GUARD("cAnimLipSync::Free");
    if (m_times)
        SFREE(m_times);
    if (m_values)
        SFREE(m_values);
    m_times = nullptr;
    m_values = nullptr;
    m_count = 0;
    UNGUARD;
}

float cAnimLipSync::GetLength()
{
    return m_count ? float(m_times[m_count - 1]) * 0.001f : 0.0f;
}

// value indexes kJawDegrees and must be 0 to 6, which Check enforces at load. The result is a unit
// quaternion for a turn of -a about the y axis, built from the half angle. Value 4 means 6
// degrees: a is about 0.1047, y about -0.0523 and w about 0.9986.
tQuaternion cAnimLipSync::JawRotation(int value)
{
    const float a = kJawDegrees[value] * 0.01745328f;
    return tQuaternion{0.0f, sinf(-a / 2.0f), 0.0f, cosf(-a / 2.0f)};
}

void cAnimLipSync::LoadBIN(cFile* file)
{
    GUARD("cAnimLipSync::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadBIN(reader);
    UNGUARD;
}

void cAnimLipSync::LoadASCII(cFile* file)
{
    GUARD("cAnimLipSync::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_SYSTEM);
    LoadASCII(reader);
    UNGUARD;
}

// Run after m_count is set, as it reads the stored entries. Its rules serve Transform: two entries
// make an interval, a last time above 0 is a valid divisor, and openings up to 6 stay inside the
// jaw table.
void cAnimLipSync::Check(cModelFileReader& reader)
{
    GUARD("cAnimLipSync::Check");
    if (m_count < 2)
        reader.Fail("lip sync \"%s\": %d entries, at least 2 needed", m_name, m_count);
    if (m_times[m_count - 1] == 0)
        reader.Fail("lip sync \"%s\": last time is 0", m_name);
    for (int i = 0; i < m_count; ++i)
        if (m_values[i] > 6)
            reader.Fail("lip sync \"%s\": opening %d of entry %d is above 6", m_name, m_values[i], i);
    UNGUARD;
}

void cAnimLipSync::LoadBIN(cModelFileReader& reader)
{
    GUARD("cAnimLipSync::LoadBIN");
    Free();
    char name[128];
    reader.ReadName(name, int(sizeof name), "lip sync: bone name");
    CheckName(reader, name, "lip sync");
    SetName(name);
    const int count = reader.ReadU16("lip sync: entry count");
    // An entry is a 4-byte time and a 1-byte opening; the size is checked before anything is
    // allocated.
    reader.CheckFits(uint64_t(count), 5u, "lip sync: entries");
    // With no entries the arrays stay null, and Check rejects the block by its count before
    // looking at a time.
    if (count > 0)
    {
        m_times = static_cast<uint32_t*>(SMALLOC(sizeof(uint32_t) * size_t(count)));
        m_values = static_cast<uint8_t*>(SMALLOC(size_t(count)));
    }
    for (int i = 0; i < count; ++i)
    {
        m_times[i] = reader.ReadU32("lip sync: time");
        m_values[i] = reader.ReadU8("lip sync: value");
    }
    m_count = uint16_t(count);
    Check(reader);
    UNGUARD;
}

void cAnimLipSync::LoadASCII(cModelFileReader& reader)
{
    GUARD("cAnimLipSync::LoadASCII");
    Free();
    char name[128];
    reader.ReadToken(name, int(sizeof name), "lip sync: bone name");
    CheckName(reader, name, "lip sync");
    SetName(name);
    const int count = reader.ReadIntRange("lip sync: entry count", 0, 65535);
    if (count > 0)
    {
        m_times = static_cast<uint32_t*>(SMALLOC(sizeof(uint32_t) * size_t(count)));
        m_values = static_cast<uint8_t*>(SMALLOC(size_t(count)));
    }
    for (int i = 0; i < count; ++i)
    {
        m_times[i] = uint32_t(reader.ReadIntRange("lip sync: time", 0, INT_MAX));
        // Accepts the whole byte range, as the binary form does; Check applies the tighter limit
        // of 6 to both.
        m_values[i] = uint8_t(reader.ReadIntRange("lip sync: value", 0, 255));
    }
    m_count = uint16_t(count);
    Check(reader);
    UNGUARD;
}

// Leaves position and bone alone and reports the end through the return value, without detaching
// itself from the bone as cAnimLight does.
int cAnimLipSync::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    if (m_count < 2)
        return 0;
    const uint32_t last = m_times[m_count - 1];
    uint32_t ms = AnimTimeToMs(time);
    if (ms > last)
        return 0;
    ms %= last;
    // The intervals exclude their lower end, so ms = 0 matches none of them and falls back to the
    // first pair. With times 0, 100 and 250, ms = 100 selects i = 1 with f = 1, and ms = 175
    // selects i = 2 with f = 0.5. Unlike light keys, entries may be unevenly spaced, hence the
    // search.
    int i = 1;
    for (int k = 1; k < m_count; ++k)
    {
        if (m_times[k - 1] < ms && ms <= m_times[k])
        {
            i = k;
            break;
        }
    }
    // Avoids a division by zero; rotation has not been touched yet.
    if (m_times[i] == m_times[i - 1])
        return 0;
    // The differences are signed 64-bit so that an ms before the first entry's time gives a
    // negative fraction instead of wrapping to a huge one.
    const float f = float(int64_t(ms) - int64_t(m_times[i - 1])) / float(int64_t(m_times[i]) - int64_t(m_times[i - 1]));
    const tQuaternion jaw = AnimSlerp(JawRotation(m_values[i - 1]), JawRotation(m_values[i]), f);
    // The jaw turn is combined with the rotation passed in rather than replacing it, so the bone's
    // own orientation is kept.
    rotation = QuaternionMultiply(rotation, jaw);
    return 1;
}
