// The weapon's fire cycle: trigger, burst and automatic fire, the shot sounds the AI hears, the
// per-shot effects (muzzle trail, shell casing, the rays handed to rayhit) and the recoil that
// kicks the holder's view and brings it back.
#include "foundation/debug/Guard.h"
#include "foundation/math/Matrix4.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/weapon/EntityWeapon.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"

#include <cmath>

namespace
{
constexpr float kRadToDeg = 57.295776f;
// The shell's sent speed scale and its push along the chamber bone.
constexpr float kShellSpeedScale = 0.45454544f;
constexpr float kShellPush = 2.2f;

// The one test of "enough ammunition" for primary fire: the clip must cover a whole shot. With 2
// rounds per shot, a clip holding 1 counts as empty and sends the callers to Reload.
bool Loaded(const tWeaponStyle* record)
{
    return record->m_loaded >= record->m_ammoPerShot;
}

// Rotation about the vertical axis by `degrees`.
cMatrix3 YawMatrix(float degrees)
{
    // The factor turns degrees into radians for sinf and cosf. At 90 degrees row 0 becomes (0, 0,
    // -1) and row 2 becomes (1, 0, 0).
    const float a = degrees * 0.017453292f, s = sinf(a), c = cosf(a);
    cMatrix3 m;
    m.m[0][0] = c, m.m[0][1] = 0.0f, m.m[0][2] = -s;
    m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
    m.m[2][0] = s, m.m[2][1] = 0.0f, m.m[2][2] = c;
    return m;
}
} // namespace

void cObjEntityWeapon::PlayOnce(int sound, int kind)
{
    // The sound goes out under the holder's id, so a weapon without a holder, or a process without
    // an entity server, plays nothing here.
    if (m_parent && g_entityServer)
        g_entityServer->SvSendPlaySound(sound, m_parent->m_id, SoundPos(), 100, 0, kind);
}

// ---------------------------------------------------------------------------------------------
// Primary fire.

int cObjEntityWeapon::FirePrimary(int soundFlag)
{
    GUARD("cObjEntityWeapon::FirePrimary");
    if (!(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)))
        return 0;
    // While the last fire animation still runs (m_finished is 0) a new shot goes through
    // AutoFireP, which joins the running cycle. Once it has finished, the case breaks out to the
    // full start below.
    switch (m_modPri)
    {
    case 1:
        // Single fire needs a released trigger, reported by StopPrimary with a nonzero flag, and
        // m_shoot, which UpdateFire raises once the refire point has passed. Holding the trigger
        // therefore gives one shot.
        if (!m_priRel || !m_shoot)
            return 0;
        m_priCount = 0;
        if (!m_finished)
        {
            m_priRel = 0;
            return AutoFireP(soundFlag);
        }
        break;
    case 2:
        // A pull during a burst is refused, because restarting the count would lengthen the burst
        // in progress.
        if (!m_priRel || !m_shoot || m_priCount > 0)
            return 0;
        m_priCount = m_pri->m_burstLength;
        if (!m_finished)
        {
            m_priRel = 0;
            return AutoFireP(soundFlag);
        }
        break;
    case 3:
        // Automatic fire does not ask for a released trigger, so holding it keeps coming here;
        // m_shoot alone sets the pace.
        if (m_fPrimary || !m_finished)
        {
            m_priRel = 0;
            m_priCount = 0;
            return m_shoot ? AutoFireP(soundFlag) : 0;
        }
        break;
    default:
        break;
    }
    if (m_fSecondary)
        return 0;
    if (Loaded(m_pri))
    {
        m_priRel = 0;
        if (!m_pri->m_charged)
            Charge();
        rnd = uint8_t((rnd + 1) % 15);
        // A failed animation leaves before the fire state, the sounds and the ammunition are
        // touched, so no round is lost.
        if (!PlayAnim("fire"))
            return 0;
        m_state |= WEAPON_STATE_FIRE_PRIMARY;
        if (soundFlag && m_parent)
        {
            // A single shot plays its two sounds once each and has nothing to stop later. The
            // other modes start a loop that StopPrimary, UpdateFire or EndBurstAfterShot must end.
            if (m_modPri == 1)
            {
                PlayOnce(m_loopSoundIndex, m_shootSoundType);
                PlayOnce(m_endSoundIndex, m_shootSoundType);
            }
            else
            {
                if (m_loopSoundId != -1)
                    PlayOnce(m_endSoundIndex, m_shootSoundType);
                PlaySound(m_loopSoundIndex, SoundPos(), 100, 1, m_shootSoundType);
            }
        }
        // Set before the effects because RoundsForShot may call StopPrimary when the clip runs
        // short, and StopPrimary ends the automatic loop only while this flag is set.
        m_fPrimary = 1;
        PrimaryEffects();
        return 1;
    }
    // The dry click needs a fresh pull. m_priRel is cleared just below, so a trigger held on an
    // empty clip does not click again.
    if (m_priRel && m_parent)
        PlaySound(m_drySoundIndex, SoundPos(), 100, 0, 7);
    m_priRel = 0;
    m_pri->m_charged = m_pri->m_chargedByDefault;
    if (!Reload())
        SetIdle();
    return 0;
    UNGUARD;
}

