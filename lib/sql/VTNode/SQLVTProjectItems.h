// The result columns of a resolved select list: what each one is made of and its descriptor.
#pragma once

#include <vector>

#include "sql/Type/SQLColumnDescriptor.h"

class SQLVTSCValueExpr;

enum SQLVTProjectItemKind : int { SQL_PI_VALUE_EXPR = 0, SQL_PI_COLUMN = 1 };

// One result column: an expression evaluated per row, or a column of the child passed
// through by its number (the execution tree looks its descriptor up).
struct SQLVTProjectItem {
    static SQLVTProjectItem ValueExpr(SQLVTSCValueExpr *expr) { return {SQL_PI_VALUE_EXPR, -1, expr}; }
    static SQLVTProjectItem Column(int column) { return {SQL_PI_COLUMN, column, nullptr}; }

    SQLVTProjectItemKind kind;
    int column;              // the child's column (SQL_PI_COLUMN)
    SQLVTSCValueExpr *expr;  // SQL_PI_VALUE_EXPR
};

class SQLVTProjectItems {
public:
    SQLVTProjectItems() = default;
    SQLVTProjectItems(const SQLVTProjectItems &) = delete;
    SQLVTProjectItems &operator=(const SQLVTProjectItems &) = delete;
    ~SQLVTProjectItems();

    // Takes the item's expression; copies descriptor. Returns the new number of items.
    int Add(const SQLVTProjectItem &item, const SQLColumnDescriptor &descriptor);
    int NrItems() const { return static_cast<int>(items.size()); }
    const SQLColumnDescriptor &GetDescriptor(int i) const { return *items[i].descriptor; }
    const SQLVTProjectItem &GetItem(int i) const { return items[i].item; }
    // Stores what takes value-expression item i's expression's place.
    void SetValueExpr(int i, SQLVTSCValueExpr *expr) { items[i].item.expr = expr; }

private:
    struct Entry {
        SQLVTProjectItem item;
        SQLColumnDescriptor *descriptor;
    };
    std::vector<Entry> items;
};
