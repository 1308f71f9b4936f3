/*
 * Combines uses by up to eight named entities into one activation. ParseKey stores the input
 * names, Spawn copies them into the condition records and counts them, and Use finds the record
 * with the activator's name, switches its flag and calls Activate when the chosen condition holds.
 * Activate goes straight to the counter's ActivateTarget, so the counter's filters and its wait
 * before triggering play no part. Spawn has to follow the key parsing, or the records stay without
 * names.
 */
#include "objects/trigger/TriggerCondition.h"

#include "entity/EntityServices.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"

#include <cstring>

cEntityReplicator cObjTriggerCondition::s_replicator = {
    "cObjTriggerCondition",
    static_cast<int32_t>(sizeof(cObjTriggerCondition)),
    "trigger_condition",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFFFF,
    "activate only if condition",
    "target,target_name,count,condition,input1,input2,input3,input4,input5,input6,input7,input8",
};

cEntityClassKeys cObjTriggerCondition::s_classKeys(&cObjTriggerCondition::s_replicator,
                                                   &cObjTriggerCounter::s_classKeys, 1.0f, 1.0f,
                                                   1.0f, -1.0f, -1.0f, -1.0f);

// Two rows for one record, its name and its flag. The index has to be a plain number for #i to
// give a name such as "m_condition[3].input", so the records are spelled out below: 1 + 8 * 2 = 17
// rows. A change of kConditionInputs needs matching entries.
#define CONDITION_ENTRY(i)                                                                         \
    tSaveVar{SAVE_STRING,                                                                          \
             "m_condition[" #i "].input",                                                          \
             static_cast<uint32_t>(offsetof(cObjTriggerCondition, m_condition[i].input)),          \
             1,                                                                                    \
             0,                                                                                    \
             4},                                                                                   \
        tSaveVar                                                                                   \
    {                                                                                              \
        SAVE_BOOL, "m_condition[" #i "].activated",                                                \
            static_cast<uint32_t>(offsetof(cObjTriggerCondition, m_condition[i].activated)), 1, 0, \
            4                                                                                      \
    }

SAVE_TABLE_BEGIN
const tSaveVar cObjTriggerCondition::s_saveTable[] = {
    SAVE_VAR(SAVE_INT, cObjTriggerCondition, m_nConditionType, 1, 4),
    CONDITION_ENTRY(0),
    CONDITION_ENTRY(1),
    CONDITION_ENTRY(2),
    CONDITION_ENTRY(3),
    CONDITION_ENTRY(4),
    CONDITION_ENTRY(5),
    CONDITION_ENTRY(6),
    CONDITION_ENTRY(7),
};
SAVE_TABLE_END
const int cObjTriggerCondition::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

namespace
{
// The numbers are the CONDITION_ values of the header: ParseKey stores what Read returns, and Use
// switches on it.
cKeyChoiceProperty s_keyCondition(
    "condition", "activation condition", 0,
    NewItemListElement(0, "any input",
                       NewItemListElement(1, "all inputs",
                                          NewItemListElement(2, "all inputs in order", nullptr))));
cKeyStringProperty s_keyInput1("input1", "name of activator 1", "");
cKeyStringProperty s_keyInput2("input2", "name of activator 2", "");
cKeyStringProperty s_keyInput3("input3", "name of activator 3", "");
cKeyStringProperty s_keyInput4("input4", "name of activator 4", "");
cKeyStringProperty s_keyInput5("input5", "name of activator 5", "");
cKeyStringProperty s_keyInput6("input6", "name of activator 6", "");
cKeyStringProperty s_keyInput7("input7", "name of activator 7", "");
cKeyStringProperty s_keyInput8("input8", "name of activator 8", "");
// Position i here fills m_inputKey[i] and later m_condition[i], so this is also the order that
// CONDITION_ALL_IN_ORDER asks for.
cKeyStringProperty* const s_inputKeys[kConditionInputs] = {&s_keyInput1, &s_keyInput2, &s_keyInput3,
                                                           &s_keyInput4, &s_keyInput5, &s_keyInput6,
                                                           &s_keyInput7, &s_keyInput8};

int RegisterConditionKeys()
{
    cKeyList& keys = cObjTriggerCondition::s_classKeys.m_keys;
    keys.Add(&s_keyCondition);
    for (cKeyStringProperty* key : s_inputKeys)
        keys.Add(key);
    return keys.Count();
}
// Initialising this constant is what runs the registration. Objects of one file are constructed
// from top to bottom, so s_classKeys and the key properties have to stay above it.
const int s_conditionKeyCount = RegisterConditionKeys();

void FreeText(char*& text)
{
    if (text)
        SFREE(text);
    text = nullptr;
}

// The copy is the caller's to release with FreeText. One byte is added for the terminator: "door"
// takes 5. A null text gives null, so a key that was not parsed leaves its record without a name.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(SMALLOC(size));
    memcpy(copy, text, size);
    return copy;
}
} // namespace

cObjEntity* CreatecObjTriggerCondition()
{
    GUARD("CreatecObjTriggerCondition");
    return SNEW cObjTriggerCondition;
    UNGUARD;
}

cObjTriggerCondition::cObjTriggerCondition()
{
    m_nCount = 1;
}

