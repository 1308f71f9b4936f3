/*
 * Redirects global state for the length of one test and puts it back afterwards: the log hook
 * appends to a string, and shaderManager points at a fresh manager. One static string holds the
 * captured log, so two captures must not live at the same time. Fatal turns a fatal report into
 * its back-trace text.
 */
#include "ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace shadertest
{
namespace
{
std::string* s_captured = nullptr;
int CaptureHook(const char* text)
{
    if (s_captured)
        *s_captured += text;
    return 1;
}
}

cLogCapture::cLogCapture()
{
    s_captured = new std::string;
    SetLogHook(CaptureHook);
}

cLogCapture::~cLogCapture()
{
    SetLogHook(nullptr);
    delete s_captured;
    s_captured = nullptr;
}

bool cLogCapture::Contains(const std::string& text) const
{
    return s_captured->find(text) != std::string::npos;
}

int cLogCapture::Count(const std::string& text) const
{
    int count = 0;
    // Moves on by one character after a match, so overlapping matches count too.
    for (size_t at = s_captured->find(text); at != std::string::npos; at = s_captured->find(text, at + 1))
        ++count;
    return count;
}

std::string cLogCapture::Text() const
{
    return *s_captured;
}

void cLogCapture::Clear()
{
    s_captured->clear();
}

std::string Fatal(const std::function<void()>& call)
{
    SetBackTraceCapture(1);
    std::string text;
    try
    {
        call();
    }
    catch (const cBackTraceException&)
    {
        text = GetBackTraceText();
    }
    SetBackTraceCapture(0);
    return text;
}

cManagerScope::cManagerScope(int loadTextures) : m_saved(shaderManager)
{
    m_manager = new cShaderManager();
    m_manager->LoadTextures(loadTextures);
    shaderManager = m_manager;
}

cManagerScope::~cManagerScope()
{
    // Restored first, so shaderManager is never left pointing at the deleted manager.
    shaderManager = m_saved;
    delete m_manager;
}

void cManagerScope::Define(const std::string& text) const
{
    // A failed ASSERT_EQ leaves only Define; the calling test runs on.
    ASSERT_EQ(m_manager->ExecuteBuffer(text.c_str()), 1);
}

int cManagerScope::Load(const char* name) const
{
    m_manager->BeginShadersLoad();
    const int slot = m_manager->LoadShader(name);
    m_manager->EndShadersLoad();
    return slot;
}
}
