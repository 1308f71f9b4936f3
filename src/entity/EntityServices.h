#pragma once
// tEntityServices: the operations of neighbouring subsystems that the entity system calls but
// that live above it: the level tree's leaf, line-of-sight and box queries and its entity links,
// the path grid's node blocking, model instances and bones, the shader names and the game
// application's trace switch. Each owning subsystem installs its functions at start-up (tests
// install their own). A missing level-tree query makes the sphere queries take their scanning
// path; a missing model, bone or shader service fails a save or load that needs it with an error
// report. Main thread only.

#include "entity/AABB.h"
#include "foundation/math/Vector3.h"

class cBone;
class cBspTree;
class cModelData;
class cObjEntity;
class cPathGrid;

struct tEntityServices
{
    // Level tree. The leaf holding a point, searched from a node (0 the head); -1 in solid space.
    int (*GetLeaf)(cBspTree* tree, const cVector3& point, int startNode);
    // The content value of a leaf (0 is solid).
    int (*GetLeafContents)(cBspTree* tree, int leaf);
    // The entities of the current link side whose bounds overlap the box; count holds the
    // capacity of the array on entry and the number written on return.
    void (*EntsInBound)(cBspTree* tree, const tAABB* box, cObjEntity** entities, int* count);
    // 1 when nothing of the content mask blocks the segment, else 0.
    int (*Point2Point)(cBspTree* tree, const cVector3& from, const cVector3& to, int mask);
    // Point2Point between the two points when a leaf of a sees a leaf of b, else 0.
    int (*EntSeeEnt)(cBspTree* tree, cObjEntity* a, const cVector3& pointA, cObjEntity* b,
                     const cVector3& pointB, int mask);
    // Takes the entity out of every leaf list it is linked into and resets its link heads.
    void (*ClearEntity)(cObjEntity* entity);

    // Path grid: the cell spacing and its half, blocking the nodes inside the entity's block box,
    // and releasing every node the entity blocks.
    float (*GetCellSize)(cPathGrid* grid);
    float (*GetHalfCell)(cPathGrid* grid);
    void (*UpdateEntity)(cPathGrid* grid, cObjEntity* entity);
    void (*RelaseEntity)(cPathGrid* grid, cObjEntity* entity);

    // Model instances: a new empty instance (checked allocator), its deletion, loading a named
    // model into it, making an animation current by index, and the two things a save keeps: the
    // model's name (null or empty for none) and the index of its current animation.
    cModelData* (*NewModel)();
    void (*DeleteModel)(cModelData* model);
    void (*LoadModel)(cModelData* model, const char* name);
    int (*SetAnimByIndex)(cModelData* model, int index);
    const char* (*GetModelName)(const cModelData* model);
    int (*GetCurrentAnim)(const cModelData* model);
    // The name of a bone of an entity's model.
    const char* (*GetBoneName)(const cBone* bone);

    // Shaders: the index of a loaded shader by name (-1 when none) and the name in a slot (null
    // when the index names no shader).
    int (*GetShaderIndex)(const char* name);
    const char* (*GetShaderName)(int index);

    // The game application's console variable "aiTrace".
    int (*GetAiTrace)();
};

extern tEntityServices g_entityServices;
