#pragma once
// cAnimBlender: smooths a change of animation on one bone. For the blend time it plays the
// bone's previous controller and its new one side by side and mixes their poses, weighting the
// new one more and more; at the end it gives the bone to the new controller alone and returns
// itself to the animation manager's pool (result 0). It owns neither controller.
//
// The blend time is in the units of the times the bone passes (the bone's blend time divided by
// its speed, compared with its local time): that a blend at speed s lasts b / s^2 seconds is
// how the bone has always blended. With a null bone (camera tracks) the blender still goes back
// to the pool at its end, and the caller drops its pointer on result 0. Main thread only.

#include "model/AnimControl.h"

class cAnimBlender : public cAnimControl
{
public:
    cAnimBlender();
    ~cAnimBlender() override;

    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    // The new controller's length.
    float GetLength() override;
    void LoadBIN(cFile* file) override {}
    void LoadASCII(cFile* file) override {}
    int GetControlType() override { return ANIMCTRL_BLENDER; }

    void Set(float blendTime, float oldStart, cAnimControl* oldControl, float newStart, cAnimControl* newControl)
    {
        m_blendTime = blendTime;
        m_oldStart = oldStart;
        m_old = oldControl;
        m_newStart = newStart;
        m_new = newControl;
    }

    cAnimControl* m_old;
    cAnimControl* m_new;
    float m_oldStart;
    float m_newStart;
    float m_blendTime;
};
