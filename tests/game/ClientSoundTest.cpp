// The client's sound playback on the real sound interface (OpenAL Soft's null and loopback
// devices) with the sound maker's files: the cache from the game start and later loads, plays by
// play id, entity sounds that follow their entities, the own shot's outdoor variant, surface
// sounds by material with their range, spacing and fading, dialog voices and their refused
// names, and the music track messages.
#include "SoundMaker.h"
#include "entity/ObjEntity.h"
#include "game/GameMessages.h"
#include "game/World.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "platform/DSound.h"
#include "render/ShaderManager.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <set>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace gametest;

namespace
{
// One rate serves the loopback device, the driver and the frequency measurement. Frame counts such
// as kRate / 10 therefore mean a tenth of a second.
constexpr int kRate = 22050;

// A mixer source that writes nothing and returns 0, so tests that render the device hear only the
// sounds they started.
int NoMixer(float*)
{
    return 0;
}

std::vector<uint8_t> Bytes(const cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// Looks a file up in the name list and returns its index there, or -1 with a recorded failure. The
// list must already have been made by SetUp.
int NameIndex(const std::string& name)
{
    // The list is searched in upper case with the folder in front: "Steps\step1.wav" becomes
    // "SOUND\STEPS\STEP1.WAV".
    std::string key = "SOUND\\" + name;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : key)
        c = char(toupper(static_cast<unsigned char>(c)));
    int index = -1;
    EXPECT_TRUE(GetSoundNameIdx(key.c_str(), &index)) << key;
    return index;
}

// The pitch soundmake gave a game sound.
double PitchOf(const std::string& name)
{
    // The pitch is looked up by the position of the name in this list, so the loop needs the index
    // and not just a match.
    const std::vector<std::string> names = soundmake::GameSoundNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return soundmake::GameSoundPitch(int(i));
    ADD_FAILURE() << name;
    return 0.0;
}

// Gives each test a real sound interface on the loopback device, the made sound files and a
// client. Messages are written, fed and parsed through Send, Load and Play. A play's effect is
// found by comparing the used slots before and after it, and Render shows what would be heard. The
// interface is also published through a global, so the order of setting up and tearing down
// matters.
class ClientSound : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ResetGameMsgCounters();
        // The files are written before the name list is created, since every later lookup by name
        // goes through that list.
        for (const tMadeFile& file : soundmake::GameSounds())
            m_home.Write(file.m_name,
                         std::vector<uint8_t>(file.m_bytes.begin(), file.m_bytes.end()));
        CreateSoundNameList();
        SetSoundMixerSource(NoMixer);
        // Loopback is chosen before the interface opens its driver, and at the same rate, so that
        // Render can pull the output by hand instead of it going to a device.
        DirectSoundSetLoopback(kRate);
        m_si = new cQVSoundInterface();
        ASSERT_EQ(m_si->Init(nullptr), 1);
        // The DirectSound driver.
        int driver = -1;
        // The loop has no break, so the last driver of kind 2 wins. If there is none, the index
        // stays -1 and the check below stops the set-up.
        for (int i = 0; i < m_si->DriverCount(); ++i)
            if (m_si->DriverKind(i) == 2)
                driver = i;
        ASSERT_GE(driver, 0);
        ASSERT_EQ(m_si->UseDriver(driver, 0, kRate), 1);
        g_soundInterface = m_si;
        m_client = new cQVClient();
    }
    void TearDown() override
    {
        // The client and the music are stopped while the sound interface still exists. The global
        // is cleared before the interface is deleted, so nothing can reach it through a stale
        // pointer.
        delete m_client;
        StopMusic();
        g_soundInterface = nullptr;
        delete m_si;
        DirectSoundSetLoopback(0);
        SetSoundMixerSource(nullptr);
        DeleteSoundNameList();
    }
    // Takes finished bytes rather than a writer, so tests can also feed a shortened message or one
    // put together from several parts.
    void Parse(const std::vector<uint8_t>& message)
    {
        FeedClient(*m_client, message);
        ASSERT_EQ(m_client->ReceiveMessage(), 1);
        m_client->ParseMessage();
    }
    // One message written by the writer.
    template <typename F> void Send(F write)
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        write(out);
        Parse(Bytes(stream));
    }
    // Builds a load record from a file name. The distance is encoded for the wire here, and a
    // negative one marks a sound without a position in the world.
    static tSoundLoadRecord Record(int cacheIndex, const std::string& name, float distance,
                                   int recordFlag = 1, uint8_t flags = 0)
    {
        return MakeSoundLoadRecord(cacheIndex, NameIndex(name), recordFlag,
                                   EncodeSoundDistance(distance), flags);
    }
    void Load(const std::vector<tSoundLoadRecord>& records)
    {
        Send(
            [&](cGameMsgWriter& out)
            {
                out.WriteU8(SvMsg_SoundList);
                // The count goes before the records, so it must equal the number written in the
                // loop below.
                WriteSoundListCount(out, uint16_t(records.size()));
                for (const tSoundLoadRecord& r : records)
                    WriteSoundLoadRecord(out, r);
            });
    }
    void Play(eGameMessageId id, const tPlaySoundMsg& m)
    {
        Send([&](cGameMsgWriter& out) { WritePlaySoundMsg(out, id, m); });
    }
    // The slots in use, and the one a play added.
    std::vector<int> Used() const
    {
        // Slot numbers are collected in ascending order, so two results can be compared directly
        // to show that nothing was added or released.
        std::vector<int> used;
        for (int i = 0; i < cSoundInterface::kMaxSlots; ++i)
            if (m_si->Slot(i))
                used.push_back(i);
        return used;
    }
    // Returns the one slot in use now that wasn't before, or -1 if there is none. A slot released
    // and reused between the two looks would not show up. More than one new slot is recorded as a
    // failure.
    int Added(const std::vector<int>& before) const
    {
        const std::vector<int> after = Used();
        int added = -1;
        for (int slot : after)
            if (std::find(before.begin(), before.end(), slot) == before.end())
            {
                EXPECT_EQ(added, -1) << "more than one sound";
                added = slot;
            }
        return added;
    }
    // The slot's file name holds the part, letter case ignored.
    bool Named(int slot, const std::string& part) const
    {
        return m_si->Slot(slot) && stristr(m_si->Slot(slot)->m_name, part.c_str());
    }
    static bool Near(const cVector3& a, const cVector3& b)
    {
        return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f;
    }
    // Expected gains are turned into decibels by the same function the client side uses, so tests
    // can be written in percent.
    int Volume(int percent) const { return Vol2DB(percent); }
    // A client entity at the position.
    int Entity(const cVector3& at)
    {
        // The entity goes into the client's own table and the slot returned serves as the entity
        // id in play messages.
        const int slot = m_client->CreateAndAddByName("test_mirrored", 0);
        EXPECT_GE(slot, 0);
        m_client->GetEntity(slot)->m_pos = at;
        return slot;
    }
    // Renders the loopback device: interleaved stereo.
    std::vector<float> Render(int frames)
    {
        // Each frame holds a left and a right sample, hence twice as many floats as frames.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(DirectSoundRenderLoopback(out.data(), frames));
        return out;
    }
    // The sum of squares over both channels: exactly 0 for pure silence, and larger the louder and
    // longer the sound is.
    static double Energy(const std::vector<float>& stereo)
    {
        double sum = 0;
        for (float x : stereo)
            sum += double(x) * x;
        return sum;
    }
    // The frequency of the left channel from its zero crossings.
    static double Frequency(const std::vector<float>& stereo)
    {
        // Steps by two to stay on the left channel and counts changes of sign. A tone crosses zero
        // twice per period, so 66 crossings in a tenth of a second give 33 periods, or 330 Hz. One
        // crossing more or less shifts that by 5 Hz, which is why the callers compare with a
        // tolerance.
        int crossings = 0;
        for (size_t i = 2; i < stereo.size(); i += 2)
            crossings += (stereo[i - 2] < 0.0f) != (stereo[i] < 0.0f);
        return double(crossings) / 2.0 / (double(stereo.size() / 2) / kRate);
    }

    cGameHome m_home;
    cQVSoundInterface* m_si = nullptr;
    cQVClient* m_client = nullptr;
};
} // namespace

