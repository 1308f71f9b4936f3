#include "game/WorldLists.h"

#include "foundation/common/Hash.h"
#include "foundation/common/List.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "sound/SoundInterface.h"
#include "world/bsp/BspTree.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>

cHashTable* g_soundNameList = nullptr;

namespace
{
// The tables are fixed and made once with the program.
tWorldModelName s_modelNames[kMaxWorldModels];
int s_modelCount = 0;

char s_soundFiles[kMaxSoundFiles][kSoundFileNameSize];
int s_soundFileCount = 0;
cList<const char*>* s_soundNames = nullptr;

// Whether the key-form name ends in the upper-case extension (the file manager's search finds
// every name that merely contains it).
bool EndsWith(const char* name, size_t length, const char* extension)
{
    const size_t size = strlen(extension);
    return length >= size && strcasecmp(name + length - size, extension) == 0;
}

// The hash table's bucket of a name: the sum of its bytes as signed characters, read as an
// unsigned number, modulo the bucket count (the rule of cHashTable::Hash, without making a key).
uint32_t SoundBucket(const char* name, int bucketCount)
{
    uint32_t sum = 0;
    for (const char* c = name; *c; ++c)
        sum += uint32_t(int32_t(static_cast<signed char>(*c)));
    return sum % uint32_t(bucketCount);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Model names

int ModelSortFn(const void* a, const void* b)
{
    return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

void BuildWorldModelList()
{
    GUARD("BuildWorldModelList");
    memset(s_modelNames, 0, sizeof s_modelNames);
    s_modelCount = 0;
    if (!g_fileManager)
        return;
    // Names met so far: an archive lists each of its files once, but several archives (and a
    // name in another letter case or with the other separator) give the same model again.
    std::unordered_set<std::string> seen;
    int dropped = 0;
    char name[1024];
    for (const char* found = g_fileManager->FindFirst(".model"); found;
         found = g_fileManager->FindNext())
    {
        const size_t length = strnlen(found, sizeof name - 1);
        if (!EndsWith(found, length, ".model"))
            continue;
        if (length >= size_t(kWorldModelNameSize))
        {
            LogPrintf(LOG_DATA, "model name too long, skipped: %s\n", found);
            continue;
        }
        for (size_t i = 0; i < length; ++i)
        {
            const char c = found[i] == '\\' ? '/' : found[i];
            name[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        name[length] = '\0';
        if (!seen.insert(name).second)
            continue;
        if (s_modelCount >= kMaxWorldModels)
        {
            ++dropped;
            continue;
        }
        memcpy(s_modelNames[s_modelCount++], name, length + 1);
    }
    if (dropped)
        LogPrintf(LOG_DATA, "model name list full: %d model name(s) not listed\n", dropped);
    qsort(s_modelNames, size_t(s_modelCount), sizeof *s_modelNames, ModelSortFn);
    UNGUARD;
}

void GetWorldModelData(int* count, int* count2)
{
    if (count)
        *count = s_modelCount;
    if (count2)
        *count2 = s_modelCount;
}

int GetWorldModelCount()
{
    return s_modelCount;
}

const char* GetWorldModelName(int index)
{
    return index >= 0 && index < s_modelCount ? s_modelNames[index] : nullptr;
}

int DuplicateWorldModelList(tWorldModelName* table, int* count)
{
    GUARD("DuplicateWorldModelList");
    int total = 0;
    if (table)
    {
        memcpy(table, s_modelNames, sizeof(tWorldModelName) * size_t(s_modelCount));
        total = s_modelCount;
        // The loaded map's own models, as the map names them: no case change, no duplicate test,
        // so both ends count the same.
        if (g_world && g_world->m_models)
            for (int i = 0; i < g_world->m_modelCount && total < kMaxWorldModels; ++i)
            {
                const char* mapName = g_world->m_models[i].m_name;
                const size_t length = strnlen(mapName, sizeof g_world->m_models[i].m_name);
                memcpy(table[total], mapName, length);
                table[total][length] = '\0';
                ++total;
            }
    }
    if (count)
        *count = total;
    return total;
    UNGUARD;
}

int FindModelNameIndex(const tWorldModelName* table, int count, const char* name)
{
    if (!table || !name)
        return kNoModelIndex;
    for (int i = 0; i < count; ++i)
        if (strcasecmp(table[i], name) == 0)
            return i;
    return kNoModelIndex;
}

// ---------------------------------------------------------------------------------------------
// Sound names

int SoundNameSortFn(const void* a, const void* b)
{
    return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

void CreateSoundNameList()
{
    GUARD("CreateSoundNameList");
    DeleteSoundNameList();
    g_soundNameList = SNEW cHashTable(256);
    s_soundNames = SNEW cList<const char*>(256, 64);
    s_soundFileCount = 0;
    if (!g_fileManager)
        return;
    int dropped = 0;
    for (const char* found = g_fileManager->FindFirst(".wav"); found;
         found = g_fileManager->FindNext())
    {
        const size_t length = strlen(found);
        if (!EndsWith(found, length, ".wav") || stristr(found, "Sound\\11k\\"))
            continue;
        if (length >= size_t(kSoundFileNameSize))
        {
            // The entry cannot hold it: asked about (the answer may stop the start), then
            // skipped, never copied.
            cDebugSystem::AssertHelper("strlen(szPath) < 128", __FILE__, __LINE__);
            continue;
        }
        if (s_soundFileCount >= kMaxSoundFiles)
        {
            if (dropped++ == 0)
                cDebugSystem::AssertHelper("sound_files_count<MAX_SOUND_FILES", __FILE__, __LINE__);
            continue;
        }
        // The file manager's names are its keys already (upper case, "\" separators), the form
        // both ends look sounds up by.
        memcpy(s_soundFiles[s_soundFileCount++], found, length + 1);
    }
    if (dropped)
        LogPrintf(LOG_SOUND, "sound name list full: %d sound name(s) not listed\n", dropped);
    qsort(s_soundFiles, size_t(s_soundFileCount), sizeof *s_soundFiles, SoundNameSortFn);
    for (int i = 0; i < s_soundFileCount; ++i)
    {
        s_soundNames->Add(s_soundFiles[i]);
        // A name met twice (two archives hold it) keeps its first index.
        g_soundNameList->Store(cText(s_soundFiles[i]), tHashValue(i));
    }
    UNGUARD;
}

bool GetSoundNameIdx(const char* name, int* index)
{
    if (!g_soundNameList)
    {
        cDebugSystem::AssertHelper("g_soundNameList != NULL", __FILE__, __LINE__);
        return false;
    }
    if (!name)
        return false;
    const size_t length = strlen(name);
    for (const cHashEntry* entry =
             g_soundNameList->GetBucket(int(SoundBucket(name, g_soundNameList->GetBucketCount())));
         entry; entry = entry->m_next)
        if (size_t(entry->m_key.GetLength()) == length &&
            (length == 0 || memcmp(entry->m_key.GetText(), name, length) == 0))
        {
            if (index)
                *index = int(entry->m_value);
            return true;
        }
    return false;
}

bool GetSoundNameIdx(int index, const char** name)
{
    if (!s_soundNames || index < 0 || index >= s_soundNames->Count())
        return false;
    if (name)
        *name = *s_soundNames->Get(index);
    return true;
}

int GetSoundNameCount()
{
    return s_soundNames ? s_soundNames->Count() : 0;
}

void DeleteSoundNameList()
{
    GUARD("DeleteSoundNameList");
    if (g_soundNameList)
        SDELETE(g_soundNameList);
    g_soundNameList = nullptr;
    if (s_soundNames)
        SDELETE(s_soundNames);
    s_soundNames = nullptr;
    s_soundFileCount = 0;
    UNGUARD;
}

void LoadWeaponSounds() {}
