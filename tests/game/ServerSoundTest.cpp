// The server's sound cache, play ids, music rotation and heard sounds: registration by path with
// reference counts, the refusals of unusable indices, the play-id wrap, the late-sound list of a
// loading client, event ageing and hearing, and the track rotation.
#include "LevelBuilder.h"
#include "game/GameMessages.h"
#include "game/WorldLists.h"
#include "game/client/QVClient.h"
#include "game/server/QVServer.h"
#include "support/GameTestSupport.h"
#include "world/bsp/BspTree.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace gametest;

namespace
{
// Filled by KeepList and read by the test afterwards. They are globals because the handler is a
// plain function given as a template argument and can carry no state of its own. A test resets
// g_lists itself before it counts.
std::vector<tSoundLoadRecord> g_list;
int g_lists = 0;
int KeepList(cQVClient& c)
{
    // The handler must read the count and each record in full, since PARSE_NEXT carries on with
    // whatever follows in the same stream. A record that fails to read is left out, so the size of
    // g_list gives it away.
    ++g_lists;
    g_list.clear();
    const int count = ReadSoundListCount(c.Reader());
    for (int i = 0; i < count; ++i)
    {
        tSoundLoadRecord r;
        if (ReadSoundLoadRecord(c.Reader(), &r))
            g_list.push_back(r);
    }
    return cQVClient::PARSE_NEXT;
}

class ServerSound : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        // Four bytes are enough content here: the tests need the files to be found by path, not to
        // be playable.
        for (const char* name : {"Sound\\hit1.wav", "Sound\\a.wav", "Sound\\b.wav", "Sound\\c.wav",
                                 "Sound\\Steps\\step1.wav"})
            m_home.Write(name, {'R', 'I', 'F', 'F'});
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
    }
    int Start(cGameHarness& h)
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void and this one returns the client's index. A failed start is therefore reported, but
        // the test goes on.
        EXPECT_TRUE(h.Listen(8, nullptr, 0));
        EXPECT_EQ(h.m_server.StartGame("small"), 1);
        CreateSoundNameList();
        const int c = h.AddClient("Pell", nullptr);
        EXPECT_TRUE(
            h.FramesUntil([&] { return h.Client(c).GetClientState() == Client_GameStarted; }, 200));
        for (int i = 0; i < 5; ++i)
            h.Frame();
        return c;
    }
    cGameHome m_home;
};
} // namespace

