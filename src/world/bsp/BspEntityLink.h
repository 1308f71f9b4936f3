#pragma once
// The entity fields the level's links and queries read and write, in one place. The entity owns
// them (cObjEntity); the level is the only writer of the link fields.

#include "entity/ObjEntity.h"
#include "world/bsp/BspBox.h"

// Properties bit: the entity takes part in ray and line-of-sight queries.
inline constexpr int kEntityRayVisible = 0x400;
// Flags bit: an AI entity.
inline constexpr int kEntityAI = 0x10;

inline const tAABB& EntBound(const cObjEntity* e)
{
    return e->m_bound;
}
inline int EntProperties(const cObjEntity* e)
{
    return e->m_properties;
}
inline int EntFlags(const cObjEntity* e)
{
    return e->m_flags;
}
inline int32_t& EntLeafHead(cObjEntity* e)
{
    return e->m_leafLinkHead;
}
inline int32_t& EntCacheHead(cObjEntity* e)
{
    return e->m_cacheLinkHead;
}
inline tAABB& EntCacheBox(cObjEntity* e)
{
    return e->m_cacheBox;
}
inline tAABB& EntLinkedBox(cObjEntity* e)
{
    return e->m_linkedBox;
}
inline uint32_t& EntLinkColour(cObjEntity* e)
{
    return e->m_linkColour;
}
inline int32_t& EntQueryMark(cObjEntity* e)
{
    return e->m_queryMark;
}
// The side the entity's links live on, -1 while it has none.
inline int32_t& EntLinkSide(cObjEntity* e)
{
    return e->m_linkSide;
}
inline int EntLightObj(const cObjEntity* e)
{
    return e->m_lightObj;
}
inline int32_t& EntDrawFrame(cObjEntity* e)
{
    return e->m_drawFrame;
}
inline const cVector3& EntPos(const cObjEntity* e)
{
    return e->m_pos;
}
