/*
 * Stores EAX property values in plain blocks and turns those blocks into OpenAL reverb and filter
 * settings. A property id is looked up in a table of byte offsets, and the value is copied to or
 * from the block there. Blocks in the 2.0 form are widened to the 3.0 form, so the final
 * translation to reverb parameters or to a voice's filters exists once, for 3.0. Levels in
 * hundredths of a decibel become linear gains on the way. Nothing is remembered between calls: the
 * caller owns the blocks and decides when to apply them.
 */
#include "platform/Eax.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// One field of a block: its byte offset and size, by property id.
struct tField
{
    uint32_t m_id;
    uint32_t m_offset;
    uint32_t m_size;
};

// Takes offset and size from the struct itself, so a table entry follows any change of the block's
// layout.
#define FIELD(id, type, member) {id, uint32_t(offsetof(type, member)), uint32_t(sizeof(type::member))}

// Ids 0 and 1 are absent on purpose: 1 means the whole block and is handled before the search,
// while 0 matches nothing and is refused.
const tField kListener2[] = {
    FIELD(2, EAX20LISTENERPROPERTIES, lRoom),
    FIELD(3, EAX20LISTENERPROPERTIES, lRoomHF),
    FIELD(4, EAX20LISTENERPROPERTIES, flRoomRolloffFactor),
    FIELD(5, EAX20LISTENERPROPERTIES, flDecayTime),
    FIELD(6, EAX20LISTENERPROPERTIES, flDecayHFRatio),
    FIELD(7, EAX20LISTENERPROPERTIES, lReflections),
    FIELD(8, EAX20LISTENERPROPERTIES, flReflectionsDelay),
    FIELD(9, EAX20LISTENERPROPERTIES, lReverb),
    FIELD(10, EAX20LISTENERPROPERTIES, flReverbDelay),
    FIELD(11, EAX20LISTENERPROPERTIES, dwEnvironment),
    FIELD(12, EAX20LISTENERPROPERTIES, flEnvironmentSize),
    FIELD(13, EAX20LISTENERPROPERTIES, flEnvironmentDiffusion),
    FIELD(14, EAX20LISTENERPROPERTIES, flAirAbsorptionHF),
    FIELD(15, EAX20LISTENERPROPERTIES, dwFlags),
};

const tField kBuffer2[] = {
    FIELD(2, EAX20BUFFERPROPERTIES, lDirect),
    FIELD(3, EAX20BUFFERPROPERTIES, lDirectHF),
    FIELD(4, EAX20BUFFERPROPERTIES, lRoom),
    FIELD(5, EAX20BUFFERPROPERTIES, lRoomHF),
    FIELD(6, EAX20BUFFERPROPERTIES, flRoomRolloffFactor),
    FIELD(7, EAX20BUFFERPROPERTIES, lObstruction),
    FIELD(8, EAX20BUFFERPROPERTIES, flObstructionLFRatio),
    FIELD(9, EAX20BUFFERPROPERTIES, lOcclusion),
    FIELD(10, EAX20BUFFERPROPERTIES, flOcclusionLFRatio),
    FIELD(11, EAX20BUFFERPROPERTIES, flOcclusionRoomRatio),
    FIELD(12, EAX20BUFFERPROPERTIES, lOutsideVolumeHF),
    FIELD(13, EAX20BUFFERPROPERTIES, flAirAbsorptionFactor),
    FIELD(14, EAX20BUFFERPROPERTIES, dwFlags),
};

