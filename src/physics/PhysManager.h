#pragma once
// cPhysManager: the physics world of one game server. It holds the physics objects (facades),
// their collision shapes and brush collision models, the joints, the ragdolls and the object
// lists that drive activation, and advances them in fixed steps of 0.02 s: ragdolls, user
// objects, wake-ups, forces, joints, integration, shapes, collisions against each other and the
// level, resolution, joints again, sleep, shapes and snapshots. Its block of a saved game holds
// every object and joint with the slots they had.
//
// Promises:
// - Objects and joints are known by their slots; new ones take the lowest free slot. The
//   manager deletes what is still in its tables when it goes; RemoveObject and RemoveJoint
//   delete only when asked.
// - A frame runs at most 500 steps; a bad frame time runs none. Nothing in a step raises an
//   error; tables that are full drop and count what does not fit.
// - During a step it allocates only to grow its collision-data array and for two scratch arrays
//   that it frees at once.
// - Load checks the whole block before it changes the world: on any fault it shows the message
//   box, logs, returns 0 and leaves the world as it was.
// - Main thread only; nothing is locked.

#include "physics/ColisionTests.h"

#include <cstdint>
#include <cstdio>

class cBspModel;
class cBspTree;
class cJoint;
class cPhysList;
class cPhysManager;
class cPhysicsObject;

// A collision shape held for one slot: kind 4 box (tBox), 5 cylinder (tCylinder), 6 sphere
// (tSphere). Owned by the manager.
struct tGeomObject
{
    int32_t m_kind;
    void* m_shape;
};

// The saved table data of an external object (an object of another manager held for a step).
struct tExternData
{
    int32_t m_index;
    cPhysManager* m_manager;
    int32_t m_managerId;
};

// One contact found by a step's collision pass.
struct tPhysManagerColisionData
{
    int32_t m_withLevel;
    int32_t m_slotA;
    int32_t m_slotB;
    float m_separation;
    tColisionInfo m_contact;
};

inline constexpr int kPhysLevelContacts = 1024;
inline constexpr int kPhysBrushContacts = 32;
inline constexpr int kPhysMaxBrushes = 1024;
inline constexpr int kPhysMaxStepsPerFrame = 500;

class cPhysManager
{
public:
    // Sizes 3 objects and no joints.
    cPhysManager();
    cPhysManager(int maxObjects, int maxJoints);
    virtual ~cPhysManager();
    cPhysManager(const cPhysManager&) = delete;
    cPhysManager& operator=(const cPhysManager&) = delete;

    // --- objects ---
    virtual void AddObject4(cPhysicsObject* object, const cVector3& dimensions);
    // Kind 2 objects only: a unit shape of the kind.
    virtual void AddObject2(cPhysicsObject* object, int shapeKind);
    // A shape from three numbers: y = 0 a sphere, else z = 0 a cylinder, else a box.
    virtual void AddObject3(cPhysicsObject* object, float x, float y, float z);
    // A shape the caller built; the manager takes it.
    virtual void AddObject1(cPhysicsObject* object, tGeomObject* shape);
    // The form entities use: a shape from the object's dimensions when withShape is not 0.
    virtual void AddObject(cPhysicsObject* object, int withShape);
    virtual void AddSoftHuman(cPhysicsObject* ragdoll);
    // The object in a slot; no range test (the caller checks against m_maxObjects).
    virtual cPhysicsObject* GetObject(int slot);
    // The lowest empty slot into m_freeObject, -1 when full.
    virtual int GetFirstEmptySlot();
    virtual void AddExternalObject() {}
    virtual void BackUpExternalData(cPhysicsObject* object);
    virtual void AddExternalObject2List();
    virtual void RemoveExternalObjects();
    virtual void RemoveExternalObject(int slot);
    virtual void RemoveExternalObjectFromExternObjectList(int slot);
    virtual void MoveExternData(int from, int to);
    virtual void RestoreDataFromExternData(cPhysicsObject* object, int slot);
    virtual void ClearExternData(int slot);

