// The query-processor forms of the run-time value expressions: constants and parameters as
// bind variables, columns through the scope stack, operators as sub-expressions.
#include <climits>
#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/RSQDBFetch/SQLRSFetchParameters.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCNativeChecks.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"

namespace {

// Second ceiling beside the database's own MaxBindString: fitsBind demands both, so a database
// that allowed 100000 bytes would still be held to 65535 here.
constexpr unsigned kMaxBindLength = 0xFFFF;  // the bind's length is 16 bits
constexpr int kPropertyWordSingleByte = 20;  // 32-bit words into the server-property record
constexpr uint32_t kSingleByteStrings = 0x1000;
// One byte of this value anywhere in a string constant is enough to send it as DBS_STRING,
// whatever the server property says.
constexpr unsigned char kMultiByteLead = 0x9B;

// A constant bind (flags 0x9002) around value; frees value when memory runs out.
_qp_operand *constantBind(int16_t dbs, unsigned length, _qp_operand *value, MalId id) {
    return QPSNewBind(value, dbs, length, QPSB_CONSTANT, id);
}

// The 32-bit number sits in the operand itself. Integer, date and time stamp constants all come
// through here and differ in the type given to their bind.
_qp_operand *longValue(int32_t v, MalId id) {
    _qp_operand *value = QPSNewOperand(QP_LONG, id);
    if (value) value->value.lng = v;
    return value;
}

// kind 33 holding a copy of the bytes, NUL-terminated when asked.
_qp_operand *bytesValue(const unsigned char *bytes, unsigned length, bool terminated, MalId id) {
    // The bytes are copied, so the operand does not depend on how long the expression's own result
    // lives. The operand is made first and released if the copy cannot be allocated, so a null
    // return leaves nothing behind.
    _qp_operand *value = QPSNewOperand(QP_STRING, id);
    void *copy = value ? QPSAlloc(static_cast<long>(length) + (terminated ? 1 : 0), id) : nullptr;
    if (!copy) {
        mem_free(value);
        return nullptr;
    }
    if (length) std::memcpy(copy, bytes, length);
    // The terminator lies at index length, the extra byte asked for above. It is not counted in
    // the length that goes into the bind.
    if (terminated) static_cast<char *>(copy)[length] = '\0';
    value->value.ptr = copy;
    return value;
}

bool fitsBind(unsigned length) { return length <= SQLDatabase::Instance().MaxBindString() && length <= kMaxBindLength; }

bool singleByteStrings() {
    uint32_t word;
    // Word 20 starts at byte 80 of the record. Copying it out avoids any demand on the alignment
    // of that address.
    std::memcpy(&word, static_cast<const char *>(dbs_get_server_property()) + 4 * kPropertyWordSingleByte, sizeof word);
    return (word & kSingleByteStrings) != 0;
}

// Builds a two-operand sub-expression, left side first. A refusal on either side refuses the whole
// expression, and a left operand already made is freed when the right one fails, so callers only
// have to pass the null on.
_qp_operand *dyadic(int oper, const SQLRSSCValueExpr *left, const SQLRSSCValueExpr *right,
                    SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    _qp_operand *l = left->createQPoperand(map, params, id);
    if (!l) return nullptr;
    _qp_operand *r = right->createQPoperand(map, params, id);
    if (!r) {
        freeQPoperand(l);
        return nullptr;
    }
    return QPSNewSubexpr(oper, l, r, nullptr, id);
}

// The general template has no body, so a new arithmetic class needs its own specialisation here as
// well as an explicit instantiation further down.
template <class Derived>
constexpr int arithmeticOperator();
template <>
constexpr int arithmeticOperator<SQLRSSCAdd>() {
    return OP_ADD;
}
template <>
constexpr int arithmeticOperator<SQLRSSCSubtract>() {
    return OP_SUB;
}
template <>
constexpr int arithmeticOperator<SQLRSSCMultiply>() {
    return OP_MUL;
}
template <>
constexpr int arithmeticOperator<SQLRSSCDivide>() {
    return OP_DIV;
}
template <>
constexpr int arithmeticOperator<SQLRSSCModulo>() {
    return OP_REM;
}

}  // namespace

