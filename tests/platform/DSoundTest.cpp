// The DirectSound stand-in on OpenAL Soft's loopback device: what the drivers rely on, checked on
// the rendered samples.

#include "platform/DSound.h"
#include "platform/OpenAL.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Plays tones through the DirectSound interfaces on a loopback device and judges them by the float
// samples it hands back. Playback advances only when a test renders, so positions and levels come
// out the same on each run. The fixture sets the loopback rate first, then opens the device, the
// primary buffer and its listener; tests add their own buffers and mostly compare two levels as a
// ratio. Device and buffers share this rate, so one rendered frame uses up one buffer frame, which
// is two bytes in a mono 16-bit buffer.
constexpr int kRate = 44100;

// The level of each channel as computed by Rms; the members start at zero because the squares are
// summed straight into them.
struct tStereo
{
    double m_left = 0.0;
    double m_right = 0.0;
};

class DSoundLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        // The loopback rate has to be in place before the object is initialised, and TearDown
        // resets it only after the last release.
        DirectSoundSetLoopback(kRate);
        ASSERT_EQ(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&m_ds), DS_OK);
        ASSERT_EQ(m_ds->Initialize(nullptr), DS_OK);
        // A primary buffer is described without size or format, so the remaining members stay
        // zero. The 3D flag belongs with the listener queried below, and the volume flag lets a
        // test change the overall gain.
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D |
                                                        DSBCAPS_CTRLVOLUME};
        ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &m_primary, nullptr), DS_OK);
        ASSERT_EQ(m_primary->QueryInterface(IID_IDirectSound3DListener, (void**)&m_listener),
                  DS_OK);
    }
    // Releases in the reverse order of SetUp. The null checks matter because gtest still runs
    // TearDown after a fatal failure in SetUp, when the later pointers were never filled.
    void TearDown() override
    {
        if (m_listener)
            m_listener->Release();
        if (m_primary)
            m_primary->Release();
        if (m_ds)
            m_ds->Release();
        DirectSoundSetLoopback(0);
    }

    // A buffer holding a sine of the frequency (mono 16-bit at kRate), seconds long.
    IDirectSoundBuffer* Tone(double frequency, double seconds, DWORD flags, float amplitude = 0.5f)
    {
        // Mono 16-bit means a block of 2 bytes and 88200 bytes per second; these derived members
        // must agree with the rate and the sample width.
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
        // The cast cuts to whole frames before doubling, so the size is always a multiple of the
        // block: 0.5 s gives 22050 frames and 44100 bytes.
        const DWORD bytes = DWORD(seconds * kRate) * 2;
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), flags, bytes, 0, &format, GUID_NULL};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        // The expectation above does not end the method, so a failed creation is passed on as null
        // and the caller has to check for it.
        if (!buffer)
            return nullptr;
        void* p1 = nullptr;
        DWORD n1 = 0;
        // Locking the whole buffer from offset 0 cannot wrap, which is why no second region is
        // asked for.
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        int16_t* samples = static_cast<int16_t*>(p1);
        // The product is a double before the division, so the phase is not cut to whole numbers.
        // Looped tones need a whole number of cycles to join without a click: 1000 Hz over 0.5 s
        // is 500 cycles.
        for (DWORD i = 0; i < n1 / 2; ++i)
            samples[i] = int16_t(32767.0 * amplitude * sin(2.0 * M_PI * frequency * i / kRate));
        EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
        return buffer;
    }

    // Returns interleaved left and right floats, two per frame. Rendering is also what moves time
    // on, so callers drop the result when they only need playback to advance.
    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(DirectSoundRenderLoopback(out.data(), frames));
        return out;
    }

    // Root mean square of each channel over interleaved samples. At least one frame is needed,
    // since the sums are divided by the frame count.
    static tStereo Rms(const std::vector<float>& samples)
    {
        tStereo r;
        const size_t frames = samples.size() / 2;
        for (size_t i = 0; i < frames; ++i)
        {
            r.m_left += double(samples[2 * i]) * samples[2 * i];
            r.m_right += double(samples[2 * i + 1]) * samples[2 * i + 1];
        }
        r.m_left = sqrt(r.m_left / double(frames));
        r.m_right = sqrt(r.m_right / double(frames));
        return r;
    }

    // Steady-state level of a looping buffer: plays, skips the ramp-in, measures.
    tStereo Level(IDirectSoundBuffer* buffer)
    {
        // Pending 3D settings are applied before measuring, so a test that wants to see them still
        // pending cannot use this method.
        EXPECT_EQ(m_listener->CommitDeferredSettings(), DS_OK);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        Render(2048);
        // 8820 frames are 0.2 s, a whole number of cycles for the tones measured here (40 at 200
        // Hz, 200 at 1000 Hz). The level therefore does not depend on the phase at which a stopped
        // buffer resumes.
        const tStereo level = Rms(Render(8820));
        buffer->Stop();
        return level;
    }

    IDirectSound* m_ds = nullptr;
    IDirectSoundBuffer* m_primary = nullptr;
    IDirectSound3DListener* m_listener = nullptr;
};

