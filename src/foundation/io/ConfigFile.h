#pragma once
// A configuration file: a Lua chunk of assignments bound to the owner's variables. Load runs the
// file in a state of its own and copies each declared global (or its default) into its variable;
// Save writes every declared variable back as an assignment line, so the file stays valid Lua.
// Save writes a temporary file and renames it over the old one, so a failed or interrupted write
// never leaves half a file; strings are escaped and numbers written without regard to locale.
// Load never ends the program: a broken or endless settings file leaves the defaults.

#include <cstddef>
#include <cstdint>
#include <list>

struct lua_State;

class cConfigFile
{
public:
    enum eKind
    {
        KIND_INT = 1,
        KIND_STRING = 2,
        KIND_DOUBLE = 3,
        KIND_FLOAT = 4,
    };

    cConfigFile();
    virtual ~cConfigFile();
    cConfigFile(const cConfigFile&) = delete;
    cConfigFile& operator=(const cConfigFile&) = delete;

    void DeclareInt(const char* name, int* variable, int defaultValue);
    void DeclareFloat(const char* name, float* variable, float defaultValue);
    void DeclareDouble(const char* name, double* variable, double defaultValue);
    void DeclareString(const char* name, char* buffer, const char* defaultText, int bufferSize);

    // 1, or 0 for a declaration of no known kind. A missing file gives every variable its default;
    // so does a file that fails to run, after one line on channel 5 beside the runner's report.
    int Load(const char* fileName);
    // 1 when the file was written whole; 0 when it could not be (the old file is then kept).
    int Save(const char* fileName);

private:
    struct tDeclaration
    {
        int m_kind;
        void* m_variable;
        union
        {
            int m_int;
            float m_float;
            double m_double;
            char* m_text;
        } m_default;
        char m_name[64];
        int m_size;
    };

    void Append(int kind, const char* name, void* variable, int size, tDeclaration& declaration);

    lua_State* m_lua;
    std::list<tDeclaration> m_declarations;
};
