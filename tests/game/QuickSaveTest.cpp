// Quick save and quick load: the file's bytes for an empty world, a world saved and loaded back
// into the same slots, every cut and every lying header refused (the world untouched when the
// header lies, emptied when a later part does), and a failed save that keeps the previous file.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "physics/PhysManager.h"
#include "support/GameTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace gametest;

namespace
{
typedef std::vector<uint8_t> tBytes;

// A file that cannot be opened gives an empty vector and no failure, so a missing file shows up
// only in the comparison the caller makes.
tBytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters because the tests reuse one name for many contents: a shorter file must not
// keep the tail of the one before. The stream closes on return, so the bytes are on disk before a
// load reads them.
void WriteFile(const std::string& path, const tBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Low byte first. The value goes through uint32_t so that a negative one shifts in a defined way:
// -5 becomes FB FF FF FF.
void PutI32(tBytes& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// One line per entity: slot, class, position, angles, health.
std::vector<std::string> Dump(cQVServer& server)
{
    // Empty slots add no line, so an emptied world gives an empty vector, and the slot number in
    // each line exposes an entity that came back in another place.
    std::vector<std::string> lines;
    for (int i = 0; i < server.m_nEntities; ++i)
        if (cObjEntity* e = server.GetEntity(i))
        {
            char line[256];
            // %g keeps six significant digits, so two dumps agree when their values match to that
            // precision; the byte comparison of saved files is the stricter check.
            snprintf(line, sizeof line, "%d %s %g %g %g %g %g %g %g", i,
                     e->GetReplicator()->m_scriptName, e->m_pos.x, e->m_pos.y, e->m_pos.z,
                     e->m_angle.x, e->m_angle.y, e->m_angle.z, e->m_health);
            lines.push_back(line);
        }
    return lines;
}

// Each test starts on a listening server that runs the level "small" with no entity left in it.
// The server is declared after the home folder and is therefore destroyed before it.
class QuickSave : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameTestClasses();
        ASSERT_TRUE(m_home.WriteLevel("small", SmallLevel()));
        m_server.m_listenPort = 0;
        ASSERT_EQ(m_server.StartListen(8, nullptr, 0), 1);
        ASSERT_EQ(m_server.StartGame("small"), 1);
        // The level's own entities go, so that the tests can count on their additions filling the
        // slots from 0 upwards.
        m_server.DeleteAllObjects();
    }
    std::string PathOf(const char* name) { return m_home.Folder() + "/" + name; }

    // Entities of the test classes in slots 0, 1, 3 and 5 (2 and 4 empty), each placed apart.
    void MakeWorld()
    {
        // The classes at 2 and 4 serve only to make the holes: they take their slots here and are
        // removed at the end, so no "obj_player" reaches a save.
        const char* classes[] = {"test_mirrored", "test_recorder", "test_mirrored",
                                 "test_recorder", "obj_player",    "test_mirrored"};
        for (int i = 0; i < 6; ++i)
        {
            cObjEntity* e = m_server.CreateEntity(classes[i], 0);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(m_server.AddEntity(e), i);
            // The values depend on the slot, so exchanged entities would show in a dump: slot 3
            // gets position (3, 7.5, -3), first angle 30 and health 97.
            e->m_pos = cVector3(float(i), 2.5f * float(i), -float(i));
            e->m_angle = cVector3(10.0f * float(i), 20.0f, 359.5f);
            e->m_health = 100.0f - float(i);
        }
        m_server.RemoveEntity2(m_server.GetEntity(2), 1);
        m_server.RemoveEntity2(m_server.GetEntity(4), 1);
    }

    cGameHome m_home;
    cQVServer m_server;
};
} // namespace