TEST_F(ClientSound, TheGameStartListFillsTheCacheAndAFailedRecordFailsTheStart)
{
    // Collects log lines from here on, so it must exist before the messages are parsed.
    cLogLines log;
    cByteStream stream;
    cGameMsgWriter out(stream);
    WriteGameStartHead(out, "small", 2, 255, 1);
    // The four records differ on purpose: a shot with an outdoor form, a shot without one, a step
    // with record flag 0, and a voice with a negative distance.
    const std::vector<tSoundLoadRecord> records = {
        Record(3, "Weapons\\p1_s.wav", 1.0f, 1, 7), Record(4, "Weapons\\smgs_f.wav", 2.0f),
        Record(5, "Steps\\step1.wav", 5.0f, 0), Record(6, "Voice\\demo_brief.wav", -1.0f)};
    WriteSoundListCount(out, uint16_t(records.size()));
    for (const tSoundLoadRecord& r : records)
        WriteSoundLoadRecord(out, r);
    WriteGameStartTail(out, nullptr, 0, nullptr, 0, nullptr);
    // The message is only expected while the client waits for the game to start. The state is set
    // again before each later try because the earlier one changed it.
    m_client->SetState(Client_WaitForGameToStart);
    Parse(Bytes(stream));
    EXPECT_EQ(m_client->GetClientState(), Client_StartingGame);

    const tClientSoundEntry& shot = m_client->GetSoundEntry(3);
    ASSERT_NE(shot.m_sound, -1);
    EXPECT_STREQ(shot.m_path, "SOUND\\WEAPONS\\P1_S.WAV");
    EXPECT_EQ(shot.m_loadFlags, 7);
    EXPECT_EQ(shot.m_shootSound, 1);
    ASSERT_NE(shot.m_variant, -1);
    EXPECT_STRCASEEQ(m_si->Slot(shot.m_variant)->m_name, "Sound\\Weapons\\p1_r.wav");
    EXPECT_FLOAT_EQ(m_si->Slot(shot.m_sound)->m_minDistance, 1.0f);
    // A sound with distance 1 is cut off at 300 units. The step from LateLoadsAndPlaysByPlayId
    // with distance 2 gets 40 instead, so the far limit is not a fixed multiple of the near one.
    EXPECT_FLOAT_EQ(m_si->Slot(shot.m_sound)->m_maxDistance, 300.0f);
    EXPECT_EQ(m_si->Slot(shot.m_sound)->m_roomLevel, Volume(50)); // trunc(1 x 20 + 30)
    // A shot without a variant file, a step (far: the full environment factor), a voice.
    EXPECT_EQ(m_client->GetSoundEntry(4).m_shootSound, 1);
    EXPECT_EQ(m_client->GetSoundEntry(4).m_variant, -1);
    EXPECT_EQ(m_client->GetSoundEntry(5).m_shootSound, 0);
    EXPECT_EQ(m_client->GetSoundEntry(5).m_recordFlag, 0);
    EXPECT_EQ(m_si->Slot(m_client->GetSoundEntry(5).m_sound)->m_roomLevel, 1000);
    // The voice was sent with distance -1, so it is loaded without 3D placement and its entry
    // keeps the negative distance.
    EXPECT_EQ(m_si->Slot(m_client->GetSoundEntry(6).m_sound)->m_is3D, 0);
    EXPECT_LT(m_client->GetSoundEntry(6).m_minDistance, 0.0f);

    // A record naming no listed file fails the start after loading the rest; one beyond the
    // cache too.
    for (const tSoundLoadRecord& bad :
         {MakeSoundLoadRecord(7, 2000, 1, 10, 0), Record(600, "Steps\\step1.wav", 1.0f)})
    {
        cByteStream again;
        cGameMsgWriter w(again);
        WriteGameStartHead(w, "small", 2, 255, 1);
        WriteSoundListCount(w, 2);
        // The bad record comes first and a good one follows, so a filled entry 8 proves that
        // loading went on past the failure.
        WriteSoundLoadRecord(w, bad);
        WriteSoundLoadRecord(w, Record(8, "Steps\\step1.wav", 1.0f));
        WriteGameStartTail(w, nullptr, 0, nullptr, 0, nullptr);
        m_client->SetState(Client_WaitForGameToStart);
        Parse(Bytes(again));
        EXPECT_NE(m_client->GetClientState(), Client_StartingGame);
        EXPECT_NE(m_client->GetSoundEntry(8).m_sound, -1);
    }
    EXPECT_TRUE(log.Has("Client: could not find sound name with index 2000\n"));
    // 600 keeps its low 11 bits on the wire: beyond the 512 entries.
    EXPECT_TRUE(log.Has("Client: sound cache index 600 out of range\n"));
    // Entry 3 was filled by the first start and isn't in the later lists.
    EXPECT_EQ(m_client->GetSoundEntry(3).m_sound, -1); // the start emptied the cache
}

