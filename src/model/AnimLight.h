#pragma once
// The two special controllers of animation sets, put on a bone without blending.
//
// cAnimLight ("AnimCtrl_Light") plays the colour, intensity, cone and attenuation of a bone
// light, and its position and rotation, over a fixed duration, once. Keys of a channel are
// spread evenly over the duration. At the end every channel holds its last key and the
// controller takes itself off the bone. Its length is 0, so sets ignore it when they measure
// themselves, and the bone never ends it by its length. The light values go only to a
// cBoneLight; on any other bone only position and rotation are written.
//
// cAnimLipSync ("AnimCtrl_LipSync") opens and closes a jaw: timed mouth openings 0 to 6 (0 to 8
// degrees), turned into a rotation about the bone's y axis composed after the incoming rotation.
// It wraps at its last time; past that time it changes nothing.
//
// Both read their blocks in the two forms of animation files; a bad block (unknown channel,
// fewer than two lip-sync entries, a last time of 0, an opening above 6, a name over 71
// characters, truncation) raises the error report and leaves the controller deletable.

#include "model/AnimControl.h"

#include <cstdint>

class cModelFileReader;

class cAnimLight : public cAnimControl
{
public:
    // Channels in the order of the design's table.
    enum eChannel
    {
        CHANNEL_COLOR,
        CHANNEL_INTENS,
        CHANNEL_FALLOFF,
        CHANNEL_HOTSPOT,
        CHANNEL_RADIUS,
        CHANNEL_ATTEN_START,
        CHANNEL_NEAR_ATTEN_START,
        CHANNEL_NEAR_ATTEN_END,
        CHANNEL_POSROT,
        CHANNEL_COUNT
    };

    explicit cAnimLight(cAnimSet* owner);
    ~cAnimLight() override;

    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    float GetLength() override { return 0.0f; }
    void LoadBIN(cFile* file) override;
    void LoadASCII(cFile* file) override;
    int GetControlType() override { return ANIMCTRL_LIGHT; }
    void LoadBIN(cModelFileReader& reader);
    void LoadASCII(cModelFileReader& reader);

    int32_t GetDuration() const { return m_duration; }
    int GetKeyCount(int channel) const { return m_channels[channel].m_count; }
    const float* GetKeys(int channel) const { return m_channels[channel].m_keys; }
    // Floats per key of a channel: 3 colour, 7 position and rotation, 1 the others.
    static int GetKeySize(int channel);
    // The channel of a name, or -1.
    static int FindChannel(const char* name);

private:
    struct tChannel
    {
        uint16_t m_count;
        float* m_keys;
    };

    // Replaces a channel's keys (a channel given twice keeps the second).
    float* AllocChannel(int channel, int count);
    void FreeChannels();
    // Evaluates one channel at ms into values (n = 1: the key; else the even spread).
    void Sample(int channel, uint32_t ms, float* values) const;

    int32_t m_duration;
    tChannel m_channels[CHANNEL_COUNT];
};

class cAnimLipSync : public cAnimControl
{
public:
    explicit cAnimLipSync(cAnimSet* owner);
    ~cAnimLipSync() override;

    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    float GetLength() override;
    void LoadBIN(cFile* file) override;
    void LoadASCII(cFile* file) override;
    int GetControlType() override { return ANIMCTRL_LIPSYNC; }
    void LoadBIN(cModelFileReader& reader);
    void LoadASCII(cModelFileReader& reader);

    int GetEntryCount() const { return m_count; }
    const uint32_t* GetTimes() const { return m_times; }
    const uint8_t* GetValues() const { return m_values; }
    // The jaw rotation of an opening value: minus the value's angle about y.
    static tQuaternion JawRotation(int value);

private:
    void Free();
    // The checks of a complete block.
    void Check(cModelFileReader& reader);

    uint16_t m_count;
    uint32_t* m_times;
    uint8_t* m_values;
};
