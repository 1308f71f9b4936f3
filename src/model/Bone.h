#pragma once
// cBone: one node of a model's bone tree.
//
// Every model is a tree of bones rooted in a node named "World". A bone has a local pose (a
// position and a rotation, from the model file's bind pose or from its animation controller)
// and a world transform, local x parent's world in the row-vector convention, with a per-axis
// scale on the rotation columns that the subtree inherits. World transforms, world box corners
// and bounds are cached per exact global animation time; every setter invalidates them, so a
// change is seen at the same time value, and a bone is posed at most once per time value.
//
// A bone owns its children (deleting a bone deletes its subtree) but not its controller: a
// key-frame, light, lip-sync or texture controller belongs to its animation set, a blender to
// the animation manager's pool, to which the bone hands it back. A bone never sits in two child
// lists: AddChild first takes it out of a list that holds it.
//
// Flag 4 hands the bone to an outside driver (physics ragdolls, entities that place bones): its
// world placement is then whatever SetTM wrote, the parent is ignored and its controller no
// longer poses it. The skeleton of a skinned mesh stores each bone's inverse bind transform in
// the bone's box matrix, which maps the bone's world transform back into the mesh's bind space.
//
// Main thread only. Names hold at most 63 characters and compare exactly, case included.
//
// Every bone carries a layout stamp naming the names and shape of its subtree in FindBone's
// order: a copy takes its source's stamp (same names, same order), and SetName, AddChild and
// UnlinkFromParent give the bone and each of its ancestors a stamp never handed out before.
// Names and children change only through those calls. Animation sets key their resolved bone
// lists by the names stamp (GetNameLayout), which subtrees with the same names in the same order
// share even when they were built apart: every character that took a weapon into its hand has a
// layout stamp of its own, but all of them one names stamp.

#include "entity/AABB.h"
#include "foundation/common/List.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cAnimControl;
class cAnimSet;
class cBoneLight;
class cConsoleEntries;

// The flag word.
enum eBoneFlags
{
    BONE_VISIBLE = 1,
    BONE_BREATHING = 2,
    BONE_EXTERNAL = 4, // placed from outside through SetTM (physics)
    BONE_LOOP = 8,
};

// Kinds, from the name (CalcBoneCode) or given by the mesh model (the wound).
enum eBoneKind
{
    BONE_KIND_PLAIN = 0,
    BONE_KIND_WORLD = 1,
    BONE_KIND_SPINE1 = 2,
    BONE_KIND_BIP01 = 3,
    BONE_KIND_LOD = 4,
    BONE_KIND_PONYTAIL = 5,
    BONE_KIND_WOUND = 6,
};

// The debug switches of the bone and mesh drawing; the start-up registers them as console
// variables.
extern int rDrawSkel;
extern int rDrawBound;
extern int rDrawAxis;
extern int rDrawModel;
extern int rMaxLodLevel;
// The lowest level of detail the drawing falls to (0 lowest .. 5 highest): the character detail
// the player's options choose, which the profile's settings write.
extern int rMinLodLevel;
extern int rDrawTotalAABB;
void RegisterModelConsoleVariables(cConsoleEntries& console);

class cBone
{
public:
    static constexpr int kNameSize = 64;
    // Deepest tree the loaders build: the walks recurse once per level.
    static constexpr int kMaxDepth = 256;

    cBone();
    // Deletes the subtree and gives the controller back. Does not unlink from the parent.
    virtual ~cBone();

    cBone(const cBone&) = delete;
    cBone& operator=(const cBone&) = delete;

    // --- virtual operations ---
    // Copies this bone's data into target and clones the children under it.
    virtual void CopyTo(cBone* target, cBone* newRoot);
    // Hands per-model data (skeletons, skinning contexts) to the copy; base: the children.
    virtual void CopyModelData(cBone* newRoot);
    virtual void SetControl(float speed, float startTime, cAnimControl* control, int loop, float blendTime);
    virtual void UpdateAnimation(float time);
    virtual void DrawModel();
    virtual void DrawShadow(int shader);
    virtual void SetPos(const cVector3& position);
    virtual void SetInitRot(const tQuaternion& rotation);
    virtual cBone* Clone(cBone* newRoot);
    // The world transform at that time, cached per exact time value.
    virtual cMatrix4* GetTM(float time);
    // Places the bone: translation row to the position, rotation rows to the rotation.
    virtual void SetTM(const cMatrix4& transform);
    virtual void SetRot(const cMatrix3& rotation);
    virtual int HasMesh();
    virtual cBone* RayHitBone(const cVector3& origin, const cVector3& direction, cVector3& hitPoint,
                              cVector3* localPoint);
    virtual int GetBlend();
    virtual void GatherLights(cList<cBoneLight*>& lights);

