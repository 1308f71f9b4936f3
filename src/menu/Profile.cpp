#include "menu/Profile.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "game/client/KeyActions.h"
#include "menu/MenuSettings.h"
#include "model/Bone.h"
#include "objects/ObjectVars.h"
#include "objects/weapon/ItemOptions.h"
#include "platform/Path.h"
#include "render/Render.h"
#include "render/RenderInterface.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The name of a profile nobody made (a reset one).
constexpr const char* kNobodysProfile = "Profile is NOT INITIALIZED";
constexpr long kTailSize = 68 + 2084 + 6644;
constexpr long kHeaderSize = 256 + 4 + 4;

// ---------------------------------------------------------------------------------------------
// Little-endian fields into and out of byte buffers: the files are read and written a block at a
// time, never a system call per word.

class cProfileOut
{
public:
    cProfileOut() : m_bytes(m_own) {}
    // Gathers into a buffer the caller keeps between writes: its pages are there and need no
    // clearing (the bytes written so far are the output; the buffer may be longer).
    explicit cProfileOut(std::vector<uint8_t>& kept) : m_bytes(kept) {}
    cProfileOut(const cProfileOut&) = delete;
    cProfileOut& operator=(const cProfileOut&) = delete;

    void Int(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        memcpy(Grow(4), b, 4);
    }
    void Float(float v)
    {
        uint32_t u;
        memcpy(&u, &v, 4);
        Int(int32_t(u));
    }
    // A text array written whole, bytes after the terminator as they are.
    void Text(const char* text, size_t size) { memcpy(Grow(size), text, size); }
    void Ints(const int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Int(v[i]);
    }
    // Room for n more bytes, for a record written whole by cRecordOut.
    uint8_t* Grow(size_t n)
    {
        if (m_size + n > m_bytes.size())
            m_bytes.resize(std::max(m_size + n, 2 * m_bytes.size()));
        uint8_t* at = m_bytes.data() + m_size;
        m_size += n;
        return at;
    }
    void Reserve(size_t n)
    {
        if (m_bytes.size() < n)
            m_bytes.resize(n);
    }
    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_size; }

private:
    std::vector<uint8_t> m_own;
    std::vector<uint8_t>& m_bytes;
    size_t m_size = 0;
};

// Writes the fields of a record into room made for it whole (cProfileOut::Grow): no check or
// growth per word.
class cRecordOut
{
public:
    explicit cRecordOut(uint8_t* at) : m_at(at) {}
    void Int(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        memcpy(m_at, b, 4);
        m_at += 4;
    }
    void Float(float v)
    {
        uint32_t u;
        memcpy(&u, &v, 4);
        Int(int32_t(u));
    }
    void Text(const char* text, size_t size)
    {
        memcpy(m_at, text, size);
        m_at += size;
    }
    void Ints(const int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Int(v[i]);
    }

private:
    uint8_t* m_at;
};

// Reads fields from a block; a field the block does not hold whole is left as it was and the
// reader reports the shortage from then on.
class cProfileIn
{
public:
    cProfileIn(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool Int(int32_t* v)
    {
        if (m_pos + 4 > m_size)
        {
            m_short = true;
            return false;
        }
        const uint8_t* b = m_bytes + m_pos;
        *v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                     uint32_t(b[3]) << 24);
        m_pos += 4;
        return true;
    }
    void Float(float* v)
    {
        int32_t i;
        if (Int(&i))
            memcpy(v, &i, 4);
    }
    // Text arrays are always terminated at their last byte.
    void Text(char* text, size_t size)
    {
        if (m_pos + size > m_size)
            m_short = true;
        else
        {
            memcpy(text, m_bytes + m_pos, size);
            m_pos += size;
        }
        text[size - 1] = 0;
    }
    void Ints(int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Int(&v[i]);
    }
    bool Short() const { return m_short; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
    bool m_short = false;
};

// A block read from a file: the bytes stay valid until the next read. The buffer is kept between
// loads.
struct tReadBlock
{
    const uint8_t* data;
    size_t size;
};

tReadBlock ReadBlock(FILE* file, size_t size)
{
    static std::vector<uint8_t> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return {buffer.data(), fread(buffer.data(), 1, size, file)};
}

// The fields of a record whose file bytes were read straight into its own storage: each field
// is taken from its own bytes. A little-endian word becomes the host's word, and a text is
// terminated at its last byte. A saved game is read this way: taking its 2 MB through a buffer
// and copying each field out of it cost more than reading the file. Every field's place is the
// file's (asserted below).
class cInPlace
{
public:
    // On a little-endian host every word already reads as its value.
    static constexpr bool kWordsAsRead = std::endian::native == std::endian::little;

    static void Int(int32_t* v)
    {
        uint8_t b[4];
        memcpy(b, v, 4);
        *v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                     uint32_t(b[3]) << 24);
    }
    static void Float(float* v)
    {
        int32_t i;
        memcpy(&i, v, 4);
        Int(&i);
        memcpy(v, &i, 4);
    }
    static void Ints(int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Int(&v[i]);
    }
    static void Text(char* text, size_t size) { text[size - 1] = 0; }
};

static_assert(offsetof(tCharacterProgress, flag) == 0 &&
                  offsetof(tCharacterProgress, reserved0) == 4 &&
                  offsetof(tCharacterProgress, items) == 8 &&
                  offsetof(tCharacterProgress, reserved1) == 28 &&
                  offsetof(tCharacterProgress, teamState) == 32 &&
                  offsetof(tCharacterProgress, reserved2) == 36 &&
                  offsetof(tCharacterProgress, position) == 40 &&
                  offsetof(tCharacterProgress, reserved3) == 44 &&
                  offsetof(tCharacterProgress, shotsFired) == 48 &&
                  offsetof(tCharacterProgress, hits) == 52 &&
                  offsetof(tCharacterProgress, accuracy) == 56 &&
                  offsetof(tCharacterProgress, reserved4) == 60 &&
                  offsetof(tCharacterProgress, hitsReceived) == 76,
              "a character record's fields lie where the file has them");
