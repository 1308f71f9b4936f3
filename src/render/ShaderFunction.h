#pragma once
// Shader time functions: every animated number of a shader (a colour component, a texture
// deformation parameter, the alpha-test reference, a vertex-deformation component) is one of
// these small objects holding its kind, its parameters and its current value (m_fRirar).
//
// cShaderFunctionManager owns them all, at most 128 distinct ones: identical functions (same
// kind, same parameters) are shared and reference-counted, so each is evaluated once per drawn
// frame whatever the number of users. Users hold a pointer and one reference and give it back
// with DeleteFunction. The position and texture-coordinate kinds keep the frame's time and are
// evaluated again per vertex by the vertex deformation.
//
// Every evaluation is finite: a wave whose period is 0 gives its base (0 for the two kinds
// without one), and a non-finite result is stored as 0, because the values reach int fields
// (the alpha-test reference). Key lists that cannot be searched are refused when made.
// Main thread only.

#include "foundation/math/Vector3.h"

enum eShaderFunctionKind
{
    SHADER_FUNC_SIN = 0,
    SHADER_FUNC_TRIANGLE = 1,
    SHADER_FUNC_SQUARE = 2,
    SHADER_FUNC_SAWTOOTH = 3,
    SHADER_FUNC_INVSAWTOOTH = 4,
    SHADER_FUNC_TIME = 5,
    SHADER_FUNC_DOUBLESIN = 6,
    SHADER_FUNC_KEYFRAME = 7,
    SHADER_FUNC_TABLE = 8,
    SHADER_FUNC_WAVE = 9,
    SHADER_FUNC_DIST = 10,
    SHADER_FUNC_WAVEUV = 11,
    SHADER_FUNC_DISTUV = 12,
    SHADER_FUNC_KINDS = 13,
};

// What a function's value depends on (m_nFlags).
enum
{
    SHADER_FUNC_TIME_ONLY = 0,
    SHADER_FUNC_POSITION = 1,
    SHADER_FUNC_MAPPING = 2,
};

// The base of the thirteen kinds. The base does nothing in the three evaluations.
class cShaderFunction
{
public:
    cShaderFunction(int type, int flags, const char* name);
    virtual ~cShaderFunction();
    cShaderFunction(const cShaderFunction&) = delete;
    cShaderFunction& operator=(const cShaderFunction&) = delete;

    // From texture coordinates (the texture-coordinate kinds).
    virtual void EvaluateMapping(float u, float v) {}
    // From a vertex position (the position kinds).
    virtual void EvaluatePosition(const cVector3& position) {}
    // For a time in seconds; the per-vertex kinds only keep it for their next evaluation.
    virtual void EvaluateTime(float time) {}

    // Makes room for count parameters (replacing any earlier list).
    void Allocate(int count);

    float* m_params = nullptr;
    float m_fRirar = 0.0f; // the current value
    int m_nType;
    int m_nFlags;
    float m_fTime = 0.0f;
    int m_nParams = -1;
    int m_nRefCount = 1;
    char m_name[32];

protected:
    // The stored value: non-finite results become 0.
    void Store(float value);
};

