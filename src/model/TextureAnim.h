#pragma once
// cTextureAnim ("AnimCtrl_Texture"): moves the texture coordinates of listed vertices of a
// skinned mesh through a list of keys, for blinking eyes, screens and the like.
//
// The mesh model calls the drawing form while it draws its skinned mesh, with the global time:
// the animation runs on the global clock, loops with the last key's time and shows keys 0 to
// K - 3, each for L / (K - 2) ms (keys K - 2 and K - 1 are never shown, as it has always been).
// It writes only listed vertices below the vertex count of the array it is given. The bone-driven
// form (the controller's Transform) runs until the last key's time; then it applies the last
// shown key to the mesh being drawn, if one is being drawn, and takes itself off the bone.
//
// The block is outside input: at least 2 keys, a last key time above 0, key times in order, a
// name of 1 to 71 characters, counts the file can hold; anything else raises the error report.

#include "model/AnimControl.h"
#include "render/Render.h"

#include <cstdint>

class cModelFileReader;

class cTextureAnim : public cAnimControl
{
public:
    explicit cTextureAnim(cAnimSet* owner);
    ~cTextureAnim() override;

    // The bone-driven form: 1 while running (writes nothing), 0 once done.
    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    // The drawing form: writes key k's coordinates into the listed vertices; k + 1, or 0 for a
    // controller that holds no keys.
    int Transform(float time, tMeshVertex* vertices, int vertexCount);
    // The last key's time in seconds.
    float GetLength() override;
    void LoadBIN(cFile* file) override;
    void LoadASCII(cFile* file) override;
    int GetControlType() override { return ANIMCTRL_TEXTURE; }
    void LoadBIN(cModelFileReader& reader);
    void LoadASCII(cModelFileReader& reader);

    int GetKeyCount() const { return m_keyCount; }
    int GetVertexCount() const { return m_vertexCount; }
    const uint16_t* GetIndices() const { return m_indices; }
    const uint32_t* GetTimes() const { return m_times; }
    // The (u, v) pairs of one key, one pair per listed vertex.
    const float* GetKeyCoords(int key) const { return m_coords + size_t(key) * m_vertexCount * 2; }

private:
    void Free();
    void Allocate(int keys, int vertices);
    void Check(cModelFileReader& reader);

    uint32_t* m_times;
    uint16_t* m_indices;
    float* m_coords;
    uint16_t m_vertexCount;
    uint16_t m_keyCount;
};
