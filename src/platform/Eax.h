#pragma once
// The EAX 2.0 and 3.0 property blocks and ids, as the property sets of our DirectSound stand-in
// take them, and their rendering on EFX: the listener block becomes the EAX reverb of the
// device's effect slot, a buffer block becomes the source's direct and send low-pass filters
// with its room properties.
//
// Levels are hundredths of a decibel; gain = 10^(mB/2000). A filter gain is at most 1, so a
// positive room level is heard as 0 dB.

#include "platform/OpenAL.h"

#include <cstdint>

struct tEaxVector
{
    float x, y, z;
};

struct EAX20LISTENERPROPERTIES
{
    int32_t lRoom;
    int32_t lRoomHF;
    float flRoomRolloffFactor;
    float flDecayTime;
    float flDecayHFRatio;
    int32_t lReflections;
    float flReflectionsDelay;
    int32_t lReverb;
    float flReverbDelay;
    uint32_t dwEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    float flAirAbsorptionHF;
    uint32_t dwFlags;
};
static_assert(sizeof(EAX20LISTENERPROPERTIES) == 56);

struct EAX20BUFFERPROPERTIES
{
    int32_t lDirect;
    int32_t lDirectHF;
    int32_t lRoom;
    int32_t lRoomHF;
    float flRoomRolloffFactor;
    int32_t lObstruction;
    float flObstructionLFRatio;
    int32_t lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    int32_t lOutsideVolumeHF;
    float flAirAbsorptionFactor;
    uint32_t dwFlags;
};
static_assert(sizeof(EAX20BUFFERPROPERTIES) == 52);

struct EAX30LISTENERPROPERTIES
{
    uint32_t ulEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    int32_t lRoom;
    int32_t lRoomHF;
    int32_t lRoomLF;
    float flDecayTime;
    float flDecayHFRatio;
    float flDecayLFRatio;
    int32_t lReflections;
    float flReflectionsDelay;
    tEaxVector vReflectionsPan;
    int32_t lReverb;
    float flReverbDelay;
    tEaxVector vReverbPan;
    float flEchoTime;
    float flEchoDepth;
    float flModulationTime;
    float flModulationDepth;
    float flAirAbsorptionHF;
    float flHFReference;
    float flLFReference;
    float flRoomRolloffFactor;
    uint32_t ulFlags;
};
static_assert(sizeof(EAX30LISTENERPROPERTIES) == 112);

struct EAX30BUFFERPROPERTIES
{
    int32_t lDirect;
    int32_t lDirectHF;
    int32_t lRoom;
    int32_t lRoomHF;
    int32_t lObstruction;
    float flObstructionLFRatio;
    int32_t lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    float flOcclusionDirectRatio;
    int32_t lExclusion;
    float flExclusionLFRatio;
    int32_t lOutsideVolumeHF;
    float flDopplerFactor;
    float flRolloffFactor;
    float flRoomRolloffFactor;
    float flAirAbsorptionFactor;
    uint32_t ulFlags;
};
static_assert(sizeof(EAX30BUFFERPROPERTIES) == 72);

// Property ids; the deferred flag is or-ed in.
inline constexpr uint32_t EAX_DEFERRED = 0x80000000u;

enum : uint32_t
{
    DSPROPERTY_EAX20LISTENER_NONE = 0,
    DSPROPERTY_EAX20LISTENER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX20LISTENER_LAST = 15,
    DSPROPERTY_EAX20BUFFER_NONE = 0,
    DSPROPERTY_EAX20BUFFER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX20BUFFER_ROOM = 4,
    DSPROPERTY_EAX20BUFFER_OBSTRUCTION = 7,
    DSPROPERTY_EAX20BUFFER_OCCLUSION = 9,
    DSPROPERTY_EAX20BUFFER_OCCLUSIONLFRATIO = 10,
    DSPROPERTY_EAX20BUFFER_OCCLUSIONROOMRATIO = 11,
    DSPROPERTY_EAX20BUFFER_LAST = 14,

    DSPROPERTY_EAX30LISTENER_NONE = 0,
    DSPROPERTY_EAX30LISTENER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX30LISTENER_REVERBPAN = 16,
    DSPROPERTY_EAX30LISTENER_LAST = 25,
    DSPROPERTY_EAX30BUFFER_NONE = 0,
    DSPROPERTY_EAX30BUFFER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX30BUFFER_ROOM = 7,
    DSPROPERTY_EAX30BUFFER_OBSTRUCTION = 9,
    DSPROPERTY_EAX30BUFFER_OCCLUSION = 11,
    DSPROPERTY_EAX30BUFFER_OCCLUSIONLFRATIO = 12,
    DSPROPERTY_EAX30BUFFER_OCCLUSIONROOMRATIO = 13,
    DSPROPERTY_EAX30BUFFER_LAST = 22,
};

// The listener flag that limits the high-frequency decay by air absorption.
inline constexpr uint32_t EAXLISTENERFLAGS_DECAYHFLIMIT = 0x20;
// Buffer flags: the automatic direct HF, room and room HF levels.
inline constexpr uint32_t EAXBUFFERFLAGS_DIRECTHFAUTO = 1;
inline constexpr uint32_t EAXBUFFERFLAGS_ROOMAUTO = 2;
inline constexpr uint32_t EAXBUFFERFLAGS_ROOMHFAUTO = 4;

// The generic environment (EFX's generic preset in EAX units): the value of every field a
// definition leaves unset.
EAX20LISTENERPROPERTIES EaxGenericListener2();
EAX30LISTENERPROPERTIES EaxGenericListener3();

// Stores one property of a block by id (bytes of data, at least the field's size): false for an
// id without a field or too few bytes. ALLPARAMETERS takes the whole block.
bool EaxSetListener2(EAX20LISTENERPROPERTIES& block, uint32_t id, const void* data, uint32_t size);
bool EaxSetListener3(EAX30LISTENERPROPERTIES& block, uint32_t id, const void* data, uint32_t size);
bool EaxSetBuffer2(EAX20BUFFERPROPERTIES& block, uint32_t id, const void* data, uint32_t size);
bool EaxSetBuffer3(EAX30BUFFERPROPERTIES& block, uint32_t id, const void* data, uint32_t size);
// Reads one property into data (size at least the field's); the number of bytes, 0 for none.
uint32_t EaxGetListener3(const EAX30LISTENERPROPERTIES& block, uint32_t id, void* data, uint32_t size);
uint32_t EaxGetBuffer3(const EAX30BUFFERPROPERTIES& block, uint32_t id, void* data, uint32_t size);

// EAX 2.0 blocks in the 3.0 form (the fields 2.0 lacks take their neutral values).
EAX30LISTENERPROPERTIES EaxListener2To3(const EAX20LISTENERPROPERTIES& block);
EAX30BUFFERPROPERTIES EaxBuffer2To3(const EAX20BUFFERPROPERTIES& block);

// The listener block as EFX reverb parameters.
tAlReverb EaxListenerToReverb(const EAX30LISTENERPROPERTIES& block);
// Renders a buffer block on a voice's filters and room properties. eax3: the 3.0 terms (the
// occlusion direct ratio and the exclusion) apply.
void EaxApplyBuffer(cAlVoice* voice, const EAX30BUFFERPROPERTIES& block, bool eax3);
// 10^(mB/2000) (-10000 or less: exactly 0).
float EaxGain(float millibels);