static_assert(offsetof(tLevelProgress, unlocked) == 0 &&
                  offsetof(tLevelProgress, resultCount) == 4 &&
                  offsetof(tLevelProgress, levelIndex) == 8 &&
                  offsetof(tLevelProgress, reserved) == 12 &&
                  offsetof(tLevelProgress, debriefLines) == 20 &&
                  offsetof(tLevelProgress, debriefLineCount) == 5140 &&
                  offsetof(tLevelProgress, missionTime) == 5144 &&
                  offsetof(tLevelProgress, characters) == 5400 &&
                  offsetof(tLevelProgress, planningSlots) == 15640,
              "a level record's fields lie where the file has them");
static_assert(sizeof(cProfileGame::levels) == size_t(kProfileLevels) * 15768,
              "the level records follow each other without a gap, as in the file");

// ---------------------------------------------------------------------------------------------
// The blocks.

void WriteCharacter(cRecordOut& out, const tCharacterProgress& record)
{
    // A copy the output cannot overlap, so its words are written in runs.
    const tCharacterProgress c = record;
    out.Int(c.flag);
    out.Int(c.reserved0);
    out.Ints(c.items, 5);
    out.Int(c.reserved1);
    out.Int(c.teamState);
    out.Int(c.reserved2);
    out.Int(c.position);
    out.Int(c.reserved3);
    out.Int(c.shotsFired);
    out.Int(c.hits);
    out.Float(c.accuracy);
    out.Ints(c.reserved4, 4);
    out.Int(c.hitsReceived);
}

[[maybe_unused]] void TakeCharacter(tCharacterProgress& c)
{
    using in = cInPlace;
    in::Int(&c.flag);
    in::Int(&c.reserved0);
    in::Ints(c.items, 5);
    in::Int(&c.reserved1);
    in::Int(&c.teamState);
    in::Int(&c.reserved2);
    in::Int(&c.position);
    in::Int(&c.reserved3);
    in::Int(&c.shotsFired);
    in::Int(&c.hits);
    in::Float(&c.accuracy);
    in::Ints(c.reserved4, 4);
    in::Int(&c.hitsReceived);
}

// The level index goes as the file keeps it (tFileSlots).
void WriteLevel(cRecordOut& out, const tLevelProgress& l, int32_t levelIndex)
{
    out.Int(l.unlocked);
    out.Int(l.resultCount);
    out.Int(levelIndex);
    out.Ints(l.reserved, 2);
    for (const auto& line : l.debriefLines)
        out.Text(line, sizeof line);
    out.Int(l.debriefLineCount);
    out.Text(l.missionTime, sizeof l.missionTime);
    for (const tCharacterProgress& c : l.characters)
        WriteCharacter(out, c);
    out.Ints(l.planningSlots, kProfilePlanningSlots);
}

void TakeLevel(tLevelProgress& l)
{
    using in = cInPlace;
    for (auto& line : l.debriefLines)
        in::Text(line, sizeof line);
    in::Text(l.missionTime, sizeof l.missionTime);
    if constexpr (!in::kWordsAsRead)
    {
        in::Int(&l.unlocked);
        in::Int(&l.resultCount);
        in::Int(&l.levelIndex);
        in::Ints(l.reserved, 2);
        in::Int(&l.debriefLineCount);
        for (tCharacterProgress& c : l.characters)
            TakeCharacter(c);
        in::Ints(l.planningSlots, kProfilePlanningSlots);
    }
}

void WriteOptions(cProfileOut& out, const tProfileOptions& o)
{
    const int32_t words[] = {o.menuAppearance,  o.menuSkin,      o.staticMenuBackground,
                             o.characterDetail, o.levelLightmap, o.detailTextures,
                             o.dynamicLights,   o.detailedSky,   o.usMeasuringUnits,
                             o.aimingMode,      o.painEffects,   o.ragdollDamage,
                             o.autoPick,        o.rain,          o.shadows,
                             o.playerFatigue,   o.teamIcons};
    out.Ints(words, 17);
}

void ReadOptions(cProfileIn& in, tProfileOptions& o)
{
    int32_t* words[] = {&o.menuAppearance,  &o.menuSkin,      &o.staticMenuBackground,
                        &o.characterDetail, &o.levelLightmap, &o.detailTextures,
                        &o.dynamicLights,   &o.detailedSky,   &o.usMeasuringUnits,
                        &o.aimingMode,      &o.painEffects,   &o.ragdollDamage,
                        &o.autoPick,        &o.rain,          &o.shadows,
                        &o.playerFatigue,   &o.teamIcons};
    for (int32_t* word : words)
        in.Int(word);
}

void WriteControls(cProfileOut& out, const tProfileControls& c)
{
    out.Ints(c.primaryKeys, kProfileKeySlots);
    out.Ints(c.secondaryKeys, kProfileKeySlots);
    out.Ints(c.reserved, 4);
    out.Int(c.invertMouseButtons);
    out.Int(c.invertVerticalAxis);
    out.Int(c.mouseSensitivityX);
    out.Int(c.mouseSensitivityY);
    out.Int(c.alwaysRun);
}

