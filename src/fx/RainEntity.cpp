/*
 * Declares the rain entity's class and its five keys while the program's statics are set up, then
 * holds the values one map entity gives for them. ParseKey matches a key by name, converts the
 * text through that key's property object and stores the result, and the base class gets whatever
 * is left over. The other entity calls do little: Update counts time, Spawn shrinks the bounds to
 * a point, and drawing, use and death are empty.
 */
#include "fx/RainEntity.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"

cEntityReplicator cObjRain::s_replicator = {
    "cObjRain",  static_cast<int32_t>(sizeof(cObjRain)),
    "info_rain", -1,
    nullptr,     nullptr,
    2,           0xFFFF00,
    "info rain", "drop size,density,shader,slop shader,options",
};
cEntityClassKeys cObjRain::s_classKeys(&cObjRain::s_replicator, &cObjEntity::s_classKeys, 1, 1, 1,
                                       -1, -1, -1);

namespace
{
cKeyFloatProperty s_keyDropSize("drop size", "size of the rain drop in meters", 0.1f);
cKeyFloatProperty s_keyDensity("density", "number of rain drops per square meter", 0.2f);
cKeyStringProperty s_keyShader("shader", "shader to be used for rain", "DefaultRainShader");
cKeyStringProperty s_keySlopShader("slop shader", "shader to be used for rain slop effect",
                                   "RainSlopShader");
cKeyFlagsProperty s_keyOptions("options", "options field", 0,
                               NewItemListElement(1, "enable slop fx", nullptr));

// Reached through the initializer of s_keysRegistered. Statics of one source file are built in the
// order they are written, so the class keys and the five properties must stay above that constant.
int RegisterKeys()
{
    cKeyList& keys = cObjRain::s_classKeys.m_keys;
    keys.Add(&s_keyDropSize);
    keys.Add(&s_keyDensity);
    keys.Add(&s_keyShader);
    keys.Add(&s_keySlopShader);
    return keys.Add(&s_keyOptions);
}
const int s_keysRegistered = RegisterKeys();

// Takes the pointer by reference and leaves it null, so a second call on the same member does
// nothing.
void FreeText(char*& text)
{
    static constexpr const char* kTraceName = "cObjRain";
    if (text)
        SFREE(text);
    text = nullptr;
}
} // namespace

// The texts start as null because both ParseKey and the destructor hand them to FreeText, which
// tests them.
cObjRain::cObjRain()
    : m_fDropSize(0.1f), m_fDensity(0.02f), m_rainShaderName(nullptr), m_slopShaderName(nullptr),
      m_options(0)
{
}

cObjRain::~cObjRain()
{
    GUARD("cObjRain::~cObjRain");
    FreeText(m_rainShaderName);
    FreeText(m_slopShaderName);
    UNGUARD;
}

cEntityReplicator* cObjRain::GetReplicator()
{
    return &s_replicator;
}

void cObjRain::DumpKeys(FILE* file)
{
    GUARD("cObjRain::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 for a key of this class, otherwise the base class's answer.
int cObjRain::ParseKey(const char* key, const char* value)
{
    GUARD("cObjRain::ParseKey");
    if (TextEqualNoCase(key, s_keyDropSize.m_name))
    {
        m_fDropSize = s_keyDropSize.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyDensity.m_name))
    {
        m_fDensity = s_keyDensity.Read(value);
        return 1;
    }
    // A text key given twice keeps the second copy and frees the first.
    if (TextEqualNoCase(key, s_keyShader.m_name))
    {
        // The new copy is made before the old one is freed, so a value that pointed into the old
        // text would still be read whole.
        char* copy = s_keyShader.Read(value);
        FreeText(m_rainShaderName);
        m_rainShaderName = copy;
        return 1;
    }
    if (TextEqualNoCase(key, s_keySlopShader.m_name))
    {
        char* copy = s_keySlopShader.Read(value);
        FreeText(m_slopShaderName);
        m_slopShaderName = copy;
        return 1;
    }
    if (TextEqualNoCase(key, s_keyOptions.m_name))
    {
        m_options = s_keyOptions.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjRain::Draw() {}

void cObjRain::Update(float seconds)
{
    // The base class's Update is not called; the life time is all that advances.
    m_lifeTime += seconds;
}

void cObjRain::Precache() {}

// The bounds become a single point at m_pos, so the position must be set before this call.
void cObjRain::Spawn()
{
    GUARD("cObjRain::Spawn");
    Precache();
    m_localBound.m_min.Set(0.0f, 0.0f, 0.0f);
    m_localBound.m_max.Set(0.0f, 0.0f, 0.0f);
    m_bound.m_min = m_pos;
    m_bound.m_max = m_pos;
    UNGUARD;
}

void cObjRain::Use(int, cObjEntity*) {}

void cObjRain::Die(const cVector3&, const cVector3&) {}

cObjEntity* CreatecObjRain()
{
    GUARD("CreatecObjRain");
    return SNEW cObjRain;
    UNGUARD;
}