TEST_F(ClientSound, LateLoadsAndPlaysByPlayId)
{
    cLogLines log;
    Load({Record(10, "Hits\\Other1.wav", 2.0f), Record(11, "Steps\\step1.wav", -1.0f)});
    ASSERT_NE(m_client->GetSoundEntry(10).m_sound, -1);
    ASSERT_NE(m_client->GetSoundEntry(11).m_sound, -1);
    Send([&](cGameMsgWriter& out)
         { WriteLoadSoundMsg(out, Record(600, "Hits\\Other2.wav", 1.0f)); });
    EXPECT_TRUE(log.Has("Client: sound cache index 600 out of range\n"));
    EXPECT_EQ(m_client->GetSoundCounters().m_badCacheIndex, 1);

    std::vector<int> before = Used();
    Play(SvMsg_PlaySound, {10, 777, 0, cVector3(1, 2, 3), 80, 1});
    const int played = Added(before);
    ASSERT_GE(played, 0);
    // The reference stays usable only while the slot is in use. Below, the slot is released by the
    // stop, and from then on only the slot lookup is checked.
    const tSoundSlot& s = *m_si->Slot(played);
    EXPECT_EQ(s.m_userId, 777);
    EXPECT_EQ(s.m_disposable, 1);
    EXPECT_EQ(s.m_cull, 1);
    EXPECT_EQ(s.m_timeLimited, 1);
    EXPECT_EQ(s.m_volume, Volume(80));
    EXPECT_EQ(s.m_loop, 1);
    EXPECT_FLOAT_EQ(s.m_minDistance, 2.0f);
    EXPECT_FLOAT_EQ(s.m_maxDistance, 40.0f);
    EXPECT_TRUE(Near(s.m_position, cVector3(1, 2, 3)));
    // The play only marks the sound for starting. It isn't started within the parse itself.
    EXPECT_NE(s.m_flags & SLOT_START_PENDING, 0);

    Send(
        [&](cGameMsgWriter& out) {
            WriteSoundChangeMsg(out, SvMsg_SetSoundPosGain, {777, cVector3(4, 5, 6), 30});
        });
    EXPECT_EQ(s.m_volume, Volume(30));
    EXPECT_TRUE(Near(s.m_position, cVector3(4, 5, 6)));
    // Ending the loop leaves the slot in place so the sound can play out, whereas the plain stop
    // after it releases the slot at once.
    Send([&](cGameMsgWriter& out) { WritePlayIdMsg(out, SvMsg_StopLoopingSound, 777); });
    EXPECT_EQ(s.m_loop, 0);
    Send([&](cGameMsgWriter& out) { WritePlayIdMsg(out, SvMsg_StopSound, 777); });
    EXPECT_EQ(m_si->Slot(played), nullptr); // disposable: released by the stop

    // Unusable indices, a non-finite position, and the pause play nothing.
    before = Used();
    // Entry 600 is beyond the cache, entry 12 was never loaded, and entry 10 is good, so the last
    // two plays fail only for their position and the pause.
    Play(SvMsg_PlaySound, {600, 1, 0, cVector3(0, 0, 0), 50, 0});
    Play(SvMsg_PlaySound, {12, 2, 0, cVector3(0, 0, 0), 50, 0});
    Play(SvMsg_PlaySoundWithEnt, {12, 3, 0, cVector3(0, 0, 0), 50, 0});
    Play(SvMsg_PlaySound, {10, 4, 0, cVector3(NAN, 0, 0), 50, 0});
    tClientTestAccess::SetPaused(*m_client, 1);
    Play(SvMsg_PlaySound, {10, 5, 0, cVector3(0, 0, 0), 50, 0});
    tClientTestAccess::SetPaused(*m_client, 0);
    EXPECT_EQ(Used(), before);
    // One count comes from the late load of record 600 and one from the play of entry 600.
    EXPECT_EQ(m_client->GetSoundCounters().m_badCacheIndex, 2);
    // Entry 12 was tried through both play messages, hence two. The bad position and the paused
    // play add to neither counter.
    EXPECT_EQ(m_client->GetSoundCounters().m_emptyEntry, 2);
}

