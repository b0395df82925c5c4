// Lookups in the operator table.
#include "qp_oper.h"
#include "qp_trace.h"

namespace {

// The entry of a code; a code outside the table reads entry 0, which never carries a code.
const QpOperEntry &entry(int code) {
    const QpOperEntry &e = qp_oper[code >= 0 && code < QP_OPER_CODES ? code : 0];
    if (e.code != code) QP_ILLEGAL_CONDITION();
    return e;
}

}  // namespace

const char *oper_name(int code) { return entry(code).name; }

int oper_flags(int code) { return entry(code).flags; }

const char *qp_oper_trace_name(int code) {
    const char *name = code > 0 && code < QP_OPER_CODES ? qp_oper[code].name : nullptr;
    return name != nullptr ? name : "";
}

int qp_where_oper(int code) { return (oper_flags(code) & QPF_WHERE) != 0; }

int qp_having_oper(int code) { return (oper_flags(code) & QPF_HAVING) != 0; }
