/*
 * Loads mesh files into bone trees and hands out copies of them. GetModel looks the file name up
 * in m_table; on a miss LoadMaster detects the form of the file, Build makes the tree, and the
 * result is stored as the master. The caller gets a clone, recorded in m_clones beside its master,
 * and gives it back through RemoveClone. Those pairs serve as the use count: RemoveUnusedModels
 * deletes the masters that no pair names. The manager deletes masters and clones alike, and
 * RemoveAll takes the clones first.
 */
#include "model/ModelManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "model/BlendedMesh.h"
#include "model/BoneLight.h"
#include "model/MeshModel.h"
#include "model/ModelFileReader.h"
#include "model/ModelShaders.h"
#include "model/RigidMesh.h"

#include <cmath>
#include <cstring>

cModelManager* modelManager = nullptr;

namespace
{
int Depth(const cBone* bone)
{
    int depth = 0;
    for (const cBone* b = bone->m_parent; b; b = b->m_parent)
        ++depth;
    return depth;
}

// Whether bone lies in the subtree of root.
bool IsBelow(const cBone* bone, const cBone* root)
{
    // The walk starts at bone itself, so a bone counts as below itself; RemoveClone excludes that
    // case.
    for (const cBone* b = bone; b; b = b->m_parent)
        if (b == root)
            return true;
    return false;
}

// Deletes a partly built master when a load is raised.
struct tTreeHold
{
    cMeshModel* m_root;
    ~tTreeHold()
    {
        if (m_root)
        {
            GUARD("tTreeHold::~tTreeHold");
            SDELETE(m_root);
            UNGUARD;
        }
    }
};

void ReadName(cModelFileReader& reader, int binary, char* name, int size, const char* what)
{
    if (binary)
        reader.ReadName(name, size, what);
    else
        reader.ReadToken(name, size, what);
}

// Text counts are held to 0..65535, the range a binary file's 16 bits can hold. Build also reads
// bone and mesh types this way.
int ReadCount(cModelFileReader& reader, int binary, const char* what)
{
    return binary ? reader.ReadU16(what) : reader.ReadIntRange(what, 0, 65535);
}

cVector3 ReadVector(cModelFileReader& reader, int binary, const char* what)
{
    return binary ? reader.ReadVector(what) : reader.ReadTextVector(what);
}

// Whether a text file still holds a token (the position is kept).
bool HasMoreTokens(cModelFileReader& reader)
{
    // Trying a token overwrites the reader's m_token, so the caller must have its own copy of the
    // last one, as Build has in nodeName.
    cFile* file = reader.GetFile();
    const int position = file->GetPos();
    const int more = reader.TryReadToken(nullptr, 0);
    file->Seek(position, 0);
    return more != 0;
}
} // namespace

cModelManager::cModelManager() : m_table(256), m_clones(16, 16) {}

cModelManager::~cModelManager()
{
    GUARD("cModelManager::~cModelManager");
    RemoveAll();
    UNGUARD;
}