// The numbering differs from the 2.0 table, so an id has meaning only together with its block
// type: lRoom is 2 there and 5 here.
const tField kListener3[] = {
    FIELD(2, EAX30LISTENERPROPERTIES, ulEnvironment),
    FIELD(3, EAX30LISTENERPROPERTIES, flEnvironmentSize),
    FIELD(4, EAX30LISTENERPROPERTIES, flEnvironmentDiffusion),
    FIELD(5, EAX30LISTENERPROPERTIES, lRoom),
    FIELD(6, EAX30LISTENERPROPERTIES, lRoomHF),
    FIELD(7, EAX30LISTENERPROPERTIES, lRoomLF),
    FIELD(8, EAX30LISTENERPROPERTIES, flDecayTime),
    FIELD(9, EAX30LISTENERPROPERTIES, flDecayHFRatio),
    FIELD(10, EAX30LISTENERPROPERTIES, flDecayLFRatio),
    FIELD(11, EAX30LISTENERPROPERTIES, lReflections),
    FIELD(12, EAX30LISTENERPROPERTIES, flReflectionsDelay),
    FIELD(13, EAX30LISTENERPROPERTIES, vReflectionsPan),
    FIELD(14, EAX30LISTENERPROPERTIES, lReverb),
    FIELD(15, EAX30LISTENERPROPERTIES, flReverbDelay),
    FIELD(16, EAX30LISTENERPROPERTIES, vReverbPan),
    FIELD(17, EAX30LISTENERPROPERTIES, flEchoTime),
    FIELD(18, EAX30LISTENERPROPERTIES, flEchoDepth),
    FIELD(19, EAX30LISTENERPROPERTIES, flModulationTime),
    FIELD(20, EAX30LISTENERPROPERTIES, flModulationDepth),
    FIELD(21, EAX30LISTENERPROPERTIES, flAirAbsorptionHF),
    FIELD(22, EAX30LISTENERPROPERTIES, flHFReference),
    FIELD(23, EAX30LISTENERPROPERTIES, flLFReference),
    FIELD(24, EAX30LISTENERPROPERTIES, flRoomRolloffFactor),
    FIELD(25, EAX30LISTENERPROPERTIES, ulFlags),
};

// Ids 2 to 4 set groups of fields (obstruction, occlusion, exclusion parameters).
const tField kBuffer3[] = {
    {2, uint32_t(offsetof(EAX30BUFFERPROPERTIES, lObstruction)), 8},
    {3, uint32_t(offsetof(EAX30BUFFERPROPERTIES, lOcclusion)), 16},
    {4, uint32_t(offsetof(EAX30BUFFERPROPERTIES, lExclusion)), 8},
    FIELD(5, EAX30BUFFERPROPERTIES, lDirect),
    FIELD(6, EAX30BUFFERPROPERTIES, lDirectHF),
    FIELD(7, EAX30BUFFERPROPERTIES, lRoom),
    FIELD(8, EAX30BUFFERPROPERTIES, lRoomHF),
    FIELD(9, EAX30BUFFERPROPERTIES, lObstruction),
    FIELD(10, EAX30BUFFERPROPERTIES, flObstructionLFRatio),
    FIELD(11, EAX30BUFFERPROPERTIES, lOcclusion),
    FIELD(12, EAX30BUFFERPROPERTIES, flOcclusionLFRatio),
    FIELD(13, EAX30BUFFERPROPERTIES, flOcclusionRoomRatio),
    FIELD(14, EAX30BUFFERPROPERTIES, flOcclusionDirectRatio),
    FIELD(15, EAX30BUFFERPROPERTIES, lExclusion),
    FIELD(16, EAX30BUFFERPROPERTIES, flExclusionLFRatio),
    FIELD(17, EAX30BUFFERPROPERTIES, lOutsideVolumeHF),
    FIELD(18, EAX30BUFFERPROPERTIES, flDopplerFactor),
    FIELD(19, EAX30BUFFERPROPERTIES, flRolloffFactor),
    FIELD(20, EAX30BUFFERPROPERTIES, flRoomRolloffFactor),
    FIELD(21, EAX30BUFFERPROPERTIES, flAirAbsorptionFactor),
    FIELD(22, EAX30BUFFERPROPERTIES, ulFlags),
};
#undef FIELD

// Copies one value, or the whole block for id 1, from the caller's data. Returns false for null
// data, an unknown id or too few bytes, and the block is then unchanged. Extra bytes are ignored,
// and values are stored without a range check.
template <size_t N>
bool SetField(void* block, uint32_t blockSize, const tField (&fields)[N], uint32_t id,
              const void* data, uint32_t size)
{
    // The deferred bit is dropped so that a deferred id finds the same field. Whether to wait is
    // the caller's decision, which must be taken from the id it passed in.
    id &= ~EAX_DEFERRED;
    if (!data)
        return false;
    if (id == 1)
    {
        if (size < blockSize)
            return false;
        memcpy(block, data, blockSize);
        return true;
    }
    for (const tField& f : fields)
        if (f.m_id == id)
        {
            if (size < f.m_size)
                return false;
            memcpy(static_cast<uint8_t*>(block) + f.m_offset, data, f.m_size);
            return true;
        }
    return false;
}

