// Host variables of a handle, shared by every reference to the same name.
#include "qpc_hostvars.h"

#include <cstring>

#include "qp_oper.h"
#include "qpc_operands.h"

namespace {

QpcHostvar *new_hostvar(SqlId *handle, const char *name, int type) {
    auto *v = static_cast<QpcHostvar *>(mal_allocater(sizeof(QpcHostvar), MAL_ID | MAL_ZERO, handle->mal_id));
    if (v == nullptr) return nullptr;
    v->name = mal_strsave(name, MAL_ID, handle->mal_id);
    v->type = static_cast<uint8_t>(type);
    return v;
}

}  // namespace

QpcHostvar *add_hostvar(SqlId *handle, const char *name) {
    // References to the same name get the same record, so a value set there is seen by all of
    // them. The comparison is case-sensitive.
    for (QpcHostvar *v = handle->hostvars; v != nullptr; v = v->next)
        if (strcmp(v->name, name) == 0) return v;
    QpcHostvar *v = new_hostvar(handle, name, QPT_UNKNOWN);
    if (v == nullptr) return nullptr;
    // Prepending makes the list run from the newest name to the oldest.
    v->next = handle->hostvars;
    handle->hostvars = v;
    return v;
}

QpcHostvar *pseudo_hostvar(SqlId *handle, int timestamp) {
    // The slot is a reference to the handle's own pointer, so the assignment below stores the new
    // record there and later calls find it.
    QpcHostvar *&slot = timestamp ? handle->current_timestamp : handle->current_date;
    if (slot == nullptr) {
        slot = new_hostvar(handle, "", QPT_NUMBER);
        if (slot != nullptr) slot->value.kind = QP_LONG;
    }
    return slot;
}

// The first character, the colon, is skipped: ":abc" looks up "abc".
QpOperand *hostvar_operand(const char *token_text) {
    return make_pointer_operand(QPC_HOSTVAR, add_hostvar(Qpc_top, token_text + 1));
}