TEST_F(QuickSave, AnEmptyWorldWritesTheMapTheEndTheBlocksTheTagAndTheTime)
{
    ASSERT_EQ(m_server.QuickSaveGame("empty.sav"), 1);
    const tBytes bytes = ReadFile(PathOf("empty.sav"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("empty.sav.tmp")));

    // The physics block as the server's world writes it alone.
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(m_server.GetPhysManager()->Save(file));
    // The position after the save is the block's length, so it has to be read before the rewind.
    tBytes physics(size_t(ftell(file)));
    rewind(file);
    ASSERT_EQ(fread(physics.data(), 1, physics.size(), file), physics.size());
    fclose(file);

    // The map name has a fixed field of 64 bytes, here 5 letters and 59 zeros.
    tBytes expected(64, 0);
    memcpy(expected.data(), "small", 5);
    // 0xFFFF stands where the next entity's slot would be and ends the list; with no entities it
    // follows the name directly.
    PutI32(expected, 0xFFFF);
    PutI32(expected, 0); // the sound cache: no entry
    expected.insert(expected.end(), physics.begin(), physics.end());
    expected.insert(expected.end(), {'H', 'o', 'b'});
    // The time can be read after the save because no update has run in between. It is stored as
    // the float's four raw bytes, which makes the whole file 75 bytes plus the physics block.
    const float time = m_server.GetGameTime();
    const uint8_t* t = reinterpret_cast<const uint8_t*>(&time);
    expected.insert(expected.end(), t, t + 4);
    EXPECT_EQ(bytes, expected);
}

TEST_F(QuickSave, AWorldComesBackInItsSlotsWithItsStateAndTime)
{
    MakeWorld();
    // The update comes before the dump and the save, so both see the same state and the game time
    // has moved on from its start.
    m_server.Update(0.25f);
    const std::vector<std::string> before = Dump(m_server);
    const float time = m_server.GetGameTime();
    ASSERT_EQ(m_server.QuickSaveGame("world.sav"), 1);

    // Another world in its place, then the file.
    m_server.DeleteAllObjects();
    // Three recorders fill slots 0 to 2. Slot 2 is a hole in the saved world, so the load has to
    // remove what stands there as well as put entities back.
    for (int i = 0; i < 3; ++i)
        m_server.AddEntity(m_server.CreateEntity("test_recorder", 0));
    // This moves the clock away from the saved time, so the equality below can only come from the
    // file.
    m_server.Update(1.0f);
    ASSERT_EQ(m_server.QuickLoadGame("world.sav"), 1);
    EXPECT_EQ(Dump(m_server), before);
    EXPECT_EQ(m_server.GetGameTime(), time);
    EXPECT_EQ(m_server.GetEntity(2), nullptr);
    EXPECT_EQ(m_server.GetEntity(4), nullptr);
    // Saved again, the same bytes.
    ASSERT_EQ(m_server.QuickSaveGame("again.sav"), 1);
    // The byte comparison also covers saved state that the dump does not print, such as the
    // physics block.
    EXPECT_EQ(ReadFile(PathOf("again.sav")), ReadFile(PathOf("world.sav")));
}

TEST_F(QuickSave, EveryCutIsRefusedTheWorldKeptForTheHeaderAndEmptiedAfter)
{
    // Two entities, a hole between them.
    for (int i = 0; i < 3; ++i)
        m_server.AddEntity(m_server.CreateEntity(i == 2 ? "test_recorder" : "test_mirrored", 0));
    m_server.RemoveEntity2(m_server.GetEntity(1), 1);
    ASSERT_EQ(m_server.QuickSaveGame("world.sav"), 1);
    const tBytes whole = ReadFile(PathOf("world.sav"));
    // The header: the map name, then per entity 8 bytes and its class name, then the end.
    size_t header = 64 + 4;
    // Both names have 13 letters, so the header is 68 + 21 + 21 = 110 bytes: cuts of 0 to 109
    // bytes must keep the world, and longer ones must empty it.
    for (const char* name : {"test_mirrored", "test_recorder"})
        header += 8 + strlen(name);
    // Without bytes behind the header the emptying branch below would never run.
    ASSERT_GT(whole.size(), header);

    m_server.DeleteAllObjects();
    m_server.AddEntity(m_server.CreateEntity("test_recorder", 0));
    // The position marks this entity as the guard: it tells an untouched world from one partly
    // filled from the file.
    m_server.GetEntity(0)->m_pos = cVector3(7, 7, 7);
    const std::vector<std::string> guard = Dump(m_server);
    // The cut is the number of bytes kept, from an empty file to one that lacks just its last
    // byte.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        WriteFile(PathOf("cut.sav"), tBytes(whole.begin(), whole.begin() + long(cut)));
        ASSERT_EQ(m_server.QuickLoadGame("cut.sav"), 0) << cut;
        if (cut < header)
            ASSERT_EQ(Dump(m_server), guard) << cut;
        else
        {
            // At a cut of exactly the header's length the entity list is complete with its end
            // mark, so the load has already given up the old world when it runs out of data.
            ASSERT_TRUE(Dump(m_server).empty()) << cut;
            // The guard is built anew after each emptying; otherwise the next check for an empty
            // world would pass without the load having done anything.
            m_server.AddEntity(m_server.CreateEntity("test_recorder", 0));
            m_server.GetEntity(0)->m_pos = cVector3(7, 7, 7);
        }
    }
    // The uncut file must still load, which shows that the cuts caused the refusals and that the
    // failed loads left the server usable.
    WriteFile(PathOf("cut.sav"), whole);
    EXPECT_EQ(m_server.QuickLoadGame("cut.sav"), 1);
}