// The mirror of SetField: returns the number of bytes written to data, where 0 means failure and
// leaves data untouched.
template <size_t N>
uint32_t GetField(const void* block, uint32_t blockSize, const tField (&fields)[N], uint32_t id,
                  void* data, uint32_t size)
{
    id &= ~EAX_DEFERRED;
    if (!data)
        return 0;
    if (id == 1)
    {
        if (size < blockSize)
            return 0;
        memcpy(data, block, blockSize);
        return blockSize;
    }
    for (const tField& f : fields)
        if (f.m_id == id)
        {
            if (size < f.m_size)
                return 0;
            memcpy(data, static_cast<const uint8_t*>(block) + f.m_offset, f.m_size);
            return f.m_size;
        }
    return 0;
}

// Replaces NaN and infinity, which would otherwise spread through the arithmetic; finite values
// pass unclamped.
float Safe(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}
}

// Converts hundredths of a decibel to a linear factor: 0 gives 1, -2000 gives 10^-1 = 0.1, and a
// positive 200 gives about 1.26, so the result can exceed 1.
float EaxGain(float millibels)
{
    // Tested before the silence limit, so even minus infinity yields 1 and not 0.
    if (!std::isfinite(millibels))
        return 1.0f;
    // The formula would still give 0.00001 at -10000; this makes it exact silence.
    if (millibels <= -10000.0f)
        return 0.0f;
    return powf(10.0f, millibels / 2000.0f);
}

EAX20LISTENERPROPERTIES EaxGenericListener2()
{
    EAX20LISTENERPROPERTIES b;
    b.lRoom = -1000;
    b.lRoomHF = -100;
    b.flRoomRolloffFactor = 0.0f;
    b.flDecayTime = 1.49f;
    b.flDecayHFRatio = 0.83f;
    b.lReflections = -2602;
    b.flReflectionsDelay = 0.007f;
    b.lReverb = 200;
    b.flReverbDelay = 0.011f;
    b.dwEnvironment = 0;
    b.flEnvironmentSize = 2.52f;
    b.flEnvironmentDiffusion = 1.0f;
    b.flAirAbsorptionHF = -5.0f;
    b.dwFlags = EAXLISTENERFLAGS_DECAYHFLIMIT;
    return b;
}

// Derived from the 2.0 defaults so the two forms cannot drift apart; fields that 2.0 lacks get the
// values chosen in EaxListener2To3.
EAX30LISTENERPROPERTIES EaxGenericListener3()
{
    return EaxListener2To3(EaxGenericListener2());
}

bool EaxSetListener2(EAX20LISTENERPROPERTIES& block, uint32_t id, const void* data, uint32_t size)
{
    return SetField(&block, sizeof block, kListener2, id, data, size);
}

// Expects 3.0 numbering: id 5 is lRoom here but flDecayTime in a 2.0 block.
bool EaxSetListener3(EAX30LISTENERPROPERTIES& block, uint32_t id, const void* data, uint32_t size)
{
    return SetField(&block, sizeof block, kListener3, id, data, size);
}

bool EaxSetBuffer2(EAX20BUFFERPROPERTIES& block, uint32_t id, const void* data, uint32_t size)
{
    return SetField(&block, sizeof block, kBuffer2, id, data, size);
}

// Ids 2 to 4 write several neighbouring fields at once and need at least 8, 16 and 8 bytes.
bool EaxSetBuffer3(EAX30BUFFERPROPERTIES& block, uint32_t id, const void* data, uint32_t size)
{
    return SetField(&block, sizeof block, kBuffer3, id, data, size);
}

uint32_t EaxGetListener3(const EAX30LISTENERPROPERTIES& block, uint32_t id, void* data,
                         uint32_t size)
{
    return GetField(&block, sizeof block, kListener3, id, data, size);
}

uint32_t EaxGetBuffer3(const EAX30BUFFERPROPERTIES& block, uint32_t id, void* data, uint32_t size)
{
    return GetField(&block, sizeof block, kBuffer3, id, data, size);
}

