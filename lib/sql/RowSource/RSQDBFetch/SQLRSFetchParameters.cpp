// The binds of a fetch translated for a library's query processor.
#include "sql/RowSource/RSQDBFetch/SQLRSFetchParameters.h"

#include <climits>
#include <cstring>

#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

constexpr int kValueOutOfRange = 205;

template <class T>
void deleteFrom(List<T *> &list, int keep) {
    // Keeps the first keep records and deletes the rest: with keep 2 and five records, the last
    // three go. Both the record and its list entry are removed, and the loop relies on Next going
    // on to the entry after the deleted one.
    int n = 0;
    for (Bool more = list.First(); more;) {
        if (n++ < keep) {
            more = list.Next();
            continue;
        }
        delete list.GetCurrent();
        list.DeleteCurrent();
        more = list.Next();
    }
}

int32_t fitting32(int64_t v) {
    // Both ends of the range are accepted: 2147483647 passes and 2147483648 raises the error
    // instead of being cut to 32 bits.
    if (v < INT32_MIN || v > INT32_MAX) throw SQLExKFXError(kValueOutOfRange);
    return static_cast<int32_t>(v);
}

// Writes one value into a bind's value operand; a NULL value leaves kind QP_NULL_VALUE
// with the buffer the operand owns.
void bindValue(_qps_bind *bind, const SQLValueStore *store) {
    _qp_operand *value = bind->value;
    if (!store || store->IsNull()) {
        value->kind = QP_NULL_VALUE;
        // The union may still hold a number from an earlier execution, so it is cleared unless it
        // points to an owned buffer. That pointer must survive, because the next non-NULL value is
        // written through it.
        if (!(value->flags & (QPSO_DOUBLE | QPSO_BUFFER))) value->value.ptr = nullptr;
        return;
    }
    switch (store->type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            value->kind = QP_LONG;
            value->value.lng = store->value.i;
            return;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            value->kind = QP_LONG;
            value->value.lng = fitting32(store->value.l);
            return;
        case JSQL_REAL:
            // The flag is tested and not the kind, since the kind may be QP_NULL_VALUE from the
            // previous execution while the buffer is still there.
            if (!(value->flags & QPSO_DOUBLE)) throw SQLExKFXError(kValueOutOfRange);
            value->kind = QP_DOUBLE;
            static_cast<_qp_double_rec *>(value->value.ptr)->value = store->value.r;
            return;
        case JSQL_STRING:
        case JSQL_RAW: {
            const unsigned length = store->Length();
            // The buffer is one byte larger than bind->length, so a value of exactly that length
            // fits: with length 10 the terminator goes to index 10 of 11 bytes. The test comes
            // before any change, so a refused value leaves the operand as it was.
            if (!(value->flags & QPSO_BUFFER) || length > bind->length) throw SQLExKFXError(kValueOutOfRange);
            value->kind = QP_STRING;
            std::memcpy(value->value.ptr, store->Bytes(), length);
            static_cast<char *>(value->value.ptr)[length] = '\0';
            return;
        }
        default:
            throw SQLExKFXError(kValueOutOfRange);
    }
}

}  // namespace

// A mark of zeros keeps nothing, so the destructor shares the ownership rules of Restore.
SQLRSFetchParameters::~SQLRSFetchParameters() { Restore(Mark{0, 0, 0, 0}); }

void SQLRSFetchParameters::AddParamQPSBindPair(const SQLParameter *parameter, _qps_bind *bind) {
    params.Append(new SQLParam2QPSBind{parameter, bind, bind->value});
}

void SQLRSFetchParameters::AddOuterCref(int level, int column, _qps_bind *bind) {
    outers.Append(new SQLOuterCRef2QPSBind{level, column, bind, bind->value});
}

void SQLRSFetchParameters::AddSubstrParams2QPSBinds(const RefPtr<SQLRSSCValueExpr> &string,
                                                    const RefPtr<SQLRSSCValueExpr> &start,
                                                    const RefPtr<SQLRSSCValueExpr> &length, _qp_operand *startBind,
                                                    _qp_operand *lengthBind) {
    substrs.Append(new SQLSubstrParams2QPSBinds{string, start, length, startBind, lengthBind});
}

