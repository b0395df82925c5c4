// Fixed-capacity stack of pointers; the Del variant deletes what is left in it.
#pragma once

#include <vector>

#include "sql/Templates/Instances/ContainerExceptions.h"

// Keeps elements in a vector allocated at full size up front, with top as both the count and the
// next free index. Push and Pop throw at the limits before changing anything. In DelStack a popped
// pointer passes to the caller, and the destructor deletes those still inside.
template <class T>
class Stack {
public:
    explicit Stack(int capacityLimit) : capacity(capacityLimit), items(capacityLimit) {}
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;
    virtual ~Stack() = default;

    void Push(const T &element) {
        if (top == capacity) throw StackExOverflow();
        items[top++] = element;
    }
    T Pop() {
        if (top == 0) throw StackExUnderflow();
        return items[--top];
    }
    T &Top() {
        if (top == 0) throw StackExUnderflow();
        return items[top - 1];
    }
    int NrElements() const { return top; }

private:
    int capacity;
    int top = 0;
    std::vector<T> items;
};

// A stack of owned pointers.
template <class T>
class DelStack : public Stack<T *> {
public:
    using Stack<T *>::Stack;
    ~DelStack() override {
        while (this->NrElements() > 0) delete this->Pop();
    }
};
