// Reference-counting pointer whose count lives in a separate block, so any class can be shared.
// A shared text (RefPtr<char>) holds an array made with new[].
#pragma once

#include <type_traits>

#include "sql/include/SQLBasicTypes.h"

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T *object) : block(object ? new Block{1, object} : nullptr) {}
    RefPtr(const RefPtr &other) : block(other.block) {
        if (block) ++block->count;
    }
    RefPtr &operator=(const RefPtr &other) {
        Block *shared = other.block;  // read first: other may be this very pointer
        if (shared) ++shared->count;
        release();
        block = shared;
        return *this;
    }
    RefPtr(RefPtr &&other) noexcept : block(other.block) { other.block = nullptr; }
    RefPtr &operator=(RefPtr &&other) noexcept {
        if (this != &other) {
            release();
            block = other.block;
            other.block = nullptr;
        }
        return *this;
    }
    ~RefPtr() { release(); }

    T *operator->() const { return block->object; }
    T &operator*() const { return *block->object; }
    T *Get() const { return block ? block->object : nullptr; }
    int UseCount() const { return block ? block->count : 0; }
    friend Bool RefPtrIsNull(const RefPtr &p) { return p.block == nullptr; }
    // Every holder now sees object, which has taken over (or is) the old one: the old one
    // is not deleted. Does nothing on an empty pointer.
    void ReplaceShared(T *object) {
        if (block) block->object = object;
    }

private:
    struct Block {
        int count;
        T *object;
    };
    void release() {
        Block *held = block;
        block = nullptr;
        if (held && --held->count == 0) {
            if constexpr (std::is_same_v<T, char>)
                delete[] held->object;
            else
                delete held->object;
            delete held;
        }
    }
    Block *block = nullptr;
};