TEST_F(ClientSound, AnEntitySoundFollowsItsEntityUntilTheEntityGoes)
{
    // The last argument gives the sound load flags of 2, which return below as part of its
    // priority.
    Load({Record(20, "Steps\\step1.wav", 1.0f, 1, 2)});
    const int walker = Entity(cVector3(10, 0, 5));
    std::vector<int> before = Used();
    // Gain byte 150: gain 49 at the feet.
    Play(SvMsg_PlaySoundWithEnt, {20, 900, uint16_t(walker), cVector3(0, 0, 0), 150, 0});
    // The new slot is kept so the same sound can be watched while its entity moves.
    const int step = Added(before);
    ASSERT_GE(step, 0);
    EXPECT_EQ(m_si->Slot(step)->m_volume, Volume(49));
    EXPECT_EQ(m_si->Slot(step)->m_headRelative, 0);
    // A gain byte above 100 places the sound near the feet, 0.2 above the entity's position. The
    // 0.2 is applied again after each move.
    EXPECT_TRUE(Near(m_si->Slot(step)->m_position, cVector3(10, 0.2f, 5)));
    EXPECT_EQ(m_client->GetEntitySound(0).m_inUse, 1);
    m_client->GetEntity(walker)->m_pos = cVector3(11, 1, 5);
    // The parse places the sound only once. Following the entity is the work of this refresh,
    // which has to run after the entity has moved.
    m_client->ClRefreshSound(0.016f);
    EXPECT_TRUE(Near(m_si->Slot(step)->m_position, cVector3(11, 1.2f, 5)));
    // Another entity in the same slot is not the walker.
    cObjEntity* other = m_client->CreateEntity("test_mirrored", 0);
    ASSERT_NE(other, nullptr);
    other->m_pos = cVector3(50, 0, 0);
    // The id now leads to a different object. Following by id alone would carry the step over to
    // (50, 0, 0), so the tracking must notice the change and end.
    m_client->Set(walker, other);
    m_client->ClRefreshSound(0.016f);
    EXPECT_EQ(m_client->GetEntitySound(0).m_inUse, 0);
    // The sound isn't stopped when its entity is gone. It stays at the last place it was given.
    EXPECT_TRUE(Near(m_si->Slot(step)->m_position, cVector3(11, 1.2f, 5)));

    // At head height with a gain up to 100; the local player's own sound sits at the listener.
    Send(
        [&](cGameMsgWriter& out)
        {
            // Tells the client which entity is the local player, which is what turns the next play
            // into an own sound.
            out.WriteU8(SvMsg_PlayerEntity);
            out.WriteI32(walker);
        });
    before = Used();
    Play(SvMsg_PlaySoundWithEnt, {20, 901, uint16_t(walker), cVector3(0, 0, 0), 100, 0});
    const int own = Added(before);
    ASSERT_GE(own, 0);
    EXPECT_EQ(m_si->Slot(own)->m_headRelative, 1);
    // The own sound ranks 3 above the priority of 2 that its load record gave it.
    EXPECT_EQ(m_si->Slot(own)->m_priority, 2 + 3);
    EXPECT_TRUE(Near(m_si->Slot(own)->m_position, cVector3(0, 0, 1)));
    EXPECT_EQ(m_client->GetEntitySound(0).m_inUse, 0); // nothing to follow
    // An entity id the client does not have: the message's position, not followed.
    before = Used();
    // Entity 700 doesn't exist here, so the position in the message, ignored for known entities,
    // is used as the fallback.
    Play(SvMsg_PlaySoundWithEnt, {20, 902, 700, cVector3(7, 8, 9), 100, 0});
    const int loose = Added(before);
    ASSERT_GE(loose, 0);
    EXPECT_TRUE(Near(m_si->Slot(loose)->m_position, cVector3(7, 8, 9)));
    EXPECT_EQ(m_client->GetEntitySound(0).m_inUse, 0);
}

