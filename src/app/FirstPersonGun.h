#pragma once
// cFirstPersonGun: the local player's weapon in front of the camera in the first-person view.
// It is handed the game client's first-person weapon entity every frame (it never owns it),
// places it at the eye with a walking bob, keeps the world position and direction of the
// weapon's "ChamberExhaust" bone for the client's shell handler, forwards the model's light
// operations, advances the model's animation and draws it.
//
// The light operations need a gun model; without one they do nothing (the application also
// tests HasGunModel before calling them). One instance, owned by the application. Main thread
// only.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cObjEntityModel;

class cFirstPersonGun
{
public:
    cFirstPersonGun();
    virtual ~cFirstPersonGun();
    // The gun model's own drawing; nothing without one.
    virtual void Draw();
    virtual int HasGunModel();

    // May be null.
    void SetGunModel(cObjEntityModel* model) { m_gunModel = model; }
    cObjEntityModel* GetGunModel() const { return m_gunModel; }

    // Places the gun at the eye (angles in degrees: pitch, yaw, roll) with the bob of a moving
    // or running player, updates it, and refreshes the exhaust from its bone tree.
    void UpdatePos(const cVector3& eye, const cVector3& angles, int moving, int running,
                   float frameTime);
    // The root bone's animation at the global animation clock; nothing without a bone tree.
    void UpdateAnimation();

    // --- the model's lights ---
    void LightsLink();
    void LightsLinkBsp();
    void LightsUnlinkBsp();
    void LightsUpdate();
    void LightsSetBits(uint8_t bits);
    uint8_t LightsGetBits();
    // Set, clear or flip the mask bit of every model light of that name (letter case ignored).
    void LightsTurnOn(const char* name);
    void LightsTurnOff(const char* name);
    void LightsToggle(const char* name);

    // The view rotation of angles in degrees (pitch, yaw, roll) for row vectors: row 0 the side
    // axis, row 1 up, row 2 forward.
    static cMatrix3 ViewRotation(const cVector3& angles);
    // The angles (degrees) that ViewRotation turns back into R: pitch in -90..90, yaw and roll
    // in -180..180.
    static cVector3 AnglesOfRotation(const cMatrix3& r);

    float GetBobPhase() const { return m_bobPhase; }
    void SetBobPhase(float phase) { m_bobPhase = phase; }
    const cVector3& GetExhaustAngles() const { return m_exhaustAngles; }
    const cVector3& GetExhaustPos() const { return m_exhaustPos; }
    uint16_t GetOwnerId() const { return m_ownerId; }
    void SetOwnerId(uint16_t id) { m_ownerId = id; }

private:
    // Applies op (0 on, 1 off, 2 flip) to the mask bit of each model light of that name.
    void ChangeLightBits(const char* name, int op);

    float m_bobSide;
    float m_bobUp;
    float m_walkRate;
    float m_runRate;
    float m_settleRate;
    cVector3 m_exhaustAngles;
    cVector3 m_exhaustPos;
    uint16_t m_ownerId;
    cObjEntityModel* m_gunModel;
    float m_bobPhase;
};

// The application's gun view; null outside the application's life.
extern cFirstPersonGun* g_firstPersonGun;
