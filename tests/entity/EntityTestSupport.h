#pragma once
// Entity classes and neighbour stand-ins for the entity tests: recording entities, a recording
// physics body, model, bone and shader tables behind the entity services, and a level tree whose
// box query is a brute-force scan of a manager's entities.

#include "entity/EntityServices.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "physics/Joint.h"
#include "physics/PhysicsObject.h"

#include <string>
#include <vector>

namespace enttest
{
// Registers the test classes once, in this order:
//   test_thing (cObjEntity), test_item (cTestItem, cObjEntity), test_item (cTestStickyItem,
//   cTestItem), test_child (cTestThing), test_child2 (cTestThing), test_all_fields (cObjEntity),
//   test_no_factory (cObjEntity, no factory).
// Returns the id of the first.
int EnsureTestClasses();

// Records what is done to it.
class cTestThing : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    int ParseKey(const char* key, const char* value) override;
    void Use(int mode, cObjEntity* activator) override;
    void Die(const cVector3& point, const cVector3& direction) override;

    struct tUse
    {
        int mode;
        cObjEntity* activator;
    };
    std::vector<tUse> m_uses;
    int m_deaths = 0;
    uint32_t m_color = 0;
    int m_bits = 0;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cTestItem : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cTestStickyItem : public cTestItem
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cTestChild : public cTestThing
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cTestChild2 : public cTestThing
{
public:
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cTestNoFactory : public cObjEntity
{
public:
    static cEntityReplicator s_replicator;
};

// One field of every save type, some as arrays. Owns its text, model, entities, record and list.
class cTestAllFields : public cObjEntity
{
public:
    cTestAllFields();
    ~cTestAllFields() override;
    cEntityReplicator* GetReplicator() override { return &s_replicator; }
    void DumpKeys(FILE* file) override { DumpClassKeys(file, s_classKeys); }
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    cBone* GetBone(const char* name) override;

    int8_t m_i8 = 0;
    uint8_t m_u8 = 0;
    int16_t m_i16 = 0;
    uint32_t m_bits = 0;
    int32_t m_ints[3] = {0, 0, 0};
    float m_float = 0.0f;
    double m_double = 0.0;
    int32_t m_bool = 0;
    int64_t m_i64 = 0;
    cVector3 m_vectors[2];
    cMatrix3 m_m3;
    cMatrix4 m_m4;
    char* m_text = nullptr;
    cModelData* m_models[2] = {nullptr, nullptr};
    cObjEntity* m_owned = nullptr;
    uint8_t m_raw[6] = {};
    cObjEntity* m_ownedArray[2] = {nullptr, nullptr};
    cObjEntity* m_refs[2] = {nullptr, nullptr};
    cJoint* m_joint = nullptr;
    uint8_t m_block[10] = {};
    void* m_record = nullptr;
    cList<cObjEntity*>* m_list = nullptr;
    cBone* m_bone = nullptr;
    int32_t m_shader = -1;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;
};

cObjEntity* CreatecTestThing();
cObjEntity* CreatecTestAllFields();

// A physics body that records the calls it gets.
class cRecordingBody : public cPhysicsObject
{
public:
    void SetPosition(const cVector3& p) override { m_positions.push_back(p); }
    void SetOrientation2(const cMatrix3& m) override { m_orientations.push_back(m); }
    void SetMass(float mass) override { m_masses.push_back(mass); }
    void AddImpulse(const cVector3& impulse, const cVector3& offset) override
    {
        m_impulses.push_back(impulse);
        m_offsets.push_back(offset);
    }
    std::vector<cVector3> m_positions;
    std::vector<cMatrix3> m_orientations;
    std::vector<float> m_masses;
    std::vector<cVector3> m_impulses;
    std::vector<cVector3> m_offsets;
};

// The model, bone and shader stand-ins behind g_entityServices. Installing resets their tables.
struct tFakeModel
{
    std::string m_name;
    int m_anim = -1;
    int m_loads = 0;
};
tFakeModel* AsFake(cModelData* model);
cModelData* NewFakeModel(const char* name, int anim);
extern std::vector<std::string> g_shaderNames; // index = shader
extern std::vector<std::string> g_boneNames;   // the bones any entity's GetBone finds
cBone* BoneNamed(const char* name);
const char* NameOfBone(const cBone* bone);

// A level tree in name only: the point's leaf is 1 (content 1) inside the box of the level, -1
// outside; the box query is a brute-force overlap test over the manager's entities; lines are
// clear unless blocked by the test.
struct tFakeTree
{
    cObjManager* m_manager = nullptr;
    tAABB m_level{};
    bool m_linesClear = true;
    int m_entsInBoundCalls = 0;
};
cBspTree* AsTree(tFakeTree* tree);

// Installs every stand-in; the destructor puts empty services back.
class cServicesScope
{
public:
    explicit cServicesScope(tFakeTree* tree = nullptr);
    ~cServicesScope();
};

// A saved world as the game server would write it: the number of entities, each one's slot and
// script name, then each entity's own fields in slot order with references as reference-list
// positions.
void SaveWorld(FILE* file, cObjManager* manager);
// Reads such a world into an empty manager: recreates each entity at its slot, loads them, then
// relinks the references. Failures raise the error report; the reference list is cleared in
// every case.
void LoadWorld(FILE* file, cObjManager* manager);

// Counts of what the path-grid stand-in was asked.
struct tGridCalls
{
    int m_updates = 0;
    int m_releases = 0;
    int m_clears = 0;
    float m_cell = 0.6f;
};
extern tGridCalls g_gridCalls;
cPathGrid* AsGrid(tGridCalls* calls);
} // namespace enttest