// Enumeration callback that appends each description to the vector passed as context. A null GUID
// marks the default device, which is recorded with a prefix so the test can tell it from a real
// one.
BOOL CollectDevice(GUID* guid, const char* description, const char*, void* context)
{
    auto* names = static_cast<std::vector<std::string>*>(context);
    names->push_back(guid ? description : std::string("(null) ") + description);
    // TRUE asks for the next device; FALSE would end the enumeration early.
    return TRUE;
}
}

// Runs without the fixture, so it switches the loopback on and off itself. The second half then
// works with no loopback set.
TEST(DSound, EnumerationListsTheDefaultFirstThenTheDevices)
{
    DirectSoundSetLoopback(kRate);
    std::vector<std::string> names;
    EXPECT_EQ(DirectSoundEnumerateA(CollectDevice, &names), DS_OK);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "(null) Primary Sound Driver");
    EXPECT_EQ(names[1], "Loopback");
    DirectSoundSetLoopback(0);

    // An unknown device fails at Initialize, as the drivers expect.
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCoCreate(CLSID_DirectSound8, IID_IDirectSound8, (void**)&ds), DS_OK);
    const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Creating the object succeeds without a device; the GUID is looked up only here, so this is
    // where a bad choice shows.
    EXPECT_EQ(ds->Initialize(&unknown), DSERR_NODRIVER);
    DSCAPS caps = {sizeof(DSCAPS)};
    // A failed Initialize leaves the object uninitialised but still valid to call and release.
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_UNINITIALIZED);
    ds->Release();
    // An interface id in place of a class id must be refused.
    EXPECT_NE(DirectSoundCoCreate(IID_IKsPropertySet, IID_IDirectSound, (void**)&ds), DS_OK);
}