// The default is refusal: an expression class without an override cannot be part of a translated
// query. Null is the common answer for "not translatable" and for lack of memory, and the
// operators pass it upwards.
_qp_operand *SQLRSSCValueExpr::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) const {
    return nullptr;
}

_qp_operand *SQLRSSCIntegerConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *,
                                                  MalId id) const {
    return constantBind(DBS_INTEGER, 4, longValue(result.value.i, id), id);
}

_qp_operand *SQLRSSCRealConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId id) const {
    _qp_operand *value = QPSNewOperand(QP_DOUBLE, id);
    // A double is held through a separate record that the operand points to, unlike a long, which
    // is stored in the operand.
    auto *record = value ? QPSNew<_qp_double_rec>(id) : nullptr;
    if (!record) {
        mem_free(value);
        return nullptr;
    }
    std::memset(record, 0, sizeof *record);
    // The constant may hold an integer although it is bound as REAL; 3 is then sent as 3.0.
    // Reading value.r without looking at the type would take the wrong member.
    record->value = result.type == JSQL_REAL ? result.value.r : static_cast<double>(result.value.i);
    value->value.ptr = record;
    value->flags = QPSO_DOUBLE;
    return constantBind(DBS_REAL, 8, value, id);
}

_qp_operand *SQLRSSCDateConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId id) const {
    return constantBind(DBS_DATE, 4, longValue(result.value.i, id), id);
}

// The library holds a time stamp in 32 bits: one outside is refused, not cut.
_qp_operand *SQLRSSCTimestampConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *,
                                                    MalId id) const {
    // The test has to come before the narrowing cast: 2147483647 still passes, while 2147483648
    // would turn negative if it were cut to 32 bits.
    if (result.value.l < INT32_MIN || result.value.l > INT32_MAX) return nullptr;
    return constantBind(DBS_TIMESTAMP, 4, longValue(static_cast<int32_t>(result.value.l), id), id);
}

// An empty string travels as one blank.
_qp_operand *SQLRSSCStringConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *,
                                                 MalId id) const {
    unsigned length = result.Length();
    const unsigned char *bytes = result.Bytes();
    // The limit is checked on the real length, before an empty string is replaced by its blank.
    if (!fitsBind(length)) return nullptr;
    static const unsigned char blank[] = " ";
    if (length == 0) {
        bytes = blank;
        length = 1;
    }
    // Both conditions must hold for the single-byte type: the server property has the bit set and
    // no byte of the string equals kMultiByteLead. The search runs over the bytes actually sent,
    // so it also works for the substituted blank.
    const bool singleByte = singleByteStrings() && !std::memchr(bytes, kMultiByteLead, length);
    return constantBind(singleByte ? DBS_SINGLE_BYTE_STRING : DBS_STRING, length, bytesValue(bytes, length, true, id),
                        id);
}

_qp_operand *SQLRSSCRawConst::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId id) const {
    // Raw constants go out exactly as they are: no terminator is added, and an empty one keeps
    // length 0 instead of becoming a blank.
    if (!fitsBind(result.Length())) return nullptr;
    return constantBind(DBS_RAW, result.Length(), bytesValue(result.Bytes(), result.Length(), false, id), id);
}

_qp_operand *SQLRSSCParameterRef::createQPoperand(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *params,
                                                  MalId id) const {
    // Only type and length are known at this point. The bind carries the parameter's id, and the
    // pair noted in params links the parameter to this very bind record, so the record must stay
    // in place for as long as the pair is used.
    _qp_operand *operand = createQPbindOperand(parameter->GetType(), parameter->GetLength(), id);
    if (!operand) return nullptr;
    auto *bind = static_cast<_qps_bind *>(operand->value.ptr);
    bind->param_id = static_cast<int32_t>(parameter->GetId());
    params->AddParamQPSBindPair(parameter, bind);
    return operand;
}