    // --- tree ---
    void AddChild(cBone* bone);
    cBone* FindBone(const char* name);
    cBone* GetRoot();
    void UnlinkFromParent();
    void InvalidateTM();
    int GetChildCount() const { return m_children.Count(); }
    cBone* GetChild(int index) const { return *m_children.Get(index); }
    cBone* GetParent() const { return m_parent; }
    const char* GetName() const { return m_name; }
    // Copies at most 63 characters.
    void SetName(const char* name);
    // The subtree's layout stamp (see above); never 0.
    uint64_t GetLayout() const { return m_layout; }
    // The subtree's bones in FindBone's order (this bone first), count of them in count: kept
    // for the current layout, so an animation set finds its bones by place without a walk.
    cBone* const* GetPlaces(int& count);
    // The names of GetPlaces in their order as one stamp, never 0: equal for two subtrees exactly
    // when their names are (case included) in the same order, whatever their shapes. Looked up
    // once per layout stamp.
    uint64_t GetNameLayout();

    // --- animation ---
    void SetAnimation(cAnimSet* set, int loop, float blendTime, float speed);
    void SetAnimationAtTime(float startTime, cAnimSet* set, int loop, float blendTime, float speed);
    void SetSmoothLegAnimation(cAnimSet* set, int loop, float blendTime, float speed);
    void SetAnimationSpeed(float speed);
    float GetAnimationStatus();
    void FinishAnimation();
    void StopAnimation();
    void EnableBreathing(int on);
    void CalcAnimationLength();
    cAnimControl* GetControl() const { return m_control; }
    void SetControlPointer(cAnimControl* control) { m_control = control; }

    // --- boxes ---
    void GetAABB(tAABB& out);
    void GetOOBB(cVector3* out);
    // Corners 0 and 6 of GetOOBB's box (a diagonal), the same values: a ray test rejects most
    // bones on these alone, so the other six are left until GetOOBB asks for them.
    void GetOOBBDiagonal(cVector3& corner0, cVector3& corner6);
    void SetAABB(const tAABB& box);
    void SetOOBB(const cVector3* corners);
    void GetTotalAABB(tAABB& out);
    void HelperGetTotalAABB(tAABB& box);

    void CalcBoneCode();
    void Dump(int indent);

    int IsVisible() const { return (m_flags & BONE_VISIBLE) ? 1 : 0; }
    // Visibility as the key frames set it.
    void SetVisible(int on)
    {
        if (on)
            m_flags |= BONE_VISIBLE;
        else
            m_flags &= uint16_t(~BONE_VISIBLE);
    }

