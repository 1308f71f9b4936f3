/*
 * Reads animation files into sets of controllers, hands those controllers to the bones of a model,
 * and keeps both the sets and the used blenders for the next request. GetAnimation answers from
 * the table or, on a miss, opens and loads the file and stores the result. ApplyTo turns
 * controller names into bones through a few remembered name layouts, then starts each controller
 * on its bone. The free functions at the top let callers give controllers back whether or not a
 * manager exists.
 */
#include "model/AnimManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "model/AnimKeyFrame.h"
#include "model/AnimLight.h"
#include "model/TextureAnim.h"
#include "model/Bone.h"
#include "model/ModelFileReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

cAnimManager* animManager = nullptr;

// ---------------------------------------------------------------------------------------------
// The ways to the pool

void AnimReleaseControl(cAnimControl*& control)
{
    GUARD("AnimReleaseControl");
    if (animManager)
    {
        animManager->ReleaseControl(control);
        return;
    }
    // Without a manager only a blender is deleted. The other controllers belong to their set,
    // whose destructor deletes them, so deleting one here would free it twice.
    if (control && control->GetControlType() == ANIMCTRL_BLENDER)
        SDELETE(control);
    control = nullptr;
    UNGUARD;
}

void AnimReleaseBlender(cAnimBlender*& blender)
{
    GUARD("AnimReleaseBlender");
    if (animManager)
    {
        animManager->ReleaseControl(blender);
        return;
    }
    if (blender)
        SDELETE(blender);
    blender = nullptr;
    UNGUARD;
}

