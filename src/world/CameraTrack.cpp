// cCameraTrack: loading camera flights, switching and blending them, and the view matrix.

#include "world/CameraTrack.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "model/AnimBlender.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimManager.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstring>

namespace
{
// Controller names keep 71 characters; a longer request matches on those.
bool SameName(const char* stored, const char* name)
{
    // The stored name can hold at most this many characters, the last byte being its terminator.
    const size_t keep = cAnimControl::kNameSize - 1;
    // A request too long to be stored whole matches only a stored name that fills all the room, so
    // an 80-character request finds the 71-character name cut from it, while a shorter stored name
    // that merely starts the same does not.
    if (strlen(name) > keep)
        return strlen(stored) == keep && _strnicmp(stored, name, keep) == 0;
    return _stricmp(stored, name) == 0;
}
} // namespace

// Index -1 in m_current and m_blendTarget stands for no animation; while m_current is -1, both
// GetViewMatrix calls give the identity.
cCameraTrack::cCameraTrack()
    : m_eyeTracks(16, 16), m_targetTracks(16, 16), m_startTime(0.0f), m_current(-1),
      m_blendStart(0.0f), m_blendTarget(-1), m_eyeBlender(nullptr), m_targetBlender(nullptr),
      m_fileReads(0)
{
}

cCameraTrack::~cCameraTrack()
{
    GUARD("cCameraTrack::~cCameraTrack");
    // The blenders were created over the key-frame controllers, so they go back before the
    // controllers are deleted.
    ReleaseBlenders();
    for (int i = 0; i < m_eyeTracks.Count(); ++i)
        SDELETE(*m_eyeTracks.Get(i));
    for (int i = 0; i < m_targetTracks.Count(); ++i)
        SDELETE(*m_targetTracks.Get(i));
    m_eyeTracks.Reset();
    m_targetTracks.Reset();
    UNGUARD;
}

// Searches the eye tracks alone, because ReadAnim names just the eye; the matching target sits at
// the same index in the other list.
int cCameraTrack::FindAnim(const char* name) const
{
    for (int i = 0; i < m_eyeTracks.Count(); ++i)
        if (SameName((*m_eyeTracks.Get(i))->GetName(), name))
            return i;
    return -1;
}

// A failed open or read is not remembered, so asking again for the same bad name tries the file
// again.
int cCameraTrack::GetAnimIndex(const char* name)
{
    GUARD("cCameraTrack::GetAnimIndex");
    if (!name)
        return -1;
    const int known = FindAnim(name);
    if (known != -1)
        return known;
    cFile* file = g_fileManager ? g_fileManager->Open(name) : nullptr;
    if (!file)
        return -1;
    ++m_fileReads;
    int index = -1;
    // ReadAnim leaves the file to its caller, so it must be deleted here on a throw as well as on
    // a normal return.
    try
    {
        index = ReadAnim(file, name);
    }
    catch (...)
    {
        SDELETE(file);
        throw;
    }
    SDELETE(file);
    return index;
    UNGUARD;
}

int cCameraTrack::ReadAnim(cFile* file, const char* name)
{
    GUARD("cCameraTrack::ReadAnim");
    if (!file || !name)
        return -1;
    char tag[4] = {};
    // A binary file starts with this four-byte tag and loading goes on right after it; without the
    // tag the file is taken as text and read again from its start.
    const int binary = file->Read(tag, 4) == 4 && memcmp(tag, "BiN\0", 4) == 0;
    if (!binary)
        file->Seek(0, 0);
    cAnimControlKeyFrame* eye = SNEW cAnimControlKeyFrame(nullptr);
    cAnimControlKeyFrame* target = SNEW cAnimControlKeyFrame(nullptr);
    int loaded = 0;
    try
    {
        // A file that ends before the second block, or holds a bad block, is reported by the
        // loaders; the track then has no animation of that name.
        if (binary)
        {
            eye->LoadBIN(file);
            target->LoadBIN(file);
        }
        else
        {
            eye->LoadASCII(file);
            target->LoadASCII(file);
        }
        // Reached only when both blocks loaded, so a good eye with a bad target adds nothing.
        loaded = 1;
    }
    catch (const cBackTraceException&)
    {
        LogPrintf(LOG_DATA, "camera track '%s': the file does not hold an eye and a target track\n",
                  name);
    }
    catch (...)
    {
        SDELETE(eye);
        SDELETE(target);
        throw;
    }
    if (!loaded)
    {
        SDELETE(eye);
        SDELETE(target);
        return -1;
    }
    eye->SetName(name);
    // Both lists grow together, which keeps an eye and its target under one index.
    m_eyeTracks.Add(eye);
    m_targetTracks.Add(target);
    return m_eyeTracks.Count() - 1;
    UNGUARD;
}

void cCameraTrack::SetAnim(const char* name)
{
    GUARD("cCameraTrack::SetAnim");
    if (!name)
        return;
    // Returns before the start time is touched, so repeated calls with the same name do not
    // restart the flight.
    if (m_current != -1 && SameName(EyeTrack(m_current)->GetName(), name))
        return;
    ReleaseBlenders();
    const int index = GetAnimIndex(name);
    // The current animation and its start time stay when the new one cannot be loaded.
    if (index == -1)
        return;
    m_current = index;
    m_blendTarget = -1;
    m_startTime = GetGlobalTime();
    UNGUARD;
}

