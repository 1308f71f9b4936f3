#pragma once
// The global animation clock and cAnimControl, the abstract animation controller.
//
// The clock is one process-wide time in seconds that every animated thing reads through
// GetGlobalTime. The host frame advances it (AdvanceGlobalTime), the model view recomputes it
// from the millisecond tick count (UpdateGlobalTime). It is kept in double precision and handed
// out as a float: a float sum stops moving after some days of server uptime (a 1/60 s step
// vanishes next to 2^19 s), a double keeps it smooth for centuries. The tick arithmetic stays
// unsigned 32-bit, so a tick count that wraps still gives the right difference.
//
// A controller drives one bone (named by the controller's name) from an animation set, which
// owns it; blenders belong to the animation manager's pool instead. A bone asks its controller
// for a position and rotation at the controller's own time; the controller overwrites the
// channels it animates and may change the bone (visibility, light values, the bone's controller
// itself). The bone may be null for callers without one (camera tracks): every controller then
// skips its side effects. Main thread only.

#include "foundation/math/Quaternion.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cAnimSet;
class cBone;
class cFile;

// Recomputes the time from the tick count; run 0 holds it still (the start tick moves on).
void UpdateGlobalTime(int run);
void SetGlobalTime(float seconds);
void AdvanceGlobalTime(float step);
float GetGlobalTime();
// Back to the state before MarkTime (all zero); the test programs start each case from there.
void ResetGlobalTime();

// Controller kinds of GetControlType.
enum eAnimControlType
{
    ANIMCTRL_BASE = 0,
    ANIMCTRL_KEY_POS = 1,
    ANIMCTRL_KEY_ROT = 2,
    ANIMCTRL_KEY_POSROT = 3,
    ANIMCTRL_TEXTURE = 4,
    ANIMCTRL_BLENDER = 5,
    ANIMCTRL_LIPSYNC = 6,
    ANIMCTRL_LIGHT = 7,
};

class cAnimControl
{
public:
    // The name field: at most 71 characters and the terminator.
    static constexpr int kNameSize = 72;

    explicit cAnimControl(cAnimSet* owner);
    virtual ~cAnimControl();

    cAnimControl(const cAnimControl&) = delete;
    cAnimControl& operator=(const cAnimControl&) = delete;

    // Evaluates at the controller's own time (seconds since its start on the bone, times the
    // bone's speed). position and rotation come in as the bone's initial pose. 1 while there is
    // more to play, 0 when finished.
    virtual int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone);
    virtual float GetLength();
    // Read the controller's block of an animation file, positioned after its type name. Bad or
    // truncated data raises the error report; a raised load leaves the controller deletable.
    virtual void LoadBIN(cFile* file);
    virtual void LoadASCII(cFile* file);
    virtual int GetControlType();

    // Starts the clock at time 0 from the current tick count.
    static void MarkTime();

    // Copies the text with its terminator, at most 71 characters of it; the bytes copied. The
    // owner set forgets the bones it resolved by the old name.
    unsigned SetName(const char* name);
    const char* GetName() const { return m_name; }
    cAnimSet* GetOwner() const { return m_owner; }

protected:
    char m_name[kNameSize];
    cAnimSet* m_owner;
};

// A controller time in seconds as the unsigned milliseconds the key arithmetic uses: t x 1000
// (single precision) truncated toward zero, keeping the low 32 bits, so that negative times and
// times past 2^32 ms wrap as an unsigned 32-bit count does. Never undefined for any float.
uint32_t AnimTimeToMs(float seconds);

// The spherical interpolation every controller uses: q0 is negated when q0 . q1 is below 0;
// theta = arccos(q0 . q1); q0 (adjusted) when sin(theta) is 0 or not a number; otherwise
// q0 sin(theta - f theta) / sin(theta) + q1 sin(f theta) / sin(theta), not renormalised.
tQuaternion AnimSlerp(const tQuaternion& q0, const tQuaternion& q1, float f);

// AnimSlerp in two steps, for a pair of quaternions interpolated many times (the neighbouring keys
// of a track): the part that does not depend on f (the sign rule, theta and sin(theta)) once,
// then each interpolation from it, with results bit-identical to AnimSlerp's.
struct tSlerpPair
{
    float m_theta;
    float m_sin;
    uint8_t m_state; // kSlerpUnprepared until AnimSlerpPrepare ran
};
constexpr uint8_t kSlerpUnprepared = 0;
void AnimSlerpPrepare(const tQuaternion& q0, const tQuaternion& q1, tSlerpPair& pair);
tQuaternion AnimSlerpPrepared(const tQuaternion& q0, const tQuaternion& q1, float f,
                              const tSlerpPair& pair);
