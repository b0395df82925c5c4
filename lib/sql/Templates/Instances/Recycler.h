// Keyed pool of owned objects with an age list: a full pool destroys its oldest entry
// to make room, so objects idle longest are evicted first.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/Templates/Instances/HashSlots.h"
#include "sql/include/SQLBasicTypes.h"

// Keeps a bounded pool of key and value pairs that it owns. Each node sits in two lists at once:
// the circular chain of its hash slot, which Extract searches, and an age list from newest to
// oldest, which Insert uses to pick the entry to destroy. Extract takes a value out of the pool
// and a later Insert puts it back as the newest, so age counts from the last insertion. Eviction,
// extraction and destruction share unlink, which keeps both lists and size in step.
template <class K, class V, class KeyDeleter = std::default_delete<K>>
class Recycler {
public:
    using HashFunction = unsigned (*)(const K &);
    using CompareFunction = Bool (*)(const K &, const K &);

    Recycler(int capacityLimit, HashFunction hashFunction, CompareFunction compareFunction)
        : slotCount(numHashSlots(capacityLimit)),
          slots(slotCount),
          capacity(capacityLimit),
          compare(compareFunction),
          hash(hashFunction) {
        // A sentinel linked to itself is an empty chain, so linking and unlinking need no null
        // tests. The links hold addresses of vector elements, so slots must not be resized
        // afterwards.
        for (auto &sentinel : slots) sentinel.chainNext = sentinel.chainPrev = &sentinel;
    }
    Recycler(const Recycler &) = delete;
    Recycler &operator=(const Recycler &) = delete;

    ~Recycler() {
        while (oldest) {
            Node *node = oldest;
            unlink(node);
            destroyEntry(node);
            delete node;
        }
    }

    // Takes ownership of key and value; an entry that cannot get a node is dropped.
    void Insert(K *key, V *value) {
        Node *node;
        if (size == capacity && oldest) {
            // The evicted node is reused, so this path allocates nothing. With capacity 2 and A
            // inserted before B, inserting C destroys A and leaves B as the oldest.
            node = oldest;
            unlink(node);
            destroyEntry(node);
        } else {
            node = new (std::nothrow) Node;
            if (!node) {
                KeyDeleter()(key);
                delete value;
                return;
            }
        }
        node->key = key;
        node->value = value;
        node->slot = hashSlotOf(hash(*key), slotCount);
        Node &sentinel = slots[node->slot];
        // Linking at the head makes Extract meet the newest of equal keys first; equal keys are
        // kept as separate entries.
        node->chainNext = sentinel.chainNext;
        node->chainPrev = &sentinel;
        sentinel.chainNext->chainPrev = node;
        sentinel.chainNext = node;
        node->older = newest;
        node->newer = nullptr;
        if (newest)
            newest->newer = node;
        else
            oldest = node;
        newest = node;
        ++size;
    }

    // Removes the entry, deletes its key and hands its value to the caller.
    V *Extract(const K &key) {
        ++lookups;
        Node &sentinel = slots[hashSlotOf(hash(key), slotCount)];
        for (Node *node = sentinel.chainNext; node != &sentinel; node = node->chainNext) {
            if (compare(*node->key, key)) {
                ++hits;
                unlink(node);
                V *value = node->value;
                KeyDeleter()(node->key);
                delete node;
                return value;
            }
        }
        throw RecyclerExNotExists();
    }

    int Size() const { return size; }
    int SlotCount() const { return slotCount; }
    double Efficiency() const { return lookups == 0 ? 0.0 : static_cast<double>(hits) / lookups; }

private:
    struct Node {
        K *key = nullptr;
        V *value = nullptr;
        Node *chainPrev = nullptr;
        Node *chainNext = nullptr;
        Node *newer = nullptr;
        Node *older = nullptr;
        unsigned slot = 0;
    };

    // Frees nothing. A null neighbour in the age list means the node was an end of it, so newest
    // or oldest moves instead.
    void unlink(Node *node) {
        node->chainPrev->chainNext = node->chainNext;
        node->chainNext->chainPrev = node->chainPrev;
        if (node->newer)
            node->newer->older = node->older;
        else
            newest = node->older;
        if (node->older)
            node->older->newer = node->newer;
        else
            oldest = node->newer;
        --size;
    }
    static void destroyEntry(Node *node) {
        KeyDeleter()(node->key);
        delete node->value;
    }

    // Must stay declared before slots: members are initialised in declaration order, and slots is
    // sized from it.
    int slotCount;
    std::vector<Node> slots;
    int capacity;
    int size = 0;
    Node *newest = nullptr;
    Node *oldest = nullptr;
    CompareFunction compare;
    HashFunction hash;
    int lookups = 0;
    int hits = 0;
};
