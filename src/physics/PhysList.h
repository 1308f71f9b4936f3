#pragma once
// Object lists: sets of physics objects held as their slots in a manager's object table, never
// as pointers, so a list survives changes of the table. cPhysList is the front that owns one
// implementation: cPhysSmallList (a short unordered array searched linearly) or cPhysLargeList
// (constant-time add, remove and membership through side tables indexed by slot).
//
// Promises: a list holds an index at most once; objects of another manager (or of none) are
// ignored by every operation; removal fills the hole with the last member, so the order is not
// kept; lists grow from the allocator and never shrink. Main thread only.

class cPhysManager;
class cPhysicsObject;

class cPhysBaseList
{
public:
    cPhysBaseList() = default;
    virtual ~cPhysBaseList() = default;
    cPhysBaseList(const cPhysBaseList&) = delete;
    cPhysBaseList& operator=(const cPhysBaseList&) = delete;

    virtual void SetPhysManager(cPhysManager*) {}
    virtual void SetTestProperty(int) {}
    virtual void UseSwitch(int) {}
    virtual int NObjectsInList() { return 0; }
    virtual int ObjectIndex(int) { return -1; }
    virtual void ResetList();
    virtual void AddObject2List(cPhysicsObject*) {}
    virtual void RemoveObjectFromList(cPhysicsObject*) {}
    virtual int IsInList(cPhysicsObject*) { return 0; }

    int* m_list = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_managerId = -1;
    cPhysManager* m_manager = nullptr;

protected:
    // The object's slot when it belongs to this list's manager, else -1.
    int IndexOf(cPhysicsObject* object) const;
};

class cPhysSmallList : public cPhysBaseList
{
public:
    explicit cPhysSmallList(int capacity = 64);
    ~cPhysSmallList() override;

    void SetPhysManager(cPhysManager* manager) override;
    int NObjectsInList() override;
    int ObjectIndex(int position) override;
    void ResetList() override;
    void AddObject2List(cPhysicsObject* object) override;
    void RemoveObjectFromList(cPhysicsObject* object) override;
    int IsInList(cPhysicsObject* object) override;

    virtual void Destroy();
    virtual void Init();
    virtual void ResetLists();

private:
    void ReallocList(int n);
};

class cPhysLargeList : public cPhysBaseList
{
public:
    explicit cPhysLargeList(int capacity = 64);
    ~cPhysLargeList() override;

    void SetPhysManager(cPhysManager* manager) override;
    void SetTestProperty(int kind) override;
    void UseSwitch(int value) override;
    int NObjectsInList() override;
    int ObjectIndex(int position) override;
    void ResetList() override;
    void AddObject2List(cPhysicsObject* object) override;
    void RemoveObjectFromList(cPhysicsObject* object) override;
    // 0 for an index at or beyond the side tables, which are not grown by the question.
    int IsInList(cPhysicsObject* object) override;

    // Registers, at the object's slot, the flag that the property kind selects (1 the body's
    // m_active, 2 the facade's first word, 3 the body's m_index, 4 m_hasColModel,
    // 5 m_hasGeomObject, 6 the body's m_isPlayer).
    virtual void SetTestProperty(cPhysicsObject* object);
    virtual void Init();
    virtual void ResetLists();
    virtual int HasProperty(int index);
    virtual void SwitchObjectsInList(cPhysicsObject* a, cPhysicsObject* b);
    virtual void SwitchObjectsInList1(int a, int b);
    virtual void Destroy();

    int* m_position = nullptr;
    int* m_inList = nullptr;
    int m_testProperty = 0;
    int m_useSwitch = 0;
    int m_propertyKind = 0;
    const int** m_property = nullptr;

private:
    void ReallocList(int n);
};

class cPhysList
{
public:
    // A large list of capacity 64.
    cPhysList();
    // A capacity below 1 becomes 64; kind 0 a small list, any other a large one.
    cPhysList(int capacity, int kind);
    virtual ~cPhysList();
    cPhysList(const cPhysList&) = delete;
    cPhysList& operator=(const cPhysList&) = delete;

    virtual void SetPhysManager(cPhysManager* manager);
    virtual void SetTestProperty(int kind);
    virtual void UseSwitch(int value);
    virtual int NObjectsInList();
    // The slot at a place; places run from 0 to NObjectsInList() - 1 and are not checked.
    virtual int ObjectIndex(int position);
    virtual void ResetList();
    virtual void AddObject2List(cPhysicsObject* object);
    virtual void RemoveObjectFromList(cPhysicsObject* object);
    virtual int IsInList(cPhysicsObject* object);
    virtual void Destroy();

    cPhysBaseList* m_impl;
};
