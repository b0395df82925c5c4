// Type inference of CAST and of the substring expression.
#include <initializer_list>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCCastRules.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

// Type checks and casts for CAST, substring, array indexing and the node that can be either of the
// last two. The validation methods raise syntax errors for operands of the wrong type or array
// depth, GetPossibleTypes reports what an expression can deliver, and Cast commits it to one type.
// Cast stores what its operands return, because an operand may put another node in its own place.
// A caller must do the same with the result, since a CAST that proves unnecessary deletes itself
// and hands back its operand.
void SQLVTSCCast::ValidateArrayUsage() const {
    if (operand->GetArrayDepth() != 1)
        SQLVTSCThrowSyntax("42I50", "Array value not allowed in CAST function", GetLineNumber());
}

// Returns quietly for an allowed conversion. Otherwise the check result picks the ending of the
// 42T11 message: SQL_CAST_UNSUPPORTED gives "not supported", every other refusal "not allowed".
void SQLVTSCCast::CheckConversion(SQLType source) const {
    SQLVTSCCastCheck check = SQLVTSCCheckCast(source, target.type);
    if (check == SQL_CAST_OK) return;
    throw SQLExSyntaxError("42T11",
                           SQLString("Type conflict on cast expression: Cast from ") +
                               SQLString(SQLGetTypeName(source)) + SQLString(" to ") + target.ToString() +
                               SQLString(check == SQL_CAST_UNSUPPORTED ? " not supported" : " not allowed"),
                           GetLineNumber());
}

// The requested type and promote flag are ignored, because a CAST delivers its own target type.
// After the call use only the returned pointer: this object may be gone.
SQLVTSCValueExpr *SQLVTSCCast::Cast(SQLType, Bool) {
    const SQLType t = target.type;
    SQLType source = JSQL_UNDEFINED;
    // A parameter has no source type to check, so it skips the conversion rules and goes straight
    // to the replacement below.
    if (!operand->IsParameterRef()) {
        SQLTypeSet types = operand->GetPossibleTypeSet();
        // The operand may offer several types. They are reduced to one common source type, and
        // 42T11 is raised at the operand's line when there is none.
        types.EliminateDowncastableTypes();
        if (!types.GetSuperType(source))
            SQLVTSCThrowSyntax("42T11", "Type conflict on cast expression.", operand->GetLineNumber());
        // The node stays when the types differ, and also for STRING to STRING or RAW to RAW.
        // INTEGER to INTEGER, for example, falls through and drops the CAST.
        if (t != source || t == JSQL_STRING || t == JSQL_RAW) {
            CheckConversion(source);
            operand = operand->Cast(source, true);
            return this;
        }
    }
    // A parameter takes the target's type; an operand of the target's type needs no CAST.
    SQLVTSCValueExpr *replacement = operand->Cast(t, false);
    // The operand now lives on in the replacement, so this node lets go of it before deleting
    // itself. No member may be touched after the delete.
    operand = nullptr;
    delete this;
    return replacement;
}

void SQLVTSCSubstr::ValidateArrayUsage() const {
    // The length is optional and may be null in this list, hence the test before each use.
    for (const SQLVTSCValueExpr *e : {string, start, length}) {
        if (e == nullptr) continue;
        e->ValidateArrayUsage();
        if (e->GetArrayDepth() != 1)
            SQLVTSCThrowSyntax("42I50", "Array value not allowed in substring expression", GetLineNumber());
    }
}

void SQLVTSCSubstr::ValidateTypes() const {
    string->ValidateTypes();
    start->ValidateTypes();
    if (length) length->ValidateTypes();
    // It is enough that INTEGER is among the possible types; Cast later commits start and length
    // to it.
    if (!start->GetPossibleTypeSet().Contains(JSQL_INTEGER) ||
        (length && !length->GetPossibleTypeSet().Contains(JSQL_INTEGER)))
        SQLVTSCThrowSyntax("42T06", "Invalid type for operand of substring operator. Expected type INTEGER",
                           GetLineNumber());
}

