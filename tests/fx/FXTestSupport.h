#pragma once
// Helpers of the effect tests: a data home served through the file manager, a shader manager of
// plain shaders with the effect and level names defined, the recording renderer, the entity
// classes, levels from the level builder loaded as g_world, a client entity manager that runs
// temporary entities as the client frame does, and log capture.

#include "LevelBuilder.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "support/RenderRecorder.h"
#include "support/TestSupport.h"
#include "world/bsp/BspTree.h"

#include <memory>
#include <string>
#include <vector>

class cFileManager;
class cShaderManager;
class cModelManager;
class cAnimManager;
class cQVSoundInterface;

namespace fxtest
{
// Shaders every scope defines (plain, no textures): the effect and view shaders, the level's
// surface shaders (the floor has material 4, the wall material 7) and a mesh shader for models.
extern const char* const kShaderNames[];

// The recording renderer with the light calls the effects make: cleared, ambient and added
// lights are kept.
class cFXRecorder : public zrtest::cRenderRecorder
{
public:
    void ClearAllLights() override;
    void AddLight(const D3DLIGHT8* light) override;
    void SetAmbient(uint32_t colour) override;
    int m_clears = 0;
    std::vector<D3DLIGHT8> m_addedLights;
    uint32_t m_ambient = 0;
    int m_ambientCalls = 0;
};

// Everything logged while it lives.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    std::string Text() const;
    void Clear();
};

// The services of the effects for a scope: files, shaders, renderer, models, entity classes.
class cFXScope
{
public:
    cFXScope();
    ~cFXScope();
    cFXScope(const cFXScope&) = delete;
    cFXScope& operator=(const cFXScope&) = delete;

    // Writes a file under the data home (backslashes or slashes); Mount makes it visible.
    void Write(const std::string& name, const std::string& bytes);
    void Mount();
    // Writes "Fx\Scripts\init.fx" and mounts.
    void SetInitScript(const std::string& text);
    // The game's own effect scripts (with a text added at the end of init.fx) and the effect
    // and decal shaders they load, mounted.
    void UseShippedEffects(const std::string& initTail = "");
    // InitFX; its result.
    int Init();
    void Close();

    // A level from a description, loaded as g_world (light maps only when asked); null when it
    // failed.
    cBspTree* LoadLevel(const tLevelDescription& description,
                        int mask = BSP_LOAD_ALL & ~BSP_LOAD_LIGHTMAPS);
    void FreeLevel();
    cBspTree* Level() const { return m_tree.get(); }

    cShaderManager* Shaders() const { return m_shaders; }
    cFXRecorder& Render() { return *m_render; }
    cModelManager* Models() const { return m_models; }
    // The slot of a scope shader (no reference taken).
    int Slot(const char* name) const;
    // References held on a slot.
    int Refs(int slot) const;

private:
    zrtest::TempDir m_dir;
    cFileManager* m_files = nullptr;
    cFileManager* m_savedFiles = nullptr;
    cShaderManager* m_shaders = nullptr;
    cShaderManager* m_savedShaders = nullptr;
    std::unique_ptr<cFXRecorder> m_render;
    cAnimManager* m_anims = nullptr;
    cAnimManager* m_savedAnims = nullptr;
    cModelManager* m_models = nullptr;
    cModelManager* m_savedModels = nullptr;
    std::unique_ptr<cBspTree> m_tree;
};

// The game's sound interface, without a device, as g_soundInterface while it lives.
class cSoundScope
{
public:
    cSoundScope();
    ~cSoundScope();
    cSoundScope(const cSoundScope&) = delete;
    cSoundScope& operator=(const cSoundScope&) = delete;
    cQVSoundInterface* m_sound;
};

// A client-side entity manager that updates its temporary entities as the client frame does:
// each one's Update, then its removal at once when it set bit 0x2.
class cClientEntities : public cObjManager
{
public:
    int IsServer() override { return m_server; }
    // One frame: every temporary entity updated (those added during the frame wait for the next).
    void Frame(float seconds);
    // Every temporary entity's Draw.
    void DrawAll();
    // The temporary entities of a class, in slot order.
    std::vector<cObjEntity*> Of(const char* scriptName) const;
    int Live() const;
    int m_server = 0;
};

// A box room (map units) with the floor at y 0, optionally a sky ceiling.
tLevelDescription BoxRoom(float size, float height, int skyCeiling);
// Air boxes of one room with a water pool of the given depth in it.
tLevelDescription PoolRoom();

// The lane widths of the bursts' lanes (g_fxTrigLanes) this processor can take: SSE2's always,
// AVX2's where it has them.
std::vector<int> LaneWidths();

// Frees an entity that is in no manager.
void Free(cObjEntity* entity);
// The game's sound interface on OpenAL Soft's loopback device, installed as g_soundInterface
// (null, with a failure, when it cannot start); Stop removes and deletes it.
cQVSoundInterface* StartLoopbackSound();
void StopLoopbackSound(cQVSoundInterface* si);
} // namespace fxtest