cMeshModel* cModelManager::Build(cModelFileReader& reader, int binary)
{
    GUARD("cModelManager::Build");
    tTreeHold hold{SNEW cMeshModel()};
    cMeshModel* root = hold.m_root;
    root->SetName("World");
    root->CalcBoneCode();

    const int bones = ReadCount(reader, binary, "bone count");
    for (int i = 0; i < bones; ++i)
    {
        char parentName[cBone::kNameSize];
        char boneName[cBone::kNameSize];
        ReadName(reader, binary, parentName, int(sizeof parentName), "bone: parent name");
        // The search covers only the bones made so far, so a parent must precede its children in
        // the file, and the first bone must name "World".
        cBone* parent = root->FindBone(parentName);
        if (!parent)
            RAISE_ERROR(LOG_MESHMAN, "Could not find bone: %s", parentName);
        if (Depth(parent) + 1 > cBone::kMaxDepth)
            reader.Fail("bone %d lies deeper than %d levels", i, cBone::kMaxDepth);
        ReadName(reader, binary, boneName, int(sizeof boneName), "bone: name");
        const int type = ReadCount(reader, binary, "bone: type");
        cBone* bone;
        // The type picks the class: 0 and 3 are plain bones (a breathing one for "Bip01_Spine1"),
        // 6 and 7 are lights, and every other value, unknown ones included, makes a mesh node that
        // has no mesh yet.
        switch (type)
        {
        case 0:
        case 3:
            if (std::strcmp(boneName, "Bip01_Spine1") == 0)
                bone = SNEW cBreathingBone();
            else
                bone = SNEW cBone();
            break;
        case 6:
        case 7:
        {
            cBoneLight* light = SNEW cBoneLight();
            light->m_lightKind = type == 6 ? 1 : 2;
            bone = light;
            break;
        }
        default:
            bone = SNEW cMeshModel();
            break;
        }
        bone->SetName(boneName);
        bone->CalcBoneCode();
        // Attached before the rest of its record is read: if one of those reads raises, the bone
        // is freed with the tree.
        parent->AddChild(bone);
        const cVector3 position = ReadVector(reader, binary, "bone: position");
        bone->SetPos(position);
        // Only text files take the factor from here; LoadMaster replaces it when the tree also has
        // "Bip01_Footsteps".
        if (!binary && std::strcmp(boneName, "Bip01") == 0)
            bone->m_heightFactor = position.y;
        bone->SetInitRot(binary ? reader.ReadQuaternion("bone: rotation") : reader.ReadTextQuaternion("bone: rotation"));
        // Only types 3 and 4 store a scale. Reading it for others, or skipping it here, would
        // shift every field that follows.
        if (type == 3 || type == 4)
        {
            const cVector3 scale = ReadVector(reader, binary, "bone: scale");
            bone->InvalidateTM();
            bone->m_scale = scale;
        }
    }

    cModelShaderSession session;
    for (;;)
    {
        char nodeName[cBone::kNameSize];
        if (binary)
        {
            // The objects have no count: the end of the data ends the list, and so does a last
            // name with nothing behind it.
            if (reader.AtEnd())
                break;
            reader.ReadName(nodeName, int(sizeof nodeName), "object: node name");
            if (reader.AtEnd())
                break;
        }
        else
        {
            if (!reader.TryReadToken(nodeName, int(sizeof nodeName)))
                break;
            if (!HasMoreTokens(reader))
                break;
        }
        cBone* node = root->FindBone(nodeName);
        if (!node)
            RAISE_ERROR(LOG_MESHMAN, "Object %s doesn't exist!", nodeName);
        cMeshModel* meshNode = dynamic_cast<cMeshModel*>(node);
        if (!meshNode)
            RAISE_ERROR(LOG_MESHMAN, "Object %s is not a mesh node", nodeName);
        const int meshType = ReadCount(reader, binary, "object: mesh type");
        char shaderName[128];
        // Read before the type is judged, because the message for text files prints it.
        ReadName(reader, binary, shaderName, int(sizeof shaderName), "object: shader name");
        if (meshType != 1 && meshType != 2)
        {
            if (binary)
                RAISE_ERROR(LOG_MESHMAN, "Invalid mesh type (%d)", meshType);
            RAISE_ERROR(LOG_MESHMAN, "Invalid mesh type: %s", shaderName);
        }
        // A node carries one mesh. Each further object naming the same node goes to a new
        // "MeshDummy" child: three objects for one node fill the node and two children.
        cMeshModel* carrier = meshNode;
        if (meshNode->HasMesh())
        {
            if (Depth(meshNode) + 1 > cBone::kMaxDepth)
                reader.Fail("object \"%s\" lies deeper than %d levels", nodeName, cBone::kMaxDepth);
            carrier = SNEW cMeshModel();
            carrier->SetName("MeshDummy");
            carrier->CalcBoneCode();
            meshNode->AddChild(carrier);
        }
        // The node holds the shader at once, so a raised block still gives it back.
        carrier->SetShader(ModelLoadShader(shaderName));
        if (meshType == 1)
        {
            cRigidMesh* mesh = SNEW cRigidMesh();
            // The mesh is not in the tree until SetMesh, so a failed load must release it here.
            try
            {
                if (binary)
                    mesh->LoadBIN(reader);
                else
                    mesh->LoadASCII(reader);
            }
            catch (...)
            {
                mesh->Release();
                throw;
            }
            carrier->SetMesh(mesh);
        }
        else
        {
            cSkeleton* skeleton = SNEW cSkeleton();
            cBlendedMesh* mesh = SNEW cBlendedMesh();
            try
            {
                if (binary)
                    mesh->LoadBIN(reader, root, skeleton);
                else
                    mesh->LoadASCII(reader, root, skeleton);
                carrier->SetSkin(skeleton, mesh);
            }
            catch (...)
            {
                // If SetSkin has already given the carrier this skeleton, the tree frees both;
                // deleting them here as well would free them twice.
                if (carrier->m_skeleton != skeleton)
                {
                    SDELETE(skeleton);
                    mesh->Release();
                }
                throw;
            }
        }
    }
    hold.m_root = nullptr;
    return root;
    UNGUARD;
}

