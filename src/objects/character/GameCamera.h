#pragma once
// cObjCamera ("obj_camera"): the cut-scene camera. Used by a trigger or another entity, it takes
// every client's view; it then either walks its way points like any walker or rides a camera
// animated inside a model (the bone "Camera01" looking at the bone "Camera01.Target" of the
// entity named by "link to"). One camera is current at a time: using another hands the view
// over and switches the first one off.
//
// The current camera is kept as slot and serial and cleared by the camera's destructor; the
// linked model is resolved and its bones found again every frame. Main thread only.

#include "objects/character/PathWalker.h"

class cBone;

class cObjCamera : public cObjPathWalker
{
public:
    cObjCamera();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjCamera() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Use(int mode, cObjEntity* activator) override;

    // The camera the clients look through, or null.
    static cObjCamera* GetCurrent(cObjManager* manager);

    // The model entity that carries the camera, when it is linked and has the position bone;
    // the two bones (the target may be null).
    cObjEntityModel* GetLinkedModel(cBone** position, cBone** target) const;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    char* m_linkTo; // owned; "link to"
    tEntityRef m_linkedModel;

private:
    // Places the camera on its linked bones at the global animation time.
    void FollowBones(cBone* root, cBone* position, cBone* target);
};

cObjEntity* CreatecObjCamera();
