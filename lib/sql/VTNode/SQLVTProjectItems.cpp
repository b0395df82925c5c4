// Ownership of the result columns' expressions and descriptors.
#include "sql/VTNode/SQLVTProjectItems.h"

#include <memory>

#include "sql/VTSC/SQLVTSCValueExpr.h"

SQLVTProjectItems::~SQLVTProjectItems() {
    for (Item &item : items) {
        delete item.expr;
        delete item.descriptor;
    }
}

int SQLVTProjectItems::Add(SQLVTSCValueExpr *expr, const SQLColumnDescriptor &descriptor) {
    // Should the array fail to grow, neither the copy nor expr has been taken.
    auto copy = std::make_unique<SQLColumnDescriptor>(descriptor);
    items.push_back(Item{expr, copy.get()});
    copy.release();
    return NrItems();
}
