#pragma once
// Animation sets and the animation manager.
//
// cAnimSet is one animation of a model: the controllers read from one animation file, each
// naming the bone it drives. ApplyTo hands each controller, in order, to the bone FindBone on the
// root answers for its name. The set owns its controllers and deletes them with itself; it keeps
// its whole file name (a cText), by which the manager finds it again.
//
// The name matching is done once per sequence of bone names (cBone::GetNameLayout, shared by
// every tree with the same names in the same order, clones or not): the set remembers, for a few
// such sequences, which controller goes to which place of the tree in FindBone's order, and an
// apply takes those places from the root's own list of its bones by place (cBone::GetPlaces,
// kept per layout), without walking the tree. Adding, removing or renaming a controller (through
// the list's calls or SetName) forgets what was remembered.
//
// cAnimManager caches sets by file name (exact, case-sensitive) with reference counts: a set is
// read once and shared by every model instance that plays it; it starts at 1 for the cache's own
// hold, so it survives until it has been released once more than it was requested. The manager
// also keeps the pool of blenders, a stack (last released, first handed out); only its
// destructor deletes blenders. One instance, `animManager`, created by the render start-up after
// the model manager and deleted after it (the model manager's clones give their controllers and
// blenders back while the sets and the pool still exist). Main thread only.
//
// Animation file: binary when the first four bytes are "BiN" and a zero byte; a controller
// count, then per controller its type name and its block. A file that ends between two
// controllers gives a shorter set; one that ends inside a controller is truncated, an error.
// Any error frees the partial set and caches nothing.

#include "foundation/common/Hash.h"
#include "foundation/common/List.h"
#include "foundation/common/Text.h"
#include "model/AnimBlender.h"
#include "model/AnimControl.h"
#include "model/RefCounted.h"

class cBone;
class cFile;
class cModelFileReader;

class cAnimSet : public cRefCounted, public cList<cAnimControl*>
{
public:
    cAnimSet();
    // Deletes every controller.
    ~cAnimSet() override;

    cAnimControl** Insert(cAnimControl* const& control) override;
    int Add(cAnimControl* const& control) override;
    void Remove(int index) override;
    // The controllers changed (their list or a name): the resolved layouts are forgotten.
    void ControlsChanged();
    // How many layouts are remembered now (at most kBoneMaps).
    int GetBoneMapCount() const;
    static constexpr int kBoneMaps = 4;

    virtual void LoadBIN(cFile* file);
    virtual void LoadASCII(cFile* file);
    void LoadBIN(cModelFileReader& reader);
    void LoadASCII(cModelFileReader& reader);

    // Reads a whole animation file of either form into a new set named fileName; raises on bad
    // data (nothing is left behind).
    static cAnimSet* Load(cFile* file, const char* fileName);

    void ApplyTo(float speed, float startTime, cBone* root, int loop, float blendTime);

    void SetFileName(const char* fileName);
    const cText& GetFileName() const { return m_fileName; }
    float GetLength() const { return m_length; }

private:
    // The controller of a type name (exact); raises "Unknown controller type: %s!".
    cAnimControl* CreateControl(const char* typeName);
    void AddControl(cAnimControl* control);
    // Reads the controller's block, through the set's reader where the kind takes one.
    void LoadControl(cAnimControl* control, cModelFileReader& reader, int binary);

    // A controller and its place in FindBone's order of one layout.
    struct tPick
    {
        int m_place;
        int m_control;
    };
    // One remembered layout: the picks sorted by place, for the controllers that find a bone.
    struct tBoneMap
    {
        uint64_t m_names = 0;  // the root's GetNameLayout; 0: unused
        int m_controls = 0;    // Count() when resolved
        int m_pickCount = 0;
        tPick* m_picks = nullptr;
    };
    // The map of the root's layout, resolved by name now when none is remembered.
    const tBoneMap& BoneMapFor(cBone* root);
    void ForgetBoneMaps();

    cText m_fileName;
    float m_length;
    tBoneMap m_maps[kBoneMaps];
    int m_nextMap = 0; // the slot a new layout replaces, round robin
    // The bones an apply found, per controller; Count() long once an apply ran.
    cBone** m_found = nullptr;
    int m_foundSize = 0;
    bool m_applying = false;
};

class cAnimManager
{
public:
    cAnimManager();
    // RemoveAll, then deletes the pooled blenders.
    virtual ~cAnimManager();

    cAnimManager(const cAnimManager&) = delete;
    cAnimManager& operator=(const cAnimManager&) = delete;

    // The cached or newly read set with one more hold, or null when the file cannot be opened.
    cAnimSet* GetAnimation(const char* fileName);
    // Releases one hold; the set goes when the count was 1.
    void Remove(const char* fileName);
    void RemoveAnimation(cAnimSet* set);
    // Deletes every set whatever its count.
    void RemoveAll();
    void PrecacheAnimation(const char* fileName);
    // The cached set without taking a hold, or null.
    cAnimSet* FindAnimation(const char* fileName) const;

    cAnimBlender* CreateBlender(float blendTime, float oldStart, cAnimControl* oldControl, float newStart,
                                cAnimControl* newControl);
    // A blender goes back to the pool; any other controller is left alone. The pointer becomes
    // null either way; null does nothing.
    void ReleaseControl(cAnimControl*& control);
    void ReleaseControl(cAnimBlender*& blender);

    int GetPoolCount() const { return m_pool.Count(); }
    cAnimBlender* GetPooled(int index) const { return *m_pool.Get(index); }
    int GetSetCount() const;

private:
    void PushBlender(cAnimBlender* blender);

    cHashTable m_table;
    cList<cAnimBlender*> m_pool;
};

extern cAnimManager* animManager;

// The bone tree's way to the pool: through `animManager`, or without one, a blender is deleted
// outright and any other controller only dropped (shutdown, tools, tests without a manager).
void AnimReleaseControl(cAnimControl*& control);
void AnimReleaseBlender(cAnimBlender*& blender);
cAnimBlender* AnimCreateBlender(float blendTime, float oldStart, cAnimControl* oldControl, float newStart,
                                cAnimControl* newControl);
