// Growable array with the engine's capacity sequence (initial size, doubling below 10,
// then times 1.3); elements are moved with their move constructors when it grows.
#pragma once

#include <cassert>
#include <new>
#include <utility>

template <class T>
class DynamicArray {
public:
    explicit DynamicArray(int initial) : initialSize(initial) { assert(initial > 0); }
    DynamicArray(const DynamicArray &) = delete;
    DynamicArray &operator=(const DynamicArray &) = delete;
    ~DynamicArray() {
        Shrink(0);
        ::operator delete(data);
    }

    void Insert(const T &element) {
        if (count == capacity) grow();
        new (data + count) T(element);
        ++count;
    }

    // Destroys the elements from the last down to index n.
    void Shrink(int n) {
        while (count > n) data[--count].~T();
    }

    T &operator[](int index) { return data[index]; }
    const T &operator[](int index) const { return data[index]; }
    T &Get(int index) { return data[index]; }
    int NrElements() const { return count; }
    int Capacity() const { return capacity; }

    static int NextCapacity(int capacity, int initialSize) {
        if (capacity <= 0) return initialSize;
        if (capacity < 10) return 2 * capacity;
        return static_cast<int>(capacity * 1.3);
    }

private:
    void grow() {
        const int grown = NextCapacity(capacity, initialSize);
        T *storage = static_cast<T *>(::operator new(sizeof(T) * grown));
        for (int i = 0; i < count; ++i) {
            new (storage + i) T(std::move(data[i]));
            data[i].~T();
        }
        ::operator delete(data);
        data = storage;
        capacity = grown;
    }

    T *data = nullptr;
    int initialSize;
    int capacity = 0;
    int count = 0;
};
