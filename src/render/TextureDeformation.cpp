/*
 * Turns the parameters of a texture transform into a linear part (a, b, c, d) and an offset (tx,
 * ty), then multiplies a caller's matrix by them. Apply refreshes the animated parameters first,
 * so the matrix is built from current values.
 */
#include "render/TextureDeformation.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/ShaderFunction.h"

#include <cmath>

cTextureDeformation* cTextureDeformation::Duplicate() const
{
    GUARD("cTextureDeformation::Duplicate");
    cTextureDeformation* copy = SNEW cTextureDeformation(m_nType);
    for (int i = 0; i < 4; ++i)
    {
        copy->m_param[i] = m_param[i];
        copy->m_paramFunc[i] = m_paramFunc[i];
        if (m_paramFunc[i])
            ++m_paramFunc[i]->m_nRefCount;
    }
    return copy;
    UNGUARD;
}

void cTextureDeformation::Apply(float m[4][4])
{
    // Parameters with a function take its current value (and keep it).
    const int animated = m_nType == SHADER_TEXTURE_TRANSLATE ? 2 : m_nType == SHADER_TEXTURE_SCALE ? 4 : 3;
    // Entries past this count are not sampled, because the branches below never read them: p[3]
    // matters to scaling alone.
    for (int i = 0; i < animated; ++i)
        if (m_paramFunc[i])
            m_param[i] = m_paramFunc[i]->m_fRirar;

    const float* p = m_param;
    float a, b, c, d, tx, ty;
    if (m_nType == SHADER_TEXTURE_TRANSLATE)
    {
        a = d = 1.0f;
        b = c = 0.0f;
        tx = p[0];
        ty = p[1];
    }
    else if (m_nType == SHADER_TEXTURE_SCALE)
    {
        // About the centre (p0, p1).
        a = p[2];
        d = p[3];
        b = c = 0.0f;
        // The offset keeps the centre fixed: with centre 0.5 and factor 2, tx is 0.5 - 1 = -0.5,
        // and u = 0.5 maps to 1 - 0.5 = 0.5.
        tx = p[0] - p[2] * p[0];
        ty = p[1] - p[3] * p[1];
    }
    else
    {
        // Rotation by p2 degrees about the centre (p0, p1).
        const float r = p[2] * 0.017453292f;
        const float cs = cosf(r), sn = sinf(r);
        a = cs;
        b = sn;
        c = -sn;
        d = cs;
        tx = p[0] - cs * p[0] + sn * p[1];
        ty = p[1] - sn * p[0] - cs * p[1];
    }

    // Copied first, since each new column needs both old ones.
    const float m00 = m[0][0], m01 = m[0][1], m10 = m[1][0], m11 = m[1][1], m20 = m[2][0], m21 = m[2][1];
    m[0][0] = m00 * a + m01 * c;
    m[0][1] = m00 * b + m01 * d;
    m[1][0] = m10 * a + m11 * c;
    m[1][1] = m10 * b + m11 * d;
    // The translation stays within plus or minus 128 texture repeats.
    m[2][0] = fmodf(m20 * a + m21 * c + tx, 128.0f);
    // fmodf keeps the sign: 130 becomes 2, -130 becomes -2.
    m[2][1] = fmodf(m20 * b + m21 * d + ty, 128.0f);
}