// m_current stays the outgoing animation during the blend; GetViewMatrix makes the new one current
// when a blender reports its end.
void cCameraTrack::BlendInto(const char* name, unsigned int milliseconds)
{
    GUARD("cCameraTrack::BlendInto");
    ReleaseBlenders();
    if (m_current == -1)
    {
        SetAnim(name);
        return;
    }
    const int target = GetAnimIndex(name);
    m_blendTarget = target;
    if (target == -1)
        return;
    m_blendStart = GetGlobalTime();
    const float blendTime = (float)milliseconds * 0.001f;
    // Each blender gets both start times, so the old animation plays on along its own time while
    // the new one counts from m_blendStart.
    m_eyeBlender = AnimCreateBlender(blendTime, m_startTime, EyeTrack(m_current), m_blendStart,
                                     EyeTrack(target));
    m_targetBlender = AnimCreateBlender(blendTime, m_startTime, TargetTrack(m_current),
                                        m_blendStart, TargetTrack(target));
    UNGUARD;
}

// Leaves m_blendTarget alone because GetViewMatrix still reads it after this call. Clearing the
// pointers makes a second call harmless.
void cCameraTrack::ReleaseBlenders()
{
    GUARD("cCameraTrack::ReleaseBlenders");
    if (m_eyeBlender)
        AnimReleaseBlender(m_eyeBlender);
    if (m_targetBlender)
        AnimReleaseBlender(m_targetBlender);
    m_eyeBlender = nullptr;
    m_targetBlender = nullptr;
    UNGUARD;
}

cMatrix4& cCameraTrack::GetViewMatrix(cMatrix4& out)
{
    GUARD("cCameraTrack::GetViewMatrix");
    if (m_current == -1)
    {
        out.SetIdentity();
        return out;
    }
    cVector3 eye(0.0f, 0.0f, 0.0f), target(0.0f, 0.0f, 0.0f);
    tQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    const float now = GetGlobalTime();
    bool blended = false;
    if (m_eyeBlender)
    {
        const float t = now - m_blendStart;
        int eyeRuns = m_eyeBlender->Transform(t, eye, rotation, nullptr);
        int targetRuns = 0;
        if (eyeRuns)
            targetRuns = m_targetBlender ? m_targetBlender->Transform(t, target, rotation, nullptr)
                                         : 0;
        if (eyeRuns && targetRuns)
            blended = true;
        else
        {
            // A blender that ended has gone back to the pool by itself; the other goes now.
            if (!eyeRuns)
                m_eyeBlender = nullptr;
            if (eyeRuns && !targetRuns)
                m_targetBlender = nullptr;
            ReleaseBlenders();
            // The new animation has been playing since m_blendStart, so its time carries on from
            // there: a blend begun at 12.0 and found ended at 12.6 goes on at 0.6, not at 0.
            m_startTime = m_blendStart;
            if (m_blendTarget != -1)
                m_current = m_blendTarget;
            m_blendTarget = -1;
        }
    }
    // Also runs in the call that finds the blend ended, so that call still gives a view, now from
    // the new animation.
    if (!blended)
    {
        const float t = now - m_startTime;
        EyeTrack(m_current)->Transform(t, eye, rotation, nullptr);
        TargetTrack(m_current)->Transform(t, target, rotation, nullptr);
    }
    ViewFromEyeTarget(eye, target, out);
    return out;
    UNGUARD;
}

cMatrix4& cCameraTrack::GetViewMatrix(cMatrix4& out, int percentage)
{
    GUARD("cCameraTrack::GetViewMatrix");
    if (m_current == -1)
    {
        out.SetIdentity();
        return out;
    }
    // A pending blend is finished at once here: its target becomes current and is the one sampled.
    if (m_blendTarget != -1)
    {
        m_current = m_blendTarget;
        m_blendTarget = -1;
    }
    ReleaseBlenders();
    cVector3 eye(0.0f, 0.0f, 0.0f), target(0.0f, 0.0f, 0.0f);
    tQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    cAnimControlKeyFrame* eyeTrack = EyeTrack(m_current);
    cAnimControlKeyFrame* targetTrack = TargetTrack(m_current);
    // Each track is sampled by its own length: at 50 percent an eye track of length 8 is read at 4
    // and a target track of length 6 at 3. The percentage is not clamped here.
    eyeTrack->Transform(eyeTrack->GetLength() * (float)percentage * 0.01f, eye, rotation, nullptr);
    targetTrack->Transform(targetTrack->GetLength() * (float)percentage * 0.01f, target, rotation,
                           nullptr);
    ViewFromEyeTarget(eye, target, out);
    return out;
    UNGUARD;
}

// Takes the sines and cosines straight from ratios of the direction's sides, without computing
// angles. For d = (3, 0, 4), h and length are both 5, so yaw has sine -0.6 and cosine 0.8, and
// pitch has 0 and 1.
void cCameraTrack::ViewFromEyeTarget(const cVector3& eye, const cVector3& target, cMatrix4& out)
{
    const cVector3 d = VectorSubtract(target, eye);
    const float length = d.Length();
    if (length == 0.0f)
    {
        out.SetIdentity();
        return;
    }
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    // Looking straight up or down leaves h at zero; yaw is then fixed at sine 0 and cosine 1
    // instead of dividing by zero.
    const float sinYaw = h != 0.0f ? -d.x / h : 0.0f;
    const float cosYaw = h != 0.0f ? d.z / h : 1.0f;
    const float sinPitch = d.y / length;
    const float cosPitch = h / length;
    out.SetRotationYXZ(sinYaw, cosYaw, sinPitch, cosPitch, 0.0f, 1.0f);
    // The last row is minus the eye turned by the rotation, which puts the eye at the origin of
    // view space. It reads the rotation from out, so that must be set first.
    for (int j = 0; j < 3; ++j)
        out.m[3][j] = -(eye.x * out.m[0][j] + eye.y * out.m[1][j] + eye.z * out.m[2][j]);
}