// Widens a 2.0 block; the fields 2.0 does not have are set so that they leave the sound unchanged.
EAX30LISTENERPROPERTIES EaxListener2To3(const EAX20LISTENERPROPERTIES& b)
{
    EAX30LISTENERPROPERTIES r;
    // Both pan vectors are not assigned below and rely on this to be zero, which means no panning.
    memset(&r, 0, sizeof r);
    r.ulEnvironment = b.dwEnvironment;
    r.flEnvironmentSize = b.flEnvironmentSize;
    r.flEnvironmentDiffusion = b.flEnvironmentDiffusion;
    r.lRoom = b.lRoom;
    r.lRoomHF = b.lRoomHF;
    // Neutral low band: a level of 0 becomes a gain of 1, and the decay ratio of 1 below leaves
    // the low decay time equal to the main one.
    r.lRoomLF = 0;
    r.flDecayTime = b.flDecayTime;
    r.flDecayHFRatio = b.flDecayHFRatio;
    r.flDecayLFRatio = 1.0f;
    r.lReflections = b.lReflections;
    r.flReflectionsDelay = b.flReflectionsDelay;
    r.lReverb = b.lReverb;
    r.flReverbDelay = b.flReverbDelay;
    // With both depths at 0 neither echo nor modulation is heard; the times just hold a valid
    // value.
    r.flEchoTime = 0.25f;
    r.flEchoDepth = 0.0f;
    r.flModulationTime = 0.25f;
    r.flModulationDepth = 0.0f;
    r.flAirAbsorptionHF = b.flAirAbsorptionHF;
    r.flHFReference = 5000.0f;
    r.flLFReference = 250.0f;
    r.flRoomRolloffFactor = b.flRoomRolloffFactor;
    // The bits are copied as they are, and EaxListenerToReverb later tests the result with the
    // same flag mask.
    r.ulFlags = b.dwFlags;
    return r;
}

EAX30BUFFERPROPERTIES EaxBuffer2To3(const EAX20BUFFERPROPERTIES& b)
{
    EAX30BUFFERPROPERTIES r;
    // Exclusion, Doppler factor and rolloff factor have no 2.0 source here and stay at 0.
    memset(&r, 0, sizeof r);
    r.lDirect = b.lDirect;
    r.lDirectHF = b.lDirectHF;
    r.lRoom = b.lRoom;
    r.lRoomHF = b.lRoomHF;
    r.lObstruction = b.lObstruction;
    r.flObstructionLFRatio = b.flObstructionLFRatio;
    r.lOcclusion = b.lOcclusion;
    r.flOcclusionLFRatio = b.flOcclusionLFRatio;
    r.flOcclusionRoomRatio = b.flOcclusionRoomRatio;
    // A ratio of 1 passes the occlusion to the direct path in full, the same result EaxApplyBuffer
    // gives when eax3 is false.
    r.flOcclusionDirectRatio = 1.0f;
    r.flExclusionLFRatio = 1.0f;
    r.lOutsideVolumeHF = b.lOutsideVolumeHF;
    r.flRoomRolloffFactor = b.flRoomRolloffFactor;
    r.flAirAbsorptionFactor = b.flAirAbsorptionFactor;
    r.ulFlags = b.dwFlags;
    return r;
}