// A blender made here must come back through the two release functions above, which put it in the
// pool or, with no manager, delete it.
cAnimBlender* AnimCreateBlender(float blendTime, float oldStart, cAnimControl* oldControl, float newStart,
                                cAnimControl* newControl)
{
    GUARD("AnimCreateBlender");
    if (animManager)
        return animManager->CreateBlender(blendTime, oldStart, oldControl, newStart, newControl);
    cAnimBlender* blender = SNEW cAnimBlender();
    blender->Set(blendTime, oldStart, oldControl, newStart, newControl);
    return blender;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cAnimSet

cAnimSet::cAnimSet() : cRefCounted(nullptr), cList<cAnimControl*>(16, 16), m_length(0.0f) {}

// The list holds bare pointers, so the controllers are deleted one by one before Reset empties it.
// Bones were given the same pointers by ApplyTo, so a set must outlive its use on any bone.
cAnimSet::~cAnimSet()
{
    GUARD("cAnimSet::~cAnimSet");
    for (int i = 0; i < Count(); ++i)
    {
        cAnimControl* control = *Get(i);
        SDELETE(control);
    }
    Reset();
    ForgetBoneMaps();
    if (m_found)
        SDELETE_ARRAY(m_found);
    m_found = nullptr;
    m_foundSize = 0;
    UNGUARD;
}

cAnimControl** cAnimSet::Insert(cAnimControl* const& control)
{
    ControlsChanged();
    return cList<cAnimControl*>::Insert(control);
}

int cAnimSet::Add(cAnimControl* const& control)
{
    ControlsChanged();
    return cList<cAnimControl*>::Add(control);
}

// The remembered picks store controller indices. Removing controller 1 turns controller 2 into
// controller 1, so the maps are dropped before the list changes.
void cAnimSet::Remove(int index)
{
    ControlsChanged();
    cList<cAnimControl*>::Remove(index);
}

// Needed for a renamed controller too: the list keeps its length then, so the count test in
// BoneMapFor would not notice the change.
void cAnimSet::ControlsChanged()
{
    ForgetBoneMaps();
}

// Every slot goes back to m_names 0, which marks it unused. The m_found array stays, because it is
// scratch that depends on the controller count alone.
void cAnimSet::ForgetBoneMaps()
{
    for (tBoneMap& map : m_maps)
    {
        if (map.m_picks)
            SDELETE_ARRAY(map.m_picks);
        map = tBoneMap{};
    }
    m_nextMap = 0;
}

int cAnimSet::GetBoneMapCount() const
{
    int count = 0;
    for (const tBoneMap& map : m_maps)
        count += map.m_names != 0 ? 1 : 0;
    return count;
}

void cAnimSet::SetFileName(const char* fileName)
{
    m_fileName = fileName;
    SetLabel(fileName);
}

cAnimControl* cAnimSet::CreateControl(const char* typeName)
{
    GUARD("cAnimSet::CreateControl");
    if (std::strcmp(typeName, "AnimCtrl_KeyFrame") == 0)
        return SNEW cAnimControlKeyFrame(this);
    if (std::strcmp(typeName, "AnimCtrl_Texture") == 0)
        return SNEW cTextureAnim(this);
    if (std::strcmp(typeName, "AnimCtrl_LipSync") == 0)
        return SNEW cAnimLipSync(this);
    if (std::strcmp(typeName, "AnimCtrl_Light") == 0)
        return SNEW cAnimLight(this);
    RAISE_ERROR(LOG_SYSTEM, "Unknown controller type: %s!", typeName);
    UNGUARD;
}

// The static casts rest on GetControlType: each of the three values must be answered only by the
// class it is cast to here.
void cAnimSet::LoadControl(cAnimControl* control, cModelFileReader& reader, int binary)
{
    GUARD("cAnimSet::LoadControl");
    // The kinds read through the set's reader, so that their messages name the file.
    switch (control->GetControlType())
    {
    case ANIMCTRL_LIPSYNC:
        if (binary)
            static_cast<cAnimLipSync*>(control)->LoadBIN(reader);
        else
            static_cast<cAnimLipSync*>(control)->LoadASCII(reader);
        return;
    case ANIMCTRL_TEXTURE:
        if (binary)
            static_cast<cTextureAnim*>(control)->LoadBIN(reader);
        else
            static_cast<cTextureAnim*>(control)->LoadASCII(reader);
        return;
    case ANIMCTRL_LIGHT:
        if (binary)
            static_cast<cAnimLight*>(control)->LoadBIN(reader);
        else
            static_cast<cAnimLight*>(control)->LoadASCII(reader);
        return;
    default:
        break;
    }
    // Key-frame controllers are recognised by their class instead of a type number. Whatever is
    // left reads from the bare file through its virtual loader and has to stop exactly where the
    // next controller begins.
    if (cAnimControlKeyFrame* keys = dynamic_cast<cAnimControlKeyFrame*>(control))
    {
        if (binary)
            keys->LoadBIN(reader);
        else
            keys->LoadASCII(reader);
        return;
    }
    if (binary)
        control->LoadBIN(reader.GetFile());
    else
        control->LoadASCII(reader.GetFile());
    UNGUARD;
}

void cAnimSet::AddControl(cAnimControl* control)
{
    GUARD("cAnimSet::AddControl");
    Add(control);
    // The set becomes as long as its longest controller: lengths 2.0, 0.0 and 3.5 added in turn
    // give 2.0, 2.0 and 3.5.
    const float length = control->GetLength();
    if (!(length < m_length))
        m_length = length;
    UNGUARD;
}

// Reading starts at the controller count, so the tag that tells the two forms apart must already
// be consumed, as Load does.
void cAnimSet::LoadBIN(cFile* file)
{
    GUARD("cAnimSet::LoadBIN");
    cModelFileReader reader(file, m_fileName.GetText(), LOG_SYSTEM);
    LoadBIN(reader);
    UNGUARD;
}

void cAnimSet::LoadASCII(cFile* file)
{
    GUARD("cAnimSet::LoadASCII");
    cModelFileReader reader(file, m_fileName.GetText(), LOG_SYSTEM);
    LoadASCII(reader);
    UNGUARD;
}

void cAnimSet::LoadBIN(cModelFileReader& reader)
{
    GUARD("cAnimSet::LoadBIN");
    m_length = 0.0f;
    const int count = reader.ReadU16("animation set: controller count");
    for (int i = 0; i < count && !reader.AtEnd(); ++i)
    {
        char typeName[128];
        reader.ReadName(typeName, int(sizeof typeName), "animation set: controller type");
        // An unknown type raises before there is a controller to free, which is why this call can
        // stand outside the try.
        cAnimControl* control = CreateControl(typeName);
        try
        {
            LoadControl(control, reader, 1);
            AddControl(control);
        }
        catch (...)
        {
            // A controller whose block fails to read is not in the list yet, so the set's
            // destructor could not reach it. The error then goes on to the caller, which drops the
            // set.
            SDELETE(control);
            throw;
        }
    }
    UNGUARD;
}

void cAnimSet::LoadASCII(cModelFileReader& reader)
{
    GUARD("cAnimSet::LoadASCII");
    m_length = 0.0f;
    const int count = reader.ReadIntRange("animation set: controller count", 0, 65535);
    for (int i = 0; i < count; ++i)
    {
        char typeName[128];
        if (!reader.TryReadToken(typeName, int(sizeof typeName)))
            break; // the file ended between two controllers
        cAnimControl* control = CreateControl(typeName);
        try
        {
            LoadControl(control, reader, 0);
            AddControl(control);
        }
        catch (...)
        {
            SDELETE(control);
            throw;
        }
    }
    UNGUARD;
}

cAnimSet* cAnimSet::Load(cFile* file, const char* fileName)
{
    GUARD("cAnimSet::Load");
    cAnimSet* set = SNEW cAnimSet();
    try
    {
        // The name comes first, because the reader below takes it from the set for its messages.
        set->SetFileName(fileName);
        cModelFileReader reader(file, set->m_fileName.GetText(), LOG_SYSTEM);
        if (reader.ReadBinaryTag())
            set->LoadBIN(reader);
        else
            set->LoadASCII(reader);
    }
    catch (...)
    {
        // Deleting the set also deletes the controllers read so far. Rethrowing keeps GetAnimation
        // from storing anything for this name.
        SDELETE(set);
        throw;
    }
    return set;
    UNGUARD;
}

namespace
{
// Holds the flag for the length of a scope, so it falls back to false even when SetControl raises
// in the middle of an apply.
struct tApplying
{
    explicit tApplying(bool& flag) : m_flag(flag) { m_flag = true; }
    ~tApplying() { m_flag = false; }
    tApplying(const tApplying&) = delete;
    tApplying& operator=(const tApplying&) = delete;
    bool& m_flag;
};
} // namespace

namespace
{
// The lines of a bone that SetControl reads (the animation state, the initial pose) and writes
// (the pose matrix): the record's first four.
void PrefetchStartedBone(const cBone* bone)
{
    // Controllers that match no bone leave null in m_found, and those nulls are passed in here.
    if (!bone)
        return;
    const char* p = reinterpret_cast<const char*>(bone);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 192, 1);
}
} // namespace

