// The result columns of a resolved select list: each one's expression and its descriptor.
#pragma once

#include <vector>

#include "sql/Type/SQLColumnDescriptor.h"

class SQLVTSCValueExpr;

class SQLVTProjectItems {
public:
    SQLVTProjectItems() = default;
    SQLVTProjectItems(const SQLVTProjectItems &) = delete;
    SQLVTProjectItems &operator=(const SQLVTProjectItems &) = delete;
    ~SQLVTProjectItems();

    // Takes expr; copies descriptor. Returns the new number of items.
    int Add(SQLVTSCValueExpr *expr, const SQLColumnDescriptor &descriptor);
    int NrItems() const { return static_cast<int>(items.size()); }
    const SQLColumnDescriptor &GetDescriptor(int i) const { return *items[i].descriptor; }
    SQLVTSCValueExpr *GetValueExpr(int i) const { return items[i].expr; }
    // Stores what takes item i's expression's place.
    void SetValueExpr(int i, SQLVTSCValueExpr *expr) { items[i].expr = expr; }

private:
    struct Item {
        SQLVTSCValueExpr *expr;
        SQLColumnDescriptor *descriptor;
    };
    std::vector<Item> items;
};