TEST_F(ClientSound, TheOwnShotOutdoorsPlaysTheOutdoorFileAndIsHeard)
{
    ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    ASSERT_EQ(WorldLoadMap("small"), 1);
    ASSERT_NE(g_world, nullptr);
    Load({Record(30, "Weapons\\p1_s.wav", 1.0f), Record(31, "Weapons\\ara_s.wav", 1.0f)});
    const int me = Entity(cVector3(1, 0, 1));
    const int someone = Entity(cVector3(2, 0, 1));
    Send(
        [&](cGameMsgWriter& out)
        {
            out.WriteU8(SvMsg_PlayerEntity);
            out.WriteI32(me);
        });
    // A point of the level inside a leaf of a zone.
    cVector3 listener(0, 0, 0);
    // Tries each leaf's centre as a listening point until one fits. The sound's outdoor state
    // belongs to a zone, so a leaf without a zone is no use.
    for (int leaf = 0; leaf < g_world->m_leafCount; ++leaf)
    {
        const tAABB& b = g_world->m_leaves[leaf].m_bounds;
        const cVector3 middle((b.m_min.x + b.m_max.x) / 2, (b.m_min.y + b.m_max.y) / 2,
                              (b.m_min.z + b.m_max.z) / 2);
        // The centre of a leaf's box need not lie in that leaf, so the point is looked up in the
        // tree before it is accepted.
        if (g_world->m_leaves[leaf].m_zone >= 0 && g_world->GetLeaf(middle) == leaf)
        {
            listener = middle;
            break;
        }
    }
    // Puts the listener at the point found. The outdoor choice tested below depends on the zone
    // the listener is in.
    m_si->Set(27, &listener);
    const int zone = g_world->m_leaves[g_world->GetLeaf(listener)].m_zone;
    ASSERT_GE(zone, 0);

    // Plays a cached sound for an entity and returns the file that ended up in the new slot, in
    // upper case. If nothing was added, the result is empty and matches no expected name.
    auto playedName = [&](int cache, int entity)
    {
        const std::vector<int> before = Used();
        Play(SvMsg_PlaySoundWithEnt, {uint16_t(cache), 5, uint16_t(entity), listener, 100, 0});
        const int slot = Added(before);
        std::string name = slot >= 0 ? m_si->Slot(slot)->m_name : "";
        for (char& c : name)
            c = char(toupper(static_cast<unsigned char>(c)));
        return name;
    };
    EXPECT_EQ(playedName(30, me), "SOUND\\WEAPONS\\P1_S.WAV"); // indoors
    // Marks just the listener's zone as outdoor, for example with "Outdoor(3)" for zone 3. The
    // text is passed with its length.
    m_si->RunEnvText(("Outdoor(" + std::to_string(zone) + ")").c_str(),
                     strlen(("Outdoor(" + std::to_string(zone) + ")").c_str()));
    ASSERT_NE(m_si->IsOutdoor(zone), 0);
    // Outdoors, another entity's shot still plays the indoor file, so the variant is tied to the
    // local player and not to the zone alone.
    EXPECT_EQ(playedName(31, someone), "SOUND\\WEAPONS\\ARA_S.WAV");
    // Stops the earlier shots and renders a tenth of a second, so their remains don't mix into the
    // tone measured next.
    m_si->Stop();
    Render(kRate / 10);
    EXPECT_EQ(playedName(30, me), "SOUND\\WEAPONS\\P1_R.WAV");
    // The render: the outdoor file's tone, not the indoor one's.
    m_si->Refresh3d();
    const std::vector<float> heard = Render(kRate / 10);
    // Checked first because the frequency of silence would be meaningless.
    ASSERT_GT(Energy(heard), 1.0);
    const double f = Frequency(heard);
    EXPECT_NEAR(f, PitchOf("Weapons\\p1_r.wav"), 30.0);
    // The measurement may be off by 30 Hz, so the indoor pitch has to be more than 45 Hz away for
    // the two files to be told apart.
    EXPECT_GT(fabs(f - PitchOf("Weapons\\p1_s.wav")), 45.0);
    // Once it has ended, silence.
    Render(kRate / 5);
    m_si->Refresh3d();
    EXPECT_EQ(Energy(Render(kRate / 10)), 0.0);
    WorldUnLoadMap();
}

