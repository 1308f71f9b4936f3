#pragma once
// cObjPhysLink ("phys_link") and its six placeable classes: a map entity that joins the two
// entities named by "object 1" and "object 2" (their target names) with a joint of the server's
// physics world. The spring, the pendulum and the universal link make their joint in Spawn; the
// ball-and-socket, hinge and prismatic links parse, dump and save their keys and make none.
//
// The link owns its joint: LinkWithPhysics hands it to the physics manager, UnlinkWithPhysics
// takes it back (and deletes it when asked). It keeps no entity: the joint holds the bodies.
// A name that finds no entity gives a joint without that body. Links live on the game server.
// Main thread only.

#include "entity/ObjEntity.h"

class cJoint;

class cObjPhysLink : public cObjEntity
{
public:
    cObjPhysLink();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjPhysLink() override;
    void Draw() override;
    void Update(float seconds) override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UnlinkWithPhysics(int deleteJoint) override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    cJoint* m_joint = nullptr; // owned
    char* m_target1 = nullptr; // "object 1"
    char* m_target2 = nullptr; // "object 2"
    float m_linkMinAngle = 0.0f;
    float m_linkMaxAngle = 360.0f;
    cVector3 m_rotationAxe{0.0f, 0.0f, 0.0f};

protected:
    // The entities the two names find (null for a name that finds none).
    void FindLinked(cObjEntity*& e1, cObjEntity*& e2);
    // Hands the new joint over to the link (an earlier one is given back first).
    void TakeJoint(cJoint* joint);
};

class cObjPhysLinkSpring : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    float m_damping = 0.5f;
    float m_elasticity = 1.0f;
};

class cObjPhysLinkBallAndSocket : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjPhysLinkPendulum : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjPhysLinkHinge : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjPhysLinkUniversal : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    void Spawn() override;
    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
};

class cObjPhysLinkPrismatic : public cObjPhysLink
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    int Load(FILE* file) override;
    int Save(FILE* file) override;
    void EnumEntities(cList<cObjEntity*>* list) override;
    ~cObjPhysLinkPrismatic() override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;
    static const tSaveVar s_saveTable[];
    static const int s_saveTableCount;

    char* m_pivot1 = nullptr; // "pivot 1"
    char* m_pivot2 = nullptr; // "pivot 2"
};

cObjEntity* CreatecObjPhysLink();
cObjEntity* CreatecObjPhysLinkSpring();
cObjEntity* CreatecObjPhysLinkBallAndSocket();
cObjEntity* CreatecObjPhysLinkPendulum();
cObjEntity* CreatecObjPhysLinkHinge();
cObjEntity* CreatecObjPhysLinkUniversal();
cObjEntity* CreatecObjPhysLinkPrismatic();
