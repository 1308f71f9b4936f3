#pragma once
// Two small kinds of bone-tree node that the mesh-file loader makes from node types.
//
// cBoneLight is a light that sits in a model's bone tree: its placement is the bone's world
// transform (it shines along the bone's negative y axis), its colour, intensity, cone and
// attenuation are fields that a light controller writes while its animation plays. Model
// instances gather the lights of their tree; the model entity reads every field.
//
// cBreathingBone is the chest bone "Bip01_Spine1" of a character. While breathing is on, it
// scales itself across y and z in a fixed 1.67 s breath cycle and gives its children the inverse
// scale, so that the rotation parts of the children stay as without breathing and only skin
// bound to the chest swells. The children's positions are built on the chest's scaled rotation
// and move with the breath (up to 8 % of their offset), as they always have. Each instance
// breathes out of step with the others: its phase comes from a per-process serial number.
// Main thread only.

#include "model/Bone.h"

class cBoneLight : public cBone
{
public:
    cBoneLight();
    ~cBoneLight() override;

    void DrawModel() override;
    // A new light of the same light kind; the other light values start anew (the controller
    // refills them).
    cBone* Clone(cBone* newRoot) override;
    // Adds itself, then the lights below it.
    void GatherLights(cList<cBoneLight*>& lights) override;

    // The translation row of the world transform now.
    void GetPosition(cVector3& out);
    // The negated second row of the world transform now.
    void GetOrientation(cVector3& out);

    int m_lightKind;        // 1 or 2 from the mesh file's node type 6 or 7; -1 new
    float m_intensity;      // "Intens"
    cVector3 m_color;       // "Color"
    float m_falloff;        // "Falloff"
    float m_hotspot;        // "Hotspot"
    float m_radius;         // "Radius"
    float m_attenStart;     // "AttenStart"
    float m_nearAttenStart; // "NearAttenStart"
    float m_nearAttenEnd;   // "NearAttenEnd"
};

class cBreathingBone : public cBone
{
public:
    // Samples of the breath curve and the rate they are read at.
    static constexpr int kCurveSize = 250;
    static constexpr int kSampleRate = 50;
    static constexpr float kRateFactor = 3.0f;

    cBreathingBone();
    ~cBreathingBone() override;

    void UpdateAnimation(float time) override;
    // Flags 1 and 2 whatever the source's flags.
    cBone* Clone(cBone* newRoot) override;

    // The phase offset in seconds: ((serial x 617) mod 1667) x 0.001.
    float GetPhase() const { return m_phase; }
    // The breath curve value of sample i (0..249).
    static float Curve(int index);

private:
    float m_phase;
};