// Millibels are hundredths of a decibel, so the amplitude factor is 10^(mB/2000): -602 gives about
// 0.5, -2000 gives 0.1 and -6000 gives 0.001.
TEST_F(DSoundLoopback, VolumeInMillibelsScalesTheLevel)
{
    IDirectSoundBuffer* buffer = Tone(1000.0, 0.5, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(buffer, nullptr);
    const tStereo full = Level(buffer);
    // Guards the divisions below against a silent reference. A sine of peak 0.5 has an RMS of
    // 0.354, or about 0.25 per channel after the 3 dB of the centre pan.
    ASSERT_GT(full.m_left, 0.1);
    for (LONG mB : {-602, -2000, -6000})
    {
        ASSERT_EQ(buffer->SetVolume(mB), DS_OK);
        LONG back = 0;
        EXPECT_EQ(buffer->GetVolume(&back), DS_OK);
        EXPECT_EQ(back, mB);
        const tStereo level = Level(buffer);
        // The tolerance is half a percent of the expected ratio, so the quiet steps are held as
        // tightly as the loud ones: 0.1 may be off by 0.0005.
        EXPECT_NEAR(level.m_left / full.m_left, pow(10.0, mB / 2000.0),
                    0.005 * pow(10.0, mB / 2000.0))
            << mB;
    }
    // The lowest volume means true silence, not the factor 0.00001 that the formula would give.
    ASSERT_EQ(buffer->SetVolume(-10000), DS_OK);
    EXPECT_EQ(Level(buffer).m_left, 0.0);
    // Zero is the loudest setting; a buffer can be attenuated but not amplified.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    // The primary buffer's volume is the listener's gain.
    ASSERT_EQ(buffer->SetVolume(0), DS_OK);
    // The buffer is back at full volume, so the halving measured next comes from the primary
    // buffer alone.
    ASSERT_EQ(m_primary->SetVolume(-602), DS_OK);
    EXPECT_NEAR(Level(buffer).m_left / full.m_left, 0.5, 0.0025);
    buffer->Release();
}

// Positions are byte offsets, so 1000 rendered mono frames move the cursor by 2000.
TEST_F(DSoundLoopback, StopKeepsThePositionAndPositionsFollowTheFramesRendered)
{
    IDirectSoundBuffer* buffer = Tone(440.0, 1.0, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(buffer, nullptr);
    DWORD status = 0, position = 0;
    buffer->Play(0, 0, 0);
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING));
    Render(1000);
    buffer->GetCurrentPosition(&position, nullptr);
    EXPECT_EQ(position, 2000u);
    buffer->Stop();
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Time passes while the buffer is stopped, and the cursor must not move with it.
    Render(1000);
    buffer->GetCurrentPosition(&position, nullptr);
    EXPECT_EQ(position, 2000u);
    // A position set while stopped is kept (rounded to the block) and used by the next start.
    EXPECT_EQ(buffer->SetCurrentPosition(30001), DS_OK);
    buffer->GetCurrentPosition(&position, nullptr);
    EXPECT_EQ(position, 30000u);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    Render(500);
    buffer->GetCurrentPosition(&position, nullptr);
    // 30000 plus 500 frames of 2 bytes: the start continued from the position set while stopped.
    EXPECT_EQ(position, 31000u);
    // Moving a playing buffer.
    EXPECT_EQ(buffer->SetCurrentPosition(4000), DS_OK);
    Render(100);
    buffer->GetCurrentPosition(&position, nullptr);
    // 4000 plus 100 frames of 2 bytes; the move takes effect without another Play.
    EXPECT_EQ(position, 4200u);
    // 88200 is the buffer's size, one past the last valid offset. The refused call must leave the
    // cursor alone, since the wrap check continues from 4200.
    EXPECT_EQ(buffer->SetCurrentPosition(88200), DSERR_INVALIDPARAM);
    // A looping buffer wraps; a one-shot ends.
    Render(44100);
    buffer->GetCurrentPosition(&position, nullptr);
    // 44100 frames are 88200 bytes, exactly one turn of the buffer, so the cursor is back where it
    // was.
    EXPECT_EQ(position, 4200u);
    // Playing again without the looping flag turns the running loop into a one-shot. From 4200
    // there are 42000 frames left, so the next render runs past the end.
    buffer->Play(0, 0, 0);
    Render(44100);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    buffer->Release();
}

