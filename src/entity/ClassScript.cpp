// The class-definition script "ai.lua": the level editor learns from it which entity classes
// exist, how they look in the editor and which keys they take. Every text goes out escaped as a
// Lua string and every number is printed the same way in every locale, so the file always
// parses. Each class's block is written at most once per process, after its ancestors'.

#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <string>

namespace
{
// The caller keeps each number in int range or below 256; widening to long long lets signed and
// unsigned fields share one helper.
void AppendScriptInt(std::string& out, long long value)
{
    out += std::to_string(value);
}

// Climbs to the root before writing anything, so blocks come out root first: for A under B under
// C, the call for A writes C, then B, then A. A class already marked ends the climb, since its own
// ancestors were handled when it was marked.
void WriteAncestor(FILE* file, cEntityClassKeys& keys)
{
    if (!keys.m_parent)
    {
        if (!keys.m_written)
        {
            keys.m_written = 1;
            WriteClassBlock(file, keys);
        }
        return;
    }
    if (keys.m_written)
        return;
    keys.m_written = 1;
    WriteAncestor(file, *keys.m_parent);
    LogPrintf(LOG_SYSTEM, "exporting '%s'\n", keys.m_replicator->m_className);
    WriteClassBlock(file, keys);
}
} // namespace

void WriteClassBlock(FILE* file, const cEntityClassKeys& keys)
{
    GUARD("WriteClassBlock");
    if (!file)
        return;
    const cEntityReplicator* replicator = keys.m_replicator;
    // The name goes through the escaper even inside a Lua comment: a raw line break in it would
    // end the comment and leave the rest as code.
    std::string text = "\n-- keys for '";
    AppendLuaString(text, replicator->m_className);
    text += "'\nid = create_class(\"";
    AppendLuaString(text, replicator->m_scriptName);
    text += "\", {";
    for (int i = 0; i < 6; ++i)
    {
        if (i)
            text += ", ";
        AppendFixed(text, keys.m_box[i], 2);
    }
    text += "}, {";
    // The colour is split into its three low bytes, highest first: 0xFF8000 gives {255, 128, 0}.
    // Bits above the low 24 are dropped.
    AppendScriptInt(text, (replicator->m_editorColor >> 16) & 255);
    text += ", ";
    AppendScriptInt(text, (replicator->m_editorColor >> 8) & 255);
    text += ", ";
    AppendScriptInt(text, replicator->m_editorColor & 255);
    text += "}, \"";
    AppendLuaString(text, replicator->m_description);
    text += "\",";
    // A root class has no parent argument at all, so its flags follow the description directly.
    if (keys.m_parent)
    {
        text += " \"";
        AppendLuaString(text, keys.m_parent->m_replicator->m_scriptName);
        text += "\",";
    }
    text += "\n\t";
    AppendScriptInt(text, replicator->m_flags);
    text += ", \"";
    AppendLuaString(text, replicator->m_editorKeys);
    text += "\")\n";
    fputs(text.c_str(), file);
    // The key lines pass the variable id as their first argument, so they must follow the
    // create_class line that assigns it.
    keys.m_keys.Save(file);
    UNGUARD;
}

void DumpClassKeys(FILE* file, cEntityClassKeys& keys)
{
    GUARD("DumpClassKeys");
    if (keys.m_written)
        return;
    keys.m_written = 1;
    // A parent that is itself the root is not written from here. DumpClassesKeys therefore dumps
    // cObjEntity before the other classes.
    if (keys.m_parent && keys.m_parent->m_parent)
        WriteAncestor(file, *keys.m_parent);
    LogPrintf(LOG_SYSTEM, "exporting '%s'\n", keys.m_replicator->m_className);
    WriteClassBlock(file, keys);
    UNGUARD;
}

void cObjManager::DumpClassesKeys(FILE* file)
{
    GUARD("cObjManager::DumpClassesKeys");
    if (!file)
        return;
    fputs("-- File generated automaticaly\n\n", file);
    // The root descriptor has no factory, so this object is made directly instead of by script
    // name.
    cObjEntity* base = SNEW cObjEntity;
    base->DumpKeys(file);
    SDELETE(base);
    for (int id = 0; id < GetEntityClassCount(); ++id)
    {
        cEntityReplicator* replicator = GetReplicatorByClassId(id);
        cObjEntity* entity = CreateEntity(replicator->m_scriptName, 0);
        if (!entity)
            continue;
        entity->DumpKeys(file);
        SDELETE(entity);
    }
    // The stream's error flag stays set once a write fails, so one check here covers the writes
    // before it.
    if (ferror(file))
        RAISE_ERROR(LOG_SYSTEM, "Could not write the class-definition script\n");
    UNGUARD;
}

// Returns 1 when the script is written and 0 when the file cannot be opened; a failed write is
// raised as an error instead.
int WriteClassDefinitionScript(const char* fileName)
{
    GUARD("WriteClassDefinitionScript");
    FILE* file = fopen(fileName, "wt");
    if (!file)
    {
        LogPrintf(LOG_SYSTEM, "Could not open '%s' for writing\n", fileName);
        return 0;
    }
    cObjManager* manager = SNEW cObjManager;
    try
    {
        manager->DumpClassesKeys(file);
    }
    catch (...)
    {
        SDELETE(manager);
        fclose(file);
        throw;
    }
    SDELETE(manager);
    // Buffered text may reach the disk only now, so a full disk can first show up as a failed
    // close.
    if (fclose(file) != 0)
        RAISE_ERROR(LOG_SYSTEM, "Could not write the class-definition script '%s'\n", fileName);
    return 1;
    UNGUARD;
}
