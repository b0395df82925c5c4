// Doubly linked list with a built-in cursor; DeleteCurrent unlinks the node under the
// cursor but keeps it readable until the cursor moves, so one walk can filter the list.
#pragma once

#include "sql/include/SQLBasicTypes.h"

template <class T>
class List {
public:
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    virtual ~List() { Empty(); }

    void Insert(const T &element) {
        Node *node = new Node{element, first, nullptr};
        if (first)
            first->prev = node;
        else
            last = node;
        first = node;
        ++count;
    }

    void Append(const T &element) {
        Node *node = new Node{element, nullptr, last};
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        ++count;
    }

    // Moves every node of other to the end of this one in constant time; other is left empty.
    void Splice(List &other) {
        if (other.first) {
            if (last) {
                last->next = other.first;
                other.first->prev = last;
            } else {
                first = other.first;
            }
            last = other.last;
            count += other.count;
            other.first = other.last = nullptr;
            other.count = 0;
        }
    }

    // Moves every node of a heap-allocated list to the end of this one and deletes that list.
    void Merge(List *other) {
        Splice(*other);
        delete other;
    }

    Bool First() {
        freeDeferred();
        current = first;
        return current != nullptr;
    }

    Bool Next() {
        Node *successor = current->next;
        freeDeferred();
        current = successor;
        return current != nullptr;
    }

    T &GetCurrent() { return current->value; }
    const T &GetCurrent() const { return current->value; }
    void SetCurrent(const T &element) { current->value = element; }

    void DeleteCurrent() {
        if (current->prev)
            current->prev->next = current->next;
        else
            first = current->next;
        if (current->next)
            current->next->prev = current->prev;
        else
            last = current->prev;
        --count;
        deferredFree = 1;
    }

    int NrElements() const { return count; }

    void Empty() {
        freeDeferred();
        while (first) {
            Node *next = first->next;
            delete first;
            first = next;
        }
        last = current = nullptr;
        count = 0;
    }

private:
    struct Node {
        T value;
        Node *next;
        Node *prev;
    };

    // The unlinked node keeps its successor so that Next can continue from it.
    void freeDeferred() {
        if (deferredFree) {
            delete current;
            current = nullptr;
            deferredFree = 0;
        }
    }

    Node *first = nullptr;
    Node *last = nullptr;
    int count = 0;
    Node *current = nullptr;
    int deferredFree = 0;
};