int cObjEntityWeapon::AutoFireP(int soundFlag)
{
    GUARD("cObjEntityWeapon::AutoFireP");
    // m_restart comes from UpdateFire and means that the refire point and, outside single fire,
    // the fire interval have both passed.
    if (!(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)) || !m_restart)
        return 0;
    if (Loaded(m_pri))
    {
        if (m_parent)
        {
            if (HolderTreeOf(m_parent))
                PlayAnim("sfire");
            m_state |= WEAPON_STATE_FIRE_PRIMARY;
        }
        if (soundFlag && m_parent)
        {
            if (m_modPri == 1)
            {
                PlayOnce(m_loopSoundIndex, m_shootSoundType);
                PlayOnce(m_endSoundIndex, m_shootSoundType);
            }
            else if (m_modPri == 2)
            {
                // Read before StopSound, so that the end sound depends on whether a loop was
                // running at the time of the shot.
                const bool playing = m_loopSoundId != -1;
                StopSound();
                if (playing)
                    PlayOnce(m_endSoundIndex, m_shootSoundType);
                PlaySound(m_loopSoundIndex, SoundPos(), 100, 1, m_shootSoundType);
            }
            else if (m_modPri == 3 && !m_finished && !m_fPrimary)
                PlaySound(m_loopSoundIndex, SoundPos(), 100, 1, m_shootSoundType);
        }
        PrimaryEffects();
        // Set after the sound choice above, which starts the automatic loop only while this is
        // still 0. Later shots of the same pull leave the loop running.
        m_fPrimary = 1;
        return 1;
    }
    m_pri->m_charged = m_pri->m_chargedByDefault;
    StopPrimary(0);
    m_fSecondary = 0;
    if (!Reload())
        SetIdle();
    return 0;
    UNGUARD;
}

