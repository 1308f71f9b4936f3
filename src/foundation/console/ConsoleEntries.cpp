/*
 * Keeps the console's variables and functions in two singly linked lists of heap records, each
 * owning a copy of its name. Registration checks its input, fills a zeroed record and pushes it at
 * the head, so both lists run newest first and a later entry is met before an older one of the
 * same name. The parser looks names up through FindVar and FindFun, which follow the case switch;
 * hiding and removing compare names exactly. Records hold plain pointers to the program's
 * variables and owners, so an entry has to be removed before what it points to goes away.
 */
#include "foundation/console/ConsoleEntries.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/io/CmdLine.h"

#include <cstring>
#include <strings.h>

namespace
{
// The entry gets its own copy, so the caller's name may be a temporary string. DeleteConsCell
// frees it.
char* CopyName(const char* name)
{
    GUARD("cConsoleEntries::CopyName");
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, name, length + 1);
    return copy;
    UNGUARD;
}

// Whether a parameter of the handler can take an argument of the type code.
bool Fits(int code, int kind)
{
    using namespace console_detail;
    switch (code)
    {
    case CONSOLE_BYTE:
    case CONSOLE_WORD:
    case CONSOLE_INT:
    case CONSOLE_DWORD:
        return kind == PARAM_INTEGER;
    // An integer parameter may take a character code too, because ArgAs then converts m_char
    // instead of reading m_int.
    case CONSOLE_CHAR:
        return kind == PARAM_CHARACTER || kind == PARAM_INTEGER;
    case CONSOLE_FLOAT:
        return kind == PARAM_REAL;
    case CONSOLE_STRING:
        return kind == PARAM_TEXT;
    // A -1 inside the list ends up here and is refused: the codes 4, -1, -1 for two integer
    // parameters fail on the second one.
    default:
        return false;
    }
}
} // namespace

cConsoleEntries::cConsoleEntries() {}

cConsoleEntries::~cConsoleEntries()
{
    GUARD("cConsoleEntries::~cConsoleEntries");
    ReleaseEntries();
    UNGUARD;
}

// Only adds "Help" and resets the case switch; entries already in the lists stay. The owner passed
// is this object, which s_Help receives as its argument.
void cConsoleEntries::InitEntries()
{
    GUARD("cConsoleEntries::InitEntries");
    m_caseSwitch = 0;
    AddFunctionV2("Help", s_Help, this, -1);
    UNGUARD;
}

// Each pass moves the list head past the deleted record, so both heads end null. A second call,
// such as the destructor's after an explicit release, finds nothing to do.
void cConsoleEntries::ReleaseEntries()
{
    GUARD("cConsoleEntries::ReleaseEntries");
    for (tConsCell** list : {&m_functions, &m_variables})
    {
        while (*list)
        {
            tConsCell* next = (*list)->m_next;
            DeleteConsCell(*list);
            *list = next;
        }
    }
    UNGUARD;
}

// Without a command line object the answer is 0. The hidden registrations ask once, when the entry
// is added, and store the answer as its visible flag.
int cConsoleEntries::IsDeveloper()
{
    return g_cmdLine && g_cmdLine->Search("-zizorev", 0) >= 0 ? 1 : 0;
}

void cConsoleEntries::AddVariable(const char* name, void* address, int type, int size)
{
    GUARD("cConsoleEntries::AddVariable");
    AddVariableEntry(name, address, type, size, 1);
    UNGUARD;
}

void cConsoleEntries::AddVariableHidden(const char* name, void* address, int type, int size)
{
    GUARD("cConsoleEntries::AddVariableHidden");
    AddVariableEntry(name, address, type, size, IsDeveloper());
    UNGUARD;
}

// Stores the address, not the value, so the console reads and writes the live variable. A name
// already registered is not refused: the new entry is found first until it is removed.
void cConsoleEntries::AddVariableEntry(const char* name, void* address, int type, int size,
                                       int visible)
{
    GUARD("cConsoleEntries::AddVariableEntry");
    if (!name || !address)
        RAISE_ERROR(LOG_CONSOLE, "Console variable '%s' registered without %s\n",
                    name ? name : "(null)", name ? "an address" : "a name");
    if (type < CONSOLE_BYTE || type > CONSOLE_STRING)
        RAISE_ERROR(LOG_CONSOLE, "Console variable '%s' has the unknown type %d\n", name, type);
    // At least one byte is needed for the terminator, since SetVariable cuts the text at m_size -
    // 1 characters.
    if (type == CONSOLE_STRING && size < 1)
        RAISE_ERROR(LOG_CONSOLE, "Console variable '%s' has a buffer of %d bytes\n", name, size);

    tConsCell* cell = static_cast<tConsCell*>(SMALLOC(sizeof(tConsCell)));
    memset(cell, 0, sizeof *cell);
    cell->m_kind = 1;
    cell->m_type = type;
    cell->m_address = address;
    cell->m_name = CopyName(name);
    cell->m_visible = visible;
    cell->m_size = type == CONSOLE_STRING ? size : 0;
    cell->m_next = m_variables;
    m_variables = cell;
    UNGUARD;
}

