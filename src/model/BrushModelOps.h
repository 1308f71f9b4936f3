#pragma once
// What a model instance (cModelData) asks of a brush model, the movable piece of level geometry
// that a "~name" model shows: cBspModel, which belongs to the world layer above. The program
// fills the table in once at start-up (the world layer's InstallBrushModelOps); until then no
// brush model is found. Main thread only.

class cBspModel;
class cMatrix3;
struct tAABB;

struct tBrushModelOps
{
    // A new brush model (the caller's, freed with Delete) of the current level by name; null when
    // there is no level or the level has no such model.
    cBspModel* (*FindInLevel)(const char* name);
    void (*Delete)(cBspModel* model);
    void (*Draw)(cBspModel* model);
    void (*SetPos)(cBspModel* model, float x, float y, float z);
    void (*SetRot)(cBspModel* model, const cMatrix3& rotation);
    // Brings the derived world-space data up to date and gives the model's bounds.
    void (*GetBounds)(cBspModel* model, tAABB& out);
    int (*Opaque)(const cBspModel* model);
};

void SetBrushModelOps(const tBrushModelOps* ops);