TEST_F(ClientSound, SurfaceSoundsByMaterialWithRangeSpacingAndFade)
{
    cShaderManager* saved = shaderManager;
    // The client reads the materials of the loaded shaders through this global, so a manager
    // holding just the test's shaders takes its place for the load.
    shaderManager = new cShaderManager();
    shaderManager->LoadTextures(0);
    // Level shaders of the types 0, 1 and 2; a mesh shader of type 3 does not count.
    for (int type : {0, 1, 2})
        ASSERT_EQ(
            shaderManager->ExecuteBuffer(("function m" + std::to_string(type) +
                                          "() BeginShader() BufferType(SHADER_BSP) Material(" +
                                          std::to_string(type) + ") EndShader() end")
                                             .c_str()),
            1);
    ASSERT_EQ(
        shaderManager->ExecuteBuffer(
            "function mesh3() BeginShader() BufferType(SHADER_MESH) Material(3) EndShader() end"),
        1);
    shaderManager->BeginShadersLoad();
    for (const char* name : {"m0", "m1", "m2", "mesh3"})
        ASSERT_GE(shaderManager->LoadShader(name), 0) << name;
    shaderManager->EndShadersLoad();
    // The material sets are chosen here from the level shaders and kept by the client, so the
    // temporary manager can be deleted straight after.
    m_client->clLoadMaterialSounds();
    delete shaderManager;
    shaderManager = saved;

    for (int set : {MSET_OTHER_HITS, MSET_WOOD_HITS, MSET_CONCRETE_HITS, MSET_WATER_HITS,
                    MSET_WOOD_SHELLS, MSET_CONCRETE_SHELLS, MSET_FLESH_HITS, MSET_WATER_ROLLOVER,
                    MSET_BREAK_GLASS, MSET_ELECTRIC})
        EXPECT_GT(m_si->SetCount(m_client->GetMaterialSoundSet(set)), 0) << set;
    // No level shader has these materials, so their sets were never made and read -1. The glass
    // set stays empty even though a mesh shader has type 3.
    for (int set : {MSET_GLASS_HITS, MSET_THIN_METAL_HITS, MSET_HEAVY_METAL_HITS, MSET_GROUND_HITS})
        EXPECT_EQ(m_client->GetMaterialSoundSet(set), -1) << set;
    EXPECT_EQ(m_si->SetCount(m_client->GetMaterialSoundSet(MSET_WOOD_HITS)), 4);

    const cVector3 origin(0, 0, 0);
    m_si->Set(27, &origin);
    struct tCase
    {
        int m_type;
        float m_distance;
        int m_gain; // -1: nothing plays
        const char* m_file;
    };
    // Wood is heard up to 3 units, and at 2.5 the gain has dropped to half. The type 0 rows fit a
    // base gain of 50 that fades between 8 and 12: still 50 at 7, half of that at 10, and 0 at 12.
    // At exactly 12 a sound still plays with gain 0, while at 12.1 none is made.
    const tCase cases[] = {
        {1, 2.5f, 50, "HITS\\WOOD"},
        {1, 1.0f, 100, "HITS\\WOOD"},
        {1, 3.1f, -1, nullptr},
        {14, 1.0f, -1, nullptr},
        {0, 7.0f, 50, "HITS\\OTHER"},
        {0, 10.0f, 25, "HITS\\OTHER"},
        {0, 12.0f, 0, "HITS\\OTHER"},
        {0, 12.1f, -1, nullptr},
        {12, 1.0f, 100, "HITS\\CONCRETE"},
        {31, 1.0f, 100, "HITS\\FLESH"},
        {3, 1.0f, -1, nullptr}, // glass hits: no glass in the level, no set
    };
    for (const tCase& c : cases)
    {
        // Moves the clock on a full second so that the spacing between impacts can't swallow the
        // next case.
        m_client->m_timeSinceGameStart += 1.0f;
        const std::vector<int> before = Used();
        // The third argument is a direction of length 2. The sound is expected 0.05 above the hit,
        // so the direction is brought to unit length before the offset is applied.
        m_client->ClPlayHitSound(c.m_type, cVector3(c.m_distance, 0, 0), cVector3(0, 2, 0));
        const std::vector<int> after = Used();
        if (c.m_gain < 0)
        {
            // Comparing whole lists shows that no slot was taken or released. Added alone would
            // not show a release.
            EXPECT_EQ(after, before) << c.m_type << " at " << c.m_distance;
            continue;
        }
        const int slot = Added(before);
        ASSERT_GE(slot, 0) << c.m_type << " at " << c.m_distance;
        EXPECT_EQ(m_si->Slot(slot)->m_volume, Volume(c.m_gain))
            << c.m_type << " at " << c.m_distance;
        EXPECT_TRUE(Near(m_si->Slot(slot)->m_position, cVector3(c.m_distance, 0.05f, 0)));
        EXPECT_TRUE(Named(slot, c.m_file)) << m_si->Slot(slot)->m_name;
    }
    // Two impacts 0.05 s apart: one sound.
    m_client->m_timeSinceGameStart += 1.0f;
    std::vector<int> before = Used();
    m_client->ClPlayHitSound(2, cVector3(1, 0, 0), cVector3(0, 0, 0));
    m_client->m_timeSinceGameStart += 0.05f;
    // The same impact 0.05 s later is dropped and counted. The direction is zero here, which must
    // not stop the first of the two from playing.
    m_client->ClPlayHitSound(2, cVector3(1, 0, 0), cVector3(0, 0, 0));
    EXPECT_EQ(Used().size(), before.size() + 1);
    EXPECT_EQ(m_client->GetSoundCounters().m_hitsThrottled, 1);

    // Casings: wood on type 1, concrete otherwise, none on 16 or beyond 12 units, fading after 8.
    before = Used();
    m_client->ClPlayShellSound(1, cVector3(10, 0, 0));
    int slot = Added(before);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Named(slot, "Shells\\wood_"));
    // At 10 units the casing is halfway through its fade from 8 to 12, hence half the gain.
    EXPECT_EQ(m_si->Slot(slot)->m_volume, Volume(50));
    before = Used();
    m_client->ClPlayShellSound(5, cVector3(0, 1, 0));
    slot = Added(before);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Named(slot, "Shells\\concrete_"));
    before = Used();
    m_client->ClPlayShellSound(16, cVector3(0, 1, 0));
    m_client->ClPlayShellSound(1, cVector3(12.5f, 0, 0));
    EXPECT_EQ(Used(), before);
}

