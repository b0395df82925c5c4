// Stepping over plan nodes by their grammar.
#include "plan_walk.h"

namespace msqlite {

namespace {

// Counts are signed in the plan. A negative one must be refused before the cast, as size_t would
// turn it into an enormous loop count.
size_t count2(PlanReader &r) {
    int16_t n = r.bs2();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    return size_t(n);
}

size_t count4(PlanReader &r) {
    int32_t n = r.bs4();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    return size_t(n);
}

// Callers pass depth++, so a node is checked at its own depth and its children are walked one
// deeper. Depths 0 to 200 pass and 201 is refused.
void deeper(PlanReader &r, int depth) {
    if (depth > MAX_PLAN_DEPTH) r.fail("plan nested too deeply");
}

void type_token(PlanReader &r) {
    uint16_t t = r.token();
    if (t < SQLNWTTypeString || t > SQLNWTTypeRaw) r.fail("type token " + std::to_string(t) + " is unknown");
}

}  // namespace

// The hints are either the single token for none, or a count, that many bs1 items and an order
// token, where SQLNWTNull stands for no order.
void walk_index_hints(PlanReader &r) {
    uint16_t t = r.token();
    if (t == SQLNWTNoIndexHints) return;
    if (t != SQLNWTIndexHints) r.fail("index hints expected, token " + std::to_string(t) + " found");
    int8_t n = r.bs1();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    for (int i = 0; i < n; ++i) r.bs1();
    uint16_t order = r.token();
    if (order != SQLNWTNull && order != SQLNWTAscending && order != SQLNWTDescending)
        r.fail("index order token " + std::to_string(order) + " is unknown");
}

// Only the terminator ends the list. A plan that runs out before it makes token() throw, so the
// loop cannot run on past the bytes.
void walk_hints(PlanReader &r) {
    for (;;) {
        uint16_t t = r.token();
        switch (t) {
            case SQLNWTTerminator:
                return;
            case SQLNWTHintsArrayFetchingSize:
                r.bs4();
                break;
            case SQLNWTHintsStringHint:
                r.memory();
                break;
            case SQLNWTHintsArrayFetchingEnabled:
            case SQLNWTHintsArrayFetchingDisabled:
            case SQLNWTHintsOrdered:
            case SQLNWTHintsRowModeAllRows:
            case SQLNWTHintsRowModeFirstRows:
            case SQLNWTHintsNoHints:
                break;
            default:
                r.fail("hint token " + std::to_string(t) + " is unknown");
        }
    }
}

// A node's own items come first and its input follows. Cases that break go on to the call at the
// end, which walks that input; the table case returns, as a table has none. A project over a
// filter over a table is thus walked at depths 0, 1 and 2, so a long chain of nodes uses up the
// depth limit just as nested subqueries do.
void walk_row_source(PlanReader &r, const TableVisitor &tables, int depth) {
    deeper(r, depth++);
    uint16_t t = r.token();
    switch (t) {
        case SQLNWTRSProject: {
            uint16_t q = r.token();
            if (q != SQLNWTAll && q != SQLNWTDistinct) r.fail("set quantifier " + std::to_string(q) + " is unknown");
            // The count is read once, when the loop starts, and the values follow it directly.
            for (size_t n = count2(r); n > 0; --n) walk_value(r, tables, depth);
            break;
        }
        case SQLNWTRSPrepare:
            break;
        case SQLNWTRSSort:
            for (size_t n = count2(r); n > 0; --n) {
                r.bs2();
                r.bs2();
                uint16_t o = r.token();
                if (o != SQLNWTAscending && o != SQLNWTDescending)
                    r.fail("sort order token " + std::to_string(o) + " is unknown");
            }
            break;
        // Two counted lists follow each other: the grouping columns as pairs of numbers, then the
        // items the group gives out.
        case SQLNWTRSGroup: {
            for (size_t n = count2(r); n > 0; --n) {
                r.bs2();
                r.bs2();
            }
            for (size_t n = count2(r); n > 0; --n) {
                uint16_t s = r.token();
                // The token decides what follows an item: a column has two numbers, an aggregate
                // from SQLNWTCount to SQLNWTAvg has a value expression, and SQLNWTCountStar has
                // nothing.
                if (s == SQLNWTColumnId) {
                    r.bs2();
                    r.bs2();
                } else if (s >= SQLNWTCount && s <= SQLNWTAvg) {
                    walk_value(r, tables, depth);
                } else if (s != SQLNWTCountStar) {
                    r.fail("group item token " + std::to_string(s) + " is unknown");
                }
            }
            break;
        }
        case SQLNWTRSFilter:
        case SQLNWTRSConstLeftOuterJoin:
            walk_condition(r, tables, depth);
            break;
        case SQLNWTRSJoin: {
            uint16_t j = r.token();
            if (j < SQLNWTJoinTypeInner || j > SQLNWTJoinTypeFull)
                r.fail("join type " + std::to_string(j) + " is unknown");
            // SQLNWTNull in place of the condition means a join without one. The first of the
            // join's two inputs is walked here and the second by the call at the end of the
            // function.
            if (!r.take(SQLNWTNull)) walk_condition(r, tables, depth);
            walk_row_source(r, tables, depth);
            break;
        }
        case SQLNWTRSTable: {
            std::string_view name = r.memory();
            int16_t company = r.bs2();
            walk_index_hints(r);
            // The visitor hears of a table only after its hints have parsed. It may be empty, for
            // a caller that only wants to know where the node ends.
            if (tables) tables(std::string(name), company);
            return;
        }
        case SQLNWTRSUnion:
            r.bs2();
            // As with a join, this is one branch and the call after the switch walks the other.
            walk_row_source(r, tables, depth);
            break;
        case SQLNWTRSHints:
            walk_hints(r);
            break;
        default:
            r.fail("row source token " + std::to_string(t) + " is unknown");
    }
    walk_row_source(r, tables, depth);
}

// Each known token returns from inside the switch, so reaching the end means the token is unknown.
// Subqueries lead back into walk_row_source with the same visitor, so their tables are reported
// too.
void walk_condition(PlanReader &r, const TableVisitor &tables, int depth) {
    deeper(r, depth++);
    uint16_t t = r.token();
    switch (t) {
        case SQLNWTSCAnd:
        case SQLNWTSCOr:
            for (size_t n = count2(r); n > 0; --n) walk_condition(r, tables, depth);
            return;
        case SQLNWTSCNot:
            return walk_condition(r, tables, depth);
        case SQLNWTSCEquals:
        case SQLNWTSCNotEquals:
        case SQLNWTSCLessThan:
        case SQLNWTSCLessThanOrEquals:
        case SQLNWTSCGreaterThan:
        case SQLNWTSCGreaterThanOrEquals:
            // A comparison is between two lists of equal length, and the count is that of one
            // list: (a, b) = (c, d) has count 2 and 4 values. The product is taken in size_t and
            // is at most 65534.
            for (size_t n = 2 * count2(r); n > 0; --n) walk_value(r, tables, depth);
            return;
        case SQLNWTSCBetween:
            // Here the count covers three lists, so a count of 1 means 3 values: the tested one
            // and its two bounds.
            for (size_t n = 3 * count2(r); n > 0; --n) walk_value(r, tables, depth);
            return;
        case SQLNWTSCInSet:
            // The tested value stands before the count, so it has to be read first.
            walk_value(r, tables, depth);
            for (size_t n = count2(r); n > 0; --n) walk_value(r, tables, depth);
            return;
        case SQLNWTSCLikeRegexp:
            walk_value(r, tables, depth);
            return walk_value(r, tables, depth);
        case SQLNWTSCLikeAnsi:
            walk_value(r, tables, depth);
            walk_value(r, tables, depth);
            return walk_optional_value(r, tables, depth);
        case SQLNWTSCInSubquery:
            walk_value(r, tables, depth);
            return walk_row_source(r, tables, depth);
        case SQLNWTSCExists:
            return walk_row_source(r, tables, depth);
        case SQLNWTSCIsNull:
            return walk_value(r, tables, depth);
    }
    r.fail("search condition token " + std::to_string(t) + " is unknown");
}

void walk_optional_value(PlanReader &r, const TableVisitor &tables, int depth) {
    if (!r.take(SQLNWTNull)) walk_value(r, tables, depth);
}

void walk_value(PlanReader &r, const TableVisitor &tables, int depth) {
    deeper(r, depth++);
    // Captures depth by reference after it was raised, so operands are walked one level below this
    // expression.
    auto values = [&](size_t n) {
        for (; n > 0; --n) walk_value(r, tables, depth);
    };
    uint16_t t = r.token();
    switch (t) {
        case SQLNWTVEAdd:
        case SQLNWTVESubtract:
        case SQLNWTVEMultiply:
        case SQLNWTVEDivide:
        case SQLNWTVEModulo:
        case SQLNWTVEConcatenate:
        case SQLNWTVEIndexing:
            return values(2);
        case SQLNWTVESubstr:
            values(2);
            return walk_optional_value(r, tables, depth);
        case SQLNWTVETrim: {
            uint16_t s = r.token();
            // The optional value comes before the trimmed one, which is always present.
            if (s < SQLNWTTrimLeading || s > SQLNWTTrimBoth) r.fail("trim token " + std::to_string(s) + " is unknown");
            walk_optional_value(r, tables, depth);
            return values(1);
        }
        case SQLNWTVEReinterpretCast:
            type_token(r);
            return values(1);
        case SQLNWTVEColRef:
            r.bs2();
            r.bs2();
            return;
        case SQLNWTVEParameterRef:
            r.bs4();
            type_token(r);
            r.bs4();
            r.bs4();
            return;
        case SQLNWTVEScalarSubquery:
            return walk_row_source(r, tables, depth);
        case SQLNWTVEStringConst:
        case SQLNWTVERawConst:
            r.memory();
            return;
        case SQLNWTVEIntegerConst:
        case SQLNWTVEDateConst:
            r.bs4();
            return;
        case SQLNWTVERealConst:
            r.real();
            return;
        case SQLNWTVETimeStampConst:
            r.bs8();
            return;
        // The operand comes first, then a count of branches, each a value to compare and a result,
        // then the value for no match. Two branches make 1 + 2 * 2 + 1 = 6 places, of which the
        // results and the last may hold SQLNWTNull.
        case SQLNWTVESimpleCase:
            values(1);
            for (size_t n = count4(r); n > 0; --n) {
                values(1);
                walk_optional_value(r, tables, depth);
            }
            return walk_optional_value(r, tables, depth);
        case SQLNWTVESearchedCase:
            // Branches here begin with a condition instead of a value, and there is no operand
            // before the count.
            for (size_t n = count4(r); n > 0; --n) {
                walk_condition(r, tables, depth);
                walk_optional_value(r, tables, depth);
            }
            return walk_optional_value(r, tables, depth);
        case SQLNWTVECoalesce:
            // This count is a bs4 item, while other expressions use bs2. The width belongs to the
            // token's grammar, and reading the other one throws on the item type.
            return values(count4(r));
        case SQLNWTVETextContent: {  // reads the text table in its fixed company
            values(2);
            int32_t company = r.bs4();
            // The visitor takes a 16-bit company, so a number that does not fit, such as 40000, is
            // not reported; narrowing it would name a different company. The walk itself goes on
            // either way.
            if (tables && company >= 0 && company <= INT16_MAX) tables(kTextTable, int16_t(company));
            return;
        }
        case SQLNWTVEPTFunc:
            r.memory();
            return values(count4(r));
        case SQLNWTVEConvertTZ:
        case SQLNWTVEUpper:
        case SQLNWTVELower:
            return values(count2(r));
        case SQLNWTVECast:
            type_token(r);
            r.bs4();
            // The flag must be 0 or 1, so a cast can be refused here even though its value is not
            // used.
            r.boolean();
            return values(count2(r));
        case SQLNWTVEExtract: {
            uint16_t f = r.token();
            if (f < SQLNWTDateTimeYear || f > SQLNWTDateTimeSecond)
                r.fail("date-time field token " + std::to_string(f) + " is unknown");
            return values(count2(r));
        }
        case SQLNWTVEMLOneLang:
        case SQLNWTVEMLLangOf:
        case SQLNWTVEMLCheckInLang:
            r.bs4();
            return values(count2(r));
    }
    r.fail("value expression token " + std::to_string(t) + " is unknown");
}

}  // namespace msqlite
