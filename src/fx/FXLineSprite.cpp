/*
 * Implements a timed strip effect that ages towards removal and is drawn from key tracks. Init
 * picks the style, rolls a life from that style's range and computes the bounds; Update then
 * advances the age, and Draw turns age over life into a colour and texture rectangle for the
 * renderer. The shader index doubles as the drawable switch: while it is -1, Draw does nothing.
 */
#include "fx/FXLineSprite.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Render.h"
#include "render/ShaderManager.h"

#include <cmath>

cEntityReplicator cObjFXLineSprite::s_replicator = {
    "cObjFXLineSprite",
    static_cast<int32_t>(sizeof(cObjFXLineSprite)),
    "fx_line_sprite",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "fx_line_sprite",
    "",
};
cEntityClassKeys cObjFXLineSprite::s_classKeys(&cObjFXLineSprite::s_replicator,
                                               &cObjEntity::s_classKeys, 1, 1, 1, -1, -1, -1);

cObjFXLineSprite::cObjFXLineSprite()
    : m_vDelta(0.0f, 0.0f, 0.0f), m_fStartWidth(0.0f), m_fEndWidth(0.0f), m_fLife(0.0f),
      m_fAge(0.0f), m_fMinLife(0.0f), m_fMaxLife(0.0f), m_nShader(-1)
{
}

cEntityReplicator* cObjFXLineSprite::GetReplicator()
{
    return &s_replicator;
}

void cObjFXLineSprite::DumpKeys(FILE* file)
{
    GUARD("cObjFXLineSprite::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// This class handles no keys of its own, so the base class alone decides the result.
int cObjFXLineSprite::ParseKey(const char* key, const char* value)
{
    return cObjEntity::ParseKey(key, value);
}

void cObjFXLineSprite::SetStyle(int style)
{
    GUARD("cObjFXLineSprite::SetStyle");
    const tFXRect mirrored{1.0f, 0.0f, 0.0f, 1.0f};
    // Just the low byte selects the style, so 256 acts as 0 and -1, read as 255, takes the default
    // branch.
    switch (style & 0xFF)
    {
    case 0: // bullet tracer: orange, black by 80 % of its life, then transparent
        m_fStartWidth = 0.01f;
        m_fEndWidth = 0.02f;
        m_fMinLife = 0.2f;
        m_fMaxLife = 0.4f;
        m_nShader = shaderManager ? shaderManager->GetShaderIndex("fx_trasor1") : -1;
        m_keyAlpha.AddKey(0.0f, 255);
        m_keyAlpha.AddKey(0.8f, 255);
        m_keyAlpha.AddKey(1.0f, 0);
        m_keyRed.AddKey(0.0f, 255);
        m_keyRed.AddKey(0.8f, 0);
        m_keyGreen.AddKey(0.0f, 128);
        m_keyGreen.AddKey(0.8f, 0);
        m_keyBlue.AddKey(0.0f, 0);
        m_keyRect.AddKey(0.0f, mirrored);
        break;
    case 1: // smoke trail: white to black over its life
        m_fStartWidth = 0.01f;
        m_fEndWidth = 0.02f;
        m_fMinLife = 0.6f;
        m_fMaxLife = 0.8f;
        m_nShader = shaderManager ? shaderManager->GetShaderIndex("fx_trail1") : -1;
        m_keyRed.AddKey(0.0f, 255);
        m_keyRed.AddKey(1.0f, 0);
        m_keyGreen.AddKey(0.0f, 255);
        m_keyGreen.AddKey(1.0f, 0);
        m_keyBlue.AddKey(0.0f, 255);
        m_keyBlue.AddKey(1.0f, 0);
        m_keyRect.AddKey(0.0f, mirrored);
        break;
    default:
        m_nShader = -1;
        break;
    }
    UNGUARD;
}

void cObjFXLineSprite::Init(const cVector3& start, const cVector3& delta, int style)
{
    GUARD("cObjFXLineSprite::Init");
    m_properties |= 0x2000;
    // Must come before the life roll below, which reads the minimum and maximum set here.
    SetStyle(style);
    m_pos = start;
    m_vDelta = delta;
    m_fAge = 0.0f;
    m_fLife = FXRandRange(m_fMinLife, m_fMaxLife);
    const cVector3 end = VectorAdd(start, delta);
    // A delta may point backwards, so the corners are sorted per axis: start.x 5 with delta.x -3
    // gives 2 to 5, and a local range of -3 to 0 once the position is subtracted.
    m_bound.m_min.Set(fminf(start.x, end.x), fminf(start.y, end.y), fminf(start.z, end.z));
    m_bound.m_max.Set(fmaxf(start.x, end.x), fmaxf(start.y, end.y), fmaxf(start.z, end.z));
    m_localBound.m_min = VectorSubtract(m_bound.m_min, m_pos);
    m_localBound.m_max = VectorSubtract(m_bound.m_max, m_pos);
    UNGUARD;
}

void cObjFXLineSprite::Update(float seconds)
{
    m_fAge += seconds;
    // The comparison is strict, so a sprite exactly at its life stays unflagged.
    if (m_fAge > m_fLife)
        m_flags |= 0x2;
}

void cObjFXLineSprite::Draw()
{
    GUARD("cObjFXLineSprite::Draw");
    // This also guards the division below: a sprite that was never initialised has a life of 0,
    // but its shader is still -1.
    if (m_nShader == -1 || !render)
        return;
    const float t = m_fAge / m_fLife;
    const uint32_t colour = FXTrackColour(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue, t);
    tFXRect rect{0.0f, 0.0f, 1.0f, 1.0f};
    m_keyRect.Get(t, 1, &rect);
    const tTextureRect uv{rect.u0, rect.v0, rect.u1, rect.v1};
    // The far end is derived from the current position on each draw, with the start width at the
    // position and the end width at the far end.
    render->DrawLineSprite(m_pos, VectorAdd(m_pos, m_vDelta), m_fStartWidth, m_fEndWidth, colour,
                           uv, m_nShader);
    UNGUARD;
}

// The new sprite has no style, shader or life yet; call Init before expecting it to show.
cObjEntity* CreatecObjFXLineSprite()
{
    GUARD("CreatecObjFXLineSprite");
    return SNEW cObjFXLineSprite;
    UNGUARD;
}