// Expects the file at the first token and does no tag check; messages name it "(file)".
cMeshModel* cModelManager::LoadASCII(cFile* file)
{
    GUARD("cModelManager::LoadASCII");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    return Build(reader, 0);
    UNGUARD;
}

cMeshModel* cModelManager::LoadBIN(cFile* file)
{
    GUARD("cModelManager::LoadBIN");
    cModelFileReader reader(file, nullptr, LOG_MESHMAN);
    return Build(reader, 1);
    UNGUARD;
}

cMeshModel* cModelManager::LoadMaster(cFile* file, const char* name)
{
    GUARD("cModelManager::LoadMaster");
    cModelFileReader reader(file, name, LOG_MESHMAN);
    const int binary = reader.ReadBinaryTag();
    cMeshModel* master = Build(reader, binary);
    // A model of one mesh node: root and node are the identity, whatever the file says.
    if (master->GetChildCount() == 1 && master->GetChild(0)->HasMesh())
    {
        master->GetChild(0)->SetRot(g_identity33);
        master->SetRot(g_identity33);
    }
    cBone* bip = master->FindBone("Bip01");
    cBone* footsteps = master->FindBone("Bip01_Footsteps");
    // The initial y of the footsteps bone, without its sign, wins over the factor Build may have
    // set: -0.95 gives 0.95.
    if (bip && footsteps)
        bip->m_heightFactor = std::fabs(footsteps->m_initPos.y);
    master->SetFileName(name);
    return master;
    UNGUARD;
}

cMeshModel* cModelManager::FindMaster(const char* fileName) const
{
    tHashValue value = 0;
    if (fileName && m_table.Find(cText(fileName), value))
        return reinterpret_cast<cMeshModel*>(value);
    return nullptr;
}

int cModelManager::GetMasterCount() const
{
    int count = 0;
    for (int b = 0; b < m_table.GetBucketCount(); ++b)
        for (cHashEntry* entry = m_table.GetBucket(b); entry; entry = entry->m_next)
            ++count;
    return count;
}

// Null means no name, no file manager or a file that does not open; a fault in the file raises.
// Neither outcome is stored, so the next call tries again.
cMeshModel* cModelManager::GetModel(const char* fileName)
{
    GUARD("cModelManager::GetModel");
    if (!fileName)
        return nullptr;
    cMeshModel* master = FindMaster(fileName);
    if (!master)
    {
        if (!g_fileManager)
            return nullptr;
        cFile* file = g_fileManager->Open(fileName);
        if (!file)
            return nullptr;
        try
        {
            master = LoadMaster(file, fileName);
        }
        catch (...)
        {
            SDELETE(file);
            throw;
        }
        SDELETE(file);
        m_table.Store(cText(fileName), reinterpret_cast<tHashValue>(master));
    }
    cMeshModel* clone = static_cast<cMeshModel*>(master->Clone(nullptr));
    clone->SetFileName(fileName);
    m_clones.Add(tClonePair{clone, master});
    return clone;
    UNGUARD;
}