    // --- activation (PhysManagerActivation.cpp) ---
    virtual void AddObject2ActivateByPlayer(int slot);
    virtual void AddObject2ActivateByPlayer1(cPhysicsObject* object);
    virtual void AddActiveObject2List(int slot, int flag);
    virtual void AddActiveObject2List(cPhysicsObject* object, int flag);
    virtual void RemoveObjectFromActiveList1(cPhysicsObject* object);
    virtual void RemoveObjectFromObject2ActivateByPlayerList(int slot);
    virtual void RemoveObjectFromObject2ActivateByPlayerList1(cPhysicsObject* object);
    virtual void ActivateBodiesInContactIfNeeded();
    virtual void ActivateBodiesInContact(cPhysicsObject* object);

    // --- the step (PhysManagerStep.cpp) ---
    virtual void Flush(cPhysicsObject* object);
    virtual void Flush();
    // Runs the whole steps of 0.02 s in the frame time and the time carried; 1 when one ran.
    virtual int Update(float frameTime);
    virtual void TestColisions();
    virtual void SolveColisions();
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float step);
    virtual void ActivateObjects();
    virtual void Prepare2DeactivateObjects();
    virtual void DeactivateObjects();
    virtual void ComputeConstraints();
    virtual void DumpReport(int) {}
    virtual void DumpGeometricReport(int slot);
    virtual void VerifyContacts() {}
    virtual void VerifyBodiesInContact() {}
    virtual void VerifyGeomObject(int slot);
    virtual void VerifyPrevState();
    virtual void VerifyObjAdresses() {}
    // An upright box holding the object's turned axes.
    virtual void GetBBox(tBox& out, cPhysicsObject* object);
    virtual void RemoveObject(cPhysicsObject* object, int deleteObject, int deleteShape);
    // The lowest empty joint slot into m_freeJoint.
    virtual int GetFirstEmptyJoint();
    // 1 when the joint took a slot; 0 with a full table.
    virtual int AddJoint(cJoint* joint);
    virtual void RemoveJoint(cJoint* joint, int deleteJoint);
    // Gives the object of a slot a brush collision model; a model of more than 1024 brushes is
    // refused with a log line (the object keeps its box).
    virtual void SetColModel(int slot, cBspModel* model);
    virtual void BuildGeometricObject(int kind);
    // The shape test of two objects; *swapped = 1 when it ran with B's shape first.
    virtual int TestColision(cPhysicsObject* a, cPhysicsObject* b, int* swapped);
    virtual void ApplyConstraints();
    virtual void ReTestColisions() {}
    virtual void ReSolveColisions() {}
    virtual void Reset() {}
    virtual void SetState();
    virtual void Init();
    virtual void ActivateAllObjects();
    virtual void ActivateUserObjects();
    virtual void Clean();
    virtual void Destroy();
    virtual void DeletePhysicsObject(int slot);
    virtual void DeleteJoint(int slot);
    virtual void DeleteGeometricObject(int slot);
    virtual void DeleteColModel() {}
    virtual void DeleteObjectsToActivateByPlayer();
    virtual void DeleteActiveObjectsVector();
    virtual void InitManagerColisionData();
    virtual int StillTestColision(cPhysicsObject* a, cPhysicsObject* b);
    virtual int StillSolveColision(cPhysicsObject* a, cPhysicsObject* b);
    virtual void SetObjectDeltaTime(float dt);
    virtual void InitobjectsToActivateByPlayerFlags() {}
    virtual void InitActiveObjectsFlags();
    virtual void ResetActiveObjectsIndexes();
    virtual void ResetObjects();
    virtual void ResetExternData();
    virtual void MoveObj(int from, int to);
    // The physics block of a saved game (PhysManagerSave.cpp).
    virtual int Load(FILE* file);
    virtual int Save(FILE* file);
    // 1 when the object is active already, else what the wake-up list answers.
    virtual int AddObject2Activate(cPhysicsObject* object);
    virtual void AddObject2ForceActivate(cPhysicsObject* object);
    virtual void AddObject2Deactivate(cPhysicsObject* object);
    // Records one contact (B null: with the level) and calls the collision callbacks; a flip
    // negates the contact's normal first.
    virtual void AddPhysManagerColisionData(cPhysicsObject* a, cPhysicsObject* b,
                                            tColisionInfo* contact, int flip);
    virtual void UpdateContacts(cPhysicsObject* object);
    virtual void UpdateBodiesInContact(cPhysicsObject* object);
    virtual void UpdateSoftHumans(float step);
    virtual void RemoveSoftHuman(cPhysicsObject* ragdoll);
    virtual void RemoveObjectFromLists(cPhysicsObject* object);
    virtual void ApplyUserSpeeds(int slot);
    virtual void ApplyUserSpeeds();
    virtual void AdjustMoveDir(cPhysicsObject* object, cVector3* dir);
    virtual void UnApplyUserSpeeds();
    // 1 when the object and its body exist.
    virtual int CheckObject(cPhysicsObject* object);
    virtual void TestIfTakeDamage(cPhysicsObject* a, cPhysicsObject* b, const cVector3* normal,
                                  tPhysManagerColisionData* record);

    // --- not virtual ---
    // The shape of a slot takes an object's new sizes (ModifyBBox).
    void ResizeGeometricObject(cPhysicsObject* object, const cVector3& d);
    // An empty record of kind 4, 5 or 6 with a new shape record (another kind: none).
    tGeomObject* ConstructGeometricObject(int kind);

    // Statistics.
    uint32_t m_droppedLevelContacts = 0; // level contacts that did not fit m_levelContacts
    uint32_t m_droppedSteps = 0;         // steps of overlong frames that were not run
    uint32_t m_stepsRun = 0;             // steps run since the manager was made

    cPhysicsObject** m_objects;
    tGeomObject** m_geomObjects;
    cBspModel** m_colModels;
    cJoint** m_joints;
    tExternData* m_externData;
    tColisionInfo* m_levelContacts;
    tColisionInfo* m_brushContacts;
    float m_timeScale;
    int m_id;
    int m_nObjects;
    int m_nJoints;
    int m_nObjectSlots;
    int m_nJointSlots;
    int m_nActive;
    int m_freeObject;
    int m_freeJoint;
    int16_t m_nPairTests;      // "BoxVsBox"
    int16_t m_nPairCandidates; // "AABBVsAABB"
    float m_accumTime;
    cPhysList* m_objectsToActivateByPlayer;
    cPhysList* m_activeObjects;
    int* m_externObjects;
    int m_nExternObjects;
    int m_nColData;
    tColisionInfo m_contact;
    int m_maxObjects;
    int m_maxJoints;
    tPhysManagerColisionData* m_colData;
    int m_colDataCapacity;
    cPhysList* m_objectsToActivate;
    cPhysList* m_objectsToForceActivate;
    cPhysList* m_objectsToDeactivate;
    cPhysList* m_deactivateCandidates;
    cPhysList* m_keepActive;
    cPhysList* m_stuckObjects;
    cPhysList* m_softHumans;

private:
    // The slot a load wants an object in; the empty-slot search takes it when it is free.
    int m_preferredSlot = -1;
    // The common end of the AddObject forms: manager, flags, activation, shape placement,
    // snapshots, counts.
    void FinishAdd(cPhysicsObject* object, int slot, int colFlags);
    void BrushPass(cPhysicsObject* object, int* count, int* result);
    void LevelPass();
};

// Makes an object of the kind, adds it with or without a shape and returns it.
cPhysicsObject* AddObject(cPhysManager* manager, int kind, int withShape);
// 300 x the brush volume of the model, doubled for hollow objects; 0 for an immovable body.
float ComputeObjectMass(cPhysicsObject* object, cBspModel* model);
