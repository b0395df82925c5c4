// The native forms of the run-time value expressions: checks that refuse with a fixed
// reason, then a node built here, a factory operation or nested translations.
#include <string>

#include "mb/uxs.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Resource/SQLResource.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCNativeChecks.h"
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/RowSource/SQLRowSource.h"

namespace {

// Translates run-time value expressions into native statement nodes. A createNatValueExpr either
// builds its node directly, asks the statement factory for one, or first translates nested
// expressions; operand shapes without a native form are refused with SQLExUnsupported. The column
// map handed through the calls is the shared state: it ties a column's level and number to the
// native expression standing for it. SQLRSSCMapEntry does that lookup for the column reference
// itself, for array indexing, for MLOneLang and for the split or compressed check. The arithmetic
// operators share one template that forwards to a per-class createNative.
SQLRSNatStatementFactory *factory() { return SQLRSNatStatementFactory::Instance(); }

// A depth of 1 describes a single value, so a descriptor with depth 3 counts as an array and one
// with depth 1 does not.
Bool isArray(const SQLRSSCValueExpr *e) { return e->GetColumnDescriptor().depth > 1; }

}  // namespace

// All four conditions must hold. The global settings are tested first, so the descriptor is
// fetched only when they already allow multi-byte text; with a maximum of one byte per character
// the answer is no, whatever the mb flag says.
Bool SQLRSSCIsMultiByte(const SQLRSSCValueExpr *e) {
    return SQLResource::USE_CHAR_LENGTH() && UxsGetMode() == 1 && SQLRuntime::MaxBytesPerCharacter() > 1 &&
           e->GetColumnDescriptor().mb;
}

// Returns the address of the slot inside the map, not a copy, so callers work on the shared entry.
// The result is null without a map, for anything but a column reference, for a level the map does
// not hold and for a column number out of range: with 3 elements only 0 to 2 are found. Callers
// read null differently: the split check lets the operand pass, a column reference becomes an
// outer one, and MLOneLang and indexing refuse.
RefPtr<SQLRSNatValueExpr> *SQLRSSCMapEntry(SQLColumnRef2NatValueExprMap *map, const SQLRSSCValueExpr *e) {
    if (!map || !e->IsColumnRef()) return nullptr;
    // The static_cast checks nothing by itself and relies on the IsColumnRef test just above.
    const auto *ref = static_cast<const SQLRSSCColumnRef *>(e);
    SQLColumnRef2NatValueExprMap::Level *level = map->At(ref->GetLevel());
    if (!level || ref->GetColumnId() < 0 || ref->GetColumnId() >= level->NrElements()) return nullptr;
    return &(*level)[ref->GetColumnId()];
}

// Looks only at the operand itself. A column wrapped in another expression, or one that is not in
// the map, has no entry and passes. A slot that is found must already hold an expression, because
// it is dereferenced at once.
void SplitOrCompressedColumnNotSupported(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *operand,
                                         const char *message) {
    RefPtr<SQLRSNatValueExpr> *entry = SQLRSSCMapEntry(map, operand);
    if (entry && (*entry)->IsSplitOrCompressedColRef()) throw SQLExUnsupported(message);
}

// Reached only by a class that does not override the translation. It aborts instead of throwing
// SQLExUnsupported, so this case is kept apart from an expression that is merely refused.
RefPtr<SQLRSNatValueExpr> SQLRSSCValueExpr::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    SQL_ABORT("Method SQLRSSCValueExpr::createNatValueExpr called");
}

// Defines the createNative of one operator class. The operands go to the factory untranslated,
// together with the map.
#define NATIVE_ARITHMETIC(Class, Operation)                                                                  \
    RefPtr<SQLRSNatValueExpr> Class::createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left, \
                                                  SQLRSSCValueExpr *right) {                                 \
        return factory()->Operation(map, left, right);                                                       \
    }
// Derived::createNative is chosen at compile time from the template argument, so no further
// virtual call is needed. Nothing is refused at this point.
template <class Derived>
RefPtr<SQLRSNatValueExpr> SQLRSSCArithmeticOperator<Derived>::createNatValueExpr(SQLColumnRef2NatValueExprMap *map,
                                                                                 void *) const {
    return Derived::createNative(map, left, right);
}
// The template body above is visible only in this source file, so it has to be instantiated here
// for each operator. A new operator needs a line in this group and a NATIVE_ARITHMETIC line below.
template class SQLRSSCArithmeticOperator<SQLRSSCAdd>;
template class SQLRSSCArithmeticOperator<SQLRSSCSubtract>;
template class SQLRSSCArithmeticOperator<SQLRSSCMultiply>;
template class SQLRSSCArithmeticOperator<SQLRSSCDivide>;
template class SQLRSSCArithmeticOperator<SQLRSSCModulo>;