// A column outside the translated queries is bound before each execution.
_qp_operand *SQLRSSCColumnRef::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                               MalId id) const {
    // A level counts relative to the current scope. With ScopeLevel 1, level -1 gives 0, still a
    // translated query, so a real column operand results; with ScopeLevel 0 it gives -1, which
    // lies outside and becomes a bind.
    const int absolute = map->ScopeLevel() + level;
    if (absolute < 0) {
        _qp_operand *operand = createQPbindOperand(descriptor.type, descriptor.length, id);
        if (operand) params->AddOuterCref(absolute, columnId, static_cast<_qps_bind *>(operand->value.ptr));
        return operand;
    }
    const SQLQDBColumnId *qid = map->GetQDBColumnId(level, columnId);
    // A constant select item has no table column behind it, so a reference to one is refused, as
    // is a column the map does not know.
    if (!qid || (qid->flags & QPSC_CONSTANT)) return nullptr;
    auto *column = QPSNew<_qps_column>(id);
    _qp_operand *operand =
        column ? QPSNewOperand(qid->flags & QPSC_AGGREGATE ? QPS_AGGR_COLUMN : QPS_COLUMN, id) : nullptr;
    if (!operand) {
        mem_free(column);
        return nullptr;
    }
    // Clearing the record first leaves the fields not set below at zero. The table and column
    // pointers are taken over from the map's entry, and its index goes into extra.
    std::memset(column, 0, sizeof *column);
    column->table = qid->table;
    column->column = qid->column;
    column->flags = qid->flags;
    column->extra = qid->index;
    operand->value.ptr = column;
    return operand;
}

_qp_operand *SQLRSSCScalarSubquery::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                    MalId id) const {
    return QPSSubqueryOperand(subquery, map, params, id);
}

_qp_operand *SQLRSSCReinterpretCast::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                     MalId id) const {
    _qp_operand *inner = operand->createQPoperand(map, params, id);
    if (!inner) return nullptr;
    // The cast does not convert anything: it relabels the bind that the operand produced. Only a
    // bind whose value is a long or a double can be relabelled, so a plain column or a
    // sub-expression is freed and refused.
    auto *bind = inner->kind == QP_BIND_VAR ? static_cast<_qps_bind *>(inner->value.ptr) : nullptr;
    if (!bind || (bind->value->kind != QP_LONG && bind->value->kind != QP_DOUBLE)) {
        freeQPoperand(inner);
        return nullptr;
    }
    // The flag must follow the kind of the stored value, since the type set below no longer tells
    // whether a long or a double lies behind the bind.
    bind->flags |= bind->value->kind == QP_LONG ? QPSB_DATE_LONG : QPSB_CAST_DOUBLE;
    switch (target) {
        case JSQL_DATE:
            bind->dbs_type = DBS_DATE;
            break;
        case JSQL_TIMESTAMP:
            bind->dbs_type = DBS_TIMESTAMP;
            break;
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            bind->dbs_type = DBS_INTEGER;
            break;
        default:
            SQL_ABORT("Unexpected type %d", static_cast<int>(target));
    }
    // The length is 4 for each target, so a REAL constant, bound with length 8, is reduced here
    // together with its change of type.
    bind->length = 4;
    return inner;
}

// One body serves the five operators; the class given as Derived picks the operator code. As the
// body stands in this source file, the instantiations below are what make it available to other
// files.
template <class Derived>
_qp_operand *SQLRSSCArithmeticOperator<Derived>::createQPoperand(SQLColumnRef2QDBColumnIdMap *map,
                                                                 SQLRSFetchParameters *params, MalId id) const {
    return dyadic(arithmeticOperator<Derived>(), left, right, map, params, id);
}
template _qp_operand *SQLRSSCArithmeticOperator<SQLRSSCAdd>::createQPoperand(SQLColumnRef2QDBColumnIdMap *,
                                                                             SQLRSFetchParameters *, MalId) const;
