#pragma once
// A physics world in a built level for the tests: the level tree (scaled to world units, set as
// the loaded level), a manager of 1024 objects, and entities that carry the bodies and are
// linked into the level's leaves on the server side, relinked after every step as the game's
// entity update does.

#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "world/bsp/BspTree.h"

#include <string>
#include <vector>

namespace phystest
{
// An entity whose bound follows its body: the body's position and the half-sizes given.
class cBodyEntity : public cObjEntity
{
public:
    void UpdateAABB() override;
    cVector3 m_half{0.25f, 0.25f, 0.25f};
};

class cScene
{
public:
    // Builds the level from a description text (map units) and loads it scaled by 0.01.
    explicit cScene(const std::string& description, int maxObjects = 1024);
    ~cScene();
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;

    // A box of the facade mass and half-sizes (world units), turned by the rotation vector.
    cPhysicsObject* AddBox(const cVector3& pos, const cVector3& half, float mass,
                           const cVector3& turn = cVector3(0, 0, 0));
    cPhysicsObject* AddSphere(const cVector3& pos, float radius, float mass);
    // A player character: a mover of mass 80 with an upright box.
    cPhysicsObject* AddPlayer(const cVector3& pos, const cVector3& half);
    // Takes an object made by the caller (not yet added).
    cPhysicsObject* Add(cPhysicsObject* object, const cVector3& half);
    // Runs the frames of one step each, relinking the entities after each.
    void Step(int steps);
    // Steps until no object is active, at most maxSteps: the index of the step after which none
    // was, or -1.
    int StepUntilAsleep(int maxSteps);
    void Relink();
    // Level tree and the world it drives.
    cBspTree m_tree;
    cPhysManager m_world;
    std::vector<cBodyEntity*> m_entities;
    bool m_loaded = false;

private:
    cBspTree* m_savedWorld;
    int m_savedSide;
};

// The one-room level of the level tests: 5.12 x 2.56 x 5.12 world units, floor at 0.
extern const char* const kOneRoom;
// The demo's room grid, 2 x 2: rooms of 5.12 x 2.56 x 5.12 joined by corridors.
extern const char* const kGrid2;
} // namespace phystest