// A lost device stops every source of it without a word to the layer (OpenAL's disconnect
// rule); the source is stopped the same way here, behind the layer's back, on a device that
// stays connected. The status of a loop asks its source every few frames, so it shows within
// that many frames.
TEST_F(DSoundLoopback, ALoopStoppedOutsideTheLayerShowsInTheNextStatus)
{
    IDirectSoundBuffer* buffer = Tone(440.0, 0.5, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(buffer, nullptr);
    // The voice gives access to the OpenAL source behind the buffer, which lets the test stop it
    // without calling Stop.
    cAlVoice* voice = buffer->Voice();
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->Device()->IsConnected());
    DWORD status = 0;
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Render(1000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    // OpenAL calls act on the current context, so the source id is only meaningful once this
    // device's context is current.
    voice->Device()->MakeCurrent();
    alSourceStop(ALuint(voice->Source()));
    // Each pass renders once, giving the layer as many rounds as its check interval needs before
    // the status is read.
    for (uint32_t frame = 0; frame < cAlVoice::kLoopCheckFrames; ++frame)
        Render(100);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Started again, it plays and reports so.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Render(1000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    // A commit on the listener must not disturb a running loop or its reported status.
    EXPECT_EQ(m_listener->CommitDeferredSettings(), DS_OK);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    buffer->Release();
}

TEST_F(DSoundLoopback, PositionalSoundsPanAndFallOffLikeDirectSound)
{
    IDirectSoundBuffer* buffer = Tone(500.0, 0.5, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    ASSERT_NE(buffer, nullptr);
    IDirectSound3DBuffer* b3d = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3d), DS_OK);
    // Front is +z and up is +y, so +x is to the listener's right.
    m_listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE);

    // To the right in DirectSound's axes (x right, z forward).
    b3d->SetPosition(1, 0, 0, DS3D_IMMEDIATE);
    tStereo right = Level(buffer);
    // A ratio of the two channels needs no reference level: the far side must stay under a
    // twentieth of the near side.
    EXPECT_LT(right.m_left / right.m_right, 0.05);
    // Turned round (facing -z), the same source is on the left.
    m_listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE);
    tStereo left = Level(buffer);
    EXPECT_LT(left.m_right / left.m_left, 0.05);
    m_listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE);

    // Deferred values wait for the commit.
    b3d->SetPosition(-1, 0, 0, DS3D_DEFERRED);
    // Played by hand because Level would commit the pending position. The sound must still come
    // from the right, where the last immediate call put it.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Render(2048);
    tStereo before = Rms(Render(4410));
    EXPECT_LT(before.m_left / before.m_right, 0.05);
    buffer->Stop();

    // Distance: min/d between the minimum and the maximum, constant beyond.
    b3d->SetMinDistance(2.0f, DS3D_IMMEDIATE);
    b3d->SetMaxDistance(100.0f, DS3D_IMMEDIATE);
    // This immediate position has to replace the deferred one still pending, because Level commits
    // before it measures.
    b3d->SetPosition(0, 0, 2, DS3D_IMMEDIATE);
    // At the minimum distance there is no attenuation yet, which makes this level the reference
    // for the ratios below.
    const double at2 = Level(buffer).m_left;
    for (float d : {4.0f, 10.0f, 50.0f, 100.0f, 300.0f})
    {
        b3d->SetPosition(0, 0, d, DS3D_IMMEDIATE);
        // With a minimum of 2, a distance of 4 gives 0.5 and 50 gives 0.04; 300 is clamped to 100
        // and gives 0.02.
        const double expected = 2.0 / std::min(d, 100.0f);
        EXPECT_NEAR(Level(buffer).m_left / at2, expected, 0.01 * expected) << d;
    }
    // Head-relative sources ignore where the listener stands.
    b3d->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE);
    b3d->SetPosition(0, 0, 4, DS3D_IMMEDIATE);
    const double relative = Level(buffer).m_left;
    // For an ordinary source this move would raise the distance from 4 to about 68 and clearly
    // lower the level.
    m_listener->SetPosition(50, 0, 50, DS3D_IMMEDIATE);
    EXPECT_NEAR(Level(buffer).m_left, relative, 1e-6);
    b3d->Release();
    buffer->Release();
}

