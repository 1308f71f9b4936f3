#pragma once
// cCameraTrack: a scripted camera flight. Each animation is a pair of key-frame tracks read from
// one animation file, the eye (where the camera is) and the target (what it looks at); the track
// turns them into a view matrix at the global animation time or at a percentage of the
// animation, and can switch to another animation at once or blend into it.
//
// Promises:
// - An animation's file is read once; later requests find it by name, ignoring letter case.
// - A file that does not hold two readable key-frame blocks gives -1 and adds nothing.
// - The track owns its key-frame controllers; the blenders belong to the animation manager's
//   pool and go back to it (ReleaseBlenders, the end of a blend, the destructor).
// - Main thread only. The menu host owns one, made and deleted with the menu.

#include "foundation/common/List.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cAnimControlKeyFrame;
class cAnimBlender;
class cFile;

class cCameraTrack
{
public:
    cCameraTrack();
    virtual ~cCameraTrack();
    cCameraTrack(const cCameraTrack&) = delete;
    cCameraTrack& operator=(const cCameraTrack&) = delete;

    // The animation's index, reading its file when it is new; -1 when the file cannot be
    // opened or does not hold an eye and a target track.
    int GetAnimIndex(const char* name);
    // Reads an animation from an open file (positioned at its start) under the name; its index,
    // or -1 when the file does not hold an eye and a target track. The file stays the caller's.
    int ReadAnim(cFile* file, const char* name);
    // Starts the animation now; nothing when it is the current one already.
    void SetAnim(const char* name);
    // Blends from the current animation into this one over the time (milliseconds).
    void BlendInto(const char* name, unsigned int milliseconds);
    // The view at the current global time.
    cMatrix4& GetViewMatrix(cMatrix4& out);
    // The view at a percentage of the current animation's length.
    cMatrix4& GetViewMatrix(cMatrix4& out, int percentage);
    void ReleaseBlenders();

    // The view of a camera at the eye looking at the target (y up); the identity when they meet.
    static void ViewFromEyeTarget(const cVector3& eye, const cVector3& target, cMatrix4& out);

    int AnimCount() const { return m_eyeTracks.Count(); }
    int CurrentAnim() const { return m_current; }
    int BlendTarget() const { return m_blendTarget; }
    cAnimControlKeyFrame* EyeTrack(int index) const { return *m_eyeTracks.Get(index); }
    cAnimControlKeyFrame* TargetTrack(int index) const { return *m_targetTracks.Get(index); }

    cList<cAnimControlKeyFrame*> m_eyeTracks;
    cList<cAnimControlKeyFrame*> m_targetTracks;
    float m_startTime;
    int32_t m_current;
    float m_blendStart;
    int32_t m_blendTarget;
    cAnimBlender* m_eyeBlender;
    cAnimBlender* m_targetBlender;
    // Animation files opened so far.
    uint32_t m_fileReads;

private:
    int FindAnim(const char* name) const;
};
