/*
 * Provides what the entity tests run against: small entity classes with their script keys, helpers
 * that save and load a whole world, and fake engine services. The classes are described by static
 * replicators and key sets, and EnsureTestClasses must register them before entities can be
 * created by script name. A cServicesScope fills g_entityServices with the fakes and resets the
 * name tables and call counts they share. The fakes pass their own objects through the engine's
 * opaque pointer types, so a handle must come from the matching helper here. SaveWorld and
 * LoadWorld mirror each other step by step, and a change to the layout in one needs the same
 * change in the other.
 */
#include "EntityTestSupport.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "physics/Joint.h"

#include <cstring>

namespace enttest
{
// ---- classes --------------------------------------------------------------------------------
cEntityReplicator cTestThing::s_replicator = {
    "cTestThing", sizeof(cTestThing),      "test_thing",        -1, nullptr, nullptr, 2,
    0x102030,     "a thing for \"tests\"", "target,target_name"};
// The parent pointer is what makes a dump write cObjEntity's block before this one. The six
// numbers appear in the script in the same order, as {3.00, 3.00, 3.00, -3.00, -3.00, -3.00}.
cEntityClassKeys cTestThing::s_classKeys(&cTestThing::s_replicator, &cObjEntity::s_classKeys, 3, 3,
                                         3, -3, -3, -3);
cEntityReplicator cTestItem::s_replicator = {
    "cTestItem", sizeof(cTestItem), "test_item", -1, nullptr, nullptr, 1, 0xFF0000, "item", ""};
cEntityClassKeys cTestItem::s_classKeys(&cTestItem::s_replicator, &cObjEntity::s_classKeys, 1, 1, 1,
                                        -1, -1, -1);
// Has the same script name as cTestItem, so the name SaveWorld writes for an entity does not tell
// the two classes apart.
cEntityReplicator cTestStickyItem::s_replicator = {
    "cTestStickyItem", sizeof(cTestStickyItem), "test_item", -1, nullptr, nullptr, 1,
    0x00FF00,          "sticky item",           "none"};
cEntityClassKeys cTestStickyItem::s_classKeys(&cTestStickyItem::s_replicator,
                                              &cTestItem::s_classKeys, 1, 1, 1, -1, -1, -1);
cEntityReplicator cTestChild::s_replicator = {
    "cTestChild", sizeof(cTestChild), "test_child", -1, nullptr, nullptr, 4,
    0x0000FF,     "first child",      "team"};
cEntityClassKeys cTestChild::s_classKeys(&cTestChild::s_replicator, &cTestThing::s_classKeys, 2, 2,
                                         2, -2, -2, -2);
cEntityReplicator cTestChild2::s_replicator = {"cTestChild2",
                                               sizeof(cTestChild2),
                                               "test_child2",
                                               -1,
                                               nullptr,
                                               nullptr,
                                               4,
                                               0x000080,
                                               "second child",
                                               ""};
cEntityClassKeys cTestChild2::s_classKeys(&cTestChild2::s_replicator, &cTestThing::s_classKeys, 2,
                                          2, 2, -2, -2, -2);
// This class has a replicator but no key set, and it is registered with a null factory.
cEntityReplicator cTestNoFactory::s_replicator = {"cTestNoFactory",
                                                  sizeof(cTestNoFactory),
                                                  "test_no_factory",
                                                  -1,
                                                  nullptr,
                                                  nullptr,
                                                  1,
                                                  0,
                                                  "no factory",
                                                  ""};
cEntityReplicator cTestAllFields::s_replicator = {"cTestAllFields",
                                                  sizeof(cTestAllFields),
                                                  "test_all_fields",
                                                  -1,
                                                  nullptr,
                                                  nullptr,
                                                  1,
                                                  0,
                                                  "every field",
                                                  ""};
cEntityClassKeys cTestAllFields::s_classKeys(&cTestAllFields::s_replicator,
                                             &cObjEntity::s_classKeys, 1, 1, 1, -1, -1, -1);

namespace
{
// The highest byte comes first in the script: 0x80FF0000 is written as {128, 255, 0, 0}.
cKeyColorProperty s_keyColor("colour", "the thing's colour", 0x80FF0000u);
// The default 3 is 1 + 2, so "one" and "two" are set and "four" is not. The item list is linked
// back to front and ends with a null pointer.
cKeyFlagsProperty s_keyBits(
    "bits", "some bits", 3,
    NewItemListElement(1, "one",
                       NewItemListElement(2, "two", NewItemListElement(4, "four", nullptr))));
cKeyFileNameProperty s_keyFile("file", "a file", "data\\thing.txt");
cKeyDirectionProperty s_keyFacing("facing", "where it faces", 0, 90, 0);
cKeyIntProperty s_keyCount("count", "how many", 7);
cKeyIntProperty s_keyTeam("team", "the team", 0);

// The order of the Add calls is the order of the declare lines in the script, which the script
// test compares exactly. The lists hold pointers to the static keys above.
int RegisterKeys()
{
    cTestThing::s_classKeys.m_keys.Add(&s_keyColor);
    cTestThing::s_classKeys.m_keys.Add(&s_keyBits);
    cTestThing::s_classKeys.m_keys.Add(&s_keyFile);
    cTestThing::s_classKeys.m_keys.Add(&s_keyFacing);
    cTestThing::s_classKeys.m_keys.Add(&s_keyCount);
    cTestChild::s_classKeys.m_keys.Add(&s_keyTeam);
    return 1;
}
// Runs the registration during static initialisation. Within one source file, objects are
// initialised in order of definition, so this must stay below the key sets and keys it uses.
const int s_keysRegistered = RegisterKeys();

// Turns a class into a plain function that can be registered as its factory. The template is local
// to this file, so the two Createc functions below make it available to the tests for their
// classes.
template <class T> cObjEntity* Create()
{
    GUARD("Create");
    return SNEW T;
    UNGUARD;
}

// Takes the pointer by reference so that it is null afterwards and a second call does nothing.
// Entities are given up through Release, not deleted directly.
void FreeOwned(cObjEntity*& entity)
{
    if (entity)
        entity->Release();
    entity = nullptr;
}
} // namespace

cObjEntity* CreatecTestThing()
{
    return Create<cTestThing>();
}

cObjEntity* CreatecTestAllFields()
{
    return Create<cTestAllFields>();
}

int EnsureTestClasses()
{
    // A value of -1 means nothing is registered yet. Later calls return the stored id and do not
    // register the classes a second time.
    static int first = -1;
    if (first >= 0)
        return first;
    // The game's own classes go first, and after them each test class follows its parent, as
    // cTestItem comes before cTestStickyItem.
    RegisterEntityClasses();
    first =
        RegisterEntityClass(&cTestThing::s_replicator, &cObjEntity::s_replicator, CreatecTestThing);
    RegisterEntityClass(&cTestItem::s_replicator, &cObjEntity::s_replicator, Create<cTestItem>);
    RegisterEntityClass(&cTestStickyItem::s_replicator, &cTestItem::s_replicator,
                        Create<cTestStickyItem>);
    RegisterEntityClass(&cTestChild::s_replicator, &cTestThing::s_replicator, Create<cTestChild>);
    RegisterEntityClass(&cTestChild2::s_replicator, &cTestThing::s_replicator, Create<cTestChild2>);
    RegisterEntityClass(&cTestAllFields::s_replicator, &cObjEntity::s_replicator,
                        CreatecTestAllFields);
    RegisterEntityClass(&cTestNoFactory::s_replicator, &cObjEntity::s_replicator, nullptr);
    return first;
}

// Returns 1 for the two keys stored here, matched without regard to case. The remaining keys,
// including "file", "facing" and "count", go to the base class, whose result is passed on.
int cTestThing::ParseKey(const char* key, const char* value)
{
    if (TextEqualNoCase(key, s_keyColor.m_name))
    {
        m_color = s_keyColor.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyBits.m_name))
    {
        m_bits = s_keyBits.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
}

// Only records the call; the base class's Use is not run. The activator is kept as a plain
// pointer, so it may be compared later but is not kept alive.
void cTestThing::Use(int mode, cObjEntity* activator)
{
    m_uses.push_back({mode, activator});
}

// Unlike Use, this passes the call on, so the base class's death handling still takes place after
// the count goes up.
void cTestThing::Die(const cVector3& point, const cVector3& direction)
{
    ++m_deaths;
    cObjEntity::Die(point, direction);
}

// ---- the every-field class ---------------------------------------------------------------------
SAVE_TABLE_BEGIN
const tSaveVar cTestAllFields::s_saveTable[] = {
    SAVE_VAR(SAVE_INT8, cTestAllFields, m_i8, 1, 1),
    SAVE_VAR(SAVE_UINT8, cTestAllFields, m_u8, 1, 1),
    SAVE_VAR(SAVE_INT16, cTestAllFields, m_i16, 1, 2),
    SAVE_VAR(SAVE_BITS, cTestAllFields, m_bits, 1, 4),
    SAVE_VAR(SAVE_INT, cTestAllFields, m_ints, 3, 4),
    SAVE_VAR(SAVE_FLOAT, cTestAllFields, m_float, 1, 4),
    SAVE_VAR(SAVE_DOUBLE, cTestAllFields, m_double, 1, 8),
    SAVE_VAR(SAVE_BOOL, cTestAllFields, m_bool, 1, 4),
    SAVE_VAR(SAVE_INT64, cTestAllFields, m_i64, 1, 8),
    SAVE_VAR(SAVE_VECTOR, cTestAllFields, m_vectors, 2, 12),
    SAVE_VAR(SAVE_MATRIX3, cTestAllFields, m_m3, 1, 36),
    SAVE_VAR(SAVE_MATRIX4, cTestAllFields, m_m4, 1, 64),
    SAVE_VAR(SAVE_STRING, cTestAllFields, m_text, 1, 8),
    SAVE_VAR(SAVE_MODEL, cTestAllFields, m_models, 2, 8),
    SAVE_VAR(SAVE_ENTITY, cTestAllFields, m_owned, 1, 8),
    SAVE_VAR(SAVE_RAW, cTestAllFields, m_raw, 1, 6),
    SAVE_VAR(SAVE_ENTITIES, cTestAllFields, m_ownedArray, 2, 8),
    SAVE_VAR(SAVE_ENTITY_REF, cTestAllFields, m_refs, 2, 8),
    SAVE_VAR(SAVE_JOINT, cTestAllFields, m_joint, 1, 8),
    SAVE_VAR(SAVE_BLOCK, cTestAllFields, m_block, 1, 10),
    SAVE_VAR(SAVE_RECORD, cTestAllFields, m_record, 1, 16),
    SAVE_VAR(SAVE_ENTITY_LIST, cTestAllFields, m_list, 1, 8),
    SAVE_VAR(SAVE_BONE, cTestAllFields, m_bone, 1, 8),
    SAVE_VAR(SAVE_SHADER, cTestAllFields, m_shader, 1, 4),
};
// The last two numbers of a row are the element count and the size of one element: m_ints is 3 of
// 4 bytes, m_vectors 2 of 12, while m_raw is a single block of 6. For m_record the 16 is not the
// size of the field, which is a pointer.
SAVE_TABLE_END
const int cTestAllFields::s_saveTableCount = sizeof(s_saveTable) / sizeof(s_saveTable[0]);

// These vectors and matrices have no initialiser in the class, unlike the other fields, so they
// get their starting values here.
cTestAllFields::cTestAllFields()
{
    m_vectors[0].Set(0, 0, 0);
    m_vectors[1].Set(0, 0, 0);
    m_m3 = g_zero33;
    for (auto& row : m_m4.m)
        for (float& v : row)
            v = 0.0f;
}

// Releases only what the object owns. The entities in m_refs, the joint and the bone belong to
// others and are left alone.
cTestAllFields::~cTestAllFields()
{
    GUARD("cTestAllFields::~cTestAllFields");
    if (m_text)
        SFREE(m_text);
    // Once a cServicesScope has ended the service pointers are empty, so DeleteModel is tested
    // before it is called.
    for (cModelData*& model : m_models)
        if (model && g_entityServices.DeleteModel)
            g_entityServices.DeleteModel(model);
    FreeOwned(m_owned);
    FreeOwned(m_ownedArray[0]);
    FreeOwned(m_ownedArray[1]);
    if (m_record)
        SFREE(m_record);
    if (m_list)
    {
        // Get returns the address of an element, hence the double dereference, and null entries
        // are skipped. The entities must be released before the list that holds them is deleted.
        for (int i = 0; i < m_list->Count(); ++i)
            if (*m_list->Get(i))
                (*m_list->Get(i))->Release();
        SDELETE(m_list);
    }
    UNGUARD;
}

int cTestAllFields::Load(FILE* file)
{
    // The base class's fields come first in the file, as in Save. If they fail to load, the fields
    // of this class are not read and 0 is returned.
    if (!cObjEntity::Load(file))
        return 0;
    return LoadFields(file, "cTestAllFields", this, s_saveTable, s_saveTableCount);
}

int cTestAllFields::Save(FILE* file)
{
    if (!cObjEntity::Save(file))
        return 0;
    return SaveFields(file, "cTestAllFields", this, s_saveTable, s_saveTableCount);
}

void cTestAllFields::EnumEntities(cList<cObjEntity*>* list)
{
    // The base class adds its entities first, then the table supplies this class's. The next call
    // needs its leading :: because the member function of the same name hides the global one.
    cObjEntity::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
}

cBone* cTestAllFields::GetBone(const char* name)
{
    return BoneNamed(name);
}

// ---- saved worlds -----------------------------------------------------------------------------
void SaveWorld(FILE* file, cObjManager* manager)
{
    GUARD("SaveWorld");
    // Slots can be empty, so the used ones are counted first. With slots 0 and 2 in use the file
    // holds 2, then slot 0 and its name, slot 2 and its name, then the fields of both in that
    // order.
    int32_t count = 0;
    for (int i = 0; i < manager->m_nEntities; ++i)
        count += manager->m_entities[i] ? 1 : 0;
    fwrite(&count, 4, 1, file);
    // The index is written as four raw bytes, so its type is a fixed 32-bit integer, the one
    // LoadWorld reads.
    for (int32_t i = 0; i < manager->m_nEntities; ++i)
        if (cObjEntity* entity = manager->m_entities[i])
        {
            fwrite(&i, 4, 1, file);
            SaveString(file, entity->GetReplicator()->m_scriptName);
        }
    SetSaveLoadManager(manager);
    // References are saved as positions in this list, so it must exist before the first entity is
    // saved.
    BuildReferenceList();
    try
    {
        for (int i = 0; i < manager->m_nEntities; ++i)
            if (cObjEntity* entity = manager->m_entities[i])
                entity->Save(file);
    }
    catch (...)
    {
        // The reference list is shared state; it is cleared before the error travels on so that
        // the next save or load does not meet a stale one.
        ClearReferenceList();
        throw;
    }
    ClearReferenceList();
    UNGUARD;
}

void LoadWorld(FILE* file, cObjManager* manager)
{
    GUARD("LoadWorld");
    try
    {
        int32_t count = 0;
        // A short read, a negative count or more entities than there are slots is refused before
        // anything is created.
        if (fread(&count, 4, 1, file) != 1 || count < 0 || count > cObjManager::kSlots)
            RAISE_ERROR(LOG_LOADSAVE, "LoadWorld: bad entity count\n");
        for (int i = 0; i < count; ++i)
        {
            int32_t slot = -1;
            // The GetEntity test also refuses a slot that is already filled, so the same slot
            // number cannot appear twice in a file.
            if (fread(&slot, 4, 1, file) != 1 || slot < 0 || slot >= cObjManager::kSlots ||
                manager->GetEntity(slot))
                RAISE_ERROR(LOG_LOADSAVE, "LoadWorld: bad slot\n");
            char* name = LoadString(file);
            cObjEntity* entity = manager->CreateEntity(name, 0);
            // The loaded name belongs to this function. It is freed before the check for a failed
            // creation, because that error leaves the loop at once.
            if (name)
                SFREE(name);
            if (!entity)
                RAISE_ERROR(LOG_LOADSAVE, "LoadWorld: unknown class\n");
            manager->Set(slot, entity);
        }
        SetSaveLoadManager(manager);
        // Fields are read only after every listed entity exists, and in the slot order that
        // SaveWorld used, since the field data carries no slot number here.
        for (int i = 0; i < manager->m_nEntities; ++i)
            if (cObjEntity* entity = manager->m_entities[i])
                entity->Load(file);
        // Built after loading, when the entities' contents are in place; the relinking step then
        // needs the list to turn saved positions back into pointers.
        BuildReferenceList();
        RelinkEntityReferences();
    }
    catch (...)
    {
        ClearReferenceList();
        throw;
    }
    ClearReferenceList();
    UNGUARD;
}

// ---- services ----------------------------------------------------------------------------------
std::vector<std::string> g_shaderNames;
// A bone handle is the address of an element in this vector, so changing the vector's size or
// contents can invalidate handles already given out.
std::vector<std::string> g_boneNames;
tGridCalls g_gridCalls;

namespace
{
tFakeTree* g_tree = nullptr;

// The result is really a tFakeModel behind the engine's pointer type. Every function that takes a
// model here casts it back, so a real engine model must not be passed to them.
cModelData* FakeNewModel()
{
    GUARD("FakeNewModel");
    return reinterpret_cast<cModelData*>(SNEW tFakeModel);
    UNGUARD;
}

void FakeDeleteModel(cModelData* model)
{
    GUARD("FakeDeleteModel");
    tFakeModel* fake = AsFake(model);
    SDELETE(fake);
    UNGUARD;
}

// Reads no file: it stores the name and counts the call, and the current animation is left as it
// was.
void FakeLoadModel(cModelData* model, const char* name)
{
    AsFake(model)->m_name = name;
    ++AsFake(model)->m_loads;
}

int FakeSetAnim(cModelData* model, int index)
{
    AsFake(model)->m_anim = index;
    return 1;
}

// The text belongs to the model's own string, so the pointer is good only until the model is
// renamed or deleted.
const char* FakeModelName(const cModelData* model)
{
    return reinterpret_cast<const tFakeModel*>(model)->m_name.c_str();
}

int FakeCurrentAnim(const cModelData* model)
{
    return reinterpret_cast<const tFakeModel*>(model)->m_anim;
}

// The match is exact, including case, and the first one wins. With the names set by
// cServicesScope, "textures/floor" gives 1 and an unknown name gives -1, for which FakeShaderName
// returns null.
int FakeShaderIndex(const char* name)
{
    for (size_t i = 0; i < g_shaderNames.size(); ++i)
        if (g_shaderNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

const char* FakeShaderName(int index)
{
    return (index >= 0 && index < static_cast<int>(g_shaderNames.size()))
               ? g_shaderNames[index].c_str()
               : nullptr;
}

// Points lying on a face count as inside, unlike the box query below, where touching is not
// enough.
bool Inside(const tAABB& box, const cVector3& p)
{
    return p.x >= box.m_min.x && p.x <= box.m_max.x && p.y >= box.m_min.y && p.y <= box.m_max.y &&
           p.z >= box.m_min.z && p.z <= box.m_max.z;
}

tFakeTree* Tree(cBspTree* tree)
{
    return reinterpret_cast<tFakeTree*>(tree);
}

int FakeGetLeaf(cBspTree* tree, const cVector3& point, int)
{
    return Inside(Tree(tree)->m_level, point) ? 1 : -1;
}

// Only leaf 1, the one FakeGetLeaf gives for points in the level, has content; the -1 for points
// outside yields 0.
int FakeLeafContents(cBspTree*, int leaf)
{
    return leaf == 1 ? 1 : 0;
}

void FakeEntsInBound(cBspTree* tree, const tAABB* box, cObjEntity** entities, int* count)
{
    tFakeTree* t = Tree(tree);
    ++t->m_entsInBoundCalls;
    // The count is both input and output: it arrives as the capacity of the array and leaves as
    // the number of entities stored. The scan goes in slot order and stops once the array is full.
    const int capacity = *count;
    int n = 0;
    for (int i = 0; i < t->m_manager->m_nEntities && n < capacity; ++i)
    {
        cObjEntity* e = t->m_manager->m_entities[i];
        if (!e)
            continue;
        const tAABB& b = e->m_bound;
        // The comparisons are strict, so boxes that merely touch do not overlap. For a query from
        // 0 to 1 on x, an entity from 1 to 2 fails because 1 < 1 is false.
        if (b.m_max.x > box->m_min.x && b.m_min.x < box->m_max.x && b.m_max.y > box->m_min.y &&
            b.m_min.y < box->m_max.y && b.m_max.z > box->m_min.z && b.m_min.z < box->m_max.z)
            entities[n++] = e;
    }
    *count = n;
}

// The end points are ignored; a test decides the answer for all lines at once through
// m_linesClear.
int FakePoint2Point(cBspTree* tree, const cVector3&, const cVector3&, int)
{
    return Tree(tree)->m_linesClear ? 1 : 0;
}

int FakeEntSeeEnt(cBspTree* tree, cObjEntity*, const cVector3&, cObjEntity*, const cVector3&, int)
{
    return Tree(tree)->m_linesClear ? 1 : 0;
}

void FakeClearEntity(cObjEntity* entity)
{
    ++g_gridCalls.m_clears;
    // Sets both link heads to -1, so the entity holds no leaf or cache links afterwards.
    entity->m_leafLinkHead = -1;
    entity->m_cacheLinkHead = -1;
}

float FakeCellSize(cPathGrid*)
{
    return g_gridCalls.m_cell;
}

float FakeHalfCell(cPathGrid*)
{
    return g_gridCalls.m_cell * 0.5f;
}

void FakeUpdateEntity(cPathGrid*, cObjEntity* entity)
{
    ++g_gridCalls.m_updates;
    // One blocked node stands for being entered in the grid, and FakeRelaseEntity sets it back to
    // 0, so a test can read the state from the entity as well as from the counts.
    entity->m_nBlockedNodes = 1;
}

void FakeRelaseEntity(cPathGrid*, cObjEntity* entity)
{
    ++g_gridCalls.m_releases;
    entity->m_nBlockedNodes = 0;
}
} // namespace

tFakeModel* AsFake(cModelData* model)
{
    return reinterpret_cast<tFakeModel*>(model);
}

// Sets the name directly instead of going through FakeLoadModel, so m_loads stays 0 and later
// loads can be counted from there. The caller owns the model.
cModelData* NewFakeModel(const char* name, int anim)
{
    cModelData* model = FakeNewModel();
    AsFake(model)->m_name = name;
    AsFake(model)->m_anim = anim;
    return model;
}

// Gives null for a null or unknown name. Repeated calls for one name return the same address, so
// bones can be compared as pointers.
cBone* BoneNamed(const char* name)
{
    for (size_t i = 0; i < g_boneNames.size(); ++i)
        if (name && g_boneNames[i] == name)
            return reinterpret_cast<cBone*>(&g_boneNames[i]);
    return nullptr;
}

// The handle must be one from BoneNamed and not null, as it is read as a string without a check.
const char* NameOfBone(const cBone* bone)
{
    return reinterpret_cast<const std::string*>(bone)->c_str();
}

cBspTree* AsTree(tFakeTree* tree)
{
    return reinterpret_cast<cBspTree*>(tree);
}

// The grid fakes ignore the pointer they are given and count in g_gridCalls, whichever object is
// passed here.
cPathGrid* AsGrid(tGridCalls* calls)
{
    return reinterpret_cast<cPathGrid*>(calls);
}

cServicesScope::cServicesScope(tFakeTree* tree)
{
    g_tree = tree;
    g_shaderNames = {"textures/wall", "textures/floor", "fx/\"quoted\""};
    g_boneNames = {"Bip01_Head", "Bip01_R_Hand"};
    g_gridCalls = tGridCalls{};
    // Starts from an empty set, so a service not assigned below stays null. The finished set is
    // then installed with one assignment.
    tEntityServices s = {};
    s.GetLeaf = FakeGetLeaf;
    s.GetLeafContents = FakeLeafContents;
    s.EntsInBound = FakeEntsInBound;
    s.Point2Point = FakePoint2Point;
    s.EntSeeEnt = FakeEntSeeEnt;
    s.ClearEntity = FakeClearEntity;
    s.GetCellSize = FakeCellSize;
    s.GetHalfCell = FakeHalfCell;
    s.UpdateEntity = FakeUpdateEntity;
    s.RelaseEntity = FakeRelaseEntity;
    s.NewModel = FakeNewModel;
    s.DeleteModel = FakeDeleteModel;
    s.LoadModel = FakeLoadModel;
    s.SetAnimByIndex = FakeSetAnim;
    s.GetModelName = FakeModelName;
    s.GetCurrentAnim = FakeCurrentAnim;
    s.GetBoneName = NameOfBone;
    s.GetShaderIndex = FakeShaderIndex;
    s.GetShaderName = FakeShaderName;
    g_entityServices = s;
}

cServicesScope::~cServicesScope()
{
    // Installs empty services, not the ones that were there before, so an outer scope is not
    // restored when an inner one ends. The name tables and call counts keep their values until the
    // next scope starts.
    g_entityServices = tEntityServices{};
    g_tree = nullptr;
}
} // namespace enttest