TEST_F(ServerSound, CacheByPathWithReferenceCounts)
{
    cGameHarness h(false);
    Start(h);
    cQVServer& s = h.m_server;
    const uint16_t first = s.svLoadSound("hit1.wav", 1, 9.95f, 0);
    ASSERT_NE(first, 0xFFFF);
    // Taken between the two loads, so that the second load's message can be found in the broadcast
    // stream: its id byte is at this offset and its record right after it.
    const int before = s.GetBroadcastStream().GetLength();
    // The bare name and the one with its folder lead to the same entry, so the second load returns
    // the same index and raises the count to 2 instead of taking a new slot.
    EXPECT_EQ(s.svLoadSound("Sound\\hit1.wav", 2, 50.0f, 1), first);
    EXPECT_EQ(s.GetSoundEntry(first).m_refCount, 2);
    // The resend carries this call's values; the entry keeps its own.
    ASSERT_EQ(s.GetBroadcastStream().GetLength(), before + kMsgSizeLoadSound);
    tSoundLoadRecord sent;
    // Skips the id byte and copies the four bytes of the packed record. memcpy is used since that
    // position need not be aligned for a 32-bit read.
    memcpy(&sent.m_bits, s.GetBroadcastStream().GetBuffer() + before + 1, 4);
    EXPECT_EQ(SoundRecordCacheIndex(sent), first);
    EXPECT_EQ(SoundRecordDistanceByte(sent), EncodeSoundDistance(50.0f));
    EXPECT_EQ(SoundRecordFlag(sent), 1);
    EXPECT_FLOAT_EQ(s.GetSoundEntry(first).m_minDistance, 9.95f);
    {
        cLogLines log;
        // 0xFFFF is the result for a sound that could not be registered, here for a file that does
        // not exist and below for a null name.
        EXPECT_EQ(s.svLoadSound("missing.wav", 0, 1, 0), 0xFFFF);
        EXPECT_TRUE(log.Has("Could not find file 'SOUND\\MISSING.WAV'"));
    }
    EXPECT_EQ(s.svLoadSound(nullptr, 0, 1, 0), 0xFFFF);

    // Plays: unusable indices refuse, ids wrap above 64000 to 0.
    EXPECT_EQ(s.SvSendPlaySound(600, cVector3(0, 0, 0), 50, 0, 1), -1);
    // Both overloads are tried, the second of which takes an extra number after the sound index.
    // An index is refused below 0 and at 600, as the cache holds 0 to 511; the extra number is
    // refused at -1, even with a good index.
    EXPECT_EQ(s.SvSendPlaySound(-3, cVector3(0, 0, 0), 50, 0, 1), -1);
    EXPECT_EQ(s.SvSendPlaySound(-3, 4, cVector3(0, 0, 0), 50, 0, 1), -1);
    EXPECT_EQ(s.SvSendPlaySound(600, 4, cVector3(0, 0, 0), 50, 0, 1), -1);
    EXPECT_EQ(s.SvSendPlaySound(first, -1, cVector3(0, 0, 0), 50, 0, 1), -1);
    // 64000 is the last id in use. The next play steps past it and gets 0, and the one after gets
    // 1.
    s.SetPlayIdCounter(64000);
    EXPECT_EQ(s.SvSendPlaySound(first, cVector3(0, 0, 0), 50, 0, 1), 0);
    EXPECT_EQ(s.SvSendPlaySound(first, 4, cVector3(0, 0, 0), 50, 0, 1), 1);
    // Ids outside 0 to 64000 must write nothing, so the length stays put over all three calls. The
    // stop of id 1, which a play above returned, then adds exactly one play-id message.
    const int length = s.GetBroadcastStream().GetLength();
    s.svStopSound(64001);
    s.svStopSound(-1);
    s.svSetSoundGain(70000, 3);
    EXPECT_EQ(s.GetBroadcastStream().GetLength(), length);
    s.svStopSound(1);
    EXPECT_EQ(s.GetBroadcastStream().GetLength(), length + kMsgSizePlayId);

    // Releases: the last one frees the entry and tells the clients.
    s.SvReleaseSound(first);
    // Two loads mean two references, so the first release leaves the entry in use and only the
    // second frees it. After that its index is refused like any other unusable one.
    EXPECT_EQ(s.GetSoundEntry(first).m_inUse, 1);
    s.SvReleaseSound(first);
    EXPECT_EQ(s.GetSoundEntry(first).m_inUse, 0);
    EXPECT_EQ(s.SvSendPlaySound(first, cVector3(0, 0, 0), 50, 0, 1), -1);
    // Releasing a free entry, a negative index or one far past the cache must simply return; there
    // is no result to compare.
    s.SvReleaseSound(first);
    s.SvReleaseSound(-1);
    s.SvReleaseSound(4000);
}

