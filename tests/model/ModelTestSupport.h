#pragma once
// Helpers of the model and animation tests: a replaceable tick clock, files from bytes, a file
// manager over a temporary folder, log capture, byte writers for hand-made binary files, a
// counting controller, and GLM conversions for the oracles.

#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Quaternion.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

namespace modeltest
{
// The tick count every GetTickCount returns while a cClockScope lives.
extern uint32_t g_ticks;

// Replaces the tick source and resets the animation clock; restores both at the end.
class cClockScope
{
public:
    explicit cClockScope(uint32_t ticks = 0);
    ~cClockScope();
};

// An animation manager installed as `animManager` for a scope (deleted at its end).
class cAnimManagerScope
{
public:
    cAnimManagerScope();
    ~cAnimManagerScope();
    cAnimManager* operator->() const { return m_manager; }
    cAnimManager* Get() const { return m_manager; }

private:
    cAnimManager* m_manager;
    cAnimManager* m_saved;
};

// A file manager over a temporary folder installed as g_fileManager for a scope.
class cFileScope
{
public:
    cFileScope();
    ~cFileScope();
    // Writes a file below the folder (slashes make folders); call before the first Open of a
    // new folder's files: the manager lists folders as it meets them.
    void Write(const std::string& relative, const std::string& bytes);
    const std::string& Path() const { return m_dir.Path(); }
    // Re-creates the manager so that it sees every file written so far.
    void Rescan();
    cFileManager* Get() const { return m_manager.get(); }

private:
    zrtest::TempDir m_dir;
    std::unique_ptr<cFileManager> m_manager;
    cFileManager* m_saved;
};

// A memory file over a copy of the bytes.
std::unique_ptr<cFile> MemFile(const std::string& bytes);

// Captures every log line for a scope.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    bool Contains(const std::string& text) const;
    std::string Text() const;
};

// Runs the call and answers the log text of the error report it raised ("" when none).
template <class F> std::string ErrorOf(F&& call)
{
    cLogCapture log;
    try
    {
        call();
    }
    catch (const cBackTraceException&)
    {
        return log.Text().empty() ? std::string("(raised)") : log.Text();
    }
    return "";
}

// Little-endian byte writer.
class cBytes
{
public:
    cBytes& U8(uint8_t v)
    {
        m_data.push_back(char(v));
        return *this;
    }
    cBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    cBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    cBytes& F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // A length byte and the characters.
    cBytes& Name(const std::string& s)
    {
        U8(uint8_t(s.size()));
        m_data += s;
        return *this;
    }
    cBytes& Raw(const std::string& s)
    {
        m_data += s;
        return *this;
    }
    cBytes& Tag() { return Raw(std::string("BiN\0", 4)); }
    const std::string& Str() const { return m_data; }

private:
    std::string m_data;
};

// A controller that counts its evaluations and writes a fixed pose.
class cCountingControl : public cAnimControl
{
public:
    explicit cCountingControl(const char* bone, float length = 1.0f,
                              int type = ANIMCTRL_KEY_POSROT);
    int Transform(float time, cVector3& position, tQuaternion& rotation, cBone* bone) override;
    float GetLength() override { return m_length; }
    void LoadBIN(cFile*) override {}
    void LoadASCII(cFile*) override {}
    int GetControlType() override { return m_type; }

    int m_calls = 0;
    float m_lastTime = 0.0f;
    cVector3 m_position{1.0f, 2.0f, 3.0f};
    tQuaternion m_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float m_length;
    int m_type;
};

// The interpolation rule of AnimSlerp written out in one piece, the oracle its shortcuts are held
// to bit for bit.
inline tQuaternion PlainSlerp(const tQuaternion& q0in, const tQuaternion& q1, float f)
{
    tQuaternion q0 = q0in;
    float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (dot < 0.0f)
    {
        q0 = tQuaternion{-q0.x, -q0.y, -q0.z, -q0.w};
        dot = q1.x * q0.x + q1.y * q0.y + q1.z * q0.z + q1.w * q0.w;
    }
    const float theta = acosf(dot);
    const float s = sinf(theta);
    if (s == 0.0f || std::isnan(s))
        return q0;
    const float a = sinf(theta - f * theta) / s;
    const float b = sinf(f * theta) / s;
    return tQuaternion{q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b,
                       q0.w * a + q1.w * b};
}
// Bit-for-bit equality of two quaternions (signed zeros and NaN patterns included).
inline bool SameBits(const tQuaternion& a, const tQuaternion& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline glm::quat ToGlm(const tQuaternion& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}
inline tQuaternion FromGlm(const glm::quat& q)
{
    return tQuaternion{q.x, q.y, q.z, q.w};
}
inline glm::vec3 ToGlm(const cVector3& v)
{
    return glm::vec3(v.x, v.y, v.z);
}
// The row-vector matrix is GLM's column-major memory: element [r][c] is glm's m[r][c].
inline glm::mat4 ToGlm(const cMatrix4& m)
{
    glm::mat4 g;
    std::memcpy(&g, &m, sizeof g);
    return g;
}
inline float MaxDiff(const glm::mat4& a, const glm::mat4& b)
{
    float d = 0.0f;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            d = std::max(d, std::fabs(a[c][r] - b[c][r]));
    return d;
}
} // namespace modeltest

#include "ModelBuilder.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "render/ShaderManager.h"

namespace modeltest
{
// Loads a master from bytes (either form); the caller deletes it.
cMeshModel* LoadMaster(const std::string& bytes, const char* name = "test.msh");

// The demo character's master, a clone of it walking (the demo walk, from time 0) and the walk
// itself, deleted with the object. Without breathing the chest's boxes stay boxes.
struct tWalkingDemo
{
    explicit tWalkingDemo(bool breathing = true);
    ~tWalkingDemo();
    tWalkingDemo(const tWalkingDemo&) = delete;
    tWalkingDemo& operator=(const tWalkingDemo&) = delete;
    cMeshModel* m_master;
    cMeshModel* m_model;
    cAnimSet* m_walk;
};

// A model manager installed as `modelManager` for a scope (deleted at its end, before the
// animation manager of an enclosing cAnimManagerScope).
class cModelManagerScope
{
public:
    cModelManagerScope();
    ~cModelManagerScope();
    cModelManager* operator->() const { return m_manager; }
    cModelManager* Get() const { return m_manager; }

private:
    cModelManager* m_manager;
    cModelManager* m_saved;
};

// A shader manager without textures installed as `shaderManager`, with plain shaders for the
// demo names ("glass" in a name makes a blending shader).
class cShaderScope
{
public:
    cShaderScope();
    ~cShaderScope();
    cShaderManager* operator->() const { return m_manager; }
    // References held on the slot (0 for an empty slot).
    int Refs(int slot) const;
    // The sum of the references of every shader.
    int TotalRefs() const;

private:
    cShaderManager* m_manager;
    cShaderManager* m_saved;
};

// Writes every demo file into the file scope.
void WriteDemoFiles(cFileScope& files);
} // namespace modeltest
