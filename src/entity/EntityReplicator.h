#pragma once
// cEntityReplicator: the static descriptor of one entity class, and the global class registry.
//
// Every game class has one replicator. Registration appends it to the registry; its position
// there is its class id, which the network protocol sends, so the ids must be the same in every
// process of one build. They therefore come from explicit, ordered lists run at start-up, never
// from the order of static initialisers: each layer that defines classes (fx, objects) holds its
// own table and hands it over with RegisterEntityClassTable; the program names, once at start, the
// function that registers them all (SetEntityClassRegistration), which RegisterEntityClasses runs.
// The registry itself names no concrete class. Nothing
// renumbers or removes a class afterwards; replicators and the registry live for the whole
// process. Registration runs on the start-up thread; afterwards the registry is only read.

#include <cstdint>

class cObjEntity;

typedef cObjEntity* (*tEntityFactory)();

class cEntityReplicator
{
public:
    // A new entity of the class, or null when the class has no factory.
    cObjEntity* CreateObject() const;

    const char* m_className;     // the class's type name, "cObjEntity"
    int32_t m_objectSize;        // bytes of one object
    const char* m_scriptName;    // the name in level scripts, saved games and messages
    int32_t m_classId;           // index in the registry; -1 while unregistered
    cEntityReplicator* m_parent; // the base class's replicator; null for cObjEntity
    tEntityFactory m_factory;    // null for cObjEntity
    int32_t m_flags;             // editor kind: 4 brush classes, 2 point classes, 1 the rest
    uint32_t m_editorColor;      // 0xRRGGBB
    const char* m_description;   // one line for the editor
    const char* m_editorKeys;    // comma-separated key names the editor shows
};

// One line of the ordered class list: the class's replicator, its parent's replicator (the base
// replicator for classes derived directly from cObjEntity) and its factory.
struct tEntityClassEntry
{
    cEntityReplicator* m_replicator;
    cEntityReplicator* m_parent;
    tEntityFactory m_factory;
};

// Registers one class: the registry gives the id, which is stored in the replicator with the
// parent and the factory. A replicator that is already registered is an error.
int RegisterEntityClass(cEntityReplicator* replicator, cEntityReplicator* parent,
                        tEntityFactory factory);

// Registers each line of a class table (ended by an empty line) in its order.
void RegisterEntityClassTable(const tEntityClassEntry* table);

// The function that registers the game's classes in their fixed order (each layer's table, lowest
// first), set once by the program at start-up; null leaves the registry to the classes registered
// one by one.
void SetEntityClassRegistration(void (*registerClasses)());

// Runs the registration set at start-up; it registers once, later calls do nothing. Called at
// start-up and by every entity manager made, before the first entity is made.
void RegisterEntityClasses();

// The number of registered classes.
int GetEntityClassCount();
