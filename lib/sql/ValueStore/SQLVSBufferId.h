// Address of a row: an offset in a row buffer's file space, or an external row
// (an array of pointers to its value stores).
#pragma once

#include <cstdint>

class SQLValueStore;

class SQLVSBufferId {
public:
    enum Kind : int32_t { Buffered = 0, External = 1 };

    SQLVSBufferId() = default;
    explicit SQLVSBufferId(uint32_t rowOffset) : kind(Buffered) { where.offset = rowOffset; }
    explicit SQLVSBufferId(SQLValueStore **row) : kind(External) { where.external = row; }

    Kind GetKind() const { return kind; }
    uint32_t GetOffset() const { return where.offset; }
    SQLValueStore **GetExternal() const { return where.external; }

    // Orders by kind, then by offset or pointer value.
    static int Compare(const SQLVSBufferId &a, const SQLVSBufferId &b);
    bool operator==(const SQLVSBufferId &other) const { return Compare(*this, other) == 0; }

private:
    Kind kind = Buffered;
    union {
        uint32_t offset;
        SQLValueStore **external;
    } where{};
};