TEST_F(ServerSound, LoadingClientGetsExactlyItsLateSounds)
{
    cGameHarness h(false);
    const int c = Start(h);
    cQVServer& s = h.m_server;
    const int id = s.GetClientId(0);
    ClientInfo* info = s.GetClientInfo(id);
    // Puts the joined client back into the loading state by hand, so that the sounds loaded from
    // here on are noted in its pending list.
    info->m_state = ClientInfo_GameStarting;
    const uint16_t a = s.svLoadSound("a.wav", 0, 2, 0);
    const uint16_t b = s.svLoadSound("b.wav", 0, -1, 1);
    const uint16_t again = s.svLoadSound("a.wav", 0, 2, 0);
    const uint16_t cc = s.svLoadSound("c.wav", 3, 200, 0);
    EXPECT_EQ(again, a);
    // Four loads but three pending sounds: the second load of a.wav finds the index already noted
    // and adds nothing.
    EXPECT_EQ(info->m_pendingSoundCount, 3);
    g_lists = 0;
    h.Client(c).SetMessageHandler(SvMsg_SoundList, cQVClient::Entry<KeepList>);
    // Sending empties the pending list. The call with the unknown id 4242 must not produce a list
    // for anyone, which the single list counted below confirms.
    s.SvSendCachedSounds2Client(id);
    EXPECT_EQ(info->m_pendingSoundCount, 0);
    s.SvSendCachedSounds2Client(4242);
    info->m_state = ClientInfo_GameStarted;
    h.Frame();
    ASSERT_EQ(g_lists, 1);
    ASSERT_EQ(g_list.size(), 3u);
    EXPECT_EQ(SoundRecordCacheIndex(g_list[0]), a);
    EXPECT_EQ(SoundRecordCacheIndex(g_list[1]), b);
    EXPECT_EQ(SoundRecordCacheIndex(g_list[2]), cc);
    // A distance of -1 travels as 255. Real distances therefore stop at 254, which is where 200
    // ends up below.
    EXPECT_EQ(SoundRecordDistanceByte(g_list[1]), 255);
    EXPECT_EQ(SoundRecordFlag(g_list[1]), 1);
    EXPECT_EQ(SoundRecordDistanceByte(g_list[2]), 254); // 200 saturates
    EXPECT_EQ(g_list[2].m_loadFlags, 3);
    // The record carries an index into the name list instead of the path. The name found there is
    // in upper case with its folder, although the sound was loaded as c.wav.
    const char* name = nullptr;
    ASSERT_TRUE(GetSoundNameIdx(SoundRecordNameIndex(g_list[2]), &name));
    EXPECT_STREQ(name, "SOUND\\C.WAV");
}

TEST_F(ServerSound, EventsAgeAndAreHeardByKind)
{
    cGameHarness h(false);
    Start(h);
    cQVServer& s = h.m_server;
    s.ClearSoundEvents();
    const cVector3 ear(100, 50, 100);
    // An event is filed under the current play id, so each one needs a counter value of its own;
    // with a shared id they would share one table entry. Of the ids 10 to 13, only 11 stays out.
    s.SetPlayIdCounter(10);
    s.AddSoundEvent(9, cVector3(102, 50, 100), -1, 0); // a footstep within 4
    s.SetPlayIdCounter(11);
    s.AddSoundEvent(0, cVector3(100, 50, 100), -1, 0); // inaudible: not recorded
    s.SetPlayIdCounter(12);
    s.AddSoundEvent(8, cVector3(130, 50, 100), -1, 0); // an impact 30 away: too far
    s.SetPlayIdCounter(13);
    s.AddSoundEvent(1, cVector3(120, 50, 100), -1, 1); // a looping shot at 20
    EXPECT_EQ(s.GetSoundEvents().size(), 3u);
    // Without a level nothing is heard.
    cBspTree* world = g_world;
    // The level pointer is a global that the running game shares, so it is put back straight after
    // the call.
    g_world = nullptr;
    tSoundEvent heard[8];
    EXPECT_EQ(s.HearSound(ear, heard, 8), 0);
    g_world = world;
    // At 0.5 seconds all events are still there; at 0.75 the two plain ones are gone. The looping
    // one does not expire, not even after 100 more seconds, and goes only when it is stopped by
    // its id.
    s.AgeSoundEvents(0.5f);
    EXPECT_EQ(s.GetSoundEvents().size(), 3u);
    s.AgeSoundEvents(0.25f);
    ASSERT_EQ(s.GetSoundEvents().size(), 1u);
    EXPECT_EQ(s.GetSoundEvents().begin()->first, 13);
    s.AgeSoundEvents(100.0f);
    EXPECT_EQ(s.GetSoundEvents().size(), 1u);
    s.svStopLoopingSound(13);
    EXPECT_TRUE(s.GetSoundEvents().empty());
}

