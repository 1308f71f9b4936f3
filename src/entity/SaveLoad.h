#pragma once
// Entity save and load: a field-table driven binary form of entity state.
//
// Each entity class lists the fields it saves in a static table of tSaveVar entries; SaveFields
// and LoadFields walk such a table and move each field in the byte form of its type (all numbers
// little-endian). Entities an entity owns are written inside it; pointers to other entities are
// written as positions in a reference list that is built the same way at save and at load and
// resolved after every entity is read.
//
// Failures go through the error report (channel LOADSAVE): a short read or write, a length or
// count larger than what the file still holds, an index outside the physics tables, an unknown
// class name, entities nested too deeply. A load that fails deletes the entity it was making and
// forgets every reference still waiting for relinking, so nothing points at freed memory; the
// caller then clears the reference list and discards what it loaded. The module state is global:
// one save or load at a time, on the main thread.

#include "foundation/common/List.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class cModelData;
class cObjEntity;
class cObjManager;

enum tSaveVarType : uint32_t
{
    SAVE_INT8 = 0,
    SAVE_UINT8 = 1,
    SAVE_INT16 = 2,
    SAVE_BITS = 3,
    SAVE_INT = 4,
    SAVE_FLOAT = 5,
    SAVE_DOUBLE = 6,
    SAVE_BOOL = 7,
    SAVE_INT64 = 8,
    SAVE_VECTOR = 9,
    SAVE_MATRIX3 = 10,
    SAVE_MATRIX4 = 11,
    SAVE_STRING = 12,
    SAVE_MODEL = 13,
    SAVE_ENTITY = 14,
    SAVE_RAW = 15,
    SAVE_ENTITIES = 16,
    SAVE_ENTITY_REF = 17,
    SAVE_PHYSICS = 18,
    SAVE_JOINT = 19,
    SAVE_BLOCK = 20,
    SAVE_RECORD = 21,
    SAVE_ENTITY_LIST = 22,
    SAVE_BONE = 23,
    SAVE_SHADER = 24,
};

// One entry of a save-field table.
struct tSaveVar
{
    uint32_t m_type;    // tSaveVarType
    const char* m_name; // the member's name, for tracing
    uint32_t m_offset;  // byte offset of the member in the object
    int32_t m_count;    // number of elements
    uint16_t m_reserved;
    uint16_t m_elementSize; // bytes of one element (types 15, 20 and 21)
};

// An entry for member `member` of class `cls`. Entity classes are not standard-layout (they have
// virtual operations), for which offsetof is conditionally supported; g++ supports it for classes
// without virtual bases, which entity classes never have. Tables are written between
// SAVE_TABLE_BEGIN and SAVE_TABLE_END, which silence the warning for them alone.
#define SAVE_VAR(type, cls, member, count, elementSize)                                            \
    tSaveVar                                                                                       \
    {                                                                                              \
        (type), #member, static_cast<uint32_t>(offsetof(cls, member)), (count), 0,                 \
            static_cast<uint16_t>(elementSize)                                                     \
    }
#define SAVE_TABLE_BEGIN                                                                           \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define SAVE_TABLE_END _Pragma("GCC diagnostic pop")

// Writes each entry of the table in order. Returns 1.
int SaveFields(FILE* file, const char* className, cObjEntity* object, const tSaveVar* table,
               int count);
// Reads each entry of the table in order into the object. Returns 1.
int LoadFields(FILE* file, const char* className, cObjEntity* object, const tSaveVar* table,
               int count);
// Adds the object, then every entity its table owns (types 14, 16 and 22), to the list.
void EnumEntities(cList<cObjEntity*>* list, cObjEntity* object, const tSaveVar* table, int count);

// Appends the entity unless it is null or already in the list.
void AddEntityReference(cList<cObjEntity*>* list, cObjEntity* owner, cObjEntity* entity);
// The entity's position in the reference list; -1 for null or absent.
int FindEntityReference(cObjEntity* entity);
// The entity at a position of the reference list; null for -1 or a position outside the list.
cObjEntity* GetEntityFromReference(int index);
// Queues a reference field (holding a saved position) for RelinkEntityReferences.
void AddEntityPtr4Relink(cObjEntity** field);
// Turns every queued position into its entity, then empties the queue.
void RelinkEntityReferences();
// For a load that failed: every field still waiting to be relinked holds a position, not an
// entity; each becomes null, so that deleting the half-loaded entities follows no such field.
void DropPendingEntityReferences();
// A new reference list from the save/load manager's entities in slot order.
void BuildReferenceList();
// Deletes the reference list and the relink queue.
void ClearReferenceList();
void SetSaveLoadManager(cObjManager* manager);
cObjManager* GetSaveLoadManager();

// A 32-bit length counting the terminating zero, then the bytes; 0 for null.
void SaveString(FILE* file, const char* text);
// A new text (checked allocator) or null.
char* LoadString(FILE* file);
void SaveModel(FILE* file, cModelData** models, int index);
cModelData* LoadModel(FILE* file);
// A presence word, then the entity's script name and its own Save.
void SaveEntity(FILE* file, cObjEntity* entity);
// A new entity made by its script name (creation kind 0) that ran its own Load; null when the
// file holds none. The entity is in no manager.
cObjEntity* LoadEntity(FILE* file, cObjEntity* owner);

// Checks a field after it was moved: entity lists hold no null entity, shader indices name a
// shader or are -1.
void TraceVar(const tSaveVar& var, void* field);

// How deeply owned entities may nest in a file.
inline constexpr int kMaxSaveNesting = 64;
