// Type inference of the literal constants: possible types and the casts that keep, replace
// or wrap a constant.
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

// Tells type inference which types a constant can take and then fits the constant to the chosen
// one. GetPossibleTypes fills the set from which a type is picked, and Cast answers with the same
// node, a replacement or a wrapper, or throws. The caller must therefore go on with the returned
// pointer, as the old one may be deleted.
Bool IsDateTimeType(SQLType type) {
    return type == JSQL_DATE || type == JSQL_TIMESTAMP || type == JSQL_INTERVAL_DAYS || type == JSQL_INTERVAL_SECONDS;
}

// Wraps a numeric constant so its number is read as a day, a time stamp or an interval.
SQLVTSCValueExpr *Reinterpret(SQLVTSCValueExpr *constant, SQLType type) {
    return new SQLVTSCReinterpretCast(constant, type);
}

// Strings, raws, dates and time stamps differ only in their type, error code and message, so they
// share this check.
SQLVTSCValueExpr *OwnTypeOnly(SQLVTSCValueExpr *self, SQLType own, SQLType type, const char *state,
                              const char *prefix) {
    if (type != own) SQLVTSCThrowTypeExpected(state, prefix, type, self->GetLineNumber());
    return self;
}

}  // namespace

void SQLVTSCStringConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_STRING); }
SQLVTSCValueExpr *SQLVTSCStringConst::Cast(SQLType type, Bool) {
    return OwnTypeOnly(this, JSQL_STRING, type, "42T16", "Type conflict on string constant. Type ");
}

void SQLVTSCRawConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_RAW); }
SQLVTSCValueExpr *SQLVTSCRawConst::Cast(SQLType type, Bool) {
    return OwnTypeOnly(this, JSQL_RAW, type, "42T24", "Type conflict on raw constant. Type ");
}

void SQLVTSCDateConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_DATE); }
SQLVTSCValueExpr *SQLVTSCDateConst::Cast(SQLType type, Bool) {
    return OwnTypeOnly(this, JSQL_DATE, type, "42T17", "Type conflict on date constant. Type ");
}

void SQLVTSCTimestampConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_TIMESTAMP); }
SQLVTSCValueExpr *SQLVTSCTimestampConst::Cast(SQLType type, Bool) {
    return OwnTypeOnly(this, JSQL_TIMESTAMP, type, "42T25", "Type conflict on timestamp constant. Type ");
}

void SQLVTSCIntegerConst::GetPossibleTypes(SQLTypeSet *types) const {
    // REAL is not listed although Cast accepts it; the comparison rules pair INTEGER with REAL
    // themselves.
    types->Insert(JSQL_INTEGER);
    types->Insert(JSQL_DATE);
    types->Insert(JSQL_TIMESTAMP);
    types->Insert(JSQL_INTERVAL_DAYS);
    types->Insert(JSQL_INTERVAL_SECONDS);
}

// The interval constants narrow only the set; Cast is inherited, so even a cast to their own
// interval type returns a wrapper.
void SQLVTSCIntervalDaysConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_INTERVAL_DAYS); }

void SQLVTSCIntervalSecondsConst::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(JSQL_INTERVAL_SECONDS); }

SQLVTSCValueExpr *SQLVTSCIntegerConst::Cast(SQLType type, Bool promote) {
    if (type == JSQL_INTEGER) return this;
    if (type == JSQL_REAL) {
        // With promote set, the node stays an integer constant although REAL was asked for.
        if (promote) return this;
        SQLVTSCRealConst *real = new SQLVTSCRealConst(static_cast<double>(value));
        // The line must be taken over before the delete, so that later errors still point to the
        // literal; 7 becomes 7.0 at the same line.
        real->SetLineNumber(GetLineNumber());
        delete this;
        return real;
    }
    if (IsDateTimeType(type)) return Reinterpret(this, type);
    SQLVTSCThrowTypeExpected("42T14", "Type conflict on integer constant. Type ", type, GetLineNumber());
}

void SQLVTSCRealConst::GetPossibleTypes(SQLTypeSet *types) const {
    types->Insert(JSQL_REAL);
    types->Insert(JSQL_DATE);
    types->Insert(JSQL_TIMESTAMP);
    types->Insert(JSQL_INTERVAL_DAYS);
    types->Insert(JSQL_INTERVAL_SECONDS);
}

// Unlike an integer constant, a real one ignores promote, and INTEGER is refused rather than
// rounded.
SQLVTSCValueExpr *SQLVTSCRealConst::Cast(SQLType type, Bool) {
    if (type == JSQL_REAL) return this;
    if (IsDateTimeType(type)) return Reinterpret(this, type);
    SQLVTSCThrowTypeExpected("42T15", "Type conflict on real constant. Type ", type, GetLineNumber());
}
