// The result columns of a handle: the value stores taken after every execute and retry, and
// one row handed to the put callback in row-buffer form.
#pragma once

#include "sql/Legacy/QPCStatement.h"

namespace qpc {

void takeResultStores(QPCStatement *handle);
// Every result column, then every select-star table, to the put callback. A conversion that
// fails raises SQLException (the columns already converted have been handed on).
void deliverRow(QPCStatement *handle);

}  // namespace qpc