NATIVE_ARITHMETIC(SQLRSSCAdd, CreateAdd)
NATIVE_ARITHMETIC(SQLRSSCSubtract, CreateSubtract)
NATIVE_ARITHMETIC(SQLRSSCMultiply, CreateMultiply)
NATIVE_ARITHMETIC(SQLRSSCDivide, CreateDivide)
NATIVE_ARITHMETIC(SQLRSSCModulo, CreateModulo)
#undef NATIVE_ARITHMETIC

RefPtr<SQLRSNatValueExpr> SQLRSSCConcatenate::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    // Both sides are checked before the factory is called, so a refusal leaves no half-built node.
    SplitOrCompressedColumnNotSupported(map, left, "Concatenation of split or compressed column not supported");
    SplitOrCompressedColumnNotSupported(map, right, "Concatenation of split or compressed column not supported");
    // One multi-byte side is enough to refuse the whole concatenation.
    if (SQLRSSCIsMultiByte(left) || SQLRSSCIsMultiByte(right))
        throw SQLExUnsupported("Concatenation of multi-byte columns not supported");
    return factory()->CreateConcatenate(map, left, right);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCSubstr::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SplitOrCompressedColumnNotSupported(map, source.Get(), "Substring on split or compressed column not supported");
    if (SQLRSSCIsMultiByte(source.Get())) throw SQLExUnsupported("Substring on multi-byte columns not supported");
    // The length is optional in a substring, so the factory can receive a null pointer as its last
    // argument.
    return factory()->CreateSubstr(map, source.Get(), start.Get(), length.Get());
}

RefPtr<SQLRSNatValueExpr> SQLRSSCCast::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SplitOrCompressedColumnNotSupported(map, arguments[0].Get(), "Cast on split or compressed column not supported");
    // The factory takes the type by address. This local copy ends with the method, so the pointer
    // is good only during the call.
    const SQLDataType copy = target;
    return factory()->CreateCast(map, arguments[0].Get(), &copy);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCExtract::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SplitOrCompressedColumnNotSupported(map, arguments[0].Get(), "Extract on split or compressed column not supported");
    return factory()->CreateExtract(map, arguments[0].Get(), field);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCFold::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SplitOrCompressedColumnNotSupported(map, arguments[0].Get(),
                                        "Upper/Lower on split or compressed column not supported");
    if (SQLRSSCIsMultiByte(arguments[0].Get()))
        throw SQLExUnsupported("Upper/lower on multi-byte columns not supported");
    // The direction travels as a number: 1 folds to upper case, 0 to lower case.
    return factory()->CreateFold(map, arguments[0].Get(), upper ? 1 : 0);
}

// CONVERT_TZ and every function without a translation of its own.
RefPtr<SQLRSNatValueExpr> SQLRSSCFunction::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    // The text starts with the function's own name, so a function named F is refused with "F not
    // supported".
    throw SQLExUnsupported((std::string(GetName()) + " not supported").c_str());
}

RefPtr<SQLRSNatValueExpr> SQLRSSCTrim::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    if (SQLRSSCIsMultiByte(source.Get())) throw SQLExUnsupported("Trim on multi-byte columns not supported");
    // CreateTrim takes the addresses of the two references. Passing local handles means that
    // anything it assigns through those addresses does not reach this expression's own members,
    // which are const in this method.
    RefPtr<SQLRSSCValueExpr> trimCharacter = character;
    RefPtr<SQLRSSCValueExpr> trimSource = source;
    return factory()->CreateTrim(map, spec, &trimCharacter, &trimSource);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCSimpleCase::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    // Both the compared operand and the result must be single values; an array on either side is
    // refused.
    if (isArray(operand) || isArray(this))
        throw SQLExUnsupported("Array expression is not supported in simple case expression");
    // This test reads the descriptor of the case expression itself, that is its result, and not
    // that of the operand.
    if (SQLRSSCIsMultiByte(this)) throw SQLExUnsupported("Simple case with multi-byte result not supported");
    return factory()->CreateSimpleCase(map, operand, clauses, elseExpr);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCSearchedCase::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    // There is no compared operand in this form, so only the result's descriptor is examined.
    if (isArray(this)) throw SQLExUnsupported("Array expression is not supported in searched case expression");
    if (SQLRSSCIsMultiByte(this)) throw SQLExUnsupported("Searched case with multi-byte result not supported");
    return factory()->CreateSearchedCase(map, clauses, elseExpr);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCCoalesce::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    if (isArray(this)) throw SQLExUnsupported("Array expression is not supported in coalesce expression");
    if (SQLRSSCIsMultiByte(this)) throw SQLExUnsupported("Coalesce with multi-byte result not supported");
    // There is no separate else operand: the values to try in turn are all held in the clauses.
    return factory()->CreateCoalesce(map, clauses);
}