void ReadControls(cProfileIn& in, tProfileControls& c)
{
    in.Ints(c.primaryKeys, kProfileKeySlots);
    in.Ints(c.secondaryKeys, kProfileKeySlots);
    in.Ints(c.reserved, 4);
    in.Int(&c.invertMouseButtons);
    in.Int(&c.invertVerticalAxis);
    in.Int(&c.mouseSensitivityX);
    in.Int(&c.mouseSensitivityY);
    in.Int(&c.alwaysRun);
}

// The game definition's words after its name, in file order.
constexpr int kDefinitionWords = (248 - 128) / 4;

void WriteMultiplayer(cProfileOut& out, const tProfileMultiplayer& m)
{
    out.Int(m.gameType);
    out.Int(m.mapIndex);
    out.Text(m.mapName, sizeof m.mapName);
    out.Text(m.playerName, sizeof m.playerName);
    out.Text(m.serverName, sizeof m.serverName);
    out.Int(m.maxPlayers);
    out.Int(m.locked);
    out.Text(m.serverPassword, sizeof m.serverPassword);
    for (const tKitRestriction& k : m.kitRestrictions)
    {
        out.Int(k.weaponId);
        out.Int(k.allowed);
        out.Int(k.allowedTeam0);
        out.Int(k.allowedTeam1);
    }
    for (const tModelRestriction& r : m.modelRestrictions)
    {
        out.Int(r.characterId);
        out.Int(r.characterIndex);
        out.Int(r.allowed);
        out.Int(r.allowedTeam0);
        out.Int(r.allowedTeam1);
    }
    out.Int(m.modelCount);
    for (const tMPGameDefinition& d : m.gameDefinitions)
    {
        out.Text(d.m_name, sizeof d.m_name);
        // Every word after the name is an int32 (the record's layout is asserted where it is
        // declared).
        int32_t words[kDefinitionWords];
        memcpy(words, &d.m_type, sizeof words);
        out.Ints(words, kDefinitionWords);
    }
}

void ReadMultiplayer(cProfileIn& in, tProfileMultiplayer& m)
{
    in.Int(&m.gameType);
    in.Int(&m.mapIndex);
    in.Text(m.mapName, sizeof m.mapName);
    in.Text(m.playerName, sizeof m.playerName);
    in.Text(m.serverName, sizeof m.serverName);
    in.Int(&m.maxPlayers);
    in.Int(&m.locked);
    in.Text(m.serverPassword, sizeof m.serverPassword);
    for (tKitRestriction& k : m.kitRestrictions)
    {
        in.Int(&k.weaponId);
        in.Int(&k.allowed);
        in.Int(&k.allowedTeam0);
        in.Int(&k.allowedTeam1);
    }
    for (tModelRestriction& r : m.modelRestrictions)
    {
        in.Int(&r.characterId);
        in.Int(&r.characterIndex);
        in.Int(&r.allowed);
        in.Int(&r.allowedTeam0);
        in.Int(&r.allowedTeam1);
    }
    in.Int(&m.modelCount);
    for (tMPGameDefinition& d : m.gameDefinitions)
    {
        in.Text(d.m_name, sizeof d.m_name);
        int32_t words[kDefinitionWords];
        memcpy(words, &d.m_type, sizeof words);
        in.Ints(words, kDefinitionWords);
        memcpy(&d.m_type, words, sizeof words);
    }
}

// ---------------------------------------------------------------------------------------------
// Where each level's record lies in the file.
//
// A saved game holds one record per game-data level, and the first files had them in the game
// data's level order, each with its level index. A level put into the demo game's list between
// others (the squad mission after the first campaign mission) moved every later level's index:
// a game saved before would have gone on in the wrong mission with another mission's progress.
// So in the file each of the demo game's levels keeps the place it had when it first came, by
// name, whatever its index in the list now; a program that knows the old list reads the file as
// it always did. A level these places do not name takes the first place none of them holds, in
// game-data order. A game data that lacks one of them (another game's, a test's) has its records
// in its own level order. A level added to the demo game's list is appended here.
const char* const kFileSlotLevels[] = {"Demo",        "Demo arena",    "Harbour Gate",
                                       "Signal Hill", "Quarry Road",   "Quarry Yard",
                                       "Arena",       "Training Block"};
constexpr int kFileSlotLevelCount = int(std::size(kFileSlotLevels));
static_assert(kFileSlotLevelCount <= kProfileLevels);

// Game-data level index <-> record place in the file, both ways a permutation of 0..127.
struct tFileSlots
{
    bool identity = true;
    int32_t toFile[kProfileLevels];
    int32_t toMemory[kProfileLevels];
    // The game-data index of each named place's level (-1: not in the game data).
    int32_t named[kFileSlotLevelCount];

    // A level index as the file keeps it, and back; "no level" and indexes out of the table's
    // range stay as they are (the bounds are checked after).
    int32_t FileIndex(int32_t index) const
    {
        return index >= 0 && index < kProfileLevels ? toFile[index] : index;
    }
    int32_t GameIndex(int32_t slot) const
    {
        return slot >= 0 && slot < kProfileLevels ? toMemory[slot] : slot;
    }
};