void cObjEntityWeapon::StopPrimary(int flag)
{
    GUARD("cObjEntityWeapon::StopPrimary");
    // Outside burst fire a whole interval is credited, so the interval test in UpdateFire passes
    // as soon as the next firing frame adds its time.
    if (m_modPri != 2)
        m_deltaFire = m_pri->m_fireInterval;
    // This must come before m_fPrimary is cleared at the end, since the flag tells whether there
    // is a shooting sound to finish.
    if (m_parent && m_fPrimary)
    {
        if (m_modPri == 3)
        {
            if (m_loopSoundId != -1)
                PlayOnce(m_endSoundIndex, m_shootSoundType);
            StopSound();
        }
        else
            m_bStoppedByReload = 0;
    }
    // A nonzero flag means the trigger was let go. The stops made inside the fire cycle pass 0, so
    // they do not arm another single shot or burst while the trigger is still held.
    if (flag)
        m_priRel = 1;
    if (m_state & WEAPON_STATE_FIRE_PRIMARY)
        m_fPrimary = 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Secondary fire.

int cObjEntityWeapon::FireSecondary()
{
    GUARD("cObjEntityWeapon::FireSecondary");
    m_secRel = 0;
    // Primary and secondary fire exclude each other: this refuses while m_fPrimary is set, and
    // FirePrimary refuses a full start while m_fSecondary is set.
    if (!m_secAct || !m_sec || m_fPrimary || m_fSecondary ||
        (m_state & WEAPON_STATE_FIRE_SECONDARY) ||
        !(m_state & (WEAPON_STATE_AIMING | WEAPON_STATE_IDLE)))
        return 0;
    if (m_sec->m_loaded < m_sec->m_ammoPerShot)
    {
        m_sec->m_charged = m_pri->m_chargedByDefault;
        if (!Reload())
            SetIdle();
        return 1;
    }
    if (!m_sec->m_charged)
        Charge();
    if (m_parent && m_model)
        if (cBone* tree = HolderTreeOf(m_parent))
            if (cAnimSet* set = m_model->GetAnim("fireS"))
            {
                tree->SetAnimation(set, 1, 0.0f, m_model->GetAnimSpeed("fireS"));
                m_animIndex = m_model->GetAnimIndex("fireS") | 0x80;
            }
    // The ammunition is spent even when no "fireS" animation could be started.
    m_sec->m_loaded -= m_sec->m_ammoPerShot;
    m_fSecondary = 1;
    m_state |= WEAPON_STATE_FIRE_SECONDARY;
    return 1;
    UNGUARD;
}

int cObjEntityWeapon::AutoFireS()
{
    GUARD("cObjEntityWeapon::AutoFireS");
    if (!m_secAct || !m_sec)
        return 0;
    // Running dry only drops m_fSecondary. UpdateFire then stops repeating, lets the animation
    // reach its end and calls SetIdle.
    if (m_sec->m_loaded < m_sec->m_ammoPerShot)
    {
        m_sec->m_charged = m_pri->m_chargedByDefault;
        m_fSecondary = 0;
        return 0;
    }
    if (m_parent && m_model)
        if (cBone* tree = HolderTreeOf(m_parent))
            if (cAnimSet* set = m_model->GetAnim("fireS"))
            {
                tree->SetAnimation(set, 1, 0.0f, m_model->GetAnimSpeed("fireS"));
                m_animIndex = m_model->GetAnimIndex("fireS") | 0x80;
            }
    m_sec->m_loaded -= m_sec->m_ammoPerShot;
    return 1;
    UNGUARD;
}

void cObjEntityWeapon::StopSecondary()
{
    m_secRel = 1;
    if (m_state & WEAPON_STATE_FIRE_SECONDARY)
        m_fSecondary = 0;
}

// ---------------------------------------------------------------------------------------------
// The fire states of the frame.

void cObjEntityWeapon::UpdateFire(float frameTime, float p)
{
    GUARD("cObjEntityWeapon::UpdateFire");
    if (m_state & WEAPON_STATE_FIRE_SECONDARY)
    {
        // p is the progress of the fire animation, with 1.0 as its end. An automatic secondary
        // repeats from its refire point while the trigger is held; otherwise the animation plays
        // out first.
        if (m_sec && m_sec->m_autoAvailable && m_fSecondary)
        {
            if (p > m_sec->m_refirePoint)
                AutoFireS();
        }
        else if (p >= 1.0f)
            SetIdle();
    }
    if (m_state & WEAPON_STATE_FIRE_PRIMARY)
    {
        if (m_modPri != 1)
            m_deltaFire += frameTime;
        // With a refire point of 0.5 and an interval of 0.1 s, p = 0.6 and 0.12 s gathered make
        // the weapon ready, while 0.08 s gathered do not. Single fire ignores the interval.
        const bool ready = p > m_pri->m_refirePoint &&
                           (m_modPri == 1 || m_deltaFire > m_pri->m_fireInterval) && m_autoCycle;
        m_restart = m_shoot = ready ? 1 : 0;
        m_finished = 0;
        if (p >= 1.0f)
        {
            // At the end of the animation FirePrimary may shoot again whatever the interval says;
            // m_restart keeps the value computed above.
            m_shoot = m_finished = 1;
            if (m_autoCycle)
            {
                if (!Loaded(m_pri))
                {
                    m_pri->m_charged = m_pri->m_chargedByDefault;
                    if (!Reload())
                        SetIdle();
                }
                else if (m_pri->m_charged)
                    SetIdle();
                else
                    Charge();
            }
        }
    }
    else
    {
        // With no time gathered, the first shot of a cycle counts zero intervals in RoundsForShot
        // and gets its one round from the minimum there.
        m_deltaFire = 0.0f;
        m_shoot = 1;
    }
    // A burst goes on by itself until its count is used up.
    if (m_modPri == 2 && p > m_pri->m_refirePoint && m_deltaFire > m_pri->m_fireInterval)
    {
        if (m_priCount > 0)
        {
            // A burst of 3 with one round per shot and one interval passed each time: the first
            // shot leaves the count at 3. Here it drops to 2 and RoundsForShot takes it to 1, then
            // here to 0, which makes three rounds. Both places lower the count, so change them
            // together.
            --m_priCount;
            if (!AutoFireP(0))
            {
                if (m_loopSoundId != -1)
                    PlayOnce(m_endSoundIndex, m_shootSoundType);
                StopSound();
                SetIdle();
            }
            // Leaving here keeps the time left over in m_deltaFire, which counts towards the next
            // round of the burst.
            if (m_priCount > 0)
                return;
            if (m_loopSoundId != -1)
                PlayOnce(m_endSoundIndex, m_shootSoundType);
            StopSound();
        }
        m_deltaFire = 0.0f;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The shot's effects.

void cObjEntityWeapon::ShotVisuals()
{
    GUARD("cObjEntityWeapon::ShotVisuals");
    cBone* holderTree = HolderTreeOf(m_parent);
    // The aimed upper body carries the gun position.
    if (holderTree)
        if (cBone* spine = holderTree->FindBone("Bip01_Spine1"))
        {
            holderTree->SetRot(YawMatrix(m_parent->m_angle.y));
            spine->SetRot(YawMatrix(-m_parent->m_angle.x));
        }

    if (m_pri->m_muzzleTrail && m_flame && g_entityServer)
    {
        cVector3 from, to;
        if (m_parent)
        {
            m_parent->GetGunPos(from);
            to = VectorAdd(from, ShotAnglesToForward(m_parent->m_angle));
        }
        else
        {
            // With no holder to give an aim, the trail starts at the flame bone and runs against
            // the first row of its matrix.
            const cMatrix4* tm = m_flame->GetTM(GetGlobalTime());
            from = tm->GetTranslation();
            to = VectorSubtract(from, tm->GetRow(0));
        }
        g_entityServer->SendParticleTrail(from, to, 0);
    }

    if (m_pri->m_shellEjection && m_chamber && g_entityServer)
    {
        // The bones are brought to the current time before the chamber's matrix is read. A weapon
        // without a holder's skeleton uses its own model.
        cBone* tree = holderTree ? holderTree : (m_model ? m_model->GetModel() : nullptr);
        if (tree)
            tree->UpdateAnimation(GetGlobalTime());
        const cMatrix4* tm = m_chamber->GetTM(GetGlobalTime());
        cVector3 velocity(0.0f, 0.0f, 0.0f);
        // The shell inherits the holder's velocity, so it does not fall behind a running shooter.
        if (m_parent && m_parent->m_physModel && m_parent->m_physModel->m_body)
            velocity = m_parent->m_physModel->m_body->m_linVel;
        velocity = VectorAdd(velocity, VectorScale(tm->GetRow(2), kShellPush));
        const float speed = velocity.Length();
        cVector3 dir = velocity;
        dir.Normalize();
        // The velocity is sent as pitch, yaw and speed, with upward motion giving a negative
        // pitch. A holder at rest whose chamber row points straight up gives (0, 2.2, 0): pitch
        // -90, yaw 0 and a sent speed of about 1.
        const cVector3 angles(atan2f(-dir.y, sqrtf(dir.x * dir.x + dir.z * dir.z)) * kRadToDeg,
                              atan2f(dir.x, dir.z) * kRadToDeg, 0.0f);
        g_entityServer->SendBulletShell(tm->GetTranslation(), angles, speed * kShellSpeedScale, 0,
                                  m_parent ? uint16_t(m_parent->m_id) : uint16_t(0xFFFF));
    }
    UNGUARD;
}

int cObjEntityWeapon::RoundsForShot(int* steps)
{
    GUARD("cObjEntityWeapon::RoundsForShot");
    int n, k = 0;
    if (m_modPri == 1)
        n = m_pri->m_ammoPerShot;
    else
    {
        const float interval = m_pri->m_fireInterval;
        // A long frame may cover several intervals: 0.25 s gathered at 0.1 s each gives 2 shots
        // and leaves 0.05 s for the next call. An interval of zero counts as one shot and avoids
        // the division.
        k = interval > 0.0f ? int(floorf(m_deltaFire / interval)) : 1;
        if (k < 0)
            k = 0;
        m_deltaFire -= float(k) * interval;
        if (m_modPri == 2)
        {
            // The time was already taken off for the full k, so intervals beyond the end of the
            // burst are dropped, not saved up.
            if (k > m_priCount)
                k = m_priCount > 0 ? m_priCount : 0;
            m_priCount -= k;
        }
        n = m_pri->m_ammoPerShot * k;
        // A shortfall of exactly one round still fires n rounds (the clip empties).
        if (m_pri->m_loaded < n - 1)
        {
            // With 3 rounds loaded and 5 due, 3 are fired and the trigger is stopped. With 4
            // loaded and 5 due, all 5 go out and PrimaryEffects raises the resulting -1 to 0.
            n = m_pri->m_loaded;
            m_pri->m_charged = m_pri->m_chargedByDefault;
            StopPrimary(0);
        }
    }
    if (steps)
        *steps = k;
    // At least one round leaves per call, which covers a first shot with no interval gathered and
    // a burst whose count has just reached 0.
    return n < 1 ? 1 : n;
    UNGUARD;
}

void cObjEntityWeapon::EndBurstAfterShot()
{
    // RoundsForShot may have used up the count during this very shot, so the burst's loop is
    // closed here without waiting for UpdateFire.
    if (m_modPri == 2 && m_priCount <= 0)
    {
        PlayOnce(m_endSoundIndex, m_shootSoundType);
        StopSound();
        m_deltaFire = 0.0f;
    }
}

void cObjEntityWeapon::PrimaryEffects()
{
    GUARD("cObjEntityWeapon::PrimaryEffects");
    // Goes first because it turns the holder's skeleton to the aim, and the gun position read
    // below depends on that pose.
    ShotVisuals();
    // Without a holder the shot is visual only: no round is spent and no ray is cast.
    if (!m_parent)
        return;
    cVector3 origin;
    m_parent->GetGunPos(origin);
    cVector3 direction = ShotAnglesToForward(m_parent->m_angle);
    m_lastPrimary = 1;
    int k = 0;
    const int n = RoundsForShot(&k);
    m_pri->m_loaded -= n;
    if (m_pri->m_loaded < 0)
        m_pri->m_loaded = 0;
    // Recoil widens the spread through the factor that UpdateRecoil keeps, while m_fAimingCaps is
    // added unscaled.
    const float spread = m_pri->m_spread * m_spreadFactor * m_spreadRecoilFactor + m_fAimingCaps;
    // Rays are counted per round, so 2 rounds of 8 rays each hand 16 rays to a single call.
    rayhit(origin, direction, m_muzzleVelocity, spread, n * m_pri->m_raysPerRound, this, m_parent,
           1.0f, m_priAmmo ? m_priAmmo->GetAirFriction() : 2.0f);
    AddRecoil(k + 1, 1);
    EndBurstAfterShot();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Recoil.

void cObjEntityWeapon::AddRecoil(int, int)
{
    GUARD("cObjEntityWeapon::AddRecoil");
    if (!m_recoilOn || !m_parent)
        return;
    const float s = m_pri->m_recoilStrength;
    const int r1 = rand();
    const int r2 = rand();
    float b, c;
    // The first kick from rest is the steadier one: 0.9 to about 1.15 times the strength in pitch,
    // and a sideways factor between about 1 and 2. Kicks added to a live one vary more, 0.8 to
    // about 1.3 and between about 1 and 3.
    if (m_recEffectY == 0.0f)
    {
        b = s * (0.9f + 0.00125f * float(r1 % 200));
        c = 2.0f - 0.005f * float(r2 % 200);
    }
    else
    {
        b = s * (0.8f + 0.0025f * float(r1 % 200));
        c = 3.0f - 0.005f * float(r2 % 400);
    }
    m_recEffectX -= s * c;
    m_recEffectY += b;
    UNGUARD;
}

void cObjEntityWeapon::UpdateRecoil(float dt)
{
    GUARD("cObjEntityWeapon::UpdateRecoil");
    // A zero dt must leave here: the loop below would still run one slice, and its length would
    // come out as 0.01 s, moving the view in a frame that took no time.
    if (dt == 0.0f || !m_parent)
        return;
    const float r = m_pri->m_recoilReturn;
    const int n = int(floorf(100.0f * dt + 1.0f));
    // A reference, so each slice writes straight to the holder's view and the next slice starts
    // from the result.
    cVector3& angle = m_parent->m_angle;
    // The pitch gain of a slice is limited so that the pitch stays within -90 to 90.
    auto clampPitchLoss = [&angle](float dy)
    {
        if (angle.x - dy > 90.0f)
            dy = angle.x - 90.0f;
        // At pitch -88 a kick of 5 would end at -93, so it is cut to 2 and the view stops at -90.
        if (angle.x - dy < -90.0f)
            dy = angle.x + 90.0f;
        return dy;
    };
    for (int i = 0; i < n; ++i)
    {
        // Slices of 0.01 s; the last one lasts dt - (n - 2) x 0.01.
        const float a = (i == n - 1) ? dt - float(n - 2) * 0.01f : 0.01f;
        if (m_recEffectX != 0.0f || m_recEffectY != 0.0f)
        {
            const float dx = a * m_recEffectX * 16.0f;
            const float dy = clampPitchLoss(a * m_recEffectY * 16.0f);
            angle.x -= dy;
            angle.y -= dx;
            // The offsets record what was really applied, after the limit, so the return gives
            // back no more than the kick took.
            m_recAngleX += dx;
            m_recAngleY += dy;
            // A pitch offset of 5 degrees gives a factor of 1.5, and the factor falls back to 1 as
            // the view returns.
            m_spreadRecoilFactor = fabsf(0.1f * m_recAngleY) + 1.0f;
            m_recAngle = -8.0f * fabsf(m_recEffectY);
            // The kick fades in proportion to its size: with a return rate of 10, a slice of 0.01
            // s removes a tenth of it.
            m_recEffectX -= a * r * m_recEffectX;
            m_recEffectY -= a * r * m_recEffectY;
            if (m_recEffectX < 0.05f)
                m_recEffectX = 0.0f;
            if (m_recEffectY < 0.2f)
                m_recEffectY = 0.0f;
        }
        // The view comes back only after the kick has died down, and in automatic fire only after
        // the trigger is let go. Until then the offsets keep adding up.
        const bool returning = (m_recAngleX != 0.0f || m_recAngleY != 0.0f) &&
                               fabsf(m_recEffectY) < 0.2f && fabsf(m_recEffectX) < 0.05f &&
                               (m_modPri == 1 || m_modPri == 2 || (m_modPri == 3 && !m_fPrimary));
        if (returning)
        {
            // The return works like a damped spring: the remaining offset adds speed in each
            // slice, and the 0.85 factors below take some away.
            m_retAngleVX += r * m_recAngleX;
            m_retAngleVY += r * m_recAngleY;
            // A small remainder is taken in one step, so the offset lands on exactly zero and the
            // test for returning can become false.
            const float sx = fabsf(m_recAngleX) < 0.01f ? m_recAngleX : 0.1f * a * m_retAngleVX;
            float sy = fabsf(m_recAngleY) < 0.05f ? m_recAngleY : 0.1f * a * m_retAngleVY;
            // The limiter works on a loss of pitch while sy is a gain, hence the two sign changes.
            // At pitch 88 a gain of 3 is cut to 2.
            sy = -clampPitchLoss(-sy);
            m_recAngleX -= sx;
            m_recAngleY -= sy;
            angle.y += sx;
            angle.x += sy;
            m_retAngleVX *= 0.85f;
            m_retAngleVY *= 0.85f;
        }
    }
    UNGUARD;
}
