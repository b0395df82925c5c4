// The caller's callbacks: each starts at a default that traces and fails where a result
// is needed.
#include <cstdio>

#include "classic_sql.h"
#include "qp_trace.h"

namespace {

// The null result is what stops an execution when no callback is installed: automatic_bind and
// create_select_variables both treat it as failure and report the variable by name.
void *crt_extvar(const char *, int *, void *, int *, MalId) {
    fprintf(stderr, "Function SQL_CRT_EXTVAR not defined\n");
    return nullptr;
}
int get_extvar(void *, void *, int *, int *) {
    fprintf(stderr, "Function SQL_GET_EXTVAR not defined\n");
    return -1;
}
void put_extvar(void *, const void *, int, int, const void *) {
    fprintf(stderr, "Function SQL_PUT_EXTVAR not defined\n");
}
void where_used(const char *, int) { fprintf(stderr, "Function SQL_WHERE_USED not defined\n"); }
// Unlike its neighbours this default prints nothing, since 0 is a usable answer.
int star_expansion() { return 0; }
int for_update() {
    fprintf(stderr, "Function SQL_FOR_UPDATE not defined\n");
    return 0;
}

// The slots have different signatures, so both directions need a cast, and a function must really
// have the signature of its slot. A null is stored as given and does not bring the default back;
// for that, pass in the pointer an earlier swap returned.
template <typename Fn>
QpcFunc swap(Fn &slot, QpcFunc function) {
    QpcFunc previous = reinterpret_cast<QpcFunc>(slot);
    slot = reinterpret_cast<Fn>(function);
    return previous;
}

}  // namespace

// The initialisers go by position, so their order has to follow the members of QpcCallbacks.
QpcCallbacks qpc_callbacks = {crt_extvar, get_extvar, put_extvar, where_used, star_expansion, for_update};

QpcFunc classic_sql_init_func(int code, QpcFunc function) {
    switch (code) {
        // The error callback is not a member of qpc_callbacks, so it goes through its own setter
        // instead of swap.
        case SQL_FUNC_ERROR:
            return reinterpret_cast<QpcFunc>(qpc_set_error_callback(reinterpret_cast<QpcErrorFn>(function)));
        case SQL_STAR_EXPANSION:
            return swap(qpc_callbacks.star_expansion, function);
        case SQL_CRT_EXTVAR:
            return swap(qpc_callbacks.create_extvar, function);
        case SQL_GET_EXTVAR:
            return swap(qpc_callbacks.get_extvar, function);
        case SQL_PUT_EXTVAR:
            return swap(qpc_callbacks.put_extvar, function);
        case SQL_WHERE_USED:
            return swap(qpc_callbacks.where_used, function);
        case SQL_FOR_UPDATE:
            return swap(qpc_callbacks.for_update, function);
        default:
            qpdump(0, "Unknown function code %d in classic_sql_init_func\n", code);
            return nullptr;
    }
}