tFileSlots FileSlots()
{
    tFileSlots s;
    for (int i = 0; i < kProfileLevels; ++i)
        s.toFile[i] = s.toMemory[i] = i;
    const int levels = g_gameData ? std::min(g_gameData->GetLevelCount(), kProfileLevels) : 0;
    bool all = true;
    for (int k = 0; k < kFileSlotLevelCount; ++k)
    {
        s.named[k] = -1;
        for (int m = 0; m < levels && s.named[k] < 0; ++m)
            if (strcmp(g_gameData->GetLevel(m)->m_name, kFileSlotLevels[k]) == 0)
                s.named[k] = m;
        all = all && s.named[k] >= 0;
    }
    if (!all)
    {
        std::fill(std::begin(s.named), std::end(s.named), -1);
        return s;
    }
    bool slotTaken[kProfileLevels] = {};
    bool placed[kProfileLevels] = {};
    for (int k = 0; k < kFileSlotLevelCount; ++k)
    {
        s.toFile[s.named[k]] = k;
        slotTaken[k] = true;
        placed[s.named[k]] = true;
    }
    int free = 0;
    for (int m = 0; m < kProfileLevels; ++m)
    {
        if (placed[m])
            continue;
        while (slotTaken[free])
            ++free;
        s.toFile[m] = free;
        slotTaken[free] = true;
    }
    for (int m = 0; m < kProfileLevels; ++m)
    {
        s.toMemory[s.toFile[m]] = m;
        s.identity = s.identity && s.toFile[m] == m;
    }
    return s;
}