// Expects the table entry to be gone already; otherwise FindMaster would answer a deleted master.
// Clearing the pairs also keeps a new master at the same address from seeming used.
void cModelManager::DeleteMaster(cMeshModel* master)
{
    GUARD("cModelManager::DeleteMaster");
    // Pairs that name it stay (their clones are valid) but no longer count as its users.
    for (int i = 0; i < m_clones.Count(); ++i)
        if (m_clones.Get(i)->m_master == master)
            m_clones.Get(i)->m_master = nullptr;
    SDELETE(master);
    UNGUARD;
}

void cModelManager::Remove(const char* fileName)
{
    GUARD("cModelManager::Remove");
    cMeshModel* master = FindMaster(fileName);
    if (!master)
        return;
    m_table.Remove(cText(fileName));
    DeleteMaster(master);
    UNGUARD;
}

void cModelManager::RemoveUnusedModels()
{
    GUARD("cModelManager::RemoveUnusedModels");
    for (int b = 0; b < m_table.GetBucketCount(); ++b)
    {
        // Removing an entry breaks the walk that stands on it, so the bucket is searched again
        // from its head. With A used and B and C unused, pass one removes B, pass two C, and pass
        // three finds nothing and ends.
        bool removed = true;
        while (removed)
        {
            removed = false;
            for (cHashEntry* entry = m_table.GetBucket(b); entry; entry = entry->m_next)
            {
                cMeshModel* master = reinterpret_cast<cMeshModel*>(entry->m_value);
                bool used = false;
                for (int i = 0; i < m_clones.Count() && !used; ++i)
                    used = m_clones.Get(i)->m_master == master;
                if (used)
                    continue;
                const cText key(entry->m_key);
                m_table.Remove(key);
                DeleteMaster(master);
                removed = true;
                break;
            }
        }
    }
    UNGUARD;
}

void cModelManager::RemoveAll()
{
    GUARD("cModelManager::RemoveAll");
    // Clones go first. Each call takes one pair off the list, so the loop ends, and the masters
    // below can then be deleted without clearing pairs.
    while (m_clones.Count() > 0)
        RemoveClone(m_clones.Get(0)->m_clone);
    for (int b = 0; b < m_table.GetBucketCount(); ++b)
    {
        while (cHashEntry* entry = m_table.GetBucket(b))
        {
            cMeshModel* master = reinterpret_cast<cMeshModel*>(entry->m_value);
            const cText key(entry->m_key);
            m_table.Remove(key);
            SDELETE(master);
        }
    }
    m_clones.Reset();
    UNGUARD;
}

void cModelManager::RemoveClone(cBone* clone)
{
    GUARD("cModelManager::RemoveClone");
    int index = -1;
    for (int i = 0; i < m_clones.Count(); ++i)
    {
        if (m_clones.Get(i)->m_clone == clone)
        {
            index = i;
            break;
        }
    }
    // Only a pointer that GetModel returned is accepted; null or a bone inside a clone raises.
    if (index < 0)
        RAISE_ERROR(LOG_MESHMAN, "cModelManager::RemoveClone Invalid call for model %s\n", clone ? clone->m_name : "NULL");
    // Other clones hanging below this one (an item under a hand) belong to their own owners.
    for (int i = 0; i < m_clones.Count(); ++i)
    {
        cBone* other = m_clones.Get(i)->m_clone;
        // Without this, deleting the tree would take the attached item with it and leave its pair
        // pointing to freed memory.
        if (other != clone && other->m_parent && IsBelow(other, clone))
            other->UnlinkFromParent();
    }
    clone->UnlinkFromParent();
    SDELETE(clone);
    m_clones.Remove(index);
    UNGUARD;
}

void cModelManager::PrecacheModel(const char* fileName)
{
    GUARD("cModelManager::PrecacheModel");
    if (FindMaster(fileName))
        return;
    // The clone made here stays in m_clones, which keeps RemoveUnusedModels from deleting the
    // master.
    if (!GetModel(fileName))
        RAISE_ERROR(LOG_DATA, "Could not precache model: %s\n", fileName ? fileName : "NULL");
    UNGUARD;
}
