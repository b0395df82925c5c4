// EXTRACT of a field from a DATE or TIMESTAMP, and UPPER and LOWER.
#include <cstdint>
#include <string>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/Visitors/SQLVisitor.h"
#include "tz/dates.h"

namespace {
// Evaluates EXTRACT over a DATE or TIMESTAMP operand, and the UPPER and LOWER folds. Both Evaluate
// methods start with evaluateOperand, which runs the argument and settles a NULL result, so what
// follows works on a non-NULL store. EXTRACT splits the value into six slots and picks one by
// field, while a fold copies the operand into result and changes the copy. Values that cannot be
// split or folded leave as an SQLException.
[[noreturn]] void outOfRange() { throw SQLException("42I91", 318, SQLString("extract(): Timestamp is out of range")); }
}  // namespace

void SQLRSSCExtract::AcceptVisit(SQLVisitor &visitor) {
    VisitArguments(visitor);
    visitor.VisitSQLRSSCExtract(this);
}

SQLColumnDescriptor SQLRSSCExtract::GetColumnDescriptor() const {
    // Nullability follows the operand, because a NULL operand is what makes the result NULL.
    return SQLColumnDescriptor("", JSQL_INTEGER, arguments[0]->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCExtract::Evaluate() {
    if (!evaluateOperand()) return;
    const SQLValueStore *source = operandValue();
    int parts[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
    if (source->type == JSQL_TIMESTAMP) {
        const int64_t stamp = source->value.l;
        // The runtime splits 32-bit seconds only; the range check comes first on 64-bit time_t.
        if (stamp < 0 || stamp > INT32_MAX ||
            al_unpack_utc(static_cast<time_t>(stamp), &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                          &parts[5]) != 0)
            outOfRange();
    } else if (source->type == JSQL_DATE) {
        if (num_to_date(source->value.i, &parts[0], &parts[1], &parts[2]) != 0) outOfRange();
    } else {
        throw SQLException("QP999", 215, SQLString(("Unexpected type " + std::to_string(source->type)).c_str()));
    }
    // The field itself is the index, so the order of the SQL_DTF values has to match the order of
    // parts. A field outside YEAR to SECOND takes slot 0, the year. For a DATE only the first
    // three slots are filled, so its hour, minute and second come out as 0.
    result.SetInteger(parts[field >= SQL_DTF_YEAR && field <= SQL_DTF_SECOND ? field : 0]);
}

void SQLRSSCExtract::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "EXTRACT(" << SQLGetDateTimeFieldName(field) << " FROM ";
    arguments[0]->Log();
    log << ")";
}

void SQLRSSCFold::AcceptVisit(SQLVisitor &visitor) {
    VisitArguments(visitor);
    visitor.VisitSQLRSSCFold(this);
}

SQLColumnDescriptor SQLRSSCFold::GetColumnDescriptor() const {
    const SQLColumnDescriptor operand = arguments[0]->GetColumnDescriptor();
    return SQLColumnDescriptor("", operand.type, operand.length, operand.mb, SQL_VARIANCE_VARIABLE, operand.nullable,
                               1);
}

void SQLRSSCFold::Evaluate() {
    if (!evaluateOperand()) return;
    // The operand's store is const and belongs to the argument, so the fold is done in place on
    // this function's own copy.
    result.Copy(operandValue());
    if ((upper ? result.ToUpper() : result.ToLower()) < 0)
        throw SQLException("22502", 330, SQLString((std::string(GetName()) + "() failed").c_str()));
}