// The heard-sound table against std::map over random plays, stops, moves and ageing, play ids
// wrapping as the server's do: the same events in the same (ascending id) order throughout.
TEST(SoundEventTable, MatchesAnOrderedMapOverRandomUse)
{
    cSoundEventTable table;
    std::map<int, tSoundEvent> oracle;
    // The standard fixes the output of mt19937 for a given seed, so a failing step can be reached
    // again on any platform.
    std::mt19937 random(45);
    int playId = 63900;
    for (int step = 0; step < 20000; ++step)
    {
        const int op = int(random() % 10);
        if (op < 5)
        {
            // Starting at 63900, the 101st new event wraps to id 0. From then on new ids sort
            // before the old ones still in the table, so insertion at the front is covered as well
            // as at the end.
            playId = playId >= 64000 ? 0 : playId + 1;
            // The step number goes into each event, so an entry left over from an earlier use of
            // the same id differs from the expected one.
            const tSoundEvent e{cVector3(float(step), 0, 0), int(random() % 10),
                                int(random() % 8 == 0), 0.0f, step};
            table.Set(playId, e);
            oracle[playId] = e;
        }
        else if (op < 7)
        {
            // The id may be erased already, or negative shortly after the wrap. Both containers
            // must take an unknown id without any change.
            const int id = playId - int(random() % 40);
            table.Erase(id);
            oracle.erase(id);
        }
        else if (op < 8)
        {
            // A dialog or a replayed id: the event of an id that may already be there.
            const int id = playId - int(random() % 10);
            const tSoundEvent e{cVector3(0, float(step), 0), 3, 0, 0.0f, -step};
            table.Set(id, e);
            oracle[id] = e;
        }
        else if (op < 9)
        {
            const int id = playId - int(random() % 20);
            // Changes the event in place through the returned pointer, which is null for an id not
            // in the table; the map side skips the same ids.
            if (tSoundEvent* e = table.Find(id))
                e->m_pos.z = float(step);
            if (auto it = oracle.find(id); it != oracle.end())
                it->second.m_pos.z = float(step);
        }
        else
        {
            // The same predicate on both sides takes out entries scattered over the table. What
            // remains must keep its order, and looping events stay whatever their kind.
            table.EraseIf([](const cSoundEventTable::tEntry& entry)
                          { return !entry.second.m_looping && entry.second.m_kind < 2; });
            std::erase_if(oracle, [](const auto& entry)
                          { return !entry.second.m_looping && entry.second.m_kind < 2; });
        }
        ASSERT_EQ(table.size(), oracle.size());
        // Sizes are compared after each step, but the contents only at every 97th step and over
        // the last 99, which keeps the 20000 steps quick.
        if (step % 97 == 0 || step > 19900)
        {
            auto it = oracle.begin();
            for (const cSoundEventTable::tEntry& entry : table)
            {
                ASSERT_EQ(entry.first, it->first);
                // A bytewise comparison takes in the whole struct, so a field added to tSoundEvent
                // later is compared too.
                ASSERT_EQ(memcmp(&entry.second, &it->second, sizeof(tSoundEvent)), 0);
                ++it;
            }
        }
    }
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.count(playId), 0u);
    EXPECT_THROW(table.at(playId), std::out_of_range);
}

