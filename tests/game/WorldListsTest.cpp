// The world lists: the model-name list and the sound-name list of a data home, checked against
// find/tr/sort pipelines over the same folder; both look-ups of the sound names; names too long
// for their entries and more names than the tables hold.

#include "game/WorldLists.h"

#include "WorldTestSupport.h"
#include "foundation/common/Hash.h"
#include "platform/MsgBox.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using worldtest::cDataHome;
using worldtest::cLog;

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> Shell(const std::string& command)
{
    std::string output;
    EXPECT_EQ(zrtest::RunCommand(command, &output), 0) << command;
    return Lines(output);
}

std::vector<std::string> ModelList()
{
    std::vector<std::string> names;
    for (int i = 0; i < GetWorldModelCount(); ++i)
        names.push_back(GetWorldModelName(i));
    return names;
}

std::vector<std::string> SoundList()
{
    std::vector<std::string> names;
    for (int i = 0; i < GetSoundNameCount(); ++i)
    {
        const char* name = nullptr;
        EXPECT_TRUE(GetSoundNameIdx(i, &name));
        names.push_back(name);
    }
    return names;
}

// The assertion boxes of the lists answer "go on" for the scope.
class cAssertionsGoOn
{
public:
    cAssertionsGoOn() { SetMessageBoxPolicy(MSGBOX_POLICY_AUTO, 1); }
    ~cAssertionsGoOn() { SetMessageBoxPolicy(MSGBOX_POLICY_DEFAULT, -1); }
};

// A home with model and sound files of every kind the lists treat apart.
void WriteFixture(const cDataHome& home)
{
    // Models: one name in two letter cases, in folders of two letter cases; a name that only
    // contains the extension; an extension in another case.
    home.Write("Objects/Chair/chair.model", "");
    home.Write("objects/chair/CHAIR.model", "");
    home.Write("objects/Table.MODEL", "");
    home.Write("objects/table.model.bak", "");
    home.Write("Weapons/m4/m4_1st.model", "");
    home.Write("Weapons/m4/m4.mesh", "");
    // A path of more than 600 characters.
    std::string deep = "deep";
    while (deep.size() < 600)
        deep += "/folder_of_a_long_path_" + std::to_string(deep.size());
    home.Write(deep + "/far.model", "");
    // Sounds: the 11 kHz copies in any case are left out, wherever the folder is.
    home.Write("Sound/11k/shot.wav", "");
    home.Write("sound/11K/Step.WAV", "");
    home.Write("SOUND/11k/deep/Echo.wav", "");
    home.Write("Mods/sound/11k/other.wav", "");
    home.Write("Sound/Weapons/Shot.wav", "");
    home.Write("sound/weapons/reload.WAV", "");
    home.Write("Sound/Ambient/wind.wav", "");
    home.Write("Sound/Ambient/wind.wav.txt", "");
    home.Write("Sound/a.wav", "");
    home.Write("Sound/B.wav", "");
    home.Write("Sound/_under.wav", "");
    // A sound path of 128 characters or more.
    home.Write("Sound/" + std::string(130, 'l') + ".wav", "");
}
} // namespace