cObjTriggerCondition::~cObjTriggerCondition()
{
    GUARD("cObjTriggerCondition::~cObjTriggerCondition");
    for (int i = 0; i < kConditionInputs; ++i)
    {
        FreeText(m_condition[i].input);
        FreeText(m_inputKey[i]);
    }
    UNGUARD;
}

cEntityReplicator* cObjTriggerCondition::GetReplicator()
{
    return &s_replicator;
}

void cObjTriggerCondition::DumpKeys(FILE* file)
{
    GUARD("cObjTriggerCondition::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjTriggerCondition::ParseKey(const char* key, const char* value)
{
    GUARD("cObjTriggerCondition::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyCondition.m_name))
    {
        m_nConditionType = s_keyCondition.Read(value);
        return 1;
    }
    for (int i = 0; i < kConditionInputs; ++i)
        if (TextEqualNoCase(key, s_inputKeys[i]->m_name))
        {
            // Read's result becomes the trigger's own, to be released by FreeText. A key given
            // twice replaces the earlier text, which is freed here.
            char* copy = s_inputKeys[i]->Read(value);
            FreeText(m_inputKey[i]);
            m_inputKey[i] = copy;
            return 1;
        }
    return cObjTriggerCounter::ParseKey(key, value);
    UNGUARD;
}

int cObjTriggerCondition::Load(FILE* file)
{
    GUARD("cObjTriggerCondition::Load");
    if (!cObjEntityModel::Load(file))
        return 0;
    return LoadFields(file, "cObjTriggerCondition", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjTriggerCondition::Save(FILE* file)
{
    GUARD("cObjTriggerCondition::Save");
    if (!cObjEntityModel::Save(file))
        return 0;
    return SaveFields(file, "cObjTriggerCondition", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjTriggerCondition::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjTriggerCondition::EnumEntities");
    cObjEntityModel::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjTriggerCondition::Spawn()
{
    GUARD("cObjTriggerCondition::Spawn");
    cObjTriggerCounter::Spawn();
    // The records hold copies of their own: a loaded game replaces them without touching the
    // parsed keys.
    m_nInputs = 0;
    // m_nInputs counts the names with text, which need not be adjacent: input1 and input4 alone
    // give 2. Use compares the number of flags that are on with it.
    for (int i = 0; i < kConditionInputs; ++i)
    {
        FreeText(m_condition[i].input);
        m_condition[i].input = CopyText(m_inputKey[i]);
        if (m_condition[i].input && *m_condition[i].input)
            ++m_nInputs;
    }
    UNGUARD;
}

void cObjTriggerCondition::Activate()
{
    GUARD("cObjTriggerCondition::Activate");
    // Lowered before the targets run, so a use that comes back during the activation meets the new
    // count. A count of 1 drops to 0 and Use refuses from then on; -1 goes to -2 and further away
    // from 0, which makes it unlimited.
    --m_nCount;
    if (g_entityServices.GetAiTrace && g_entityServices.GetAiTrace())
        LogPrintf(LOG_TRIGGER,
                  "cObjTriggerCondition::Activate: sequence compleeted (remaining %d times), "
                  "activating targets (idx=%d)\n",
                  m_nCount, m_id);
    ActivateTarget();
    UNGUARD;
}

void cObjTriggerCondition::Use(int mode, cObjEntity* activator)
{
    GUARD("cObjTriggerCondition::Use");
    // Inputs are recognised by m_name, not by the m_targetName that the counter's filter compares,
    // so a use without a named activator cannot be matched.
    if (m_nCount == 0 || !activator || !activator->m_name || !*activator->m_name)
        return;
    int index = -1;
    // The search runs to the end, so a name given to two inputs resolves to the later one. Case
    // matters.
    for (int i = 0; i < kConditionInputs; ++i)
        if (m_condition[i].input && *m_condition[i].input &&
            strcmp(m_condition[i].input, activator->m_name) == 0)
            index = i;
    if (index < 0)
        return;
    int32_t& flag = m_condition[index].activated;
    switch (m_nConditionType)
    {
    // Mode 1 activates even if the flag was on already; mode 3 does so just when it turns the flag
    // on.
    case CONDITION_ANY:
        if (mode == 1)
        {
            flag = 1;
            Activate();
        }
        else if (mode == 2)
            flag = 0;
        else if (mode == 3)
        {
            flag = !flag;
            if (flag)
                Activate();
        }
        return;
    // An earlier named input that is still off turns the use away, whatever its mode, before a
    // flag changes. With a, b and c, a use by b while a is off leaves b as it was.
    case CONDITION_ALL_IN_ORDER:
        for (int i = 0; i < index; ++i)
            if (m_condition[i].input && *m_condition[i].input && !m_condition[i].activated)
                return;
        [[fallthrough]];
    case CONDITION_ALL:
    {
        if (mode == 1)
            flag = 1;
        else if (mode == 2)
            flag = 0;
        else if (mode == 3)
            flag = !flag;
        // Of three inputs, two on give 2 and nothing happens; the third makes 3 and activates. The
        // flags are not cleared afterwards, so another use with mode 1 finds 3 again and activates
        // again while the count allows.
        int set = 0;
        for (const tConditionInput& record : m_condition)
            set += record.activated ? 1 : 0;
        if (set == m_nInputs)
            Activate();
        return;
    }
    default:
        return;
    }
    UNGUARD;
}