TEST_F(ServerSound, OneTrackRestartsEvery120To218Seconds)
{
    // A bare server is enough: no level or client is needed, because the music messages can be
    // read from its broadcast stream.
    cQVServer s;
    srand(3);
    s.MusicSetTracks("7");
    ASSERT_EQ(s.GetMusicTrackCount(), 1);
    std::vector<float> starts;
    for (int t = 0; t < 5000; ++t)
    {
        // Emptied before each one-second tick, so a length above zero means that this very tick
        // started a track.
        s.GetBroadcastStream().Empty();
        s.SvRefreshMusic(float(t));
        if (s.GetBroadcastStream().GetLength() > 0)
        {
            ASSERT_EQ(s.GetBroadcastStream().GetBuffer()[0], SvMsg_PlayMusicTrack);
            EXPECT_EQ(s.GetBroadcastStream().GetBuffer()[1], 7);
            starts.push_back(float(t));
        }
    }
    // With the first start by 64 and gaps of at most 219, 5000 seconds hold at least 23 starts, so
    // 20 leaves some room.
    ASSERT_GE(starts.size(), 20u);
    EXPECT_LE(starts[0], 64.0f);
    for (size_t i = 1; i < starts.size(); ++i)
    {
        EXPECT_GE(starts[i] - starts[i - 1], 120.0f);
        // The clock moves in whole seconds and a start can be noticed up to a second late, hence
        // 219 and not 218.
        EXPECT_LE(starts[i] - starts[i - 1], 219.0f);
    }
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + ",";
    cLogLines log;
    s.MusicSetTracks(many.c_str());
    EXPECT_EQ(s.GetMusicTrackCount(), 32);
    EXPECT_TRUE(log.Has("music track list cut to 32"));
    // The entry that is not a number is dropped and the rest of the list is kept, which leaves
    // tracks 1 and 3.
    s.MusicSetTracks("1,x,3");
    EXPECT_EQ(s.GetMusicTrackCount(), 2);
}

TEST_F(ServerSound, EffectSendersAndTheImpactEvent)
{
    cQVServer s;
    s.SetPlayIdCounter(40);
    // 70000 is more than 16 bits can hold. The refusal has to cover both effects of the call, the
    // message and the heard-sound event.
    s.SendBulletHit(70000, cVector3(1, 2, 3), cVector3(0, 0, 0), 0x40);
    EXPECT_EQ(s.GetBroadcastStream().GetLength(), 0);
    EXPECT_TRUE(s.GetSoundEvents().empty());
    s.SendBulletHit(12, cVector3(1, 2, 3), cVector3(0, 0, 0), 0x40);
    ASSERT_EQ(s.GetBroadcastStream().GetLength(), kMsgSizeBulletSurface);
    EXPECT_EQ(s.GetBroadcastStream().GetBuffer()[0], SvMsg_BulletHit);
    ASSERT_EQ(s.GetSoundEvents().count(40), 1u);
    EXPECT_EQ(s.GetSoundEvents().at(40).m_kind, 8);
    EXPECT_EQ(s.GetSoundEvents().at(40).m_entity, -1);
    // Two entity calls follow, but the sum below has room for only one such message: the call with
    // index -1 writes nothing.
    s.SendBulletHitEnt(-1, 0, cVector3(0, 0, 0), cVector3(0, 0, 0), 0);
    s.SendBulletOutEnt(7, 3, cVector3(0, 0, 0), cVector3(0, 0, 0), 0);
    s.SendParticleFX(cVector3(0, 0, 0), cVector3(0, 0, 1), 2, 51);
    s.SendBulletShell(cVector3(0, 0, 0), cVector3(0, 90, 0), 1.0f, 1, 3);
    s.SendFX(cVector3(0, 0, 0), cVector3(0, 0, 1), 1);
    EXPECT_EQ(s.GetBroadcastStream().GetLength(), kMsgSizeBulletSurface + kMsgSizeBulletEntity +
                                                      kMsgSizeParticleFX + kMsgSizeBulletShell +
                                                      kMsgSizeFX);
    // Of the senders used here only SendBulletHit records an event, so the count is still the one
    // from id 40.
    EXPECT_EQ(s.GetSoundEvents().size(), 1u);
}

