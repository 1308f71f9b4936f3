#pragma once
// cAnimControlKeyFrame: moves one bone through keys of position, rotation and visibility
// sampled at a fixed rate, looping over them by itself.
//
// The key pair for a time comes from one multiplication and one division, without a search:
// that is why the keys must be evenly spaced. Uneven keys extrapolate (the fraction leaves
// [0, 1)), which callers have always got. Visibility is not interpolated: bit 15 of the first
// key of the pair decides. Animation sets create it for "AnimCtrl_KeyFrame" records; camera
// tracks read the same blocks with LoadBIN/LoadASCII and evaluate them with a null bone.
//
// The rotation of a pair of keys is interpolated as AnimSlerp does, bit for bit; what does not
// depend on the time is kept per pair.
//
// A block must hold at least one key; a bad type, a name over 71 characters or a truncated
// block raises the error report, after which the controller is still safe to delete.

#include "model/AnimControl.h"

#include <cstdint>

class cModelFileReader;

class cAnimControlKeyFrame : public cAnimControl
{
public:
    explicit cAnimControlKeyFrame(cAnimSet* owner);
    ~cAnimControlKeyFrame() override;

    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    // The last key's time in seconds.
    float GetLength() override;
    void LoadBIN(cFile* file) override;
    void LoadASCII(cFile* file) override;
    int GetControlType() override;

    // The same reads with a reader that names the file in its messages.
    void LoadBIN(cModelFileReader& reader);
    void LoadASCII(cModelFileReader& reader);

    int GetKeyCount() const { return m_keyCount; }
    const uint32_t* GetTimes() const { return m_times; }
    const cVector3* GetPositions() const { return m_positions; }
    const tQuaternion* GetRotations() const { return m_rotations; }
    const int16_t* GetVisibilities() const { return m_visibilities; }

private:
    // Checks the key type and the bone name, sets the channels; allocates for count keys.
    void Prepare(cModelFileReader& reader, const char* keyType, const char* boneName, int count);
    void Free();

    uint32_t* m_times;
    cVector3* m_positions;
    tQuaternion* m_rotations;
    // Per pair of neighbouring rotation keys, the part of their interpolation that does not
    // depend on the time, made on the pair's first use; the keys change only by a load, which
    // starts the list again.
    tSlerpPair* m_pairs;
    int16_t* m_visibilities;
    // The last key's time, kept beside the pointers: the length and every evaluation read it,
    // and the key arrays then need no visit for it.
    uint32_t m_lastMs;
    uint16_t m_keyCount;
};