// Works only on a column that the map knows directly. Since the operand is then a column
// reference, translating it hands back the map entry, which must also be a multi-language column
// before it is wrapped together with the wanted language.
RefPtr<SQLRSNatValueExpr> SQLRSSCMLOneLang::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const {
    SQLRSSCValueExpr *operand = arguments[0].Get();
    RefPtr<SQLRSNatValueExpr> *entry = SQLRSSCMapEntry(map, operand);
    if (!entry) throw SQLExUnsupported("MLOneLang on outer column reference/parameter");
    // The limit is twice the number of data languages: with 3 languages up to 6 native columns are
    // accepted, and 7 are refused as a split column.
    if ((*entry)->NumNativeCols() > 2 * SQLRuntime::DataLanguageCount())
        throw SQLExUnsupported("MLOneLang on split column");
    RefPtr<SQLRSNatValueExpr> column = operand->createNatValueExpr(map, context);
    // Having an entry in the map is not enough, because an ordinary column has one too.
    if (!column->IsMLFColumnRef()) throw SQLExUnsupported("MLOneLang on outer column reference/parameter");
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(column, language));
}

RefPtr<SQLRSNatValueExpr> SQLRSSCMLLangOf::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    throw SQLExUnsupported("LangOf function not yet natively supported");
}

RefPtr<SQLRSNatValueExpr> SQLRSSCMLCheckInLang::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    throw SQLExUnsupported("CheckInLang function not yet natively supported");
}

// The expression can still be written into a plan through createTokenString; only the native form
// is refused.
RefPtr<SQLRSNatValueExpr> SQLRSSCTextContent::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    throw SQLExUnsupported("text_content function is not supported");
}

RefPtr<SQLRSNatValueExpr> SQLRSSCPTFunc::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const {
    // The list is held by a raw pointer while the arguments are translated, and any of them may
    // throw, so the handler below has to free it.
    auto *translated = new SQLRSNatValueExprList;
    try {
        // First and Next move a cursor kept in the list itself, so the same list must not be
        // walked again from inside this loop.
        for (Bool more = arguments->First(); more; more = arguments->Next())
            translated->Append(arguments->GetCurrent()->createNatValueExpr(map, context));
    } catch (...) {
        delete translated;
        // Rethrowing keeps the original exception type, so an SQLExUnsupported from a nested
        // argument reaches the caller unchanged.
        throw;
    }
    // From here on the list is left to the node and is not deleted in this method.
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatPTFunc(name.c_str(), translated));
}

// Reduces an array column with a constant index to a plain reference to one of its native columns.
// The checks must stay in front of the casts: the column test covers the cast of left, the integer
// test that of right, and IsArrayColumnRef that of the map entry.
RefPtr<SQLRSNatValueExpr> SQLRSSCIndexing::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SplitOrCompressedColumnNotSupported(map, left, "Index on compressed column not supported");
    if (!left->IsColumnRef()) throw SQLExUnsupported("Array expression is not a column reference");
    if (!right->IsIntegerConst()) throw SQLExUnsupported("Index of array expression is not an integer constant");
    const auto *array = static_cast<const SQLRSSCColumnRef *>(left);
    RefPtr<SQLRSNatValueExpr> *entry = SQLRSSCMapEntry(map, left);
    // Only an array of the current query, at level 0 and present in the map, can be resolved to a
    // native column name.
    if (array->GetLevel() != 0 || !entry) throw SQLExUnsupported("Outer array column reference used");
    if (!(*entry)->IsArrayColumnRef()) throw SQLExUnsupported("Array expression is not a column reference");
    const auto *column = static_cast<SQLRSNatArrayColRef *>(entry->Get());
    // The index is needed as a number now, because it selects the column's name at translation
    // time and not when the statement runs.
    RefPtr<char> name = column->GetColName(static_cast<const SQLRSSCIntegerConst *>(right)->GetValue());
    SQLColumnDescriptor element = array->GetColumnDescriptor();
    element.depth = 1;
    // The element keeps the array's type, length, mb flag, variance and nullability, but has depth
    // 1, so later checks treat it as a single value.
    SQLColumnDescriptor described("", element.type, element.length, element.mb, element.variance, element.nullable, 1);
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatColRef(column->alias, name, described));
}