// A string operand that can be both STRING and RAW yields both, leaving the choice to the
// consumer. The emptiness test relies on the set arriving empty, as GetPossibleTypeSet passes it;
// a type already in it would hide the 42T06 error.
void SQLVTSCSubstr::GetPossibleTypes(SQLTypeSet *types) const {
    SQLTypeSet s = string->GetPossibleTypeSet();
    if (s.Contains(JSQL_STRING)) types->Insert(JSQL_STRING);
    if (s.Contains(JSQL_RAW)) types->Insert(JSQL_RAW);
    if (types->IsEmpty())
        SQLVTSCThrowSyntax("42T06", "Invalid type for operand of substring operator. Expected type STRING or RAW",
                           GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCSubstr::Cast(SQLType type, Bool) {
    // The result has the type of the string operand, so only STRING and RAW can be requested; the
    // check comes before any operand is changed.
    if (type != JSQL_STRING && type != JSQL_RAW)
        SQLVTSCThrowTypeExpected("42T09", "Type conflict on substring expression. Type ", type, GetLineNumber());
    string = string->Cast(type, true);
    start = start->Cast(JSQL_INTEGER, true);
    if (length) length = length->Cast(JSQL_INTEGER, true);
    return this;
}

void SQLVTSCIndexing::ValidateTypes() const {
    index->ValidateTypes();
    // The text as users of this message have always seen it.
    if (!index->GetPossibleTypeSet().Contains(JSQL_INTEGER))
        SQLVTSCThrowSyntax("42T07", "Invalid type for array index. Expextected type INTEGER", GetLineNumber());
}

void SQLVTSCIndexing::ValidateArrayUsage() const {
    index->ValidateArrayUsage();
    if (array->GetArrayDepth() == 1)
        SQLVTSCThrowSyntax("42I06", "Array indexing operator applied to non array column", GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCIndexing::Cast(SQLType type, Bool promote) {
    SQLTypeSet types = array->GetPossibleTypeSet();
    // An element type matches directly or, with promote set, through a subtype of the requested
    // type. The array itself is not cast here, only the index.
    if (!types.Contains(type) && !(promote && types.ContainsSubType(type)))
        SQLVTSCThrowTypeExpected("42T10", "Type conflict on indexing expression. Type ", type, GetLineNumber());
    index = index->Cast(JSQL_INTEGER, true);
    return this;
}

namespace {

const char *const kStringOrRaw = "Invalid type for operand of substring operator. Expected type STRING or RAW";

}  // namespace

void SQLVTSCSubstrOrIndexing::ValidateTypes() const {
    subject->ValidateTypes();
    second->ValidateTypes();
    // Both readings need an INTEGER second operand, but they report its absence differently: 42T07
    // for an index, 42T06 for a substring start.
    const Bool integerSecond = second->GetPossibleTypeSet().Contains(JSQL_INTEGER);
    if (isElement()) {
        if (!integerSecond)
            SQLVTSCThrowSyntax("42T07", "Invalid type for array index. Expected type INTEGER", GetLineNumber());
        return;
    }
    if (!integerSecond)
        SQLVTSCThrowSyntax("42T06", "Invalid type for operand of substring operator. Expected type INTEGER",
                           GetLineNumber());
    SQLTypeSet s = subject->GetPossibleTypeSet();
    if (!s.Contains(JSQL_STRING) && !s.Contains(JSQL_RAW)) SQLVTSCThrowSyntax("42T06", kStringOrRaw, GetLineNumber());
}

void SQLVTSCSubstrOrIndexing::ValidateArrayUsage() const {
    second->ValidateArrayUsage();
    // One depth test serves both readings; isElement() only selects the wording.
    if (second->GetArrayDepth() != 1)
        SQLVTSCThrowSyntax(
            "42I50",
            isElement() ? "Index in array indexing operator is an array value" : "Start of substring is an array value",
            GetLineNumber());
}

void SQLVTSCSubstrOrIndexing::GetPossibleTypes(SQLTypeSet *types) const {
    if (isElement()) {
        // An element can have whatever types the subject offers, so the caller's set is filled
        // directly by the subject.
        subject->GetPossibleTypes(types);
        return;
    }
    SQLTypeSet s = subject->GetPossibleTypeSet();
    if (s.Contains(JSQL_STRING)) types->Insert(JSQL_STRING);
    if (s.Contains(JSQL_RAW)) types->Insert(JSQL_RAW);
    if (types->IsEmpty()) SQLVTSCThrowSyntax("42T06", kStringOrRaw, GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCSubstrOrIndexing::Cast(SQLType type, Bool promote) {
    if (isElement()) {
        SQLTypeSet s = subject->GetPossibleTypeSet();
        if (!s.Contains(type) && !(promote && s.ContainsSubType(type)))
            SQLVTSCThrowTypeExpected("42T10", "Type conflict on indexing expression. Type ", type, GetLineNumber());
    } else {
        // As a substring the requested type is passed on to the subject, whereas an element access
        // only checks it against the subject's types.
        if (type != JSQL_STRING && type != JSQL_RAW)
            SQLVTSCThrowTypeExpected("42T09", "Type conflict on substring expression. Type ", type, GetLineNumber());
        subject = subject->Cast(type, promote);
    }
    second = second->Cast(JSQL_INTEGER, true);
    return this;
}
