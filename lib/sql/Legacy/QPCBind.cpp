// Values bound to the parameters of an engine statement in the caller's buffer types.
#include "sql/Legacy/QPCBind.h"

#include <cstring>

#include "dbc/dbc_sql.h"
#include "sql/Exception/SQLException.h"

namespace qpc {

int bindValue(QPCStatement *handle, int n, int type, int length, const void *value, Bool allowRaw,
              const char *unsupported) {
    SQLStatement *statement = handle->statement;
    const auto *bytes = static_cast<const unsigned char *>(value);
    // A negative length counts as 0, so it cannot turn into a huge unsigned size.
    const unsigned size = length < 0 ? 0 : static_cast<unsigned>(length);
    switch (type) {
        case SQL_BIND_INTEGER: {
            int v;
            // Copied bytewise, so the caller's buffer need not be aligned for the type.
            std::memcpy(&v, value, sizeof v);
            return statement->BindInteger(n, v);
        }
        case SQL_BIND_DOUBLE: {
            double v;
            std::memcpy(&v, value, sizeof v);
            return statement->BindReal(n, v);
        }
        case SQL_BIND_STRING:
            // A RAW parameter takes all size bytes, including any NUL among them.
            if (handle->parameters[n].type == JSQL_RAW) return statement->BindRaw(n, bytes, size);
            // With length 10, "abc" and a NUL bind 3 bytes; four characters without a NUL and
            // length 4 bind all 4.
            return statement->BindString(n, bytes,
                                         static_cast<unsigned>(strnlen(static_cast<const char *>(value), size)));
        case SQL_BIND_RAW:
            if (allowRaw) return statement->BindRaw(n, bytes, size);
            // Raw bytes that are not allowed end in the same error as an unknown type.
            break;
        default:
            break;
    }
    throw SQLException("HYL01", 301, SQLString(unsupported));
}

}  // namespace qpc