TEST_F(QuickSave, LyingHeadersAndAMissingTagAreRefused)
{
    m_server.AddEntity(m_server.CreateEntity("test_mirrored", 0));
    ASSERT_EQ(m_server.QuickSaveGame("one.sav"), 1);
    const tBytes one = ReadFile(PathOf("one.sav"));
    const std::vector<std::string> guard = Dump(m_server);

    // Slot, length and name are passed separately so that they can contradict each other. No end
    // mark is written, because the rest of a sound file is appended later.
    auto header = [](int32_t slot, int32_t length, const std::string& name)
    {
        tBytes out(64, 0);
        memcpy(out.data(), "small", 5);
        PutI32(out, slot);
        PutI32(out, length);
        out.insert(out.end(), name.begin(), name.end());
        return out;
    };
    std::vector<std::pair<std::string, tBytes>> lies;
    // All 300 letters are present, so the file does not simply run short at the name.
    lies.push_back({"length 300", header(0, 300, std::string(300, 'a'))});
    lies.push_back({"length 0", header(0, 0, "")});
    lies.push_back({"negative length", header(0, -5, "test_mirrored")});
    lies.push_back({"slot 5000", header(5000, 13, "test_mirrored")});
    lies.push_back({"slot -1", header(-1, 13, "test_mirrored")});
    lies.push_back({"slot past the table", header(cObjManager::kSlots, 13, "test_mirrored")});
    lies.push_back({"unknown class", header(0, 12, "no_such_kind")});
    // The explicit count keeps the zero and the letters behind it; built from the bare literal,
    // the string would stop after "test".
    lies.push_back({"zero inside the name", header(0, 13, std::string("test\0mirrored", 13))});
    // Each of the two records is valid alone; only the repeated slot 0 is wrong. The second is
    // written by hand because the helper would repeat the map name.
    tBytes twice = header(0, 13, "test_mirrored");
    PutI32(twice, 0);
    PutI32(twice, 13);
    twice.insert(twice.end(), {'t', 'e', 's', 't', '_', 'm', 'i', 'r', 'r', 'o', 'r', 'e', 'd'});
    lies.push_back({"slot twice", twice});
    // All 64 bytes are letters, which leaves no room for the terminating zero. The end mark behind
    // them is in order.
    tBytes unterminated(64, 'm');
    PutI32(unterminated, 0xFFFF);
    lies.push_back({"map name without its end", unterminated});
    // The entries are changed in place, so the seed files written further down carry the appended
    // rest too.
    for (auto& [what, bytes] : lies)
    {
        // Whatever follows the lie is the rest of a sound file.
        bytes.insert(bytes.end(), one.begin() + 64, one.end());
        WriteFile(PathOf("lie.sav"), bytes);
        EXPECT_EQ(m_server.QuickLoadGame("lie.sav"), 0) << what;
        EXPECT_EQ(Dump(m_server), guard) << what;
    }
    // The tag is checked: "Hob" turned into "Rob" empties the world.
    tBytes noTag = one;
    const size_t tagAt =
        size_t(std::search(noTag.begin(), noTag.end(), std::begin("Hob"), std::end("Hob") - 1) -
               noTag.begin());
    // A search without a match gives the vector's end, an index equal to the size, which the write
    // below must not use.
    ASSERT_LT(tagAt, noTag.size());
    noTag[tagAt] = 'R';
    WriteFile(PathOf("notag.sav"), noTag);
    EXPECT_EQ(m_server.QuickLoadGame("notag.sav"), 0);
    EXPECT_TRUE(Dump(m_server).empty());
    EXPECT_EQ(m_server.QuickLoadGame("nosuch.sav"), 0);

    // ZR_WRITE_GAME_SEEDS=1 writes these files as the quick-load fuzz target's seeds.
    if (getenv("ZR_WRITE_GAME_SEEDS"))
    {
        const std::filesystem::path folder =
            std::filesystem::path(ZR_SOURCE_DIR) / "fuzz" / "corpus" / "game_quickload";
        std::filesystem::create_directories(folder);
        WriteFile((folder / "one_entity").string(), one);
        WriteFile((folder / "missing_tag").string(), noTag);
        WriteFile((folder / "cut_in_the_blocks").string(),
                  tBytes(one.begin(), one.begin() + long(one.size() / 2)));
        for (const auto& [what, bytes] : lies)
        {
            std::string name = what;
            // The labels double as file names: "slot 5000" becomes "slot_5000".
            std::replace(name.begin(), name.end(), ' ', '_');
            WriteFile((folder / name).string(), bytes);
        }
    }
}