// A map is valid for one name layout together with one controller count. The returned reference
// points into m_maps, so it holds only until the slot is replaced or the maps are forgotten.
const cAnimSet::tBoneMap& cAnimSet::BoneMapFor(cBone* root)
{
    GUARD("cAnimSet::BoneMapFor");
    const uint64_t names = root->GetNameLayout();
    const int count = Count();
    for (const tBoneMap& map : m_maps)
        if (map.m_names == names && map.m_controls == count)
            return map;

    // Each controller's bone is the first of its name in FindBone's order, exactly as a
    // FindBone per controller would answer.
    int placeCount = 0;
    cBone* const* places = root->GetPlaces(placeCount);
    // With the bones root, arm, hand at places 0, 1, 2 and the controllers hand, arm, tail, hand,
    // the picks are (2,0), (1,1), (2,3), and tail gets none. Sorted by place they become (1,1),
    // (2,0), (2,3).
    std::vector<tPick> picks;
    for (int c = 0; c < count; ++c)
    {
        const char* name = (*Get(c))->GetName();
        for (int p = 0; p < placeCount; ++p)
        {
            if (std::strcmp(places[p]->GetName(), name) == 0)
            {
                picks.push_back(tPick{p, c});
                break;
            }
        }
    }
    // By place, the controllers of one bone kept in their order.
    std::stable_sort(picks.begin(), picks.end(),
                     [](const tPick& a, const tPick& b) { return a.m_place < b.m_place; });

    // The scratch only grows, and its old contents are not copied because ApplyTo clears it before
    // each use.
    if (m_foundSize < count)
    {
        if (m_found)
            SDELETE_ARRAY(m_found);
        m_found = nullptr;
        m_found = SNEW cBone * [size_t(count)];
        m_foundSize = count;
    }
    // With four slots, a fifth layout takes the slot of the first.
    tBoneMap& map = m_maps[m_nextMap];
    m_nextMap = (m_nextMap + 1) % kBoneMaps;
    if (map.m_picks)
        SDELETE_ARRAY(map.m_picks);
    // The slot is emptied before the allocation and gets its m_names last, so an allocation that
    // raises leaves an unused slot and not a half-filled map.
    map = tBoneMap{};
    if (!picks.empty())
    {
        map.m_picks = SNEW tPick[picks.size()];
        std::copy(picks.begin(), picks.end(), map.m_picks);
    }
    map.m_pickCount = int(picks.size());
    map.m_controls = count;
    map.m_names = names;
    return map;
    UNGUARD;
}