TEST_F(DSoundLoopback, FormatsAndDescriptionsAreChecked)
{
    WAVEFORMATEX stereo = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 4096, 0,
                         &stereo, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    // Only mono buffers can be positioned, so two channels together with the 3D flag are refused.
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer, nullptr);
    // Mono this time, so the 3D flag is acceptable and the error can only come from the format,
    // which is not PCM.
    WAVEFORMATEX bad = {3, 1, kRate, kRate * 4, 4, 32, 0};
    desc.lpwfxFormat = &bad;
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_BADFORMAT);
    desc.lpwfxFormat = &stereo;
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = 0;
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_INVALIDPARAM);
    // The same stereo format is accepted once the 3D flag is gone and the size is not zero.
    desc.dwBufferBytes = 4096;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    IDirectSound3DBuffer* b3d = nullptr;
    // The 3D interface exists only on buffers created with the 3D flag.
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3d), E_NOINTERFACE);
    void *p1, *p2;
    DWORD n1, n2;
    // A lock that wraps gives two regions.
    ASSERT_EQ(buffer->Lock(4000, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    // 4096 - 4000 leaves 96 bytes up to the end, and the other 104 of the 200 continue at offset
    // 0.
    EXPECT_EQ(n1, 96u);
    EXPECT_EQ(n2, 104u);
    EXPECT_EQ(buffer->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM); // one lock at a time
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // A lock may wrap but may not be longer than the buffer.
    EXPECT_EQ(buffer->Lock(0, 8192, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DSoundLoopback, CapabilitiesAndPropertySetsFollowTheEaxReverb)
{
    DSCAPS caps = {sizeof(DSCAPS)};
    ASSERT_EQ(m_ds->GetCaps(&caps), DS_OK);
    // Free equals the maximum because no 3D buffer has been created yet.
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 16u);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 16u);
    IDirectSoundBuffer* buffer = Tone(8000.0, 0.1, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    IKsPropertySet* set = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IKsPropertySet, (void**)&set), DS_OK);
    ULONG support = 0;
    // Each row pairs a property set with its last valid id; ids start at 0 and the loop includes
    // the last one.
    const struct
    {
        const GUID* m_set;
        ULONG m_last;
    } sets[] = {{&DSPROPSETID_EAX20_ListenerProperties, 15},
                {&DSPROPSETID_EAX20_BufferProperties, 14},
                {&DSPROPSETID_EAX30_ListenerProperties, 25},
                {&DSPROPSETID_EAX30_BufferProperties, 22}};
    for (const auto& s : sets)
    {
        for (ULONG id = 0; id <= s.m_last; ++id)
        {
            set->QuerySupport(*s.m_set, id, &support);
            // 3 is the get bit and the set bit together: each property can be both read and
            // written.
            EXPECT_EQ(support, 3u);
        }
        set->QuerySupport(*s.m_set, s.m_last + 1, &support);
        EXPECT_EQ(support, 0u);
    }
    set->QuerySupport(IID_IDirectSound, 0, &support);
    EXPECT_EQ(support, 0u);
    set->Release();
    buffer->Release();

    // A device without EFX: no hardware buffers and no EAX support.
    DirectSoundTestSetNoEfx(1);
    IDirectSound* plain = nullptr;
    ASSERT_EQ(DirectSoundCoCreate(CLSID_DirectSound, IID_IDirectSound, (void**)&plain), DS_OK);
    ASSERT_EQ(plain->Initialize(nullptr), DS_OK);
    // The switch counts when a device is initialised. It is turned off again before GetCaps, yet
    // this object still reports no hardware buffers.
    DirectSoundTestSetNoEfx(0);
    ASSERT_EQ(plain->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 0u);
    plain->Release();
    // This setting, in contrast, shows at once on the device the fixture opened earlier.
    DirectSoundTestSetHw3DBuffers(1);
    ASSERT_EQ(m_ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 1u);
    DirectSoundTestSetHw3DBuffers(-1);
}

