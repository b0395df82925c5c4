// Ownership of the result columns' expressions and descriptors.
#include "sql/VTNode/SQLVTProjectItems.h"

#include "sql/VTSC/SQLVTSCValueExpr.h"

SQLVTProjectItems::~SQLVTProjectItems() {
    for (Item &item : items) {
        delete item.expr;
        delete item.descriptor;
    }
}

int SQLVTProjectItems::Add(SQLVTSCValueExpr *expr, const SQLColumnDescriptor &descriptor) {
    items.reserve(items.size() + 1);
    items.push_back(Item{expr, new SQLColumnDescriptor(descriptor)});
    return NrItems();
}
