// Chained hash table with a fixed prime slot count; inserting never replaces an
// equal key, and Lookup finds the newest of equal keys.
#pragma once

#include <vector>

#include "sql/Common/SQLCrc.h"
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/Templates/Instances/HashSlots.h"
#include "sql/include/SQLBasicTypes.h"

// Hash of a key as the bytes it occupies in memory.
template <class K>
unsigned defaultKeyHash(const K &key) {
    return calc_crc(0, reinterpret_cast<const unsigned char *>(&key), sizeof key);
}

template <class K>
Bool defaultKeyCompare(const K &a, const K &b) {
    return a == b;
}

template <class K, class V>
class Hash {
public:
    using HashFunction = unsigned (*)(const K &);
    using CompareFunction = Bool (*)(const K &, const K &);

    explicit Hash(int slotRequest, HashFunction hashFunction = defaultKeyHash<K>,
                  CompareFunction compareFunction = defaultKeyCompare<K>)
        : slots(numHashSlots(slotRequest), nullptr),
          slotCount(static_cast<int>(slots.size())),
          compare(compareFunction),
          hash(hashFunction) {}
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;

    ~Hash() {
        for (Node *head : slots) {
            while (head) {
                Node *next = head->next;
                delete head;
                head = next;
            }
        }
    }

    void Insert(const K &key, const V &value) {
        Node *&head = slots[slotOf(key)];
        head = new Node{key, value, head};
    }

    V &Lookup(const K &key) {
        ++lookups;
        for (Node *node = slots[slotOf(key)]; node; node = node->next) {
            if (compare(node->key, key)) {
                ++hits;
                return node->value;
            }
        }
        throw HashExNotExists();
    }

    void Delete(const K &key) {
        ++lookups;
        const unsigned slot = slotOf(key);
        Node *before = nullptr;
        for (Node **link = &slots[slot]; *link; before = *link, link = &(*link)->next) {
            if (compare((*link)->key, key)) {
                ++hits;
                Node *node = *link;
                *link = node->next;
                // A walk standing on the node goes on with its successor at the next Next.
                if (current == node) {
                    current = before;
                    if (!before) currentSlot = static_cast<int>(slot) - 1;
                }
                delete node;
                return;
            }
        }
        throw HashExNotExists();
    }

    // Iteration slot by slot from slot 0, newest node first within a slot.
    Bool First() {
        currentSlot = -1;
        current = nullptr;
        return advanceToNextSlot();
    }

    Bool Next() {
        if (current && current->next) {
            current = current->next;
            return true;
        }
        return advanceToNextSlot();
    }

    const K &GetCurrentKey() const { return current->key; }
    V &GetCurrentValue() { return current->value; }
    // The name the named instances read the value under.
    V &GetCurrent() { return current->value; }

    int SlotCount() const { return slotCount; }
    double Efficiency() const { return lookups == 0 ? 0.0 : static_cast<double>(hits) / lookups; }

private:
    struct Node {
        K key;
        V value;
        Node *next;
    };

    unsigned slotOf(const K &key) const { return hashSlotOf(hash(key), slotCount); }

    Bool advanceToNextSlot() {
        while (++currentSlot < slotCount) {
            if (slots[currentSlot]) {
                current = slots[currentSlot];
                return true;
            }
        }
        current = nullptr;
        return false;
    }

    std::vector<Node *> slots;
    int slotCount;
    CompareFunction compare;
    HashFunction hash;
    int lookups = 0;
    int hits = 0;
    Node *current = nullptr;
    int currentSlot = -1;
};