TEST_F(ClientSound, DialogVoicesPlayAlsoWhilePausedAndStayInsideTheData)
{
    cLogLines log;
    const cVector3 at(1, 2, 3);
    // Voices ignore the pause, unlike the ordinary plays, which are dropped while it is set.
    tClientTestAccess::SetPaused(*m_client, 1);
    // Without its last three bytes: distance 1.0, flags 255, gain 100.
    {
        cByteStream stream;
        cGameMsgWriter out(stream);
        WritePlayDialogMsg(out, "Sound\\Voice\\demo_brief.wav", 42, 700, at, 0, 0, 0);
        std::vector<uint8_t> message = Bytes(stream);
        // Cuts the optional tail off the finished message, which is why Parse is called with the
        // bytes instead of Send with a writer. The reader has to use its defaults and not run past
        // the end.
        message.erase(message.end() - 3, message.end());
        const std::vector<int> before = Used();
        Parse(message);
        const int slot = Added(before);
        ASSERT_GE(slot, 0);
        const tSoundSlot& s = *m_si->Slot(slot);
        EXPECT_EQ(s.m_userId, 42);
        EXPECT_FLOAT_EQ(s.m_minDistance, 1.0f);
        EXPECT_FLOAT_EQ(s.m_maxDistance, 300.0f);
        EXPECT_EQ(s.m_volume, Volume(100));
        EXPECT_EQ(s.m_priority, 255);
        EXPECT_NE(s.m_flags & SLOT_START_PENDING, 0);
        EXPECT_TRUE(Near(s.m_position, at));
    }
    tClientTestAccess::SetPaused(*m_client, 0);
    // Covers climbing out with either slash, also after a valid folder, then absolute paths, a
    // drive letter and the empty name. The seven names account for the seven refusals counted
    // below.
    for (const char* name : {"..\\..\\x.wav", "Sound\\..\\..\\x.wav", "\\etc\\x.wav", "/etc/x.wav",
                             "C:x.wav", "Sound/../x.wav", ""})
    {
        const std::vector<int> before = Used();
        Send([&](cGameMsgWriter& out) { WritePlayDialogMsg(out, name, 43, 0, at, 10, 0, 100); });
        EXPECT_EQ(Used(), before) << name;
        EXPECT_EQ(IsSafeSoundFileName(name), 0) << name;
    }
    EXPECT_EQ(m_client->GetSoundCounters().m_refusedName, 7);
    EXPECT_EQ(log.Count("Client: refused sound file name\n"), 7);
    // The longest accepted name is 259 characters, which with its terminator fills 260 bytes.
    EXPECT_EQ(IsSafeSoundFileName(std::string(259, 'a').c_str()), 1);
    EXPECT_EQ(IsSafeSoundFileName(std::string(260, 'a').c_str()), 0);
    // Dots are refused only where a path part is exactly "..", so names that merely contain them
    // are still accepted.
    EXPECT_EQ(IsSafeSoundFileName("Sound\\a..b\\...wav"), 1);
}