TEST_F(DSoundLoopback, EaxOcclusionLowersHighFrequenciesMore)
{
    // Measures one tone at one occlusion, in millibels, on a fresh buffer so that no property
    // carries over. The source sits straight ahead and moves with the head, so the listener plays
    // no part.
    auto level = [&](double frequency, LONG occlusion) {
        IDirectSoundBuffer* buffer = Tone(frequency, 0.5, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
        IKsPropertySet* set = nullptr;
        buffer->QueryInterface(IID_IKsPropertySet, (void**)&set);
        IDirectSound3DBuffer* b3d = nullptr;
        buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3d);
        b3d->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE);
        b3d->SetPosition(0, 0, 1, DS3D_IMMEDIATE);
        set->Set(DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAX30BUFFER_OCCLUSION, nullptr, 0,
                 &occlusion, sizeof occlusion);
        const double result = Level(buffer).m_left;
        b3d->Release();
        set->Release();
        buffer->Release();
        return result;
    };
    // Dividing by the unoccluded level of the same tone cancels whatever else depends on frequency
    // and leaves the effect of the occlusion.
    const double low = level(200.0, -3000) / level(200.0, 0);
    const double high = level(8000.0, -3000) / level(8000.0, 0);
    EXPECT_LT(high, low * 0.6);
    EXPECT_LT(low, 1.0);
}

TEST_F(DSoundLoopback, ARingWrittenInHalvesPlaysWhatWasWritten)
{
    // Two halves of 4410 frames; each half is filled with a constant that names its pass.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    const DWORD piece = 4410 * 2;
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 2 * piece, 0, &format,
                         GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    // Writes one half of the ring with a constant sample. The lock starts on a half boundary and
    // is one half long, so it never wraps and the second region needs no data.
    auto fill = [&](int half, int pass) {
        void *p1, *p2;
        DWORD n1, n2;
        ASSERT_EQ(buffer->Lock(half * piece, piece, &p1, &n1, &p2, &n2, 0), DS_OK);
        int16_t* s = static_cast<int16_t*>(p1);
        // A constant value lets a single output sample identify its pass: pass 2 is written as
        // 3000. The roughly twenty passes of this test stay well below the 16-bit limit.
        for (DWORD i = 0; i < n1 / 2; ++i)
            s[i] = int16_t(1000 * (pass + 1));
        buffer->Unlock(p1, n1, p2, n2);
    };
    // Both halves are filled before playback starts, so the first turn has data throughout.
    fill(0, 0);
    fill(1, 1);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    int pass = 2;
    int previousHalf = 0;
    std::vector<int> heard;
    for (int frame = 0; frame < 120; ++frame)
    {
        // 735 frames are one sixtieth of a second, and six such renders play exactly one half.
        std::vector<float> out = Render(735);
        // Mono at the origin: each channel carries the sample at the centre pan (-3 dB).
        heard.push_back(int(lround(out[0] * 32768.0 / 1000.0 * M_SQRT2)));
        DWORD position = 0;
        buffer->GetCurrentPosition(&position, nullptr);
        const int half = position >= piece ? 1 : 0;
        // A half is refilled only after the cursor has left it, which leaves the time of the other
        // half, six renders, before it is heard again.
        if (half != previousHalf)
        {
            fill(previousHalf, pass++);
            previousHalf = half;
        }
    }
    // The codes heard at frame starts rise by one at each half, never repeating a stale one.
    int last = heard[0];
    for (int code : heard)
    {
        EXPECT_TRUE(code == last || code == last + 1) << last << " then " << code;
        last = code;
    }
    // 120 renders cover 20 halves, so the code should end near 20; this bound only catches a ring
    // that stopped advancing.
    EXPECT_GE(last, 10);
    EXPECT_EQ(buffer->Voice()->Underruns(), 0);
    buffer->Release();
}
