#pragma once
// The model module's way to the shader manager: every shader reference a model node takes or
// gives back goes through here, and nothing happens without a shader manager (tools, servers,
// tests without one): shaders are then -1.

// A load session around the shaders of one mesh file.
void ModelBeginShadersLoad();
void ModelEndShadersLoad();
// The slot of the named shader with one reference taken, "MeshShader" when the name cannot be
// loaded, -1 when neither can.
int ModelLoadShader(const char* name);
// One more reference on a slot that is held already (a clone's copy).
void ModelAddShaderRef(int slot);
// Gives one reference back; nothing for -1.
void ModelDeleteShader(int slot);
// Non-zero when the shader blends (translucent); 0 for -1 or an empty slot.
int ModelShaderBlend(int slot);
// The slot of a shader by its exact name without a reference, -1 when none.
int ModelFindShader(const char* name);

// Closes a load session when it goes out of scope (also when the load is raised).
class cModelShaderSession
{
public:
    cModelShaderSession() { ModelBeginShadersLoad(); }
    ~cModelShaderSession() { ModelEndShadersLoad(); }
    cModelShaderSession(const cModelShaderSession&) = delete;
    cModelShaderSession& operator=(const cModelShaderSession&) = delete;
};