namespace
{
std::vector<uint8_t> SavedSound(cQVServer& s)
{
    FILE* f = tmpfile();
    EXPECT_EQ(s.SaveSound(f), 1);
    // The file was written from its start, so the position after saving is the size of the record.
    std::vector<uint8_t> bytes(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}

int LoadSoundBytes(cQVServer& s, const std::vector<uint8_t>& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    // C requires a reposition between writing and reading the same stream; it also puts the load
    // at the first byte.
    rewind(f);
    const int result = s.LoadSound(f);
    fclose(f);
    return result;
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Low byte first, whatever the host's byte order: 513 (0x201) becomes 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One saved entry.
std::vector<uint8_t> Entry(int32_t index, const std::string& path, int32_t length = -1,
                           bool terminated = true)
{
    std::vector<uint8_t> b;
    Put32(b, uint32_t(index));
    // A length of 0 or more is written as given, even when it disagrees with the path, which is
    // how the malformed entries are made. By default it counts the closing zero: "Sound\c.wav" has
    // 11 characters and is written as 12.
    Put32(b, uint32_t(length >= 0 ? length : int32_t(path.size() + 1)));
    b.insert(b.end(), path.begin(), path.end());
    if (terminated)
        b.push_back(0);
    b.push_back(3);       // load flags
    Put32(b, 0x40000000); // 2.0
    Put32(b, 2);          // references
    b.push_back(1);       // record flag
    return b;
}
} // namespace

TEST_F(ServerSound, TheQuickSaveRecordRoundTripsAndRefusesWhatItCannotHold)
{
    cGameHarness h(false);
    Start(h);
    cQVServer& s = h.m_server;
    const uint16_t a = s.svLoadSound("Sound\\a.wav", 5, 2.5f, 0);
    const uint16_t b = s.svLoadSound("Sound\\b.wav", 7, -1.0f, 1);
    s.svLoadSound("Sound\\b.wav", 7, -1.0f, 1);
    const std::vector<uint8_t> saved = SavedSound(s);
    // The record as laid out: count, then per entry index, length, path, flags, distance,
    // references, record flag.
    std::vector<uint8_t> expected;
    // Built by hand from the values used above, so a change to the saved layout shows up even if
    // saving and loading change together. Three loads make two entries, with b at two references.
    Put32(expected, 2);
    for (const auto& [index, path, flags, distance, refs, record] :
         {std::tuple<int, std::string, uint8_t, float, int, uint8_t>{a, "Sound\\a.wav", 5, 2.5f, 1,
                                                                     0},
          {b, "Sound\\b.wav", 7, -1.0f, 2, 1}})
    {
        Put32(expected, uint32_t(index));
        Put32(expected, uint32_t(path.size() + 1));
        expected.insert(expected.end(), path.begin(), path.end());
        expected.push_back(0);
        expected.push_back(flags);
        uint32_t bits;
        memcpy(&bits, &distance, 4);
        Put32(expected, bits);
        Put32(expected, uint32_t(refs));
        expected.push_back(record);
    }
    EXPECT_EQ(saved, expected);
    s.SvSoundinit();
    ASSERT_EQ(LoadSoundBytes(s, saved), 1);
    // Saving again after the load must give the same bytes. That includes the reference counts,
    // which come from the record and are not counted anew.
    EXPECT_EQ(SavedSound(s), saved);
    EXPECT_EQ(s.GetSoundEntry(b).m_refCount, 2);

    // Refused whole, the cache as it was.
    auto list = [](int32_t count, const std::vector<std::vector<uint8_t>>& entries)
    {
        std::vector<uint8_t> bytes;
        Put32(bytes, uint32_t(count));
        for (const auto& e : entries)
            bytes.insert(bytes.end(), e.begin(), e.end());
        return bytes;
    };
    std::vector<uint8_t> truncated = list(1, {Entry(9, "Sound\\c.wav")});
    // Drops the record flag, the very last byte, so everything before it still reads well.
    truncated.pop_back();
    // In order: a count above 512 and one below 0; an index of 512 and one of -1; index 9 used
    // twice; an empty path; 260 characters, which with the zero make 261; a path whose 11 bytes
    // end without a zero; a count of 2 with one entry; and the cut record. Where a good entry
    // comes first, it must not reach the cache before the rest has been checked.
    const std::vector<std::vector<uint8_t>> refused = {
        list(513, {}),
        list(-1, {}),
        list(2, {Entry(9, "Sound\\c.wav"), Entry(512, "Sound\\c.wav")}),
        list(2, {Entry(9, "Sound\\c.wav"), Entry(-1, "Sound\\c.wav")}),
        list(2, {Entry(9, "Sound\\c.wav"), Entry(9, "Sound\\d.wav")}),
        list(1, {Entry(9, "", 0, false)}),
        list(1, {Entry(9, std::string(260, 'x'))}),
        list(1, {Entry(9, "Sound\\c.wav", 11, false)}),
        list(2, {Entry(9, "Sound\\c.wav")}),
        truncated,
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        EXPECT_EQ(LoadSoundBytes(s, refused[i]), 0) << i;
        // Comparing a fresh save with the first one shows that a refused load left no entry behind
        // and removed none.
        EXPECT_EQ(SavedSound(s), saved) << i;
    }
    // The longest path: 259 characters and the zero.
    ASSERT_EQ(LoadSoundBytes(s, list(1, {Entry(511, std::string(259, 'x'))})), 1);
    EXPECT_EQ(strlen(s.GetSoundEntry(511).m_path), 259u);
    // A load that succeeds replaces the whole cache, so the earlier entry is gone although the new
    // list never mentions it.
    EXPECT_EQ(s.GetSoundEntry(a).m_inUse, 0);
}

TEST_F(ServerSound, HearingReachesFartherThroughAnOpenCorridorThanThroughAWall)
{
    std::ifstream file(std::string(ZR_TEST_DATA_DIR) + "/game/data/hear.lvl");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    tLevelDescription level;
    std::string error;
    ASSERT_EQ(ParseLevelDescription(text, level, error), 1) << error;
    // The level has to be written under the test's home before StartGame, which looks it up by
    // name.
    ASSERT_TRUE(m_home.WriteLevel("hear", level));
    cGameHarness h(false);
    ASSERT_TRUE(h.Listen(8, nullptr, 0));
    ASSERT_EQ(h.m_server.StartGame("hear"), 1);
    ASSERT_NE(g_world, nullptr);
    cQVServer& s = h.m_server;
    // Per row a listener in the west room and a sound in the east room, 7.68 units away.
    const float rows[3] = {2.56f, 12.8f, 23.04f};
    auto ear = [&](int row) { return cVector3(2.56f, 1.28f, rows[row]); };
    auto source = [&](int row) { return cVector3(10.24f, 1.28f, rows[row]); };
    // Checks the level itself first, so that a wrong map is not mistaken for a hearing error. The
    // line is free in the open row and also past the crate; only the wall blocks it.
    EXPECT_EQ(g_world->Point2Point(ear(0), source(0), 0), 1);
    EXPECT_EQ(g_world->Point2Point(ear(1), source(1), 0), 1);
    EXPECT_EQ(g_world->Point2Point(ear(2), source(2), 0), 0);
    struct tCase
    {
        int m_kind;
        int m_heard[3]; // open, crate, wall
    };
    // Open and blocked ranges: shots 30 and 6, impacts 8 and 0, blasts 40 and 8, steps 4 and 0.
    const tCase cases[] = {{1, {1, 1, 0}}, {3, {1, 1, 0}}, {5, {1, 1, 1}}, {9, {0, 0, 0}}};
    for (const tCase& c : cases)
        for (int row = 0; row < 3; ++row)
        {
            // The event of the previous case would otherwise still be in the table and could be
            // heard in this one.
            s.ClearSoundEvents();
            s.AddSoundEvent(c.m_kind, source(row), -1, 0);
            tSoundEvent heard[4];
            EXPECT_EQ(s.HearSound(ear(row), heard, 4), c.m_heard[row])
                << "kind " << c.m_kind << " row " << row;
        }
    // The spread of the open range draws rand() only for an event whose line is free.
    for (int row : {0, 2})
    {
        s.ClearSoundEvents();
        s.AddSoundEvent(3, source(row), -1, 0);
        srand(77);
        rand();
        // The second number from seed 77 serves as a marker. After reseeding, the next rand()
        // equals it only if HearSound drew exactly one number. For the blocked row nothing is
        // drawn, so the first number comes out instead.
        const int second = rand();
        srand(77);
        tSoundEvent heard[4];
        s.HearSound(ear(row), heard, 4);
        EXPECT_EQ(rand() == second, row == 0) << row;
    }
}
