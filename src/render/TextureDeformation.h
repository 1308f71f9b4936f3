#pragma once
// cTextureDeformation: one animated texture-coordinate transform of a stage (rotate, scale or
// translate about a centre). A parameter with a time function takes the function's current
// value each time the transform is applied. The deformation holds one reference on each of its
// functions; its owner (the pass) gives them back before destroying it.

#include "render/ShaderRecords.h"

class cShaderFunction;

class cTextureDeformation
{
public:
    cTextureDeformation() {}
    explicit cTextureDeformation(int type) : m_nType(type) {}
    virtual ~cTextureDeformation() {}
    cTextureDeformation(const cTextureDeformation&) = delete;
    cTextureDeformation& operator=(const cTextureDeformation&) = delete;

    // A new deformation of the same type and parameters sharing the same functions (their
    // reference counts raised).
    cTextureDeformation* Duplicate() const;
    // Multiplies a row-vector texture matrix (2-D translation in row 2) in place by this
    // transform. The translation is kept within plus or minus 128 texture repeats.
    void Apply(float matrix[4][4]);

    int m_nType = SHADER_TEXTURE_ROTATE;
    // rotate: centre u, centre v, angle in degrees; scale: centre u, centre v, factor u, factor
    // v; translate: offset u, offset v
    float m_param[4] = {};
    cShaderFunction* m_paramFunc[4] = {};
};
