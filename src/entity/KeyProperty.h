#pragma once
// cKeyProperty and its nine kinds: the descriptors of the map keys an entity class accepts.
//
// A descriptor turns a key's value text from a level into a typed value (Read), and writes the
// key's declaration line into the class-definition script "ai.lua" (Save). Descriptors are static
// objects that live from program start to exit; the choice and flags kinds own their item lists.
// Numbers are read and printed the same way whatever the process locale is. A value text that
// does not hold the numbers its kind needs is logged and gives the key's declared default, so a
// damaged level never stops in the middle of its load. All GetPropertyData results share one
// text, valid until the next call of any kind. Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One item of a choice or flags key: a label and its value (a bit for flags keys).
struct tItemListElement
{
    const char* m_label;
    int32_t m_value;
    tItemListElement* m_next;
};

// A new item record; lists are built by nesting calls, the first item outermost.
tItemListElement* NewItemListElement(int value, const char* label, tItemListElement* next);

class cKeyProperty
{
public:
    cKeyProperty(const char* name, const char* description);
    virtual ~cKeyProperty() = default;

    cKeyProperty(const cKeyProperty&) = delete;
    cKeyProperty& operator=(const cKeyProperty&) = delete;

    // Writes the key's declaration line; nothing for a null file.
    virtual void Save(FILE* file);
    // The declarator, or "NO_PROPERTY_TYPE" when there is none.
    virtual const char* GetPropertyType();
    // The default as script text; null in the base.
    virtual const char* GetPropertyData();

    const char* m_name;
    const char* m_description;
    int32_t m_reserved;
    const char* m_declarator;

protected:
    // Logs a value text that does not parse; the caller then returns its default.
    void ReportBadValue(const char* value) const;
    // The one number of a single-number key: 0 for null or empty, else the leading number as
    // scan reads it, or (logged) defaultValue when none stands there.
    template <class T>
    T ReadNumber(const char* value, T defaultValue, int (*scan)(const char**, T*)) const;
};

class cKeyIntProperty : public cKeyProperty
{
public:
    cKeyIntProperty(const char* name, const char* description, int defaultValue);
    const char* GetPropertyData() override;
    // Null or empty gives 0; else the leading integer.
    int Read(const char* value) const;

    int32_t m_default;
};

class cKeyFloatProperty : public cKeyProperty
{
public:
    cKeyFloatProperty(const char* name, const char* description, float defaultValue);
    const char* GetPropertyData() override;
    // Null or empty gives 0; else the leading number.
    float Read(const char* value) const;

    float m_default;
};

class cKeyVectorProperty : public cKeyProperty
{
public:
    cKeyVectorProperty(const char* name, const char* description, float x, float y, float z);
    const char* GetPropertyData() override;
    // Null or empty gives (0, 0, 0); else three numbers separated by white space.
    cVector3 Read(const char* value) const;

    float m_x, m_y, m_z;
};

class cKeyDirectionProperty : public cKeyVectorProperty
{
public:
    cKeyDirectionProperty(const char* name, const char* description, float x, float y, float z);
};

class cKeyStringProperty : public cKeyProperty
{
public:
    cKeyStringProperty(const char* name, const char* description, const char* defaultValue);
    const char* GetPropertyData() override;
    // A new copy owned by the caller (checked allocator); null for null.
    char* Read(const char* value) const;

    const char* m_default;
};

class cKeyFileNameProperty : public cKeyStringProperty
{
public:
    cKeyFileNameProperty(const char* name, const char* description, const char* defaultValue);
};

class cKeyChoiceProperty : public cKeyProperty
{
public:
    cKeyChoiceProperty(const char* name, const char* description, int defaultValue,
                       tItemListElement* items);
    ~cKeyChoiceProperty() override;
    const char* GetPropertyData() override;
    // As an integer key.
    int Read(const char* value) const;

    int32_t m_default;
    tItemListElement* m_items; // owned
};

class cKeyFlagsProperty : public cKeyChoiceProperty
{
public:
    cKeyFlagsProperty(const char* name, const char* description, int defaultValue,
                      tItemListElement* items);
};

class cKeyColorProperty : public cKeyProperty
{
public:
    cKeyColorProperty(const char* name, const char* description, uint32_t defaultValue);
    const char* GetPropertyData() override;
    // Null or empty gives 0; else alpha, red, green and blue, each keeping its low eight bits.
    uint32_t Read(const char* value) const;

    uint32_t m_default; // 0xAARRGGBB
};

// The key descriptors of one class in registration order: a count and an array grown by one
// place per key. The list does not own the descriptors.
class cKeyList
{
public:
    cKeyList() = default;
    ~cKeyList();
    cKeyList(const cKeyList&) = delete;
    cKeyList& operator=(const cKeyList&) = delete;

    // Appends a descriptor; returns its position.
    int Add(cKeyProperty* key);
    int Count() const { return m_count; }
    cKeyProperty* Get(int index) const { return m_keys[index]; }
    // Writes every descriptor's declaration line in order.
    void Save(FILE* file) const;

    int m_count = 0;
    cKeyProperty** m_keys = nullptr;
};

// Locale-independent number text, shared with the class-definition script.
// Like printf's "%.*f" whatever the locale.
void AppendFixed(std::string& out, float value, int decimals);
// Appends text as the inside of a double-quoted Lua string: quotes, backslashes and control
// characters are escaped, so the result always parses. Null appends nothing.
void AppendLuaString(std::string& out, const char* text);
// Readers in the manner of sscanf's "%d" and "%f" in the "C" locale: skip leading white space,
// read one number, advance the cursor past it. 0 when no number stands there.
int ScanInt(const char** cursor, int* out);
int ScanFloat(const char** cursor, float* out);
