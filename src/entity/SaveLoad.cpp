/*
 * Writes entity fields to a binary file and reads them back, steered by tables that give each
 * field's type, byte offset and element count. The file holds no field names or types, so loading
 * needs a table with the same order, types and counts as the one used for saving. Owned entities
 * are written in full inside their holder, while plain references are written as positions in a
 * list that BuildReferenceList makes from the manager's slots. On loading, those positions wait in
 * the pointer fields until the list is built over the loaded entities and RelinkEntityReferences
 * swaps them for pointers. The manager, both lists and the nesting depth are file-wide state, so
 * one save or load runs at a time.
 */
#include "entity/SaveLoad.h"

#include "entity/EntityPhysics.h"
#include "entity/EntityReplicator.h"
#include "entity/EntityServices.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <bit>
#include <cstdarg>
#include <cstring>

// Numbers and plain fields go to the file straight from memory, so the machine's byte order is the
// file's byte order.
static_assert(std::endian::native == std::endian::little, "the save format is little-endian");

namespace
{
// Not owned. BuildReferenceList reads its slots and LoadEntity creates entities through it.
cObjManager* g_saveLoadManager = nullptr;
// An entity's index here is the number a SAVE_ENTITY_REF field has in the file. The list is owned
// by this code, but it only points at the entities.
cList<cObjEntity*>* g_referenceList = nullptr;
// Addresses of pointer fields that currently hold a position instead of a pointer. The objects
// containing them must not move or be freed while they are listed.
cList<cObjEntity**>* g_relinkList = nullptr;
// Shared by SaveEntity and LoadEntity, and put back when an exception passes through, so a failed
// load does not use up nesting for the next one.
int g_depth = 0;

// The value a saved body or joint slot has when there is none.
constexpr int32_t kNoSlot = -1;
// Earlier files wrote this for none; it is read as none where no table can hold it.
constexpr int32_t kLegacyNoSlot = 0xFFFF;

// Fixed bytes per element of types 0 to 11.
constexpr int kFixedSize[12] = {1, 1, 2, 4, 4, 4, 8, 4, 8, 12, 36, 64};

// The fields stored as their bytes exactly: the fixed-size types (0 to 11) and raw blocks (15,
// 20). True with the field's byte count for those, false for every other type.
bool PlainFieldBytes(const tSaveVar& var, size_t* bytes)
{
    // The type number indexes the size table directly. For example, a field of type 9 with a count
    // of 2 takes 12 * 2 = 24 bytes.
    if (var.m_type <= SAVE_MATRIX4)
        *bytes = static_cast<size_t>(kFixedSize[var.m_type]) * var.m_count;
    else if (var.m_type == SAVE_RAW || var.m_type == SAVE_BLOCK)
        *bytes = static_cast<size_t>(var.m_elementSize) * var.m_count;
    else
        return false;
    return true;
}

// Every reference still waiting for relinking is set to null and forgotten: after a failed load
// some of them may sit in entities that are about to be deleted.
void DropPendingRelinks()
{
    if (!g_relinkList)
        return;
    // Get gives the address of the list element, and the element is itself the address of a field,
    // hence the double dereference. The write goes into the entity, so this must run before that
    // entity is freed.
    for (int i = 0; i < g_relinkList->Count(); ++i)
        **g_relinkList->Get(i) = nullptr;
    g_relinkList->Reset();
}

// Declared apart from its definition because GCC takes the format attribute only on a declaration.
// Callers rely on it not returning, so whatever they hold must be freed before the call.
[[noreturn]] void LoadFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LoadFailure(const char* format, ...)
{
    GUARD("LoadFields");
    // Raising the error unwinds through handlers that release half-loaded entities, so the listed
    // fields are cleared while they still exist.
    DropPendingRelinks();
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The finished text is passed as an argument to "%s", because names read from the file may
    // contain percent signs. Text beyond 511 characters is cut off.
    RAISE_ERROR(LOG_LOADSAVE, "%s", message);
    UNGUARD;
}

void WriteBytes(FILE* file, const void* bytes, size_t size)
{
    GUARD("SaveFields");
    if (!file)
        RAISE_ERROR(LOG_LOADSAVE, "Save: no file\n");
    // A size of 0 succeeds without touching the file, which lets zero-count fields and zero-size
    // records pass.
    if (size && fwrite(bytes, 1, size, file) != size)
        RAISE_ERROR(LOG_LOADSAVE, "Save: short write (%zu bytes)\n", size);
    UNGUARD;
}

void WriteInt(FILE* file, int32_t value)
{
    WriteBytes(file, &value, 4);
}

void ReadBytes(FILE* file, void* bytes, size_t size)
{
    // Failures while reading go through LoadFailure, so that pending relinks are dropped as well.
    if (!file)
        LoadFailure("Load: no file\n");
    if (size && fread(bytes, 1, size, file) != size)
        LoadFailure("Load: short read (%zu bytes wanted)\n", size);
}

int32_t ReadInt(FILE* file)
{
    int32_t value;
    ReadBytes(file, &value, 4);
    return value;
}

// Bytes left between the file position and its end; -1 when the file cannot tell.
long RemainingBytes(FILE* file)
{
    // Measures by seeking to the end and back, so the read position is unchanged on success. The
    // result counts from the current position: at 100 in a file of 250 bytes it is 150.
    const long position = ftell(file);
    if (position < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = ftell(file);
    if (fseek(file, position, SEEK_SET) != 0 || end < position)
        return -1;
    return end - position;
}

// A length or count read from the file must fit in what the file still holds.
void CheckFits(FILE* file, int64_t bytes, const char* what)
{
    const long remaining = RemainingBytes(file);
    // Where the file cannot tell its size, a fixed ceiling of 1 << 26 = 67,108,864 bytes applies.
    // Checking before allocation keeps a damaged length from asking for a huge block.
    const int64_t limit = remaining >= 0 ? remaining : (int64_t(1) << 26);
    if (bytes > limit)
        LoadFailure("Load: %s of %lld bytes exceeds the %lld bytes left in the file\n", what,
                    static_cast<long long>(bytes), static_cast<long long>(limit));
}

void FreeBlock(void* block)
{
    if (block)
        ::safe_free(block, __FILE__, __LINE__, "LoadFields");
}

// Gives up the holder's reference instead of deleting outright, since entities are reference
// counted. Null is accepted.
void DeleteEntity(cObjEntity* entity)
{
    if (entity)
        entity->Release();
}

// Releases the entities first and then the list itself, because the list only stores pointers.
void DeleteEntityList(cList<cObjEntity*>* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        DeleteEntity(*list->Get(i));
    ::debug_delete(list, __FILE__, __LINE__, "LoadFields");
    delete list;
}

// Printing a null pointer with %s is undefined, so missing names are shown as empty text in
// messages.
const char* Text(const char* text)
{
    return text ? text : "";
}

// Strings, bodies and joints are handled as a single pointer. A larger count in the table would
// leave the other elements out of the file, so it is refused on both saving and loading.
void CheckCountIsOne(const tSaveVar& var, const char* className)
{
    GUARD("SaveFields");
    if (var.m_count != 1)
        RAISE_ERROR(LOG_LOADSAVE, "Field %s of %s: var.count==1 failed\n", Text(var.m_name),
                    Text(className));
    UNGUARD;
}

// Slot of a physics body or joint read from the file: -1 for none, else within the table.
int ReadSlot(FILE* file, int tableSize, const char* what)
{
    const int32_t slot = ReadInt(file);
    // With a table of 1000 slots, 65535 cannot be a real slot and is read as none. With a table of
    // 70000 it is a valid slot and is kept.
    if (slot == kNoSlot || (slot == kLegacyNoSlot && tableSize <= kLegacyNoSlot))
        return -1;
    if (slot < 0 || slot >= tableSize)
        LoadFailure("Load: %s slot %d is outside the table of %d\n", what, slot, tableSize);
    return slot;
}

// Null when the object is null or has no owning manager. Callers then still read the slot number
// but leave the field null.
cPhysManager* PhysicsWorldOf(cObjEntity* object)
{
    return (object && object->m_owner) ? object->m_owner->m_physWorld : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
void SetSaveLoadManager(cObjManager* manager)
{
    // Must be set before BuildReferenceList, which otherwise does nothing, and before LoadEntity,
    // which otherwise fails.
    g_saveLoadManager = manager;
}

cObjManager* GetSaveLoadManager()
{
    return g_saveLoadManager;
}

// The first occurrence fixes an entity's position and later ones are ignored: adding A, B, A
// leaves A at 0 and B at 1. Order of addition therefore matters, since positions are what the file
// stores.
void AddEntityReference(cList<cObjEntity*>* list, cObjEntity* owner, cObjEntity* entity)
{
    GUARD("AddEntityReference");
    if (!list || !entity)
        return;
    for (int i = 0; i < list->Count(); ++i)
        if (*list->Get(i) == entity)
            return;
    list->Add(entity);
    UNGUARD;
}

int FindEntityReference(cObjEntity* entity)
{
    // A null entity, a missing list and an entity not in the list all give -1, which
    // GetEntityFromReference turns back into null on loading.
    if (!entity || !g_referenceList)
        return -1;
    for (int i = 0; i < g_referenceList->Count(); ++i)
        if (*g_referenceList->Get(i) == entity)
            return i;
    return -1;
}

cObjEntity* GetEntityFromReference(int index)
{
    // The index comes from the file, so an out-of-range value gives null instead of reading past
    // the list.
    if (!g_referenceList || index < 0 || index >= g_referenceList->Count())
        return nullptr;
    return *g_referenceList->Get(index);
}

// Remembers where the field is and leaves its value alone. The list is created on first use, so
// nothing has to be prepared before loading.
void AddEntityPtr4Relink(cObjEntity** field)
{
    GUARD("AddEntityPtr4Relink");
    if (!g_relinkList)
        g_relinkList = SNEW cList<cObjEntity**>(16, 16);
    g_relinkList->Add(field);
    UNGUARD;
}

// Needs a reference list built from the loaded entities in the same order as when saving. Without
// a list, every waiting field becomes null.
void RelinkEntityReferences()
{
    GUARD("RelinkEntityReferences");
    if (!g_relinkList)
        return;
    for (int i = 0; i < g_relinkList->Count(); ++i)
    {
        cObjEntity** field = *g_relinkList->Get(i);
        // LoadFields stored the position as a pointer value, so it is read back as a number here.
        // A field holding 3 gets the entity at index 3, and one holding -1 gets null.
        const intptr_t index = reinterpret_cast<intptr_t>(*field);
        *field = GetEntityFromReference(static_cast<int>(index));
    }
    // Relinked fields hold entities now; a second relink must not read them as positions.
    g_relinkList->Reset();
    UNGUARD;
}

// For callers that give up a load before relinking: the waiting fields become null, so no position
// is later mistaken for a pointer.
void DropPendingEntityReferences()
{
    GUARD("DropPendingEntityReferences");
    if (!g_relinkList)
        return;
    for (int i = 0; i < g_relinkList->Count(); ++i)
        **g_relinkList->Get(i) = nullptr;
    g_relinkList->Reset();
    UNGUARD;
}

void BuildReferenceList()
{
    GUARD("BuildReferenceList");
    if (!g_saveLoadManager)
        return;
    // Positions from an earlier build no longer apply, so the old list goes and numbering restarts
    // at 0. Without a manager the function has already returned and the old list stays.
    if (g_referenceList)
        SDELETE(g_referenceList);
    g_referenceList = SNEW cList<cObjEntity*>(16, 16);
    // Numbering follows slot order and then each entity's own enumeration. Loaded entities must
    // stand in the same order as at saving, or references will relink to the wrong ones. Temporary
    // slots are not walked.
    for (int i = 0; i < g_saveLoadManager->m_nEntities; ++i)
        if (cObjEntity* entity = g_saveLoadManager->m_entities[i])
            entity->EnumEntities(g_referenceList);
    UNGUARD;
}

// Waiting fields are forgotten without being changed, so relink or drop them first. Otherwise they
// keep position numbers where pointers belong.
void ClearReferenceList()
{
    GUARD("ClearReferenceList");
    if (g_referenceList)
        SDELETE(g_referenceList);
    g_referenceList = nullptr;
    if (g_relinkList)
        SDELETE(g_relinkList);
    g_relinkList = nullptr;
    UNGUARD;
}

void EnumEntities(cList<cObjEntity*>* list, cObjEntity* object, const tSaveVar* table, int count)
{
    GUARD("EnumEntities");
    ASSERT(list != nullptr && "entList");
    if (!list)
        return;
    // The object goes in ahead of the entities it owns, which fixes its position relative to them.
    AddEntityReference(list, nullptr, object);
    char* base = reinterpret_cast<char*>(object);
    for (int i = 0; i < count; ++i)
    {
        const tSaveVar& var = table[i];
        char* field = base + var.m_offset;
        // Only owning fields are followed. SAVE_ENTITY_REF fields are passed over, so their
        // targets must get into the list through a slot or an owner, or they will be saved as -1.
        // Nulls and repeats are filtered by AddEntityReference.
        if (var.m_type == SAVE_ENTITY || var.m_type == SAVE_ENTITIES)
        {
            cObjEntity** entities = reinterpret_cast<cObjEntity**>(field);
            for (int k = 0; k < var.m_count; ++k)
                AddEntityReference(list, object, entities[k]);
        }
        else if (var.m_type == SAVE_ENTITY_LIST)
        {
            cList<cObjEntity*>** lists = reinterpret_cast<cList<cObjEntity*>**>(field);
            for (int k = 0; k < var.m_count; ++k)
                if (lists[k])
                    for (int j = 0; j < lists[k]->Count(); ++j)
                        AddEntityReference(list, object, *lists[k]->Get(j));
        }
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
void SaveString(FILE* file, const char* text)
{
    GUARD("SaveString");
    if (!text)
    {
        WriteInt(file, 0);
        return;
    }
    // The length includes the terminating zero: "door" is stored as 5 and then five bytes. Null is
    // stored as 0 and empty text as 1, so loading can tell them apart.
    const size_t length = strlen(text) + 1;
    if (length > INT32_MAX)
        RAISE_ERROR(LOG_LOADSAVE, "SaveString: text too long\n");
    WriteInt(file, static_cast<int32_t>(length));
    WriteBytes(file, text, length);
    UNGUARD;
}

// The caller owns the returned block and must free it with SFREE. A length below 1 gives null.
char* LoadString(FILE* file)
{
    GUARD("LoadString");
    const int32_t length = ReadInt(file);
    if (length < 1)
        return nullptr;
    CheckFits(file, length, "text");
    char* text = static_cast<char*>(SMALLOC(static_cast<size_t>(length)));
    // Reads directly instead of through ReadBytes, so that the block can be freed before the
    // failure is raised.
    if (fread(text, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
    {
        SFREE(text);
        LoadFailure("Load: short read in a text of %d bytes\n", length);
    }
    // Guarantees termination even when the last byte in the file is not zero.
    text[length - 1] = 0;
    return text;
    UNGUARD;
}

void SaveModel(FILE* file, cModelData** models, int index)
{
    GUARD("SaveModel");
    cModelData* model = models[index];
    WriteInt(file, model ? 1 : 0);
    if (!model)
        return;
    // Checked after the presence word, so null models can be saved with no services installed.
    if (!g_entityServices.GetModelName || !g_entityServices.GetCurrentAnim)
        RAISE_ERROR(LOG_LOADSAVE, "SaveModel: the model services are not installed\n");
    const char* name = g_entityServices.GetModelName(model);
    SaveString(file, name);
    // The animation number is written only for a model with a name. LoadModel tests the same
    // condition, and the two must stay alike or everything after this point is read from the wrong
    // place.
    if (name && *name)
        WriteInt(file, g_entityServices.GetCurrentAnim(model));
    UNGUARD;
}

// Returns a new model that the caller owns, or null when the presence word is 0. A model saved
// without a name comes back newly made, with nothing loaded into it.
cModelData* LoadModel(FILE* file)
{
    GUARD("LoadModel");
    if (!ReadInt(file))
        return nullptr;
    const tEntityServices& s = g_entityServices;
    if (!s.NewModel || !s.DeleteModel || !s.LoadModel || !s.SetAnimByIndex)
        LoadFailure("LoadModel: the model services are not installed\n");
    char* name = LoadString(file);
    int32_t anim = 0;
    if (name && *name)
    {
        // The name is a raw block with no owner to free it, so each step that can throw frees it
        // before passing the exception on.
        try
        {
            anim = ReadInt(file);
        }
        catch (...)
        {
            SFREE(name);
            throw;
        }
    }
    cModelData* model = nullptr;
    try
    {
        model = s.NewModel();
        if (name && *name)
        {
            s.LoadModel(model, name);
            s.SetAnimByIndex(model, anim);
        }
    }
    catch (...)
    {
        // The exception may come after NewModel succeeded, and nobody else knows of that model
        // yet.
        if (model)
            s.DeleteModel(model);
        if (name)
            SFREE(name);
        throw;
    }
    if (name)
        SFREE(name);
    return model;
    UNGUARD;
}

void SaveEntity(FILE* file, cObjEntity* entity)
{
    GUARD("SaveEntity");
    WriteInt(file, entity ? 1 : 0);
    if (!entity)
        return;
    // An entity that owns itself through a chain, such as A holding B holding A, would otherwise
    // recurse without end. The limit turns that into an error.
    if (g_depth >= kMaxSaveNesting)
        RAISE_ERROR(LOG_LOADSAVE, "SaveEntity: entities nested deeper than %d\n", kMaxSaveNesting);
    // The class is stored by script name, which LoadEntity gives to CreateEntity to make an object
    // of the same class before reading its data.
    SaveString(file, entity->GetReplicator()->m_scriptName);
    ++g_depth;
    try
    {
        entity->Save(file);
    }
    catch (...)
    {
        --g_depth;
        throw;
    }
    --g_depth;
    UNGUARD;
}

// Returns an entity whose reference passes to the caller, or null for an absent one. It is created
// but not put into a manager slot here.
cObjEntity* LoadEntity(FILE* file, cObjEntity* owner)
{
    GUARD("LoadEntity");
    if (!ReadInt(file))
        return nullptr;
    if (!g_saveLoadManager)
        LoadFailure("LoadEntity: mgr!=NULL failed\n");
    if (g_depth >= kMaxSaveNesting)
        LoadFailure("LoadEntity: entities nested deeper than %d\n", kMaxSaveNesting);
    char* name = LoadString(file);
    cObjEntity* entity = nullptr;
    try
    {
        entity = g_saveLoadManager->CreateEntity(name, 0);
    }
    catch (...)
    {
        if (name)
            SFREE(name);
        throw;
    }
    if (!entity)
    {
        // LoadFailure does not return, so the name is copied to the stack and its block freed
        // first. The copy keeps at most 127 characters.
        char shown[128];
        snprintf(shown, sizeof shown, "%s", Text(name));
        if (name)
            SFREE(name);
        LoadFailure("LoadEntity: no entity class is named '%s'\n", shown);
    }
    if (name)
        SFREE(name);
    ++g_depth;
    try
    {
        entity->Load(file);
    }
    catch (...)
    {
        --g_depth;
        // The entity's own fields may be on the relink list, so they are cleared before Release
        // can free it. With nested entities, each level does this on the way out.
        DropPendingRelinks();
        entity->Release();
        throw;
    }
    --g_depth;
    return entity;
    UNGUARD;
}

// Checks a field just after loading, for the two types whose values can be tested: lists must hold
// no null entity, and shaders must be -1 or an index that has a name. Other types pass.
void TraceVar(const tSaveVar& var, void* field)
{
    GUARD("TraceVar");
    if (var.m_type == SAVE_ENTITY_LIST)
    {
        cList<cObjEntity*>** lists = static_cast<cList<cObjEntity*>**>(field);
        for (int k = 0; k < var.m_count; ++k)
            if (lists[k])
                for (int j = 0; j < lists[k]->Count(); ++j)
                    if (!*lists[k]->Get(j))
                        LoadFailure("Field %s: ent failed (a list holds no entity)\n",
                                    Text(var.m_name));
    }
    else if (var.m_type == SAVE_SHADER)
    {
        const int32_t* shaders = static_cast<const int32_t*>(field);
        for (int k = 0; k < var.m_count; ++k)
            if (shaders[k] != -1 &&
                (!g_entityServices.GetShaderName || !g_entityServices.GetShaderName(shaders[k])))
                LoadFailure("Field %s: shader %d is not a valid index\n", Text(var.m_name),
                            shaders[k]);
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
int SaveFields(FILE* file, const char* className, cObjEntity* object, const tSaveVar* table,
               int count)
{
    GUARD("SaveFields");
    // Table offsets count bytes from the start of the object, so fields are reached through a char
    // pointer.
    char* base = reinterpret_cast<char*>(object);
    for (int i = 0; i < count; ++i)
    {
        const tSaveVar& var = table[i];
        char* field = base + var.m_offset;
        const int n = var.m_count;
        switch (var.m_type)
        {
        case SAVE_STRING:
            CheckCountIsOne(var, className);
            SaveString(file, *reinterpret_cast<char**>(field));
            break;
        case SAVE_MODEL:
            for (int k = 0; k < n; ++k)
                SaveModel(file, reinterpret_cast<cModelData**>(field), k);
            break;
        case SAVE_ENTITY:
        case SAVE_ENTITIES:
            for (int k = 0; k < n; ++k)
                SaveEntity(file, reinterpret_cast<cObjEntity**>(field)[k]);
            break;
        case SAVE_ENTITY_REF:
            // Only the position is written, so BuildReferenceList must have run before saving.
            // Without it, every reference is stored as -1.
            for (int k = 0; k < n; ++k)
                WriteInt(file, FindEntityReference(reinterpret_cast<cObjEntity**>(field)[k]));
            break;
        case SAVE_PHYSICS:
        {
            CheckCountIsOne(var, className);
            const cPhysicsObject* body = *reinterpret_cast<cPhysicsObject**>(field);
            // Any negative answer from BodySlot is written as none, so a body without a slot loads
            // as null.
            const int bodySlot = body ? EntityPhysics().BodySlot(body) : -1;
            WriteInt(file, bodySlot >= 0 ? bodySlot : kNoSlot);
            break;
        }
        case SAVE_JOINT:
        {
            CheckCountIsOne(var, className);
            const cJoint* joint = *reinterpret_cast<cJoint**>(field);
            WriteInt(file, joint ? EntityPhysics().JointSlot(joint) : kNoSlot);
            break;
        }
        case SAVE_RECORD:
            for (int k = 0; k < n; ++k)
            {
                const void* record = reinterpret_cast<void**>(field)[k];
                // A presence word precedes the record's bytes. They are copied as they are, so a
                // pointer inside a record would be meaningless after loading.
                WriteInt(file, record ? 1 : 0);
                if (record)
                    WriteBytes(file, record, var.m_elementSize);
            }
            break;
        case SAVE_ENTITY_LIST:
            for (int k = 0; k < n; ++k)
            {
                cList<cObjEntity*>* list = reinterpret_cast<cList<cObjEntity*>**>(field)[k];
                // A null list is stored as 0, and an empty one as 1 followed by a count of 0, so
                // the difference survives loading.
                WriteInt(file, list ? 1 : 0);
                if (!list)
                    continue;
                WriteInt(file, list->Count());
                for (int j = 0; j < list->Count(); ++j)
                {
                    // Loading treats an absent entity in a list as an error, so the save is
                    // stopped here instead of producing a file that cannot be read.
                    if (!*list->Get(j))
                        RAISE_ERROR(LOG_LOADSAVE,
                                    "Field %s of %s: ent failed (a list holds no entity)\n",
                                    Text(var.m_name), Text(className));
                    SaveEntity(file, *list->Get(j));
                }
            }
            break;
        case SAVE_BONE:
            for (int k = 0; k < n; ++k)
            {
                const cBone* bone = reinterpret_cast<cBone**>(field)[k];
                WriteInt(file, bone ? 1 : 0);
                if (!bone)
                    continue;
                if (!g_entityServices.GetBoneName)
                    RAISE_ERROR(LOG_LOADSAVE, "Save: the bone services are not installed\n");
                // Bones are stored by name, and the loading entity finds its own bone through
                // GetBone.
                SaveString(file, g_entityServices.GetBoneName(bone));
            }
            break;
        case SAVE_SHADER:
            for (int k = 0; k < n; ++k)
            {
                const int32_t shader = reinterpret_cast<int32_t*>(field)[k];
                const char* name = nullptr;
                // No shader (-1) leaves the name null, which SaveString writes as 0 and LoadFields
                // reads back as -1. Other shaders are stored by name, so their index may differ
                // when loaded.
                if (shader != -1)
                {
                    name = g_entityServices.GetShaderName ? g_entityServices.GetShaderName(shader)
                                                          : nullptr;
                    if (!name)
                        RAISE_ERROR(LOG_LOADSAVE,
                                    "Field %s of %s: shader %d is not a valid index\n",
                                    Text(var.m_name), Text(className), shader);
                }
                SaveString(file, name);
            }
            break;
        default:
        {
            size_t bytes;
            if (!PlainFieldBytes(var, &bytes))
                RAISE_ERROR(LOG_LOADSAVE, "Field %s of %s has the unknown type %u\n",
                            Text(var.m_name), Text(className), var.m_type);
            WriteBytes(file, field, bytes);
        }
        }
    }
    return 1;
    UNGUARD;
}

// Old values are freed or replaced, so pointer fields that own something must be null or valid on
// entry. Failures raise an error instead of returning, and fields read before one keep their
// loaded values.
int LoadFields(FILE* file, const char* className, cObjEntity* object, const tSaveVar* table,
               int count)
{
    GUARD("LoadFields");
    char* base = reinterpret_cast<char*>(object);
    for (int i = 0; i < count; ++i)
    {
        const tSaveVar& var = table[i];
        char* field = base + var.m_offset;
        const int n = var.m_count;
        switch (var.m_type)
        {
        case SAVE_STRING:
        {
            CheckCountIsOne(var, className);
            // The new text is read before the old one is freed, so a failed read leaves the field
            // as it was. Models and entities below follow the same order.
            char* text = LoadString(file);
            char*& slot = *reinterpret_cast<char**>(field);
            FreeBlock(slot);
            slot = text;
            break;
        }
        case SAVE_MODEL:
            for (int k = 0; k < n; ++k)
            {
                cModelData*& slot = reinterpret_cast<cModelData**>(field)[k];
                cModelData* model = LoadModel(file);
                if (slot && g_entityServices.DeleteModel)
                    g_entityServices.DeleteModel(slot);
                slot = model;
            }
            break;
        case SAVE_ENTITY:
        case SAVE_ENTITIES:
            for (int k = 0; k < n; ++k)
            {
                cObjEntity*& slot = reinterpret_cast<cObjEntity**>(field)[k];
                cObjEntity* entity = LoadEntity(file, object);
                DeleteEntity(slot);
                slot = entity;
            }
            break;
        case SAVE_ENTITY_REF:
            for (int k = 0; k < n; ++k)
            {
                // The old pointer is overwritten without a release because a reference does not
                // own its target. The 4-byte position is sign-extended to pointer width, so -1
                // stays negative and relinks to null.
                cObjEntity** slot = &reinterpret_cast<cObjEntity**>(field)[k];
                // The position waits in the field itself until RelinkEntityReferences.
                *slot = reinterpret_cast<cObjEntity*>(static_cast<intptr_t>(ReadInt(file)));
                AddEntityPtr4Relink(slot);
            }
            break;
        case SAVE_PHYSICS:
        {
            CheckCountIsOne(var, className);
            cPhysManager* world = PhysicsWorldOf(object);
            // Without a world there is no table to check against, so the largest int serves as the
            // limit. The number must still be read to keep the file position right, and the field
            // becomes null.
            const int slot = ReadSlot(file, world ? EntityPhysics().BodySlots(world) : 0x7FFFFFFF,
                                      "physics object");
            cPhysicsObject* body = (world && slot >= 0) ? EntityPhysics().BodyAt(world, slot)
                                                        : nullptr;
            // Each body has one owning entity, which deletes it: a second claimant would delete
            // it again.
            if (body)
            {
                const tEntityPhysics& physics = EntityPhysics();
                cObjEntity* owner = physics.BodyEntity(body);
                if (owner && owner != object)
                    LoadFailure("Load: physics object %d already belongs to another entity\n",
                                slot);
                physics.SetBodyEntity(body, object);
            }
            cPhysicsObject*& field0 = *reinterpret_cast<cPhysicsObject**>(field);
            // A body the entity made for itself and no world holds would be lost: delete it.
            if (field0 && field0 != body && !EntityPhysics().BodyWorld(field0))
                EntityPhysics().DeleteBody(field0);
            field0 = body;
            break;
        }
        case SAVE_JOINT:
        {
            CheckCountIsOne(var, className);
            cPhysManager* world = PhysicsWorldOf(object);
            // Unlike a body, a joint gets no owner recorded, and the old pointer is simply
            // replaced.
            const int slot =
                ReadSlot(file, world ? EntityPhysics().JointSlots(world) : 0x7FFFFFFF, "joint");
            *reinterpret_cast<cJoint**>(field) =
                (world && slot >= 0) ? EntityPhysics().JointAt(world, slot) : nullptr;
            break;
        }
        case SAVE_RECORD:
            for (int k = 0; k < n; ++k)
            {
                void*& slot = reinterpret_cast<void**>(field)[k];
                FreeBlock(slot);
                // Cleared at once, so a failed read below does not leave the field pointing at the
                // freed block.
                slot = nullptr;
                if (!ReadInt(file))
                    continue;
                // At least one byte is requested, so a record of size 0 still gets a block of its
                // own.
                void* record = SMALLOC(var.m_elementSize ? var.m_elementSize : 1);
                // Stored before the bytes are read, so on a short read the block already belongs
                // to the object and is not lost.
                slot = record;
                ReadBytes(file, record, var.m_elementSize);
            }
            break;
        case SAVE_ENTITY_LIST:
            for (int k = 0; k < n; ++k)
            {
                cList<cObjEntity*>*& slot = reinterpret_cast<cList<cObjEntity*>**>(field)[k];
                DeleteEntityList(slot);
                slot = nullptr;
                if (!ReadInt(file))
                    continue;
                // The count is checked against the file before any entity is created: a count of
                // 10 is refused when fewer than 40 bytes are left.
                const int32_t entities = ReadInt(file);
                if (entities < 0)
                    LoadFailure("Field %s of %s: negative entity count %d\n", Text(var.m_name),
                                Text(className), entities);
                // Every entity takes at least its presence word.
                CheckFits(file, static_cast<int64_t>(entities) * 4, "entity list");
                // The list is put into the field before it is filled, so entities loaded ahead of
                // a failure are held by the object.
                slot = SNEW cList<cObjEntity*>(16, 16);
                for (int j = 0; j < entities; ++j)
                {
                    cObjEntity* entity = LoadEntity(file, object);
                    if (!entity)
                        LoadFailure("Field %s of %s: ent failed (a list holds no entity)\n",
                                    Text(var.m_name), Text(className));
                    slot->Add(entity);
                }
            }
            break;
        case SAVE_BONE:
            for (int k = 0; k < n; ++k)
            {
                cBone*& slot = reinterpret_cast<cBone**>(field)[k];
                slot = nullptr;
                if (!ReadInt(file))
                    continue;
                char* name = LoadString(file);
                // The name is needed only for the lookup and is freed on both paths. The bone
                // itself is not owned, which is why the old pointer was cleared without freeing
                // anything.
                try
                {
                    slot = object->GetBone(name);
                }
                catch (...)
                {
                    if (name)
                        SFREE(name);
                    throw;
                }
                if (name)
                    SFREE(name);
            }
            break;
        case SAVE_SHADER:
            for (int k = 0; k < n; ++k)
            {
                int32_t& slot = reinterpret_cast<int32_t*>(field)[k];
                char* name = LoadString(file);
                if (!name)
                {
                    slot = -1;
                    continue;
                }
                if (!g_entityServices.GetShaderIndex)
                {
                    // Freed before LoadFailure, which does not return.
                    SFREE(name);
                    LoadFailure("Load: the shader services are not installed\n");
                }
                slot = g_entityServices.GetShaderIndex(name);
                SFREE(name);
            }
            break;
        default:
        {
            size_t bytes;
            if (!PlainFieldBytes(var, &bytes))
                LoadFailure("Field %s of %s has the unknown type %u\n", Text(var.m_name),
                            Text(className), var.m_type);
            ReadBytes(file, field, bytes);
        }
        }
        // Runs once the whole field is read. The continue statements above skip only an element,
        // so fields with absent elements are checked too, and a shader index found by name is
        // confirmed here.
        TraceVar(var, field);
    }
    return 1;
    UNGUARD;
}