// Common end of the typed registration templates, which supply the thunk matching the handler's
// real signature. The handler pointer is stored with its type erased, so it may be called only
// through that thunk.
void cConsoleEntries::AddFunction(const char* name, tConsoleHandler handler, tConsoleThunk thunk,
                                  int form, void* owner, int visible, const int* codes,
                                  int codeCount, const int* kinds)
{
    GUARD("cConsoleEntries::AddFunction");
    if (!name || !handler)
        RAISE_ERROR(LOG_CONSOLE, "Console function '%s' registered without %s\n",
                    name ? name : "(null)", name ? "a handler" : "a name");
    // codeCount includes the closing -1: the codes 4, 4, -1 give codeCount 3 and two parameters,
    // and codes[2] must be the -1.
    const int count = codeCount - 1;
    if (codes[count] != -1)
        RAISE_ERROR(LOG_CONSOLE, "Console function '%s': the type list does not end with -1\n",
                    name);
    // Keeps the copy below within m_paramTypes.
    if (count > tConsCell::kMaxParams)
        RAISE_ERROR(LOG_CONSOLE, "Console function '%s' has %d parameters, at most %d\n", name,
                    count, tConsCell::kMaxParams);
    for (int i = 0; i < count; ++i)
        if (!Fits(codes[i], kinds[i]))
            RAISE_ERROR(LOG_CONSOLE,
                        "Console function '%s': parameter %d of type %d does not fit its "
                        "handler\n",
                        name, i + 1, codes[i]);

    tConsCell* cell = static_cast<tConsCell*>(SMALLOC(sizeof(tConsCell)));
    memset(cell, 0, sizeof *cell);
    cell->m_kind = 2;
    cell->m_paramCount = count;
    cell->m_handler = handler;
    cell->m_thunk = thunk;
    cell->m_name = CopyName(name);
    // The codes are copied because the caller's list is a local array of the registering template.
    for (int i = 0; i < count; ++i)
        cell->m_paramTypes[i] = codes[i];
    cell->m_form = form;
    cell->m_owner = owner;
    cell->m_visible = visible;
    cell->m_next = m_functions;
    m_functions = cell;
    UNGUARD;
}

// The name goes first, as its pointer is read from the record. The caller must have unlinked the
// record or saved its successor.
void cConsoleEntries::DeleteConsCell(tConsCell* cell)
{
    GUARD("cConsoleEntries::DeleteConsCell");
    SFREE(cell->m_name);
    SFREE(cell);
    UNGUARD;
}

void cConsoleEntries::HideFunction(const char* name)
{
    GUARD("cConsoleEntries::HideFunction");
    for (tConsCell* cell = m_functions; cell; cell = cell->m_next)
        if (strcmp(cell->m_name, name) == 0)
        {
            cell->m_visible = 0;
            return;
        }
    UNGUARD;
}

void cConsoleEntries::HideVariable(const char* name)
{
    GUARD("cConsoleEntries::HideVariable");
    for (tConsCell* cell = m_variables; cell; cell = cell->m_next)
        if (strcmp(cell->m_name, name) == 0)
        {
            cell->m_visible = 0;
            return;
        }
    UNGUARD;
}

// Walks the links rather than the records, so the head needs no special case. After a removal the
// link already points to the successor and must not advance, or that record would be skipped.
// Entries of the same name with another handler stay.
void cConsoleEntries::RemoveFunctionEntries(const char* name, tConsoleHandler handler)
{
    GUARD("cConsoleEntries::RemoveFunction");
    for (tConsCell** link = &m_functions; *link;)
    {
        tConsCell* cell = *link;
        if (cell->m_handler == handler && strcmp(cell->m_name, name) == 0)
        {
            *link = cell->m_next;
            DeleteConsCell(cell);
        }
        else
            link = &cell->m_next;
    }
    UNGUARD;
}

void cConsoleEntries::RemoveVariable(const char* name)
{
    GUARD("cConsoleEntries::RemoveVariable");
    for (tConsCell** link = &m_variables; *link;)
    {
        tConsCell* cell = *link;
        if (strcmp(cell->m_name, name) == 0)
        {
            *link = cell->m_next;
            DeleteConsCell(cell);
        }
        else
            link = &cell->m_next;
    }
    UNGUARD;
}

// Used by the look-ups only; a nonzero switch makes them case-sensitive.
int cConsoleEntries::SameName(const char* a, const char* b) const
{
    return (m_caseSwitch ? strcmp(a, b) : strcasecmp(a, b)) == 0;
}

tConsCell* cConsoleEntries::FindVar(const char* name)
{
    GUARD("cConsoleEntries::FindVar");
    for (tConsCell* cell = m_variables; cell; cell = cell->m_next)
        if (SameName(cell->m_name, name))
            return cell;
    return nullptr;
    UNGUARD;
}

// Allows several functions of one name that differ in parameter count. The result may have another
// count than asked for, so a caller about to run it must compare m_paramCount first.
tConsCell* cConsoleEntries::FindFun(const char* name, int count)
{
    GUARD("cConsoleEntries::FindFun");
    tConsCell* oldest = nullptr;
    for (tConsCell* cell = m_functions; cell; cell = cell->m_next)
        if (SameName(cell->m_name, name))
        {
            if (cell->m_paramCount == count)
                return cell;
            // Overwritten at each match, so after the walk it holds the one registered first.
            oldest = cell;
        }
    return oldest;
    UNGUARD;
}