// Builds the reverb from a 3.0 block. Levels go through EaxGain, while times, ratios, pans and
// reference frequencies are handed over unchanged.
tAlReverb EaxListenerToReverb(const EAX30LISTENERPROPERTIES& b)
{
    tAlReverb r;
    const float size = Safe(b.flEnvironmentSize, 7.5f);
    // Density grows with the cube of the size and is capped at 1: size 2 gives 8/16 = 0.5, and the
    // fallback 7.5 gives about 26, so 1.
    r.m_density = std::min(1.0f, size * size * size / 16.0f);
    r.m_diffusion = b.flEnvironmentDiffusion;
    r.m_gain = EaxGain(float(b.lRoom));
    r.m_gainHF = EaxGain(float(b.lRoomHF));
    r.m_gainLF = EaxGain(float(b.lRoomLF));
    r.m_decayTime = b.flDecayTime;
    r.m_decayHFRatio = b.flDecayHFRatio;
    r.m_decayLFRatio = b.flDecayLFRatio;
    r.m_reflectionsGain = EaxGain(float(b.lReflections));
    r.m_reflectionsDelay = b.flReflectionsDelay;
    r.m_reflectionsPan[0] = b.vReflectionsPan.x;
    r.m_reflectionsPan[1] = b.vReflectionsPan.y;
    r.m_reflectionsPan[2] = b.vReflectionsPan.z;
    r.m_lateReverbGain = EaxGain(float(b.lReverb));
    r.m_lateReverbDelay = b.flReverbDelay;
    r.m_lateReverbPan[0] = b.vReverbPan.x;
    r.m_lateReverbPan[1] = b.vReverbPan.y;
    r.m_lateReverbPan[2] = b.vReverbPan.z;
    r.m_echoTime = b.flEchoTime;
    r.m_echoDepth = b.flEchoDepth;
    r.m_modulationTime = b.flModulationTime;
    r.m_modulationDepth = b.flModulationDepth;
    // This level is small by nature: the default -5 gives a gain of about 0.994.
    r.m_airAbsorptionGainHF = EaxGain(b.flAirAbsorptionHF);
    r.m_hfReference = b.flHFReference;
    r.m_lfReference = b.flLFReference;
    r.m_roomRolloffFactor = b.flRoomRolloffFactor;
    r.m_decayHFLimit = (b.ulFlags & EAXLISTENERFLAGS_DECAYHFLIMIT) ? 1 : 0;
    return r;
}

// Folds the buffer's direct, obstruction, occlusion and exclusion levels into one filter for the
// dry path and one for the reverb send. Levels are added in hundredths of a decibel, which
// multiplies the gains, and converted only at the end. A null voice is ignored.
void EaxApplyBuffer(cAlVoice* voice, const EAX30BUFFERPROPERTIES& b, bool eax3)
{
    if (!voice)
        return;
    // The direct ratio belongs to 3.0, so it counts only when eax3 is set.
    const float occlusion = float(b.lOcclusion) * (eax3 ? Safe(b.flOcclusionDirectRatio, 1.0f) : 1.0f);
    // The LF ratios say how much of a blocking level also reaches the low band; the high band
    // below takes it whole.
    const float low = float(b.lDirect) + float(b.lObstruction) * Safe(b.flObstructionLFRatio, 0.0f) +
                      occlusion * Safe(b.flOcclusionLFRatio, 0.25f);
    const float high = float(b.lDirectHF) + float(b.lObstruction) + occlusion;
    // The second value is the high band relative to the low one, capped at 1 so it never boosts.
    // With only an occlusion of -2000 and a ratio of 0.25, low is -500 and high -2000: gain 0.56,
    // high part 10^-0.75 = 0.18, together 0.1.
    voice->SetDirectFilter(EaxGain(low), std::min(1.0f, EaxGain(high - low)));

    // Obstruction is left out because it affects the direct path alone. An occlusion of -2000 at
    // ratio 0.5 lowers the send by 1000, a factor of about 0.32.
    float room = float(b.lOcclusion) * Safe(b.flOcclusionRoomRatio, 0.5f);
    if (eax3)
        room += float(b.lExclusion);
    const float sendLow = float(b.lRoom) + room;
    const float sendHigh = float(b.lRoomHF) + room;
    // The room term is in both bands and cancels in the difference, so occlusion and exclusion
    // lower the send without changing its tone.
    voice->SetSendFilter(EaxGain(sendLow), std::min(1.0f, EaxGain(sendHigh - sendLow)));
    // Rolloff and air absorption go to the voice as stored; the flag bits are split into separate
    // switches for the automatic adjustments.
    voice->SetRoomProperties(b.flRoomRolloffFactor, b.flAirAbsorptionFactor,
                             EaxGain(float(b.lOutsideVolumeHF)),
                             (b.ulFlags & EAXBUFFERFLAGS_DIRECTHFAUTO) != 0,
                             (b.ulFlags & EAXBUFFERFLAGS_ROOMAUTO) != 0,
                             (b.ulFlags & EAXBUFFERFLAGS_ROOMHFAUTO) != 0);
}