TEST_F(ClientSound, MusicTracksStartAndStopByPlayId)
{
    const cVector3 origin(0, 0, 0);
    m_si->Set(27, &origin);
    Send([&](cGameMsgWriter& out) { WriteMusicTrackMsg(out, {1, 300, 0}); });
    // A copy of the slot's state at this moment. Later checks call GetMusicSlot again to see what
    // changed.
    const tMusicSlotInfo first = GetMusicSlot(0);
    ASSERT_EQ(first.m_occupied, 1);
    ASSERT_NE(first.m_sound, -1);
    EXPECT_STREQ(m_si->Slot(first.m_sound)->m_name, "Music\\1.wav");
    EXPECT_EQ(m_si->GetById(300), first.m_sound);
    const std::vector<float> heard = Render(kRate / 10);
    // The first track is a 330 Hz tone. The tolerance of 15 covers the coarse steps of counting
    // crossings over a tenth of a second.
    EXPECT_NEAR(Frequency(heard), 330.0, 15.0);
    // The second track takes the next slot while the first is still fading, so both are occupied
    // for a time and each can be stopped by its own play id.
    Send([&](cGameMsgWriter& out) { WriteMusicTrackMsg(out, {2, 301, 1}); });
    EXPECT_EQ(GetMusicSlot(0).m_state, 2); // fading out
    EXPECT_EQ(GetMusicSlot(1).m_occupied, 1);
    Send([&](cGameMsgWriter& out) { WritePlayIdMsg(out, SvMsg_StopMusicTrack, 300); });
    EXPECT_EQ(GetMusicSlot(0).m_occupied, 0);
    Send([&](cGameMsgWriter& out) { WritePlayIdMsg(out, SvMsg_StopLoopingMusicTrack, 301); });
    EXPECT_EQ(GetMusicSlot(1).m_occupied, 0);
    // The music slot is given up, but the sound can still be found by its play id. Only its
    // looping is off, so it ends by itself.
    EXPECT_EQ(m_si->Slot(m_si->GetById(301))->m_streamLoop, 0);
}

// Outdoors the client plays a shot's "_r" form when the data has it; the demo data has one for
// every sound that has such a form, so no weapon logs a missing file on the demo level.
TEST(ClientSoundData, EveryDemoShotHasItsOutdoorForm)
{
    // All made names go into one set with the folder each kind lives in, so a variant can be
    // looked up whichever list it came from.
    std::set<std::string> made;
    for (const std::string& name : soundmake::WeaponSoundNames())
        made.insert("Sound\\W\\" + name);
    for (const std::string& name : soundmake::ExplosiveSoundNames())
        made.insert("Sound\\" + name);
    for (const std::string& name : soundmake::GameSoundNames())
        made.insert("Sound\\" + name);
    int forms = 0;
    for (const std::string& name : made)
    {
        char variant[256];
        // Skips names that have no outdoor form and those whose form is the name itself. The
        // comparison with the std::string is by content, not by address.
        if (!GetVariant(name.c_str(), variant, sizeof variant) || made.count(name) == 0 ||
            variant == name)
            continue;
        ++forms;
        EXPECT_TRUE(made.count(variant)) << name << " has no " << variant;
    }
    // Guards against an empty pass: if no name had an outdoor form, the loop would check nothing
    // and still succeed.
    EXPECT_GE(forms, 15);
}