// The records of a game just read in the file's order, put in game-data order.
void PlaceReadLevels(cProfileGame& game, const tFileSlots& slots)
{
    std::vector<int> moved;
    for (int m = 0; m < kProfileLevels; ++m)
        if (slots.toFile[m] != m)
            moved.push_back(m);
    // Only the records that move are held aside (a few of 15 KB each, not the game's 2 MB).
    std::vector<tLevelProgress> held;
    held.reserve(moved.size());
    for (int m : moved)
        held.push_back(game.levels[slots.toFile[m]]);
    for (size_t k = 0; k < moved.size(); ++k)
        game.levels[moved[k]] = held[k];
    for (tLevelProgress& level : game.levels)
        level.levelIndex = slots.GameIndex(level.levelIndex);
    game.currentLevel = slots.GameIndex(game.currentLevel);

    // A file saved before a named level came has "no level" in its place. It is that level's
    // record now, open when the game completed the mission before it, as that mission's end
    // would have opened it.
    for (int k = 0; k < kFileSlotLevelCount; ++k)
    {
        const int m = slots.named[k];
        tLevelProgress& level = game.levels[m];
        if (level.levelIndex != -1)
            continue;
        level.levelIndex = m;
        if (!g_gameData->GetLevel(m)->m_singlePlayer)
            continue;
        for (int before = m - 1; before >= 0; --before)
            if (g_gameData->GetLevel(before)->m_singlePlayer)
            {
                if (game.levels[before].resultCount > 0)
                    level.unlocked = 1;
                break;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Bounds of what a file may hold (the file is outside input).

int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

void BoundGame(cProfileGame& game)
{
    const int levels = g_gameData ? g_gameData->GetLevelCount() : 0;
    game.currentLevel = Clamp(game.currentLevel, 0, kProfileLevels - 1);
    for (tLevelProgress& level : game.levels)
    {
        if (level.levelIndex < 0 || level.levelIndex >= levels)
            level.levelIndex = -1;
        // The debriefing lists this many of the five lines.
        level.debriefLineCount = Clamp(level.debriefLineCount, 0, kProfileDebriefLines);
    }
}

void BoundTail(cProfile& profile)
{
    for (int32_t* keys : {profile.controls.primaryKeys, profile.controls.secondaryKeys})
        for (int j = 0; j < kProfileKeySlots; ++j)
            if (keys[j] < -1 || keys[j] >= kProfileKeyCodeLimit)
                keys[j] = -1;
    tProfileMultiplayer& m = profile.multiplayer;
    m.modelCount = Clamp(m.modelCount, 0, kProfileRestrictions);
    for (tModelRestriction& r : m.modelRestrictions)
        if (r.characterIndex < 0 || r.characterIndex >= kProfileRestrictions)
            r.characterIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// The save folder.

// The path as written, with '/' for '\\' and no trailing separator, when the resolver would give
// exactly that: an absolute path of plain parts (no ".", "..", nor a part ending in a dot or a
// space) that is there as written, since the resolver takes a part's exact name when it exists.
// One look at the whole path then does for the resolver's look at every part, which cost a
// profile load as much as its reads. "" otherwise.
std::string PathAsWritten(const char* text)
{
    if (!text || strlen(text) >= size_t(MAX_PATH))
        return "";
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() < 2 || path[0] != '/')
        return "";
    for (size_t start = 1; start <= path.size();)
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ')
            return "";
        start = end + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : "";
}

// The save folder's path on this disk with a trailing separator, or "" without a file manager.
std::string SaveFolder()
{
    if (!g_fileManager)
        return "";
    const char* install = g_fileManager->GetInstallPath("Save\\");
    const std::string written = PathAsWritten(install);
    return (written.empty() ? ResolvePath(install, true) : written) + "/";
}

// A profile or list file is a plain name of the save folder.
bool IsPlainName(const char* name)
{
    if (!name || !name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return !strpbrk(name, "/\\:");
}

// Zero-filled and bounded, so that the same profile is always the same bytes; the source may be
// the target itself (Save with the profile's own name).
void CopyText(char* to, size_t size, const char* from)
{
    const std::string text = from ? std::string(from, strnlen(from, size - 1)) : std::string();
    memset(to, 0, size);
    memcpy(to, text.data(), text.size());
}

// Writes the bytes as the save folder's file of that name: through a temporary file that does not
// look like a profile (the dialogs list "save*.*", numbered names count "*.profile") and a
// rename, so the old file stays whole when anything fails. 1, or 0 with a log line.
class cSafeWrite
{
public:
    explicit cSafeWrite(const char* name) : m_name(name)
    {
        const std::string folder = SaveFolder();
        if (folder.size() <= 1)
        {
            LogPrintf(LOG_APP, "Could not save '%s': no save folder\n", name);
            m_failed = true;
            return;
        }
        m_final = folder + name;
        m_temporary = folder + "~" + name + ".tmp";
        m_file = fopen(m_temporary.c_str(), "wb");
        if (!m_file)
            Fail("create", m_temporary);
    }
    ~cSafeWrite()
    {
        if (m_file)
            fclose(m_file);
        if (m_failed && !m_temporary.empty())
            unlink(m_temporary.c_str());
    }
    FILE* File() const { return m_failed ? nullptr : m_file; }
    void Write(const cProfileOut& bytes)
    {
        if (!File())
            return;
        if (fwrite(bytes.Data(), 1, bytes.Size(), m_file) != bytes.Size())
            Fail("write", m_temporary);
    }
    void Failed(const char* step) { Fail(step, m_temporary); }
    int Finish()
    {
        if (!File())
            return 0;
        // No fsync: the rename keeps the old file whole against a failed or cut-off write, and
        // a profile save stays as quick as a plain write.
        if (fflush(m_file) != 0)
        {
            Fail("write", m_temporary);
            return 0;
        }
        const int closed = fclose(m_file);
        m_file = nullptr;
        if (closed != 0)
        {
            Fail("write", m_temporary);
            return 0;
        }
        if (rename(m_temporary.c_str(), m_final.c_str()) != 0)
        {
            Fail("replace", m_final);
            return 0;
        }
        return 1;
    }

private:
    void Fail(const char* step, const std::string& path)
    {
        if (m_failed)
            return;
        const int error = errno;
        m_failed = true;
        LogPrintf(LOG_APP, "Could not save '%s': %s '%s' failed: %s\n", m_name.c_str(), step,
                  path.c_str(), strerror(error));
    }

    std::string m_name;
    std::string m_final;
    std::string m_temporary;
    FILE* m_file = nullptr;
    bool m_failed = false;
};

// The player's team marks and the built-in game definitions by weapon id.
constexpr int kTeam1Weapons[] = {2, 8, 29, 46, 56};
constexpr int kTeam0Weapons[] = {3, 7, 23, 36, 42, 60};
constexpr int kBothTeamsWeapons[] = {5, 12, 15, 17, 19, 31, 34, 40, 44, 48, 101, 103};

template <size_t N> bool ListedId(const int (&ids)[N], int id)
{
    return std::find(ids, ids + N, id) != ids + N;
}

void SetMaskBit(uint32_t* mask, int n)
{
    mask[n / 32] |= 1u << (31 - n % 32);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// cProfileGame

cProfileGame::cProfileGame()
{
    const int levelCount = g_gameData ? g_gameData->GetLevelCount() : 0;
    SetName(nullptr);
    for (int i = 0; i < kProfileLevels; ++i)
    {
        tLevelProgress& level = levels[i];
        level.unlocked = i < 2 && i < levelCount ? 1 : 0;
        level.levelIndex = i < levelCount ? i : -1;
        for (tCharacterProgress& c : level.characters)
        {
            c.flag = 1;
            std::fill(std::begin(c.items), std::end(c.items), -1);
            c.teamState = 25;
            c.reserved2 = -1;
            c.position = -1;
            c.reserved3 = -1;
        }
        std::fill(std::begin(level.planningSlots), std::end(level.planningSlots), -1);
    }
}

void cProfileGame::SetName(const char* text)
{
    CopyText(name, sizeof name, text && text[0] ? text : "Default GAME");
}

int cProfileGame::Load(FILE* file)
{
    GUARD("cProfileGame::Load");
    // Each part's bytes go straight to its place; the fields are then taken from them.
    if (fread(name, 1, sizeof name, file) != sizeof name || fread(&difficulty, 1, 4, file) != 4 ||
        fread(levels, 1, sizeof levels, file) != sizeof levels ||
        fread(&currentLevel, 1, 4, file) != 4)
        return 0;
    cInPlace::Text(name, sizeof name);
    cInPlace::Int(&difficulty);
    for (tLevelProgress& level : levels)
        TakeLevel(level);
    cInPlace::Int(&currentLevel);
    const tFileSlots slots = FileSlots();
    if (!slots.identity)
        PlaceReadLevels(*this, slots);
    BoundGame(*this);
    return 1;
    UNGUARD;
}

int cProfileGame::Save(FILE* file) const
{
    GUARD("cProfileGame::Save");
    const tFileSlots slots = FileSlots();
    if constexpr (cInPlace::kWordsAsRead)
    {
        // On a little-endian host the level records' bytes are the file's (every field's place
        // is asserted above, texts go whole), so they are written from where they lie instead of
        // through a 2 MB copy.
        static_assert(sizeof name + 4 + sizeof levels + 4 == size_t(kProfileGameFileSize));
        uint8_t head[sizeof name + 4];
        cRecordOut headOut(head);
        headOut.Text(name, sizeof name);
        headOut.Int(difficulty);
        uint8_t tail[4];
        cRecordOut(tail).Int(slots.FileIndex(currentLevel));
        bool ok = fwrite(head, 1, sizeof head, file) == sizeof head;
        if (slots.identity)
            ok = ok && fwrite(levels, 1, sizeof levels, file) == sizeof levels;
        for (int slot = 0; slot < kProfileLevels && ok && !slots.identity; ++slot)
        {
            // In the file's order, each record with the level index as the file keeps it.
            const tLevelProgress& level = levels[slots.toMemory[slot]];
            const int32_t index = slots.FileIndex(level.levelIndex);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&level);
            constexpr size_t at = offsetof(tLevelProgress, levelIndex);
            ok = fwrite(bytes, 1, at, file) == at && fwrite(&index, 1, 4, file) == 4 &&
                 fwrite(bytes + at + 4, 1, sizeof level - at - 4, file) == sizeof level - at - 4;
        }
        return ok && fwrite(tail, 1, sizeof tail, file) == sizeof tail ? 1 : 0;
    }
    // A fresh 2 MB block for every save cost its page faults each time. Main thread only.
    static std::vector<uint8_t> kept;
    cProfileOut out(kept);
    out.Reserve(size_t(kProfileGameFileSize));
    out.Text(name, sizeof name);
    out.Int(difficulty);
    for (int slot = 0; slot < kProfileLevels; ++slot)
    {
        const tLevelProgress& level = levels[slots.toMemory[slot]];
        cRecordOut record(out.Grow(sizeof level));
        WriteLevel(record, level, slots.FileIndex(level.levelIndex));
    }
    out.Int(slots.FileIndex(currentLevel));
    return fwrite(out.Data(), 1, out.Size(), file) == out.Size() ? 1 : 0;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cProfile

cProfile::cProfile()
{
    ResetProfile();
}

// As ResetProfile as far as anyone can tell: the games go with the object.
cProfile::~cProfile()
{
    for (int i = 0; i < gameCount && games; ++i)
        SDELETE(games[i]);
    if (games)
        SDELETE_ARRAY(games);
}

void cProfile::ResetProfile()
{
    GUARD("cProfile::ResetProfile");
    CopyText(fileName, sizeof fileName, nullptr);
    CopyText(displayName, sizeof displayName, kNobodysProfile);
    for (int i = 0; i < gameCount && games; ++i)
        SDELETE(games[i]);
    if (games)
        SDELETE_ARRAY(games);
    games = nullptr;
    gameCount = 0;
    currentGame = -1;

    options = {};
    options.levelLightmap = 1;
    options.dynamicLights = 1;
    options.detailedSky = 1;
    options.usMeasuringUnits = 1;
    options.aimingMode = 2;
    options.ragdollDamage = 1;
    options.autoPick = 1;
    options.rain = 1;
    options.playerFatigue = 1;

    controls = {};
    for (int j = 0; j < kKeyActionCount; ++j)
    {
        controls.primaryKeys[j] = GetDefaultKeyAction(j).m_key1;
        controls.secondaryKeys[j] = GetDefaultKeyAction(j).m_key2;
    }
    controls.mouseSensitivityX = 50;
    controls.mouseSensitivityY = 50;

    tProfileMultiplayer& m = multiplayer;
    m = {};
    CopyText(m.playerName, sizeof m.playerName, kDefaultMultiplayerName);
    CopyText(m.serverName, sizeof m.serverName, "no_name");
    m.maxPlayers = 8;
    const int weapons =
        g_gameData ? std::min(g_gameData->GetWeaponCount(), kProfileRestrictions) : 0;
    for (int n = 0; n < weapons; ++n)
    {
        tKitRestriction& k = m.kitRestrictions[n];
        k.weaponId = g_gameData->GetWeapon(n)->m_id;
        k.allowed = 1;
        k.allowedTeam0 =
            ListedId(kTeam0Weapons, k.weaponId) || ListedId(kBothTeamsWeapons, k.weaponId);
        k.allowedTeam1 =
            ListedId(kTeam1Weapons, k.weaponId) || ListedId(kBothTeamsWeapons, k.weaponId);
    }
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    int rows = 0;
    for (int c = 0; c < characters && rows < kProfileRestrictions; ++c)
    {
        const tGameCharacter* character = g_gameData->GetCharacter(c);
        if (character->m_modelType != 2)
            continue;
        tModelRestriction& r = m.modelRestrictions[rows++];
        r.characterIndex = c;
        r.characterId = character->m_id;
        r.allowed = 1;
        r.allowedTeam0 = character->m_team == 0 ? 1 : 0;
        r.allowedTeam1 = character->m_team == 1 ? 1 : 0;
    }
    m.modelCount = rows;
    memcpy(m.gameDefinitions, &g_mpGameTypes[kMPGameTypeCount], sizeof m.gameDefinitions);
    UNGUARD;
}

void cProfile::CreateNewProfile(const char* text)
{
    // The name may be the profile's own, which the reset clears.
    const std::string name = text ? std::string(text, strnlen(text, sizeof displayName - 1))
                                  : std::string("Default Profile");
    ResetProfile();
    CopyText(displayName, sizeof displayName, name.c_str());
    // Every player was "Pell Arvo" in the games he joined until he typed a name on the join
    // page: the profile's own name is the one he chose.
    CopyText(multiplayer.playerName, sizeof multiplayer.playerName, name.c_str());
}

const char* cProfile::GetMultiplayerName() const
{
    const auto blank = [](const char* text)
    {
        for (; *text; ++text)
            if (!isspace(static_cast<unsigned char>(*text)))
                return false;
        return true;
    };
    if (!blank(multiplayer.playerName))
        return multiplayer.playerName;
    return strcmp(displayName, kNobodysProfile) != 0 && !blank(displayName)
               ? displayName
               : kDefaultMultiplayerName;
}

int cProfile::Load(const char* file)
{
    GUARD("cProfile::Load");
    if (!IsPlainName(file))
    {
        LogPrintf(LOG_APP, "Profile '%s' is not a file name of the save folder\n",
                  file ? file : "(null)");
        return 0;
    }
    const std::string folder = SaveFolder();
    if (folder.size() <= 1)
        return 0;
    FILE* f = fopen((folder + file).c_str(), "rb");
    if (!f)
        return 0;
    // A buffer that holds the header's read-ahead and the last of a game with the blocks after
    // it: a one-game file is then three reads (the default buffer made it five). Loads happen on
    // the main thread only, one at a time.
    static char buffer[64 * 1024];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    // The name may be the profile's own fileName, which the reset clears.
    const std::string name = file;
    // The games the profile held are read over again rather than freed and made anew: a game
    // is kept only when the file gives every byte of it, so nothing of the old one shows, and
    // a load does not pay for a fresh 2 MB record and its defaults.
    std::vector<cProfileGame*> spare(games, games + (games ? gameCount : 0));
    std::reverse(spare.begin(), spare.end());
    if (games)
        SDELETE_ARRAY(games);
    games = nullptr;
    gameCount = 0;
    ResetProfile();
    CopyText(fileName, sizeof fileName, name.c_str());

    const tReadBlock header = ReadBlock(f, size_t(kHeaderSize));
    int32_t claimed = 0;
    {
        cProfileIn in(header.data, header.size);
        in.Text(displayName, sizeof displayName);
        in.Int(&claimed);
        in.Int(&currentGame);
    }
    // Only the games the file holds whole; a count the file cannot hold is no reason to
    // allocate for it.
    std::vector<cProfileGame*> read;
    const bool wholeHeader = header.size == size_t(kHeaderSize);
    bool cut = !wholeHeader;
    while (!cut && int32_t(read.size()) < claimed)
    {
        cProfileGame* game = spare.empty() ? SNEW cProfileGame() : spare.back();
        if (!spare.empty())
            spare.pop_back();
        if (!game->Load(f))
        {
            SDELETE(game);
            cut = true;
            break;
        }
        read.push_back(game);
    }
    for (cProfileGame* game : spare)
        SDELETE(game);
    if (!read.empty())
    {
        games = SNEW cProfileGame * [read.size()];
        std::copy(read.begin(), read.end(), games);
    }
    gameCount = int32_t(read.size());
    currentGame = Clamp(currentGame, -1, gameCount - 1);

    // A file cut inside a game has no blocks after it; a file whose count is larger than its
    // games has them right after the last whole game.
    bool tail = !cut;
    const long gameStart = kHeaderSize + long(read.size()) * kProfileGameFileSize;
    if (cut && wholeHeader && fseek(f, 0, SEEK_END) == 0 && ftell(f) - gameStart == kTailSize)
        tail = fseek(f, gameStart, SEEK_SET) == 0;
    if (tail)
    {
        const tReadBlock block = ReadBlock(f, size_t(kTailSize));
        cProfileIn in(block.data, block.size);
        ReadOptions(in, options);
        ReadControls(in, controls);
        ReadMultiplayer(in, multiplayer);
        multiplayer.mapIndex = FileSlots().GameIndex(multiplayer.mapIndex);
        BoundTail(*this);
    }
    fclose(f);
    return 1;
    UNGUARD;
}

int cProfile::Save(const char* file)
{
    GUARD("cProfile::Save");
    if (file)
        CopyText(fileName, sizeof fileName, file);
    if (!fileName[0])
    {
        const std::string folder = SaveFolder();
        if (folder.size() > 1)
            CopyText(fileName, sizeof fileName,
                     g_fileManager->CreateFileName(folder.c_str(), "save", "profile"));
    }
    if (!fileName[0])
    {
        LogPrintf(LOG_APP, "Could not save the profile '%s': no file name\n", displayName);
        return 0;
    }
    if (!IsPlainName(fileName))
    {
        LogPrintf(LOG_APP, "Could not save '%s': not a file name of the save folder\n", fileName);
        return 0;
    }
    cSafeWrite write(fileName);
    cProfileOut head;
    head.Text(displayName, sizeof displayName);
    head.Int(gameCount);
    head.Int(currentGame);
    write.Write(head);
    for (int i = 0; i < gameCount && write.File(); ++i)
        if (!games[i]->Save(write.File()))
            write.Failed("write");
    cProfileOut tail;
    WriteOptions(tail, options);
    WriteControls(tail, controls);
    {
        tProfileMultiplayer kept = multiplayer;
        kept.mapIndex = FileSlots().FileIndex(kept.mapIndex);
        WriteMultiplayer(tail, kept);
    }
    write.Write(tail);
    return write.Finish();
    UNGUARD;
}

void cProfile::CreateNewGame(const char* text)
{
    GUARD("cProfile::CreateNewGame");
    cProfileGame** grown = SNEW cProfileGame * [gameCount + 1];
    if (games)
    {
        std::copy(games, games + gameCount, grown);
        SDELETE_ARRAY(games);
    }
    games = grown;
    games[gameCount] = SNEW cProfileGame();
    currentGame = gameCount;
    ++gameCount;
    games[currentGame]->SetName(text);
    UNGUARD;
}

void cProfile::DeleteGame(int index)
{
    GUARD("cProfile::DeleteGame");
    if (index < 0 || index >= gameCount)
        return;
    if (gameCount == 1)
    {
        currentGame = -1;
        gameCount = 0;
        SDELETE(games[0]);
        SDELETE_ARRAY(games);
        games = nullptr;
        return;
    }
    SDELETE(games[index]);
    cProfileGame** shrunk = SNEW cProfileGame * [gameCount - 1];
    std::copy(games, games + index, shrunk);
    std::copy(games + index + 1, games + gameCount, shrunk + index);
    SDELETE_ARRAY(games);
    games = shrunk;
    const int oldCurrent = currentGame;
    --gameCount;
    if (index == oldCurrent)
        currentGame = oldCurrent - 1;
    if (currentGame >= gameCount)
        currentGame = gameCount - 1;
    if (currentGame < 0)
        currentGame = 0;
    UNGUARD;
}

void cProfile::CreateNewGameFrom(const char* text, int source, int lastLevel)
{
    GUARD("cProfile::CreateNewGameFrom");
    if (source < 0 || source >= gameCount || lastLevel < 0 || lastLevel >= kProfileLevels)
        return;
    CreateNewGame(text);
    const cProfileGame& from = *games[source];
    cProfileGame& to = *games[currentGame];
    to.difficulty = from.difficulty;
    for (int i = 0; i <= lastLevel; ++i)
    {
        to.levels[i] = from.levels[i];
        to.currentLevel = i;
        to.levels[i].resultCount = 0;
    }
    UNGUARD;
}

void cProfile::GetRestrictions(int teamGame, tRestrictions* out) const
{
    GUARD("cProfile::GetRestrictions");
    uint32_t weapons[3][4] = {}; // all, team 0, team 1
    uint32_t models[3][4] = {};
    for (int n = 0; n < kProfileRestrictions; ++n)
    {
        const tKitRestriction& k = multiplayer.kitRestrictions[n];
        if (k.allowed)
            SetMaskBit(weapons[0], n);
        if (k.allowedTeam0)
            SetMaskBit(weapons[1], n);
        if (k.allowedTeam1)
            SetMaskBit(weapons[2], n);
    }
    const int characters = g_gameData ? g_gameData->GetCharacterCount() : 0;
    for (const tModelRestriction& r : multiplayer.modelRestrictions)
    {
        const int c = r.characterIndex;
        if (c < 0 || c >= kProfileRestrictions || c >= characters ||
            g_gameData->GetCharacter(c)->m_modelType != 2)
            continue;
        if (r.allowed)
            SetMaskBit(models[0], c);
        if (r.allowedTeam0)
            SetMaskBit(models[1], c);
        if (r.allowedTeam1)
            SetMaskBit(models[2], c);
    }
    if (teamGame)
    {
        memcpy(out->masks[0], weapons[1], 16);
        memcpy(out->masks[1], weapons[2], 16);
        memcpy(out->masks[2], models[1], 16);
        memcpy(out->masks[3], models[2], 16);
    }
    else
    {
        memcpy(out->masks[0], weapons[0], 16);
        memcpy(out->masks[2], models[0], 16);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The profile list and the start.

std::string ProfileFolder()
{
    // A folder that does not resolve leaves only the separator: no folder.
    const std::string folder = SaveFolder();
    return folder.size() > 1 ? folder : std::string();
}

int ReadProfileList()
{
    GUARD("ReadProfileList");
    const std::string folder = SaveFolder();
    FILE* f = folder.size() > 1 ? fopen((folder + "profile.cfg").c_str(), "rb") : nullptr;
    if (!f)
        return 0;
    uint8_t flag[4];
    if (fread(flag, 1, 4, f) == 4)
        g_profileListShowFlag = int32_t(uint32_t(flag[0]) | uint32_t(flag[1]) << 8 |
                                        uint32_t(flag[2]) << 16 | uint32_t(flag[3]) << 24);
    memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
    // The last byte is never read into: the name is always terminated.
    const size_t n = fread(g_lastProfileFile, 1, sizeof g_lastProfileFile - 1, f);
    (void)n;
    fclose(f);
    return 1;
    UNGUARD;
}

int WriteProfileList()
{
    GUARD("WriteProfileList");
    cSafeWrite write("profile.cfg");
    cProfileOut out;
    out.Int(g_profileListShowFlag);
    out.Text(g_lastProfileFile, 256);
    write.Write(out);
    return write.Finish();
    UNGUARD;
}

void DoneGameProfile()
{
    GUARD("DoneGameProfile");
    if (g_profile)
        SDELETE(g_profile);
    g_profile = nullptr;
    // Without a profile the player commands' switches are off.
    g_gameSettings.alwaysRun = 0;
    g_gameSettings.lowHealthDizzy = 0;
    UNGUARD;
}

void InitGameProfile()
{
    GUARD("InitGameProfile");
    if (!ReadProfileList())
    {
        memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
        // Without the list the profile dialog still opens at the first menu; a later selection
        // tries to write it again.
        WriteProfileList();
    }
    if (!g_profile)
        g_profile = SNEW cProfile();
    if (g_lastProfileFile[0])
    {
        if (g_profile->Load(g_lastProfileFile))
            ApplySettings();
        else
        {
            memset(g_lastProfileFile, 0, sizeof g_lastProfileFile);
            WriteProfileList();
        }
    }
    AddShutdownProcedure(DoneGameProfile, "DoneGameProfile");
    UNGUARD;
}

void ApplySettings()
{
    GUARD("ApplySettings");
    cProfile* p = g_profile;
    if (!p)
        return;
    const tProfileOptions& o = p->options;
    p->alwaysRun = p->controls.alwaysRun;
    p->lowHealthDizzy = o.painEffects;
    g_gameSettings.alwaysRun = p->alwaysRun;
    g_gameSettings.lowHealthDizzy = p->lowHealthDizzy;
    // The character detail is the level of detail the model drawing falls to at most.
    rMinLodLevel = 5 - o.characterDetail;
    g_detailedSky = o.detailedSky;
    g_ragdollDeaths = o.ragdollDamage;
    g_aimStyle = o.aimingMode;
    g_autoPickWeapons = o.autoPick;
    g_drawRain = o.rain;
    g_playerTired = o.playerFatigue;
    g_teamColorsSetting = o.teamIcons;
    const int shadowMode = o.shadows ? 2 : 1;
    if (shadowMode != g_shadowMode)
    {
        g_shadowMode = shadowMode;
        if (renderInterface)
            renderInterface->SaveConfig();
    }
    memcpy(g_mpGameTypes, p->multiplayer.gameDefinitions, sizeof p->multiplayer.gameDefinitions);
    UNGUARD;
}
