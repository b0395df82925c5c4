// The object stack of a parse: every object no other object owns yet, in creation order.
#pragma once

#include <memory>

#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/VTNode/SQLVTObject.h"

class pSQLVTObjectStack {
public:
    // A stack of at most capacity entries; it never grows.
    explicit pSQLVTObjectStack(int capacity) : capacity(capacity), items(new SQLVTObject *[capacity]) {}
    pSQLVTObjectStack(const pSQLVTObjectStack &) = delete;
    pSQLVTObjectStack &operator=(const pSQLVTObjectStack &) = delete;
    virtual ~pSQLVTObjectStack() = default;

    // Throws StackExOverflow when full.
    void Push(SQLVTObject *object) {
        if (count == capacity) throw StackExOverflow();
        items[count++] = object;
    }
    // Both throw StackExUnderflow when empty.
    SQLVTObject *Pop() {
        if (count == 0) throw StackExUnderflow();
        return items[--count];
    }
    SQLVTObject *Top() const {
        if (count == 0) throw StackExUnderflow();
        return items[count - 1];
    }
    int NrElements() const { return count; }
    // Entry access for builders that restructure their parts in place; index < NrElements().
    SQLVTObject *Get(int index) const { return items[index]; }
    void Set(int index, SQLVTObject *object) { items[index] = object; }

private:
    int capacity;
    int count = 0;
    std::unique_ptr<SQLVTObject *[]> items;
};

// Deletes what is still on it (top first, null entries skipped) when it goes.
class pSQLVTObjectDelStack : public pSQLVTObjectStack {
public:
    using pSQLVTObjectStack::pSQLVTObjectStack;
    ~pSQLVTObjectDelStack() override {
        while (NrElements() > 0) delete Pop();
    }
};