TEST(WorldLists, TheModelListIsTheHomesModelFilesUpperCaseUniqueAndSorted)
{
    cDataHome home;
    WriteFixture(home);
    home.Rescan();
    cLog log;
    BuildWorldModelList();
    // The oracle: every ".model" file, its path relative to the home upper-cased with "/"
    // separators, sorted byte-wise without repeats; paths the entries cannot hold are left out.
    const std::vector<std::string> expected =
        Shell("cd '" + home.Path() +
              "' && find . -type f -iname '*.model' | sed 's|^\\./||' | "
              "tr 'a-z\\\\' 'A-Z/' | awk 'length($0) < 512' | LC_ALL=C sort -u");
    EXPECT_EQ(ModelList(), expected);
    EXPECT_EQ(expected.size(), 3u); // the chair, the table, the M4
    EXPECT_TRUE(log.Has("model name too long, skipped: DEEP\\FOLDER_OF_A_LONG_PATH_4\\"))
        << log.Text();
    int count = -1, count2 = -1;
    GetWorldModelData(&count, &count2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(count2, 3);
    EXPECT_EQ(GetWorldModelName(3), nullptr);
    EXPECT_EQ(GetWorldModelName(-1), nullptr);

    // Without a level the copy is the list; the look-up ignores case.
    static tWorldModelName table[kMaxWorldModels];
    int copied = -1;
    EXPECT_EQ(DuplicateWorldModelList(table, &copied), 3);
    EXPECT_EQ(copied, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(table[i], expected[size_t(i)].c_str());
    EXPECT_EQ(FindModelNameIndex(table, copied, "objects/chair/chair.model"), 0);
    EXPECT_EQ(FindModelNameIndex(table, copied, "WEAPONS/M4/M4_1ST.MODEL"), 2);
    EXPECT_EQ(FindModelNameIndex(table, copied, "objects/chair.model"), kNoModelIndex);
    EXPECT_EQ(FindModelNameIndex(table, copied, nullptr), kNoModelIndex);

    // Built again, the same list.
    BuildWorldModelList();
    EXPECT_EQ(ModelList(), expected);
}

TEST(WorldLists, TheSoundListIsTheHomesSoundFilesInKeyFormWithoutThe11kFolders)
{
    cDataHome home;
    WriteFixture(home);
    home.Rescan();
    cAssertionsGoOn goOn;
    cLog log;
    CreateSoundNameList();
    // The oracle: every ".wav" file outside any "Sound\11k\" folder, in key form (upper case,
    // backslashes), shorter than an entry, sorted byte-wise.
    const std::vector<std::string> expected =
        Shell("cd '" + home.Path() +
              "' && find . -type f -iname '*.wav' | sed 's|^\\./||' | "
              "grep -vi 'sound/11k/' | tr 'a-z/' 'A-Z\\\\' | awk 'length($0) < 128' | "
              "LC_ALL=C sort -u");
    const std::vector<std::string> listed = SoundList();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_TRUE(log.Has("ASSERTION FAILED : strlen(szPath) < 128")) << log.Text();
    // Both ways, on every name and every index.
    for (int i = 0; i < int(listed.size()); ++i)
    {
        int index = -1;
        EXPECT_TRUE(GetSoundNameIdx(listed[size_t(i)].c_str(), &index)) << listed[size_t(i)];
        EXPECT_EQ(index, i);
    }
    const char* name = nullptr;
    EXPECT_FALSE(GetSoundNameIdx(-1, &name));
    EXPECT_FALSE(GetSoundNameIdx(int(listed.size()), &name));
    int index = -1;
    EXPECT_FALSE(GetSoundNameIdx("SOUND\\11K\\SHOT.WAV", &index));
    EXPECT_FALSE(GetSoundNameIdx("Sound\\a.wav", &index)); // names are asked in key form
    EXPECT_FALSE(GetSoundNameIdx(static_cast<const char*>(nullptr), &index));
    // The table finds by the game's bucket rule, so the hash table's own look-up agrees.
    tHashValue value = 0;
    ASSERT_TRUE(g_soundNameList->Find(cText(listed.back().c_str()), value));
    EXPECT_EQ(int(value), int(listed.size()) - 1);

    DeleteSoundNameList();
    EXPECT_EQ(g_soundNameList, nullptr);
    EXPECT_EQ(GetSoundNameCount(), 0);
    EXPECT_FALSE(GetSoundNameIdx(0, &name));
    // Asked before the list exists: the assertion, and no name.
    log.Clear();
    EXPECT_FALSE(GetSoundNameIdx("SOUND\\A.WAV", &index));
    EXPECT_TRUE(log.Has("g_soundNameList != NULL")) << log.Text();
}

TEST(WorldLists, MoreNamesThanEntriesAreDroppedWithOneLogLine)
{
    cDataHome home;
    for (int i = 0; i < 2100; ++i)
        home.Write("Sound/Many/s" + std::to_string(10000 + i) + ".wav", "");
    for (int i = 0; i < kMaxWorldModels + 10; ++i)
        home.Write("Objects/Many/m" + std::to_string(10000 + i) + ".model", "");
    home.Rescan();
    cAssertionsGoOn goOn;
    cLog log;
    CreateSoundNameList();
    EXPECT_EQ(GetSoundNameCount(), kMaxSoundFiles);
    EXPECT_TRUE(log.Has("sound name list full: 52 sound name(s) not listed\n")) << log.Text();
    EXPECT_TRUE(log.Has("sound_files_count<MAX_SOUND_FILES"));
    const std::vector<std::string> sounds = SoundList();
    EXPECT_TRUE(std::is_sorted(sounds.begin(), sounds.end()));
    EXPECT_EQ(std::adjacent_find(sounds.begin(), sounds.end()), sounds.end());
    for (int i = 0; i < int(sounds.size()); ++i)
    {
        int index = -1;
        ASSERT_TRUE(GetSoundNameIdx(sounds[size_t(i)].c_str(), &index));
        ASSERT_EQ(index, i);
        ASSERT_EQ(sounds[size_t(i)].rfind("SOUND\\MANY\\S", 0), 0u);
    }
    DeleteSoundNameList();

    BuildWorldModelList();
    EXPECT_EQ(GetWorldModelCount(), kMaxWorldModels);
    EXPECT_TRUE(log.Has("model name list full: 10 model name(s) not listed\n")) << log.Text();
    const std::vector<std::string> models = ModelList();
    EXPECT_TRUE(std::is_sorted(models.begin(), models.end()));
    EXPECT_EQ(std::adjacent_find(models.begin(), models.end()), models.end());
    // The copy stops at the table too.
    static tWorldModelName table[kMaxWorldModels];
    EXPECT_EQ(DuplicateWorldModelList(table, nullptr), kMaxWorldModels);
    BuildWorldModelList(); // an empty home below leaves an empty list
}

TEST(WorldLists, ArchivesAddTheirNamesAndTheListsStayEmptyWithoutFiles)
{
    cDataHome home;
    home.Write("Objects/loose.model", "");
    home.Write("Sound/loose.wav", "");
    // A zip holding the loose names again and one of its own.
    zrtest::TempDir staging;
    zrtest::WriteFileText(staging.File("Objects/loose.model"), "");
    zrtest::WriteFileText(staging.File("Objects/zipped.model"), "");
    zrtest::WriteFileText(staging.File("Sound/loose.wav"), "");
    zrtest::WriteFileText(staging.File("Sound/zipped.wav"), "");
    ASSERT_EQ(zrtest::RunCommand("cd '" + staging.Path() + "' && zip -q -r '" +
                                 home.File("extra.zip") + "' Objects Sound"),
              0);
    home.Rescan();
    BuildWorldModelList();
    EXPECT_EQ(ModelList(),
              (std::vector<std::string>{"OBJECTS/LOOSE.MODEL", "OBJECTS/ZIPPED.MODEL"}));
    CreateSoundNameList();
    // Each archive lists its own files: a sound in two archives is listed twice and keeps its
    // first index, the same on every end.
    EXPECT_EQ(SoundList(), (std::vector<std::string>{"SOUND\\LOOSE.WAV", "SOUND\\LOOSE.WAV",
                                                     "SOUND\\ZIPPED.WAV"}));
    int index = -1;
    EXPECT_TRUE(GetSoundNameIdx("SOUND\\LOOSE.WAV", &index));
    EXPECT_EQ(index, 0);
    DeleteSoundNameList();

    cDataHome empty;
    empty.Rescan();
    BuildWorldModelList();
    EXPECT_EQ(GetWorldModelCount(), 0);
    CreateSoundNameList();
    EXPECT_EQ(GetSoundNameCount(), 0);
    EXPECT_FALSE(GetSoundNameIdx("SOUND\\LOOSE.WAV", &index));
    DeleteSoundNameList();
}
