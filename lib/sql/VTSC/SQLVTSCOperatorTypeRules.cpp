// The derived and cast rules of + - * / \ and &, in the order they are tried.
#include "sql/VTSC/SQLVTSCOperatorTypeRules.h"

#include <cstring>
#include <iterator>

namespace {

// Short names that keep each rule readable as left, right, result: {D, ID, D} says that a date and
// an interval in days give a date.
constexpr SQLType I = JSQL_INTEGER, R = JSQL_REAL, S = JSQL_STRING, B = JSQL_RAW, D = JSQL_DATE, T = JSQL_TIMESTAMP,
                  ID = JSQL_INTERVAL_DAYS, IS = JSQL_INTERVAL_SECONDS;

// Mixed integer and real operands give a real. An interval may stand on either side of a date or
// time stamp, but there is no row for adding two dates.
constexpr SQLVTSCTypeRule cAddExprDerivedTypeRules[] = {{I, I, I},  {I, R, R},    {R, I, R},  {R, R, R},    {D, ID, D},
                                                        {T, IS, T}, {ID, ID, ID}, {ID, D, D}, {IS, IS, IS}, {IS, T, T}};
// Order matters here, as the rules are tried from the front: {D, ID, D} stands before {ID, D, D},
// so for a wanted date the interval is first tried on the right.
constexpr SQLVTSCTypeRule cAddExprCastTypeRules[] = {{R, R, R},  {I, I, I},  {D, ID, D},   {ID, D, D},
                                                     {T, IS, T}, {IS, T, T}, {ID, ID, ID}, {IS, IS, IS}};

// Unlike addition this is not symmetric: a date minus days is a date, while days minus a date has
// no row. Two dates give days and two time stamps give seconds.
constexpr SQLVTSCTypeRule cSubtractExprDerivedTypeRules[] = {{I, I, I},    {I, R, R},   {R, I, R},  {R, R, R},
                                                             {D, D, ID},   {D, ID, D},  {T, T, IS}, {T, IS, T},
                                                             {ID, ID, ID}, {IS, IS, IS}};
constexpr SQLVTSCTypeRule cSubtractExprCastTypeRules[] = {{R, R, R},  {I, I, I},    {D, ID, D}, {T, IS, T},
                                                          {D, D, ID}, {ID, ID, ID}, {T, T, IS}, {IS, IS, IS}};

// Intervals can be multiplied by an integer on either side, but not by a real.
constexpr SQLVTSCTypeRule cMultiplyExprDerivedTypeRules[] = {{I, I, I}, {I, R, R}, {I, ID, ID}, {I, IS, IS},
                                                             {R, I, R}, {R, R, R}, {ID, I, ID}, {IS, I, IS}};
constexpr SQLVTSCTypeRule cMultiplyExprCastTypeRules[] = {{R, R, R},   {I, I, I},   {I, ID, ID},
                                                          {ID, I, ID}, {I, IS, IS}, {IS, I, IS}};

// Two integers give a real, so 7 / 2 has a real result. That is why the cast table below offers
// real operands alone.
constexpr SQLVTSCTypeRule cDivideExprDerivedTypeRules[] = {{I, I, R}, {I, R, R}, {R, I, R}, {R, R, R}};
constexpr SQLVTSCTypeRule cDivideExprCastTypeRules[] = {{R, R, R}};

constexpr SQLVTSCTypeRule cModuloExprDerivedTypeRules[] = {{I, I, I}};
// The first row lets a wanted real result be met with integer operands, the one operand pair the
// derived rules accept.
constexpr SQLVTSCTypeRule cModuloExprCastTypeRules[] = {{I, I, R}, {I, I, I}};

// Strings and raw values are joined with their own kind; no row mixes the two.
constexpr SQLVTSCTypeRule cConcatenateExprDerivedTypeRules[] = {{S, S, S}, {B, B, B}};
constexpr SQLVTSCTypeRule cConcatenateExprCastTypeRules[] = {{S, S, S}, {B, B, B}};

// Builds both table names from one prefix and takes the counts from the tables themselves, so
// adding a row needs no change here.
#define RULES(name, symbol, prefix)                                                                            \
    SQLVTSCOperatorRules {                                                                                     \
        name, symbol, prefix##ExprDerivedTypeRules, static_cast<int>(std::size(prefix##ExprDerivedTypeRules)), \
            prefix##ExprCastTypeRules, static_cast<int>(std::size(prefix##ExprCastTypeRules))                  \
    }

const SQLVTSCOperatorRules cOperatorRules[] = {
    RULES("Add", "+", cAdd),       RULES("Subtract", "-", cSubtract), RULES("Multiply", "*", cMultiply),
    RULES("Divide", "/", cDivide), RULES("Modulo", "\\", cModulo),    RULES("Concatenate", "&", cConcatenate),
};

#undef RULES

}  // namespace

// Compares the characters of the names, with case, so an entry's name must equal the operator's
// class name exactly. The result points into the static table and must not be freed.
const SQLVTSCOperatorRules *SQLVTSCFindOperatorRules(const char *className) {
    for (const SQLVTSCOperatorRules &rules : cOperatorRules)
        if (std::strcmp(rules.className, className) == 0) return &rules;
    return nullptr;
}
