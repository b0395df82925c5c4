// TRIM: the character walk over UXS text and the trace.
#include "sql/RowSource/SC/SQLRSSCTrim.h"

#include <cstring>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLExDataException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Strips a given character, or a blank, from one or both ends of a text, as one node of an
// expression tree. Prepare must run before Evaluate, since it keeps the operands' stores; a null
// characterStore is what makes Evaluate use the blank. The text is walked forward a whole UXS
// character at a time, even to find the trailing end, and the result store receives the part that
// remains.
void SQLRSSCTrim::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = 0;
    operationCost = 10;
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { AddCost(e.Get(), subqueryCost, operationCost); });
}

void SQLRSSCTrim::AcceptVisit(SQLVisitor &visitor) {
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCTrim(this);
}

void SQLRSSCTrim::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { e->GetColumnRefs(level, type, list); });
}

SQLColumnDescriptor SQLRSSCTrim::GetColumnDescriptor() const {
    const SQLColumnDescriptor s = source->GetColumnDescriptor();
    SQLTruthValue nullable = s.nullable;
    if (!RefPtrIsNull(character)) nullable = TVOr(nullable, character->GetColumnDescriptor().nullable);
    // Trimming only takes bytes away, so the source's length still bounds the result.
    return SQLColumnDescriptor("", s.type, s.length, s.mb, SQL_VARIANCE_VARIABLE, nullable, 1);
}

SQLTruthValue SQLRSSCTrim::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    const SQLTruthValue s = source->NullValueOnNullifiedCols(level, columns);
    if (s == TV_TRUE || RefPtrIsNull(character)) return s;
    return TVOr(s, character->NullValueOnNullifiedCols(level, columns));
}

void SQLRSSCTrim::Optimize() {
    forEach([](const RefPtr<SQLRSSCValueExpr> &e) { e->Optimize(); });
}

void SQLRSSCTrim::Reset() {
    forEach([](const RefPtr<SQLRSSCValueExpr> &e) { e->Reset(); });
}

const SQLValueStore *SQLRSSCTrim::Prepare(SQLRSPrepareContext *context) {
    characterStore = RefPtrIsNull(character) ? nullptr : character->Prepare(context);
    sourceStore = source->Prepare(context);
    return &result;
}

void SQLRSSCTrim::Evaluate() {
    source->Evaluate();
    // With a NULL source the character is not evaluated, so a bad one raises nothing for that row.
    if (sourceStore->IsNull()) return result.SetNull();
    static const unsigned char blank = ' ';
    const unsigned char *trim = &blank;
    unsigned trimLength = 1;
    if (characterStore) {
        character->Evaluate();
        if (characterStore->IsNull()) return result.SetNull();
        trim = characterStore->Bytes();
        trimLength = characterStore->Length();
        // Two plain bytes such as ab have length 2 but a first character of length 1, and are
        // refused.
        if (trimLength == 0 || trimLength != UxsCharLength(trim, trimLength)) throw SQLExDETrimError();
    }
    const unsigned char *text = sourceStore->Bytes();
    unsigned begin = 0, end = sourceStore->Length();
    // The length is compared first, so memcmp never reads beyond the character found at that
    // position.
    auto isTrim = [&](unsigned at, unsigned n) { return n == trimLength && std::memcmp(text + at, trim, n) == 0; };
    if (spec != SQL_TRIM_TRAILING)
        for (unsigned n; begin < end && isTrim(begin, n = UxsCharLength(text + begin, end - begin));) begin += n;
    if (spec != SQL_TRIM_LEADING) {
        // The end is found by walking forward, because from behind the last byte of a 4-byte
        // character could pass for a one-byte trim character. runStart is where the current run of
        // trim characters began, or end when there is none. For a, two blanks, b, two blanks it
        // goes 6, 1, 6, 4, and cutting at 4 keeps the first four bytes.
        unsigned runStart = end;
        for (unsigned at = begin, n; at < end; at += n) {
            n = UxsCharLength(text + at, end - at);
            if (!isTrim(at, n))
                runStart = end;
            else if (runStart == end)
                runStart = at;
        }
        end = runStart;
    }
    result.SetString(text + begin, end - begin);
}

SQLRSSCValueExpr *SQLRSSCTrim::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    auto replace = [&](RefPtr<SQLRSSCValueExpr> &e) {
        e.ReplaceShared(e->CRefs2ParameterRefs(level, columns, parameters));
    };
    if (!RefPtrIsNull(character)) replace(character);
    replace(source);
    return this;
}

void SQLRSSCTrim::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Trim(" << endl << incind << "spec: " << SQLGetTrimSpecName(spec) << endl;
    if (RefPtrIsNull(character)) {
        log << "character unspecified";
    } else {
        log << "character: ";
        character->Log();
    }
    log << endl << "source: ";
    source->Log();
    log << endl << decind << ")";
}

SQLRSSCValueExpr *SQLRSSCTrim::Clone(const List<SQLParameter *> *parameters) const {
    // An empty character stays empty in the copy, which therefore goes on trimming blanks.
    const RefPtr<SQLRSSCValueExpr> c(RefPtrIsNull(character) ? nullptr : character->Clone(parameters)),
        s(source->Clone(parameters));
    return new SQLRSSCTrim(spec, c, s);
}