template _qp_operand *SQLRSSCArithmeticOperator<SQLRSSCSubtract>::createQPoperand(SQLColumnRef2QDBColumnIdMap *,
                                                                                  SQLRSFetchParameters *, MalId) const;
template _qp_operand *SQLRSSCArithmeticOperator<SQLRSSCMultiply>::createQPoperand(SQLColumnRef2QDBColumnIdMap *,
                                                                                  SQLRSFetchParameters *, MalId) const;
template _qp_operand *SQLRSSCArithmeticOperator<SQLRSSCDivide>::createQPoperand(SQLColumnRef2QDBColumnIdMap *,
                                                                                SQLRSFetchParameters *, MalId) const;
template _qp_operand *SQLRSSCArithmeticOperator<SQLRSSCModulo>::createQPoperand(SQLColumnRef2QDBColumnIdMap *,
                                                                                SQLRSFetchParameters *, MalId) const;

_qp_operand *SQLRSSCConcatenate::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                 MalId id) const {
    // Checked before either side is translated, so a multi-byte operand is turned down without
    // anything to free.
    if (SQLRSSCIsMultiByte(left) || SQLRSSCIsMultiByte(right)) return nullptr;
    return dyadic(OP_CONCAT, left, right, map, params, id);
}

// Constant positions travel as two INTEGER binds, set when the parameters are bound.
_qp_operand *SQLRSSCSubstr::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                            MalId id) const {
    const bool hasLength = !RefPtrIsNull(length);
    // One variable position is enough to have both positions translated as expressions. For a
    // constant start with a variable length, the start then goes through its own createQPoperand
    // instead of getting a bind to be filled later.
    const bool variable = start->IsVariable() || (hasLength && length->IsVariable());
    const SQLRSSCValueExpr *s = source.Get();
    // With constant positions the source must be one of these plain forms, because it is handed to
    // AddSubstrParams2QPSBinds along with the positions.
    if (!variable && !s->IsParameterRef() && !s->IsColumnRef() && !s->IsStringConst() && !s->IsRawConst() &&
        !s->IsIndexing())
        return nullptr;
    _qp_operand *string = s->createQPoperand(map, params, id);
    if (!string) return nullptr;
    _qp_operand *from = variable ? start->createQPoperand(map, params, id) : createQPbindOperand(JSQL_INTEGER, 4, id);
    _qp_operand *size = nullptr;
    if (from && hasLength) {
        size = variable ? length->createQPoperand(map, params, id) : createQPbindOperand(JSQL_INTEGER, 4, id);
        if (!size) {
            // Clearing from after freeing it leads a failed length into the same exit as a failed
            // start, where the string operand is released.
            freeQPoperand(from);
            from = nullptr;
        }
    }
    if (!from) {
        freeQPoperand(string);
        return nullptr;
    }
    // Without a length, size is still null and the sub-expression gets two operands.
    _qp_operand *result = QPSNewSubexpr(OP_INDEX, string, from, size, id);
    // The position binds are registered only once the sub-expression exists, so params is not
    // given operands of a failed build.
    if (result && !variable) params->AddSubstrParams2QPSBinds(source, start, length, from, size);
    return result;
}

// One language of a multi-language column of the translated scopes.
_qp_operand *SQLRSSCMLOneLang::createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                               MalId id) const {
    const SQLRSSCValueExpr *argument = arguments[0].Get();
    // A column of an outer scope would come back as a bind operand, whose value is not a
    // _qps_column. This test is what makes the cast below valid, so it must use the same scope sum
    // as SQLRSSCColumnRef::createQPoperand.
    if (!argument->IsColumnRef() || map->ScopeLevel() + static_cast<const SQLRSSCColumnRef *>(argument)->GetLevel() < 0)
        return nullptr;
    _qp_operand *column = argument->createQPoperand(map, params, id);
    if (!column) return nullptr;
    auto *record = static_cast<_qps_column *>(column->value.ptr);
    record->flags |= QPSC_ONE_LANGUAGE;
    // The language takes the place of the index that the column translation put into extra; the
    // flag set above tells the two uses apart.
    record->extra = language;
    return column;
}