void SQLRSFetchParameters::Prepare(SQLRSPrepareContext *context) {
    SQLRSColumnRefScope *scope = context->Scope();
    for (Bool more = outers.First(); more; more = outers.Next()) {
        SQLOuterCRef2QPSBind *o = outers.GetCurrent();
        // The address is looked up once and read again at every Bind. Until this has run the store
        // is null, and bindValue would bind NULL.
        o->store = scope->GetValueStoreAddr(o->level, o->column);
    }
    for (Bool more = substrs.First(); more; more = substrs.Next()) {
        SQLSubstrParams2QPSBinds *s = substrs.GetCurrent();
        s->startStore = s->start->Prepare(context);
        // A substring without a length keeps a null store, which is how Bind knows to leave
        // lengthBind untouched.
        s->lengthStore = RefPtrIsNull(s->length) ? nullptr : s->length->Prepare(context);
    }
    int number = 0;
    for (Bool more = tables.First(); more; more = tables.Next(), ++number) {
        _qps_table *table = tables.GetCurrent();
        table->number = number;
        // The number is split into tens and units: table 0 becomes a0 and table 12 becomes b2. The
        // order in which tables were added decides their names.
        table->alias[0] = static_cast<char>('a' + number / 10);
        table->alias[1] = static_cast<char>('0' + number % 10);
        table->alias[2] = '\0';
    }
}

void SQLRSFetchParameters::Bind() {
    for (Bool more = params.First(); more; more = params.Next()) {
        SQLParam2QPSBind *p = params.GetCurrent();
        bindValue(p->bind, p->parameter->GetValueStore());
    }
    for (Bool more = outers.First(); more; more = outers.Next())
        bindValue(outers.GetCurrent()->bind, outers.GetCurrent()->store);
    for (Bool more = substrs.First(); more; more = substrs.Next()) {
        SQLSubstrParams2QPSBinds *s = substrs.GetCurrent();
        // The position is an expression, so it must be evaluated before its store is read;
        // otherwise the bind would get the result of an earlier evaluation.
        s->start->Evaluate();
        bindValue(static_cast<_qps_bind *>(s->startBind->value.ptr), s->startStore);
        if (s->lengthStore) {
            s->length->Evaluate();
            bindValue(static_cast<_qps_bind *>(s->lengthBind->value.ptr), s->lengthStore);
        }
    }
}

Bool SQLRSFetchParameters::IsVariable(int level) {
    // The reference's level is negative and is added to the given one: from level 2, a reference
    // of -1 gives 1 and does not count, while -2 gives 0 and makes the answer true.
    for (Bool more = outers.First(); more; more = outers.Next())
        if (level + outers.GetCurrent()->level < 1) return true;
    return false;
}

SQLRSFetchParameters::Mark SQLRSFetchParameters::Save() const {
    return Mark{params.NrElements(), outers.NrElements(), substrs.NrElements(), tables.NrElements()};
}

// Cuts each list back to its saved length, which is right only if records were just appended since
// Save; taking some from the front in between would shift the count. It is needed after a refused
// translation, whose freed binds would otherwise be written by the next Bind.
void SQLRSFetchParameters::Restore(const Mark &mark) {
    deleteFrom(params, mark.params);
    deleteFrom(outers, mark.outers);
    deleteFrom(substrs, mark.substrs);
    int n = 0;
    for (Bool more = tables.First(); more;) {
        // Only the list entry goes. The table belongs to its query and is released by
        // freeQPsubquery.
        if (n++ >= mark.tables) tables.DeleteCurrent();
        more = tables.Next();
    }
}

// Takes the first record, so repeated calls empty the list in order until null. The record was
// made with new and is now the caller's to delete.
SQLParam2QPSBind *SQLRSFetchParameters::ExtractParamQPSBindPair() {
    if (!params.First()) return nullptr;
    SQLParam2QPSBind *p = params.GetCurrent();
    params.DeleteCurrent();
    return p;
}

_qps_table *SQLRSFetchParameters::ExtractQPSTables() {
    if (!tables.First()) return nullptr;
    _qps_table *t = tables.GetCurrent();
    // No record was allocated for a table, so the caller gets the query's own structure and not
    // something to delete.
    tables.DeleteCurrent();
    return t;
}

void SQLRSFetchParameters::Log() {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SQLRSFetchParameters: " << params.NrElements() << " parameters, " << outers.NrElements()
        << " outer references, " << substrs.NrElements() << " substrings, " << tables.NrElements() << " tables" << endl;
}