void cAnimSet::ApplyTo(float speed, float startTime, cBone* root, int loop, float blendTime)
{
    GUARD("cAnimSet::ApplyTo");
    if (!root)
        return;
    const int count = Count();
    if (m_applying)
    {
        // An apply from inside an apply (nothing does so today) keeps off the shared scratch.
        for (int i = 0; i < count; ++i)
        {
            cAnimControl* control = *Get(i);
            if (cBone* bone = root->FindBone(control->GetName()))
                bone->SetControl(speed, startTime, control, loop, blendTime);
        }
    }
    else if (count > 0)
    {
        const tBoneMap& map = BoneMapFor(root);
        const tApplying applying(m_applying);
        // A controller without a pick must read as null here, not as a bone found for the previous
        // root.
        std::fill(m_found, m_found + count, nullptr);
        // The root keeps its bones by place for its layout, the map's picks by place too.
        int placeCount = 0;
        cBone* const* places = map.m_pickCount > 0 ? root->GetPlaces(placeCount) : nullptr;
        for (int p = 0; p < map.m_pickCount; ++p)
        {
            const tPick& pick = map.m_picks[p];
            if (pick.m_place < placeCount)
                m_found[pick.m_control] = places[pick.m_place];
        }
        // In the controllers' order, as a name look-up per controller would hand them out. The
        // bones of an instance nobody touched for a while are far from the cache: each bone's
        // lines that starting reads and writes are asked for a few bones ahead, so that their
        // misses overlap instead of coming one after the other.
        constexpr int kAhead = 4;
        // With 10 controllers this asks for bones 0 to 3. The loop below then asks for bone 4 at
        // step 0 and for bone 9 at step 5, and for none after that.
        for (int i = 0; i < count && i < kAhead; ++i)
            PrefetchStartedBone(m_found[i]);
        for (int i = 0; i < count; ++i)
        {
            if (i + kAhead < count)
                PrefetchStartedBone(m_found[i + kAhead]);
            if (cBone* bone = m_found[i])
                bone->SetControl(speed, startTime, *Get(i), loop, blendTime);
        }
    }
    // Comes after all controllers have been handed out, and is reached by a set without
    // controllers as well.
    root->CalcAnimationLength();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cAnimManager

cAnimManager::cAnimManager() : m_table(256), m_pool(16, 16) {}

// Only blenders lying in the pool are deleted. One still in use on a bone has to be released
// before the manager goes.
cAnimManager::~cAnimManager()
{
    GUARD("cAnimManager::~cAnimManager");
    RemoveAll();
    for (int i = 0; i < m_pool.Count(); ++i)
    {
        cAnimBlender* blender = *m_pool.Get(i);
        SDELETE(blender);
    }
    m_pool.Reset();
    UNGUARD;
}

cAnimSet* cAnimManager::FindAnimation(const char* fileName) const
{
    tHashValue value = 0;
    if (fileName && m_table.Find(cText(fileName), value))
        return reinterpret_cast<cAnimSet*>(value);
    return nullptr;
}

int cAnimManager::GetSetCount() const
{
    int count = 0;
    for (int b = 0; b < m_table.GetBucketCount(); ++b)
        for (cHashEntry* entry = m_table.GetBucket(b); entry; entry = entry->m_next)
            ++count;
    return count;
}

// A new set starts at 1 for the cache and leaves here at 2; a second request makes it 3. Two calls
// of Remove bring it back to 1, and a third deletes it.
cAnimSet* cAnimManager::GetAnimation(const char* fileName)
{
    GUARD("cAnimManager::GetAnimation");
    if (!fileName)
        return nullptr;
    cAnimSet* set = FindAnimation(fileName);
    if (!set)
    {
        if (!g_fileManager)
            return nullptr;
        cFile* file = g_fileManager->Open(fileName);
        if (!file)
            return nullptr;
        try
        {
            set = cAnimSet::Load(file, fileName);
        }
        catch (...)
        {
            // The file object belongs to this method and is deleted on both ways out.
            SDELETE(file);
            throw;
        }
        SDELETE(file);
        m_table.Store(cText(fileName), reinterpret_cast<tHashValue>(set));
    }
    set->AddRef();
    return set;
    UNGUARD;
}

void cAnimManager::Remove(const char* fileName)
{
    GUARD("cAnimManager::Remove");
    cAnimSet* set = FindAnimation(fileName);
    if (!set)
        return;
    if (set->m_refCount <= 1)
    {
        // The entry leaves the table before the set is deleted, so a look-up cannot find a dead
        // pointer.
        m_table.Remove(cText(fileName));
        SDELETE(set);
        return;
    }
    --set->m_refCount;
    UNGUARD;
}

// The release goes by name, to whatever set is cached under it, so this is meant for sets that
// came from GetAnimation.
void cAnimManager::RemoveAnimation(cAnimSet* set)
{
    GUARD("cAnimManager::RemoveAnimation");
    if (!set)
        return;
    // The name may be the set's own: keep a copy across the deletion.
    const cText name(set->GetFileName());
    Remove(name.GetText());
    UNGUARD;
}

void cAnimManager::RemoveAll()
{
    GUARD("cAnimManager::RemoveAll");
    for (int b = 0; b < m_table.GetBucketCount(); ++b)
    {
        // Each pass takes the bucket's head afresh, since the entry just handled is gone. The key
        // is copied because it lives in the entry being removed.
        while (cHashEntry* entry = m_table.GetBucket(b))
        {
            cAnimSet* set = reinterpret_cast<cAnimSet*>(entry->m_value);
            const cText key(entry->m_key);
            m_table.Remove(key);
            SDELETE(set);
        }
    }
    UNGUARD;
}

void cAnimManager::PrecacheAnimation(const char* fileName)
{
    GUARD("cAnimManager::PrecacheAnimation");
    // The hold taken by GetAnimation is not given back, so a precached set stays at 2 and survives
    // one extra Remove.
    if (!GetAnimation(fileName))
        RAISE_ERROR(LOG_MESHMAN, "Could not precache animation: %s\n", fileName ? fileName : "NULL");
    UNGUARD;
}

cAnimBlender* cAnimManager::CreateBlender(float blendTime, float oldStart, cAnimControl* oldControl,
                                          float newStart, cAnimControl* newControl)
{
    GUARD("cAnimManager::CreateBlender");
    cAnimBlender* blender;
    if (m_pool.Count() > 0)
    {
        blender = *m_pool.Get(m_pool.Count() - 1);
        m_pool.Remove(m_pool.Count() - 1);
    }
    else
    {
        blender = SNEW cAnimBlender();
    }
    // Nothing clears a blender on its way into the pool, so Set has to run for a reused one just
    // as for a new one.
    blender->Set(blendTime, oldStart, oldControl, newStart, newControl);
    return blender;
    UNGUARD;
}

// There is no test for duplicates. A blender pushed twice would later be handed out to two users
// at once.
void cAnimManager::PushBlender(cAnimBlender* blender)
{
    GUARD("cAnimManager::PushBlender");
    m_pool.Add(blender);
    UNGUARD;
}

void cAnimManager::ReleaseControl(cAnimControl*& control)
{
    GUARD("cAnimManager::ReleaseControl");
    if (!control)
        return;
    if (control->GetControlType() == ANIMCTRL_BLENDER)
        PushBlender(static_cast<cAnimBlender*>(control));
    control = nullptr;
    UNGUARD;
}

void cAnimManager::ReleaseControl(cAnimBlender*& blender)
{
    GUARD("cAnimManager::ReleaseControl");
    if (!blender)
        return;
    PushBlender(blender);
    blender = nullptr;
    UNGUARD;
}