TEST_F(QuickSave, AFailedSaveKeepsThePreviousFileAndNamesStayInTheirFolder)
{
    MakeWorld();
    ASSERT_EQ(m_server.QuickSaveGame("keep.sav"), 1);
    const tBytes old = ReadFile(PathOf("keep.sav"));
    // The world must differ from the saved one, or a save that went through would write the same
    // bytes and the comparisons with the old file would prove nothing.
    m_server.GetEntity(0)->m_pos = cVector3(99, 99, 99);

    // The file cannot be made: its temporary name is taken by a folder.
    std::filesystem::create_directory(PathOf("keep.sav.tmp"));
    EXPECT_EQ(m_server.QuickSaveGame("keep.sav"), 0);
    EXPECT_EQ(ReadFile(PathOf("keep.sav")), old);
    // With the folder left in place the next save would fail for this reason again and never reach
    // the size limit.
    std::filesystem::remove(PathOf("keep.sav.tmp"));

    // A write fails part way: the file size limit of the process (as a full disk would).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // save can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process may raise that again. The four
    // entities make a header of 64 + 4 * 21 + 4 = 152 bytes, so 100 bytes cannot hold even that.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are back, so that
    // no assertion can leave the test early with them changed or write its own output under the
    // limit.
    const int result = m_server.QuickSaveGame("keep.sav");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(PathOf("keep.sav")), old);
    EXPECT_FALSE(std::filesystem::exists(PathOf("keep.sav.tmp")));

    // A folder the process may not write into, when the process is not all-powerful.
    std::filesystem::create_directory(PathOf("locked"));
    // The first save has to happen while the folder is still writable; it also shows that a name
    // with a subfolder is accepted.
    ASSERT_EQ(m_server.QuickSaveGame("locked/keep.sav"), 1);
    const tBytes lockedOld = ReadFile(PathOf("locked/keep.sav"));
    // Read and execute stay, so the old file can still be opened for the comparison.
    std::filesystem::permissions(PathOf("locked"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
    // The superuser is not held back by permission bits, so the save would succeed there.
    if (geteuid() != 0)
    {
        EXPECT_EQ(m_server.QuickSaveGame("locked/keep.sav"), 0);
        EXPECT_EQ(ReadFile(PathOf("locked/keep.sav")), lockedOld);
    }
    // Write permission comes back so that the folder's contents can be deleted again.
    std::filesystem::permissions(PathOf("locked"), std::filesystem::perms::owner_all);

    // Names that would leave the folder.
    for (const char* name : {"../out.sav", "a/../../out.sav", "/tmp/out.sav", "c:\\out.sav", ""})
        EXPECT_EQ(m_server.QuickSaveGame(name), 0) << name;
    EXPECT_EQ(m_server.QuickSaveGame(nullptr), 0);
    EXPECT_EQ(m_server.QuickLoadGame("../keep.sav"), 0);
}
