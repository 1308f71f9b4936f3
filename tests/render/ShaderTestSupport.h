#pragma once
// Helpers of the shader tests: a shader manager without textures, a capture of the log, and a
// way to run something that ends in a fatal error report.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

#include <functional>
#include <memory>
#include <string>

namespace shadertest
{
// Everything logged while the object lives (the hook's text of each message).
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    cLogCapture(const cLogCapture&) = delete;
    cLogCapture& operator=(const cLogCapture&) = delete;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    std::string Text() const;
    void Clear();
};

// Runs the call; returns the back-trace text of the fatal report it ended in, "" when it
// returned normally.
std::string Fatal(const std::function<void()>& call);

// A manager that makes plain shaders (no textures), installed as `shaderManager`.
class cManagerScope
{
public:
    explicit cManagerScope(int loadTextures = 0);
    ~cManagerScope();
    cManagerScope(const cManagerScope&) = delete;
    cManagerScope& operator=(const cManagerScope&) = delete;
    cShaderManager& operator*() const { return *m_manager; }
    cShaderManager* operator->() const { return m_manager; }
    cShaderManager* Get() const { return m_manager; }

    // Runs a text of definitions (ExecuteBuffer must succeed).
    void Define(const std::string& text) const;
    // Loads one name in a session of its own.
    int Load(const char* name) const;

private:
    cShaderManager* m_manager;
    cShaderManager* m_saved;
};
}
