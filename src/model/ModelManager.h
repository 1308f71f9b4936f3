#pragma once
// cModelManager: the cache of loaded models. It reads each mesh file once, keeps the tree it
// built as the master of that file (keyed by the exact name it was asked for) and hands every
// caller its own clone; callers pose, animate, draw and finally give back their clones. Clones
// share the meshes of their master by reference count and own their skeletons and skinning
// contexts. A master counts as in use while a listed clone names it.
//
// Mesh files are outside input, read in either form (binary when they start with "BiN" and a
// zero byte): a bone count and bone records, then objects up to the end. Every read is checked;
// a bad file raises the error report and leaves nothing behind: the partial tree is freed, its
// shader references given back, the shader load session closed, nothing cached.
//
// Giving a clone back deletes its tree, but never a tree that is itself a listed clone hanging
// below it (a weapon attached under a carrier's hand): such trees are unlinked first and stay
// valid for their owners. One instance, `modelManager`, created by the render start-up and
// deleted by its shutdown before the animation manager. Main thread only.

#include "foundation/common/Hash.h"
#include "foundation/common/List.h"

class cBone;
class cFile;
class cMeshModel;
class cModelFileReader;

class cModelManager
{
public:
    cModelManager();
    // RemoveAll.
    virtual ~cModelManager();

    cModelManager(const cModelManager&) = delete;
    cModelManager& operator=(const cModelManager&) = delete;

    // A new clone of the file's master (read on first use), or null when the file cannot be
    // opened. A bad file raises the error report.
    cMeshModel* GetModel(const char* fileName);
    // Builds a master from a file positioned at its start (after the tag for LoadBIN).
    cMeshModel* LoadASCII(cFile* file);
    cMeshModel* LoadBIN(cFile* file);
    // The whole reading of a mesh file into a new master, as GetModel does it (both forms, the
    // single-mesh-child rule, the height factor); name is for messages and the file-name field.
    static cMeshModel* LoadMaster(cFile* file, const char* name);

    void Remove(const char* fileName);
    void RemoveUnusedModels();
    void RemoveAll();
    void RemoveClone(cBone* clone);
    void PrecacheModel(const char* fileName);

    cMeshModel* FindMaster(const char* fileName) const;
    int GetMasterCount() const;
    int GetCloneCount() const { return m_clones.Count(); }

private:
    struct tClonePair
    {
        cBone* m_clone;
        cMeshModel* m_master; // null once the master was removed
    };

    static cMeshModel* Build(cModelFileReader& reader, int binary);
    void DeleteMaster(cMeshModel* master);

    cHashTable m_table;
    cList<tClonePair> m_clones;
};

extern cModelManager* modelManager;
