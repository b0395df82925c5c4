// Ownership of the result columns' expressions and descriptors.
#include "sql/VTNode/SQLVTProjectItems.h"

#include <memory>

#include "sql/VTSC/SQLVTSCValueExpr.h"

SQLVTProjectItems::~SQLVTProjectItems() {
    for (Entry &entry : items) {
        delete entry.item.expr;
        delete entry.descriptor;
    }
}

int SQLVTProjectItems::Add(const SQLVTProjectItem &item, const SQLColumnDescriptor &descriptor) {
    // Should the array fail to grow, neither the copy nor the expression has been taken.
    auto copy = std::make_unique<SQLColumnDescriptor>(descriptor);
    items.push_back(Entry{item, copy.get()});
    copy.release();
    return NrItems();
}
