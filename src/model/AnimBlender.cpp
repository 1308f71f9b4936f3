/*
 * Mixes the poses of two controllers by time / blend time, linearly for position and through
 * AnimSlerp for rotation. Both start from the caller's pose, so a missing controller contributes
 * that pose unchanged.
 */
#include "model/AnimBlender.h"

#include "foundation/debug/Guard.h"
#include "model/AnimManager.h"
#include "model/Bone.h"

cAnimBlender::cAnimBlender()
    : cAnimControl(nullptr), m_old(nullptr), m_new(nullptr), m_oldStart(0.0f), m_newStart(0.0f),
      m_blendTime(0.0f)
{
}

cAnimBlender::~cAnimBlender() {}

float cAnimBlender::GetLength()
{
    GUARD("cAnimBlender::GetLength");
    return m_new ? m_new->GetLength() : 0.0f;
    UNGUARD;
}

int cAnimBlender::Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone)
{
    GUARD("cAnimBlender::Transform");
    // Written as a negation so that a NaN time also ends the blend; a blend time of 0 ends it at
    // time 0, before the division below.
    if (!(time < m_blendTime))
    {
        if (m_new)
            m_new->Transform(time, position, rotation, bone);
        if (bone)
            bone->m_control = m_new;
        cAnimBlender* self = this;
        AnimReleaseBlender(self);
        return 0;
    }
    cVector3 oldPosition = position, newPosition = position;
    tQuaternion oldRotation = rotation, newRotation = rotation;
    // With a new start of 10 and an old start of 4, time 0.5 samples the old controller at 6.5.
    if (m_old)
        m_old->Transform(time + m_newStart - m_oldStart, oldPosition, oldRotation, bone);
    // The new controller last, so that its side effects (visibility) win.
    if (m_new)
        m_new->Transform(time, newPosition, newRotation, bone);
    const float f = time / m_blendTime;
    position.Set(oldPosition.x + (newPosition.x - oldPosition.x) * f,
                 oldPosition.y + (newPosition.y - oldPosition.y) * f,
                 oldPosition.z + (newPosition.z - oldPosition.z) * f);
    rotation = AnimSlerp(oldRotation, newRotation, f);
    return 1;
    UNGUARD;
}
