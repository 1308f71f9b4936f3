// The insects around a lit bulb: each flies a uniform quadratic B-spline through random points
// of a small cube around the light, so its path stays smooth from one segment to the next.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/FrameTime.h"
#include "objects/ObjectVars.h"
#include "objects/light/LightPointRadial.h"
#include "platform/Crt.h"

#include <cmath>
#include <cstdlib>

cVector3 cObjLightPointRadial::RandomMusquitoPoint() const
{
    const float r = m_musquitoRange;
    // Gives an offset from -r up to but not including r: with r = 0.7 a rand() of 250 is 2.5,
    // which leaves 1.1 and gives 0.4. The range must be set beforehand, as fmod by 0 is not a
    // number.
    auto offset = [r]() { return -r + std::fmod(float(rand()) * 0.01f, 2.0f * r); };
    const float x = offset();
    const float y = offset();
    const float z = offset();
    return cVector3(m_pos.x + x, m_pos.y + y, m_pos.z + z);
}

void cObjLightPointRadial::InitMusquitos()
{
    GUARD("cObjLightPointRadial::InitMusquitos");
    if (!m_bMusquitos)
        return;
    // Frees an earlier swarm, but also clears the flag, which is why it is set again on the next
    // line.
    CloseMusquitos();
    m_bMusquitos = 1;
    m_musquitoRange = 0.7f;
    const int count = rand() % 12 + 1;
    // Raw memory for 1 to 12 insects; no constructor runs, so the loop below has to fill in every
    // entry.
    m_musquitos = static_cast<tMusquito*>(SMALLOC(sizeof(tMusquito) * size_t(count)));
    if (!m_musquitos)
    {
        m_bMusquitos = 0;
        return;
    }
    m_nMusquitos = count;
    for (int i = 0; i < count; ++i)
    {
        tMusquito& m = m_musquitos[i];
        m.m_t = 0.0f;
        m.m_speed = 1.0f;
        for (cVector3& p : m.m_p)
            p = RandomMusquitoPoint();
    }
    UNGUARD;
}

void cObjLightPointRadial::DrawMusquitos()
{
    GUARD("cObjLightPointRadial::DrawMusquitos");
    if (!m_bMusquitos || !m_musquitos)
        return;
    const float frame = float(g_frameTime);
    const bool draw = render && g_triangleShader >= 0 && m_shaderGrayDrop != -1;
    for (int i = 0; i < m_nMusquitos; ++i)
    {
        tMusquito& m = m_musquitos[i];
        m.m_t += m.m_speed * frame;
        // The oldest point drops out and a new one joins. Time past 1 is discarded, so a long
        // frame advances one segment at most.
        if (m.m_t >= 1.0f)
        {
            m.m_t = 0.0f;
            m.m_p[0] = m.m_p[1];
            m.m_p[1] = m.m_p[2];
            m.m_p[2] = RandomMusquitoPoint();
        }
        const float t = m.m_t;
        // The three weights add up to 1. They are 0.5, 0.5, 0 at the start and 0, 0.5, 0.5 at the
        // end, so after the shift the next segment begins where this one stopped.
        const float a = (1.0f - t) * (1.0f - t) * 0.5f;
        const float b = (2.0f * t - 2.0f * t * t + 1.0f) * 0.5f;
        const float c = t * t * 0.5f;
        const cVector3 pos(a * m.m_p[0].x + b * m.m_p[1].x + c * m.m_p[2].x,
                           a * m.m_p[0].y + b * m.m_p[1].y + c * m.m_p[2].y,
                           a * m.m_p[0].z + b * m.m_p[1].z + c * m.m_p[2].z);
        if (draw)
            render->DrawPointSprite(pos, 0.01f, 0.0f, 0xFF000000,
                                    tTextureRect{0.0f, 0.0f, 1.0f, 1.0f}, m_shaderGrayDrop);
    }
    UNGUARD;
}

void cObjLightPointRadial::CloseMusquitos()
{
    GUARD("cObjLightPointRadial::CloseMusquitos");
    if (m_musquitos)
        SFREE(m_musquitos);
    // Cleared so that a second call, as from the destructor, does not free the block again.
    m_musquitos = nullptr;
    m_nMusquitos = 0;
    m_bMusquitos = 0;
    UNGUARD;
}
