// Camera tracks: the view against GLM's left-handed look-at, loading by name (once, any letter
// case), the clock and percentage forms against the demo tracks' own keys, blends and their end,
// both file forms, and files that do not hold two key-frame blocks.

#include "ModelBuilder.h"
#include "WorldTestSupport.h"

#include "foundation/file/FileManager.h"
#include "model/AnimControl.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimManager.h"
#include "support/TestSupport.h"
#include "world/CameraTrack.h"

#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace
{
using modelbuild::tCameraTrack;
using modelbuild::tKeyFrameTrack;

// A file manager over a temporary folder holding the demo tracks (and whatever a test adds),
// installed as g_fileManager for a scope; the global animation clock starts at 0.
class cTrackFiles
{
public:
    cTrackFiles(const std::vector<std::pair<std::string, std::string>>& extra = {})
        : m_saved(g_fileManager)
    {
        const tCameraTrack fly = modelbuild::DemoFlyTrack(), orbit = modelbuild::DemoOrbitTrack();
        Write("Anims/demo_fly.anm", modelbuild::WriteCameraTrackText(fly.m_eye, fly.m_target));
        Write("Anims/demo_fly_bin.anm",
              modelbuild::WriteCameraTrackBinary(fly.m_eye, fly.m_target));
        Write("Anims/demo_orbit.anm",
              modelbuild::WriteCameraTrackText(orbit.m_eye, orbit.m_target));
        for (const auto& [name, bytes] : extra)
            Write(name, bytes);
        m_manager = std::make_unique<cFileManager>(".zip", 2, ".kelto");
        m_manager->AddHomeDirectory(m_dir.Path().c_str());
        g_fileManager = m_manager.get();
        ResetGlobalTime();
    }
    ~cTrackFiles()
    {
        g_fileManager = m_saved;
        ResetGlobalTime();
    }

private:
    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(m_dir.Path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    zrtest::TempDir m_dir;
    std::unique_ptr<cFileManager> m_manager;
    cFileManager* m_saved;
};

// The position of an evenly keyed track at t seconds, looping, computed from the keys.
cVector3 KeyPosition(const tKeyFrameTrack& k, float t)
{
    const uint32_t length = k.m_times.back();
    const uint32_t ms = AnimTimeToMs(t) % length;
    const uint32_t spacing = k.m_times[1] - k.m_times[0];
    const size_t i = ms / spacing;
    const float f = float(ms - k.m_times[i]) / float(spacing);
    const auto& a = k.m_positions[i];
    const auto& b = k.m_positions[i + 1];
    return cVector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

cMatrix4 View(const cVector3& eye, const cVector3& target)
{
    cMatrix4 m;
    cCameraTrack::ViewFromEyeTarget(eye, target, m);
    return m;
}

void ExpectNear(const cMatrix4& a, const cMatrix4& b, float tolerance, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

// The eye of a view matrix: -translation times the transposed rotation.
cVector3 EyeOf(const cMatrix4& v)
{
    cVector3 e;
    for (int i = 0; i < 3; ++i)
        e[i] = -(v.m[3][0] * v.m[i][0] + v.m[3][1] * v.m[i][1] + v.m[3][2] * v.m[i][2]);
    return e;
}

const char kFly[] = "Anims\\demo_fly.anm";
const char kFlyBin[] = "Anims\\demo_fly_bin.anm";
const char kOrbit[] = "Anims\\demo_orbit.anm";
} // namespace

TEST(CameraTrack, ViewIsTheLeftHandedLookAt)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    int checked = 0;
    while (checked < 1000)
    {
        const cVector3 e(coord(rng), coord(rng), coord(rng)), g(coord(rng), coord(rng), coord(rng));
        const cVector3 d = VectorSubtract(g, e);
        if (std::sqrt(d.x * d.x + d.z * d.z) < 0.05f * d.Length())
            continue; // near vertical: the up vector is ill-conditioned there
        const glm::mat4 want =
            glm::lookAtLH(glm::vec3(e.x, e.y, e.z), glm::vec3(g.x, g.y, g.z), glm::vec3(0, 1, 0));
        const cMatrix4 got = View(e, g);
        // GLM keeps columns of the column-vector matrix; ours keeps rows of the row-vector one:
        // the transposed matrix, so the same numbers at the same [i][j].
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_NEAR(got.m[i][j], want[i][j], 1e-5f * std::max(1.0f, std::fabs(want[i][j])))
                    << i << j;
        ++checked;
    }
    // Straight down still gives a proper rotation (no up vector needed).
    const cMatrix4 down = View(cVector3(1, 5, 1), cVector3(1, 0, 1));
    EXPECT_NEAR(down.m[1][2], -1.0f, 1e-6f);
    cMatrix4 identity;
    identity.SetIdentity();
    ExpectNear(View(cVector3(3, 4, 5), cVector3(3, 4, 5)), identity, 0.0f, "eye = target");
}

TEST(CameraTrack, LoadsOnceByNameInAnyCase)
{
    cTrackFiles files;
    cCameraTrack track;
    cMatrix4 view;
    ExpectNear(track.GetViewMatrix(view), g_identity44, 0.0f, "no animation");
    ExpectNear(track.GetViewMatrix(view, 50), g_identity44, 0.0f, "no animation");
    EXPECT_EQ(track.GetAnimIndex(kFly), 0);
    EXPECT_EQ(track.GetAnimIndex("ANIMS\\DEMO_FLY.ANM"), 0);
    EXPECT_EQ(track.GetAnimIndex(kOrbit), 1);
    EXPECT_EQ(track.m_fileReads, 2u);
    EXPECT_EQ(track.GetAnimIndex("Anims\\missing.anm"), -1);
    EXPECT_EQ(track.AnimCount(), 2);
    EXPECT_STREQ(track.EyeTrack(0)->GetName(), kFly);

    SetGlobalTime(10.0f);
    track.SetAnim(kFly);
    EXPECT_EQ(track.CurrentAnim(), 0);
    EXPECT_EQ(track.m_startTime, 10.0f);
    SetGlobalTime(12.0f);
    track.SetAnim("anims\\Demo_Fly.anm"); // the current one: no restart
    EXPECT_EQ(track.m_startTime, 10.0f);
    track.SetAnim("Anims\\missing.anm"); // cannot load: stays
    EXPECT_EQ(track.CurrentAnim(), 0);
    EXPECT_EQ(track.m_fileReads, 2u);
}

TEST(CameraTrack, ClockAndPercentageFollowTheKeys)
{
    cTrackFiles files;
    const tCameraTrack fly = modelbuild::DemoFlyTrack();
    cCameraTrack track;
    SetGlobalTime(100.0f);
    track.SetAnim(kFly);
    cMatrix4 view;
    for (float t : {0.0f, 0.25f, 1.25f, 7.6f, 16.9f, 17.5f /* loops */})
    {
        SetGlobalTime(100.0f + t);
        const float local = GetGlobalTime() - 100.0f;
        ExpectNear(track.GetViewMatrix(view),
                   View(KeyPosition(fly.m_eye, local), KeyPosition(fly.m_target, local)), 2e-4f,
                   "t " + std::to_string(t));
    }
    auto key = [&](size_t i)
    {
        const auto& e = fly.m_eye.m_positions[i];
        const auto& g = fly.m_target.m_positions[i];
        return View(cVector3(e.x, e.y, e.z), cVector3(g.x, g.y, g.z));
    };
    ExpectNear(track.GetViewMatrix(view, 0), key(0), 1e-5f, "0%");
    ExpectNear(track.GetViewMatrix(view, 50), key(17), 1e-4f, "50%");
    // At its length the key-frame controller is back at its first key: it loops by itself.
    ExpectNear(track.GetViewMatrix(view, 100), key(0), 1e-5f, "100%");
}

TEST(CameraTrack, TextAndBinaryFilesGiveTheSameViews)
{
    cTrackFiles files;
    cCameraTrack text, binary;
    text.SetAnim(kFly);
    binary.SetAnim(kFlyBin);
    ASSERT_EQ(text.CurrentAnim(), 0);
    ASSERT_EQ(binary.CurrentAnim(), 0);
    for (int i = 0; i < 100; ++i)
    {
        SetGlobalTime(0.173f * (float)i);
        cMatrix4 a, b;
        text.GetViewMatrix(a);
        binary.GetViewMatrix(b);
        ExpectNear(a, b, 0.0f, "sample " + std::to_string(i));
    }
}

TEST(CameraTrack, BlendsIntoTheNextTrackWithoutAJump)
{
    cTrackFiles files;
    cAnimManager manager;
    cAnimManager* saved = animManager;
    animManager = &manager;
    {
        const tCameraTrack fly = modelbuild::DemoFlyTrack(), orbit = modelbuild::DemoOrbitTrack();
        cCameraTrack track;
        // No current animation: the blend starts the track directly.
        SetGlobalTime(5.0f);
        track.BlendInto(kFly, 1000);
        EXPECT_EQ(track.CurrentAnim(), 0);
        EXPECT_EQ(track.m_eyeBlender, nullptr);
        EXPECT_EQ(track.m_startTime, 5.0f);

        SetGlobalTime(7.0f);
        track.BlendInto(kOrbit, 1000);
        ASSERT_NE(track.m_eyeBlender, nullptr);
        EXPECT_EQ(track.BlendTarget(), 1);
        cMatrix4 view;
        // Half-way: the old track at its own time, the new one at the time since the blend,
        // mixed half and half.
        SetGlobalTime(7.5f);
        auto mix = [](const cVector3& a, const cVector3& b, float f)
        { return cVector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f); };
        const float t = GetGlobalTime() - 7.0f;
        const cVector3 eye = mix(KeyPosition(fly.m_eye, t + 2.0f), KeyPosition(orbit.m_eye, t), t);
        const cVector3 target =
            mix(KeyPosition(fly.m_target, t + 2.0f), KeyPosition(orbit.m_target, t), t);
        ExpectNear(track.GetViewMatrix(view), View(eye, target), 2e-4f, "half-way");

        // Across the end the eye moves smoothly: steps of 10 ms move it by about the speed of
        // the tracks, never by a jump.
        cVector3 last = EyeOf(track.GetViewMatrix(view));
        for (int step = 1; step <= 100; ++step)
        {
            SetGlobalTime(7.5f + 0.01f * step);
            const cVector3 now = EyeOf(track.GetViewMatrix(view));
            EXPECT_LT(VectorSubtract(now, last).Length(), 0.08f) << step;
            last = now;
        }
        // Ended: the orbit plays from the blend's start; both blenders are back in the pool.
        EXPECT_EQ(track.CurrentAnim(), 1);
        EXPECT_EQ(track.BlendTarget(), -1);
        EXPECT_EQ(track.m_eyeBlender, nullptr);
        EXPECT_EQ(track.m_targetBlender, nullptr);
        EXPECT_EQ(manager.GetPoolCount(), 2);
        EXPECT_EQ(track.m_startTime, 7.0f);
        SetGlobalTime(9.0f);
        const float local = GetGlobalTime() - 7.0f;
        ExpectNear(track.GetViewMatrix(view),
                   View(KeyPosition(orbit.m_eye, local), KeyPosition(orbit.m_target, local)),
                   2e-4f, "after");

        // The percentage form jumps to a pending blend target at once.
        track.SetAnim(kFly);
        EXPECT_EQ(track.CurrentAnim(), 0);
        track.BlendInto(kOrbit, 5000);
        EXPECT_EQ(manager.GetPoolCount(), 0);
        track.GetViewMatrix(view, 0);
        EXPECT_EQ(track.CurrentAnim(), 1);
        EXPECT_EQ(track.m_eyeBlender, nullptr);
        EXPECT_EQ(manager.GetPoolCount(), 2);
        // A blend into a track that cannot be loaded starts nothing.
        track.BlendInto("Anims\\missing.anm", 100);
        EXPECT_EQ(track.m_eyeBlender, nullptr);
        EXPECT_EQ(track.CurrentAnim(), 1);
        // A blend running when the track goes is handed back too.
        track.BlendInto(kFly, 5000);
        EXPECT_EQ(manager.GetPoolCount(), 0);
    }
    EXPECT_EQ(manager.GetPoolCount(), 2);
    animManager = saved;
}

TEST(CameraTrack, FilesWithoutTwoTracksAreRefused)
{
    const tCameraTrack fly = modelbuild::DemoFlyTrack();
    tKeyFrameTrack badType = fly.m_eye;
    badType.m_keyType = "Scale";
    tKeyFrameTrack visible = fly.m_eye;
    visible.m_keyType = "PosVis";
    visible.m_visibility.assign(visible.m_times.size(), -1);
    const std::string oneText = modelbuild::WriteCameraTrackText(fly.m_eye, fly.m_target);
    const std::string oneBin = modelbuild::WriteCameraTrackBinary(fly.m_eye, fly.m_target);
    cTrackFiles files({
        {"Anims/one.anm", oneText.substr(0, oneText.find("Pos target"))},
        {"Anims/one_bin.anm", oneBin.substr(0, oneBin.size() / 2)},
        {"Anims/bad_type.anm", modelbuild::WriteCameraTrackText(fly.m_eye, badType)},
        {"Anims/bad_type_bin.anm", modelbuild::WriteCameraTrackBinary(badType, fly.m_target)},
        {"Anims/cut_keys.anm", oneText.substr(0, oneText.size() - 40)},
        {"Anims/cut_keys_bin.anm", oneBin.substr(0, oneBin.size() - 5)},
        {"Anims/empty.anm", ""},
        {"Anims/tag_only.anm", std::string("BiN\0", 4)},
        {"Anims/visible.anm", modelbuild::WriteCameraTrackBinary(visible, fly.m_target)},
    });
    cCameraTrack track;
    for (const char* name : {"Anims\\one.anm", "Anims\\one_bin.anm", "Anims\\bad_type.anm",
                             "Anims\\bad_type_bin.anm", "Anims\\cut_keys.anm",
                             "Anims\\cut_keys_bin.anm", "Anims\\empty.anm", "Anims\\tag_only.anm"})
    {
        worldtest::cLogCapture log;
        EXPECT_EQ(track.GetAnimIndex(name), -1) << name;
        EXPECT_TRUE(log.Contains("does not hold an eye and a target track")) << name;
        track.SetAnim(name);
        EXPECT_EQ(track.CurrentAnim(), -1) << name;
    }
    EXPECT_EQ(track.AnimCount(), 0);
    // Visibility keys have no bone to show or hide on a camera: they are read and ignored.
    track.SetAnim("Anims\\visible.anm");
    ASSERT_EQ(track.CurrentAnim(), 0);
    SetGlobalTime(0.75f);
    cMatrix4 view;
    track.GetViewMatrix(view);
    EXPECT_NEAR(EyeOf(view).x, KeyPosition(fly.m_eye, GetGlobalTime()).x, 1e-4f);
}