// A column found in the map yields the shared entry itself, not a new node. A column the map does
// not hold belongs to a query outside and is requested from the factory as an outer reference.
RefPtr<SQLRSNatValueExpr> SQLRSSCColumnRef::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    RefPtr<SQLRSNatValueExpr> *entry = SQLRSSCMapEntry(map, this);
    if (entry) {
        // A negative level means that the column comes from an enclosing query. The flag is set on
        // the shared entry, so it shows for every other user of that entry as well.
        if (level < 0 && (*entry)->IsColumnRef()) static_cast<SQLRSNatColRef *>(entry->Get())->outer = true;
        return *entry;
    }
    if (descriptor.depth != 1) throw SQLExUnsupported("Array parameter not supported");
    const SQLColumnDescriptor copy = descriptor;
    // Turns the relative level into an absolute one by adding it to the top of the map: top 1 and
    // level -1 give 0. Without a map the base is -1, so level -1 gives -2.
    return factory()->CreateOuterColumnRef(map, (map ? map->Top() : -1) + level, columnId, &copy);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCIntegerConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatIntConst(result.value.i));
}

RefPtr<SQLRSNatValueExpr> SQLRSSCRealConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *, void *) const {
    // The stored value may be an integer or a real, and the type tag tells which member to read.
    // An integer 3 becomes 3.0.
    const double value = result.type == JSQL_REAL ? result.value.r : static_cast<double>(result.value.i);
    return RefPtr<SQLRSNatValueExpr>(new SQLRSNatRealConst(value));
}

RefPtr<SQLRSNatValueExpr> SQLRSSCDateConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateValueParameter(map, &result);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCTimestampConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateTimestampConst(map, result.value.l);
}

// A short printable text becomes a literal; anything else travels as a bound value.
RefPtr<SQLRSNatValueExpr> SQLRSSCStringConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    // The limit is exclusive: 255 bytes can still be a literal, 256 cannot, and a shorter text
    // with a non-ASCII byte is bound too. It also keeps the cast of the length to int within
    // range.
    if (result.Length() < 256 && result.IsAscii())
        return RefPtr<SQLRSNatValueExpr>(factory()->CreateStringConst(reinterpret_cast<const char *>(result.Bytes()),
                                                                      static_cast<int>(result.Length())));
    return factory()->CreateValueParameter(map, &result);
}

RefPtr<SQLRSNatValueExpr> SQLRSSCRawConst::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateRawConst(map, result.Bytes(), static_cast<int>(result.Length()));
}

RefPtr<SQLRSNatValueExpr> SQLRSSCParameterRef::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    // The expression holds the parameter as const while the factory takes a non-const pointer,
    // hence the cast.
    return factory()->CreateParameterRef(map, const_cast<SQLParameter *>(parameter));
}

// The target type decides how the integer is read. Only integer constants are accepted, so a cast
// of a real constant, or of a column, has no native form.
RefPtr<SQLRSNatValueExpr> SQLRSSCReinterpretCast::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    if (!operand->IsIntegerConst()) throw SQLExUnsupported("unsupported expression in reinterpret cast");
    const int value = static_cast<const SQLRSSCIntegerConst *>(operand)->GetValue();
    switch (target) {
        case JSQL_DATE: {
            SQLValueStore day;
            day.SetDate(value);
            // The store is a local of this block, so the factory has to take what it needs from it
            // before the call returns.
            return factory()->CreateValueParameter(map, &day);
        }
        case JSQL_TIMESTAMP:
            return factory()->CreateTimestampConst(map, static_cast<int64_t>(value));
        case JSQL_INTERVAL_DAYS:
            return factory()->CreateIntervalDaysConst(map, value);
        case JSQL_INTERVAL_SECONDS:
            return factory()->CreateIntervalSecondsConst(map, value);
        default:
            // Another target type is treated as an internal error, not as an unsupported
            // expression.
            SQL_ABORT("Unexpected type %d in SQLRSSCReinterpretCast::createNatValueExpr", static_cast<int>(target));
    }
}

// The cursor specification is owned here through a raw pointer, so each way out after the null
// check deletes it, including the two refusals.
RefPtr<SQLRSNatValueExpr> SQLRSSCScalarSubquery::createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *) const {
    SQLRSNatCursorSpec *spec = subquery->createNatSubquery(map);
    if (!spec) throw SQLExUnsupported("Scalar subquery not supported");
    spec->select.First();
    // Only the first select item is inspected. With an empty select list the item is null and both
    // checks below are skipped.
    SQLRSNatValueExprAlias *item = spec->select.NrElements() ? spec->select.GetCurrent().Get() : nullptr;
    if (item && item->NumNativeCols() > 1) {
        delete spec;
        throw SQLExUnsupported("Array column reference in scalar subquery not supported");
    }
    if (item && item->IsSplitOrCompressedColRef()) {
        delete spec;
        throw SQLExUnsupported("Split or compressed column in scalar subquery not supported");
    }
    // This must come before the node is made, because the node is built from spec->query.
    if (spec->tables) spec->CreateQuerySpec();
    // The node is created while the specification still exists; deleting it first would leave
    // spec->query unreadable.
    RefPtr<SQLRSNatValueExpr> node(new SQLRSNatScalarSubquery(spec->query));
    delete spec;
    return node;
}
