#pragma once
// The world lists: the names both ends of the game protocol index in the same way. Model and
// sound indices in server messages are positions in these lists, so the server and every client
// build them the same way, once at start-up, from what the file manager sees.
//
// - The model-name list: every ".model" file, upper case with "/" separators, without
//   duplicates, sorted byte-wise. DuplicateWorldModelList copies it, followed by the loaded
//   map's own model names, into the server's cache and the client's table.
// - The sound-name list: every ".wav" file outside "Sound\11k\", in the file manager's key form
//   (upper case, "\" separators), sorted byte-wise, with a 256-bucket hash table from name to
//   index.
//
// The tables have fixed sizes; names beyond them, and names too long for an entry, are skipped
// with a log line. Main thread only.

#include "objects/EntityServer.h"

#include <cstdint>

class cHashTable;

inline constexpr int kMaxWorldModels = 4096;
inline constexpr int kWorldModelNameSize = 512;
inline constexpr int kMaxSoundFiles = 2048;
inline constexpr int kSoundFileNameSize = 128;
// kNoModelIndex (objects/EntityServer.h): what the look-ups answer for a null or unknown name.

// One entry of a model-name table.
typedef char tWorldModelName[kWorldModelNameSize];

// --- model names ---
// Fills the model-name list from every ".model" file of the data homes and archives.
void BuildWorldModelList();
// Writes the list's count into both outputs (either may be null).
void GetWorldModelData(int* count, int* count2);
// Copies the list into the table (kMaxWorldModels entries), then the loaded map's model names
// as the map stores them; writes the total into count (when not null) and returns it. Stops at
// the table's size.
int DuplicateWorldModelList(tWorldModelName* table, int* count);
// The list as built (for the lists' users and tests).
int GetWorldModelCount();
const char* GetWorldModelName(int index);
// The position of the first entry equal to the name, letter case ignored; kNoModelIndex for a
// null name or one the table does not hold. The server's model-index look-up over its cache.
int FindModelNameIndex(const tWorldModelName* table, int count, const char* name);
// Byte-wise comparison of two entries, for qsort over tWorldModelName tables.
int ModelSortFn(const void* a, const void* b);

// --- sound names ---
// Builds the sound-name tables (again, when they exist).
void CreateSoundNameList();
// true and the name's index when the name (key form) is listed, else false.
bool GetSoundNameIdx(const char* name, int* index);
// true and the listed name when 0 <= index < the list's count, else false.
bool GetSoundNameIdx(int index, const char** name);
// The number of listed sounds (0 before CreateSoundNameList).
int GetSoundNameCount();
// Deletes the hash table and the list (shutdown); the tables can be built again afterwards.
void DeleteSoundNameList();
// Byte-wise comparison of two sound-file entries, for qsort over the sound-file table.
int SoundNameSortFn(const void* a, const void* b);
// Kept for the weapons' sounds; they are loaded on demand, so there is nothing to do.
void LoadWeaponSounds();

// The name-to-index table; null outside CreateSoundNameList .. DeleteSoundNameList.
extern cHashTable* g_soundNameList;