class cShaderFunctionSin : public cShaderFunction
{
public:
    cShaderFunctionSin() : cShaderFunction(SHADER_FUNC_SIN, SHADER_FUNC_TIME_ONLY, "Sin") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionTriangle : public cShaderFunction
{
public:
    cShaderFunctionTriangle()
        : cShaderFunction(SHADER_FUNC_TRIANGLE, SHADER_FUNC_TIME_ONLY, "Triangle") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionSquare : public cShaderFunction
{
public:
    cShaderFunctionSquare() : cShaderFunction(SHADER_FUNC_SQUARE, SHADER_FUNC_TIME_ONLY, "Square") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionSawTooth : public cShaderFunction
{
public:
    cShaderFunctionSawTooth()
        : cShaderFunction(SHADER_FUNC_SAWTOOTH, SHADER_FUNC_TIME_ONLY, "SawTooth") {}
    void EvaluateTime(float time) override;
};

// The same rising ramp as SawTooth: stored scripts rely on it.
class cShaderFunctionInvSawTooth : public cShaderFunction
{
public:
    cShaderFunctionInvSawTooth()
        : cShaderFunction(SHADER_FUNC_INVSAWTOOTH, SHADER_FUNC_TIME_ONLY, "InvSawTooth") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionTime : public cShaderFunction
{
public:
    cShaderFunctionTime() : cShaderFunction(SHADER_FUNC_TIME, SHADER_FUNC_TIME_ONLY, "Time") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionDoubleSin : public cShaderFunction
{
public:
    cShaderFunctionDoubleSin()
        : cShaderFunction(SHADER_FUNC_DOUBLESIN, SHADER_FUNC_TIME_ONLY, "DoubleSin") {}
    void EvaluateTime(float time) override;
};

// Keys {time, value} in ascending time; the last key's time is the cycle. The search goes on
// from the key where the last one ended (m_nKey) while time runs forwards.
class cShaderFunctionKeyFrame : public cShaderFunction
{
public:
    cShaderFunctionKeyFrame()
        : cShaderFunction(SHADER_FUNC_KEYFRAME, SHADER_FUNC_TIME_ONLY, "KeyFrame") {}
    void EvaluateTime(float time) override;
    int m_nKey = 0;

protected:
    cShaderFunctionKeyFrame(int type, const char* name)
        : cShaderFunction(type, SHADER_FUNC_TIME_ONLY, name) {}
    // Steps 1 to 3 of the search: the index of the first key after the cycle time (0 when the
    // cycle time lies before the first key), which goes to *cycleTime.
    int Search(float time, float* cycleTime);
};

// As KeyFrame, but the value steps (no interpolation).
class cShaderFunctionTable : public cShaderFunctionKeyFrame
{
public:
    cShaderFunctionTable() : cShaderFunctionKeyFrame(SHADER_FUNC_TABLE, "Table") {}
    void EvaluateTime(float time) override;
};

class cShaderFunctionWave : public cShaderFunction
{
public:
    cShaderFunctionWave() : cShaderFunction(SHADER_FUNC_WAVE, SHADER_FUNC_POSITION, "Wave") {}
    void EvaluateTime(float time) override { m_fTime = time; }
    void EvaluatePosition(const cVector3& position) override;
};

class cShaderFunctionDist : public cShaderFunction
{
public:
    cShaderFunctionDist() : cShaderFunction(SHADER_FUNC_DIST, SHADER_FUNC_POSITION, "Dist") {}
    void EvaluateTime(float time) override { m_fTime = time; }
    void EvaluatePosition(const cVector3& position) override;
};

class cShaderFunctionWaveUV : public cShaderFunction
{
public:
    cShaderFunctionWaveUV() : cShaderFunction(SHADER_FUNC_WAVEUV, SHADER_FUNC_MAPPING, "WaveUV") {}
    void EvaluateTime(float time) override { m_fTime = time; }
    void EvaluateMapping(float u, float v) override;
};

class cShaderFunctionDistUV : public cShaderFunction
{
public:
    cShaderFunctionDistUV() : cShaderFunction(SHADER_FUNC_DISTUV, SHADER_FUNC_MAPPING, "DistUV") {}
    void EvaluateTime(float time) override { m_fTime = time; }
    void EvaluateMapping(float u, float v) override;
};

// The owner of every time function, one per shader manager.
class cShaderFunctionManager
{
public:
    static constexpr int kMaxFunctions = 128;

    cShaderFunctionManager();
    // Destroys every function, whatever its references.
    virtual ~cShaderFunctionManager();
    cShaderFunctionManager(const cShaderFunctionManager&) = delete;
    cShaderFunctionManager& operator=(const cShaderFunctionManager&) = delete;

    // The parameter count of a kind (KeyFrame and Table: -1, their count is given); -1 for an
    // unknown kind.
    static int GetParamCount(int kind);
    // A new function, not registered: null for an unknown kind, for a fixed kind given fewer
    // parameters than it takes (count -1 means "as many as the kind takes"), and for a key list
    // that cannot be searched (fewer than two keys, an odd count, descending times, a last key
    // time of 0 or less, or a non-finite key time).
    static cShaderFunction* CreateNewFunction(int kind, const float* params, int count);
    // The function users store: an identical existing one with one more reference, else a new
    // one; null when it cannot be made or 128 distinct functions exist. The list stays the
    // caller's.
    cShaderFunction* AddFunction(int kind, const float* params, int count);
    // Gives back the user's reference and clears the user's pointer; a pointer that is not in
    // the table is left as it was.
    void DeleteFunction(cShaderFunction** function);
    // Once per drawn frame.
    void EvaluateTimeFunction(float time);
    // Logs every function on channel 0; returns their number.
    int Report();
    // "Sin (0.000000, 1.000000, 2.000000, 0.000000)": the kind's name and its parameters.
    static void GetFunctionText(const cShaderFunction* function, char* text, int size);
    // "Time depending only", "Time and position depending" or "Time and mapping depending".
    static const char* GetDependencyText(const cShaderFunction* function);

    int GetFunctionCount() const { return m_nFunctions; }
    cShaderFunction* GetFunction(int index) const { return m_functions[index]; }

    float m_fTime = 0.0f;
    cShaderFunction* m_functions[kMaxFunctions] = {};
    int m_nFunctions = 0;
};