    // Public like the records they are: the loaders, the controllers, physics and the entity code
    // read and write them directly. The state that starting, stepping and placing an animation
    // reads and writes comes first, in the record's first lines with the pose matrix after it: a
    // chain of blasts starts the animations of bones nobody touched for a while, each a miss per
    // line. The name, the boxes and the bounds follow.
    uint16_t m_flags;
    int16_t m_kind;
    int16_t m_bodyPart;
    // Set while a time of the pose cache may hold a value in this subtree: the bone or a bone under
    // it computed its transform, box or bounds since the last invalidation reached it. A clear
    // mark lets the invalidation stop there (the whole subtree is already invalid), so placing a
    // character every frame walks only the bones something asked about. Every bone with the mark
    // has it on each bone above it.
    uint8_t m_poseCached = 0;
    // At m_boxTime only corners 0 and 6 of m_worldBox are current (GetOOBBDiagonal).
    uint8_t m_boxDiagonalOnly = 0;
    // Set with each world box computed: its edges are not at right angles (a turned box scaled
    // along world axes, as the breathing spine's is, or a local box not in MakeBoxCorners' form),
    // so the sphere through corners 0 and 6 need not hold the box.
    uint8_t m_boxSheared = 0;
    float m_startTime;

private:
    // How many bones GetPlaces' list holds (its allocation is that long); here, where the
    // record has room for it.
    int m_placeCount = 0;

public:
    cAnimControl* m_control;
    cBone* m_parent;
    // Growth 16; no storage until the first child (most bones are leaves).
    cList<cBone*> m_children;
    float m_speed;
    float m_lastUpdateTime;
    float m_tmTime;
    float m_boxTime;
    float m_boundsTime;
    float m_animLength;
    float m_heightFactor;
    cVector3 m_pos;
    cVector3 m_initPos;
    tQuaternion m_initRot;
    cVector3 m_scale;
    // An entity that placed this bone and skips placing it again while nothing has moved: every
    // write of the bone's place, turn or shape lowers the flag (null: nobody watches). Copies and
    // clones start unwatched.
    uint8_t* m_placeWatch = nullptr;
    void PlacementWritten()
    {
        if (m_placeWatch)
            *m_placeWatch = 0;
    }

private:
    uint64_t m_layout;
    // GetPlaces' list and the layout it was made for (0: none); a new stamp drops it.
    cBone** m_places = nullptr;
    uint64_t m_placesLayout = 0;
    // GetNameLayout's stamp for the names of the list (0: not looked up); a new list drops it.
    uint64_t m_names = 0;

public:
    cMatrix4 m_rot;
    cMatrix4 m_tm;
    char m_name[kNameSize];
    cMatrix4 m_extraRot;
    cVector3 m_box[8];
    cMatrix4 m_boxMatrix;
    cVector3 m_worldBox[8];
    tAABB m_bounds;

protected:
    // A new layout stamp for the bone and each ancestor: its subtree's names or shape changed.
    void LayoutChanged();
    // Marks the bone and the bones above it: a time of its pose cache now holds a value.
    void MarkPoseCached()
    {
        for (cBone* b = this; b && !b->m_poseCached; b = b->m_parent == b ? nullptr : b->m_parent)
            b->m_poseCached = 1;
    }

    // GetAnimationStatus as a walk of the tree, bone by bone.
    float GetAnimationStatusWalk();
    // The pose of a controller at a local time: from the initial pose, through the controller,
    // into the rotation matrix and the position, with the height factor.
    void EvaluateControl(cAnimControl* control, float localTime);
};

// Draws the 12 edges of a box in opaque white: corners in the order of the bone's box.
void MyDrawBox(const cVector3* corners);
// Puts minimum and maximum in order per axis, then draws the box.
void MyDrawBox(const tAABB& box);
// Fills eight corners in the box corner order from a minimum and a maximum.
void MakeBoxCorners(const cVector3& minimum, const cVector3& maximum, cVector3* corners);

// A name look-up over one whole tree that answers as FindBone on its root does (the first bone
// of that name in FindBone's order), built once for the many look-ups of a clone: every node
// and every skeleton bone of a new copy is found by name. The tree must keep its names and
// shape while the index is in use. Main thread only.
class cBoneNameIndex
{
public:
    explicit cBoneNameIndex(cBone* root);
    ~cBoneNameIndex();
    cBoneNameIndex(const cBoneNameIndex&) = delete;
    cBoneNameIndex& operator=(const cBoneNameIndex&) = delete;

    cBone* Root() const { return m_root; }
    cBone* Find(const char* name) const;

    // Makes an index the one FindBoneIndexed consults for its root while the scope lives.
    class cScope
    {
    public:
        explicit cScope(const cBoneNameIndex* index);
        ~cScope();
        cScope(const cScope&) = delete;
        cScope& operator=(const cScope&) = delete;

    private:
        const cBoneNameIndex* m_saved;
    };

private:
    struct tSlot
    {
        cBone* m_bone;
        uint32_t m_hash;
    };
    void Insert(cBone* bone);

    cBone* m_root;
    tSlot* m_slots; // open addressing, a power of two long
    uint32_t m_mask;
};

// root->FindBone(name), through the index in scope when it covers that root.
cBone* FindBoneIndexed(cBone* root, const char* name);
