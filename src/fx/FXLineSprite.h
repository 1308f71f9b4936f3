#pragma once
// cObjFXLineSprite ("fx_line_sprite"): a short-lived textured strip between two world points that
// faces the camera, the streak of a bullet tracer (style 0) or a thin smoke trail (style 1). Its
// colour and texture rectangle follow key tracks over its normalised age (read clamped), and it
// asks for its removal once its age passes its life. Any other style draws nothing and goes at
// its first update. Client temporary entity; nothing saved or sent. Main thread only.

#include "entity/ObjEntity.h"
#include "fx/FXKeyTrack.h"

class cObjFXLineSprite : public cObjEntity
{
public:
    cObjFXLineSprite();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    void Draw() override;
    void Update(float seconds) override;

    void Init(const cVector3& start, const cVector3& delta, int style);
    void SetStyle(int style);

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    cVector3 m_vDelta;
    float m_fStartWidth;
    float m_fEndWidth;
    float m_fLife;
    float m_fAge;
    float m_fMinLife, m_fMaxLife;
    int32_t m_nShader;
    cFXColorTrack m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue;
    cFXRectTrack m_keyRect;
};

cObjEntity* CreatecObjFXLineSprite();
