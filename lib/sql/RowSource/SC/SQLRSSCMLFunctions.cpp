// The multi-language functions: reading one language of a value.
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"

#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Evaluates three functions over multi-language text, each for the one data language given at
// construction. Every Evaluate starts with languageValue, which evaluates the operand, picks the
// element if the value is an array, and sets the result to NULL itself when it returns null. What
// remains is handled by type: ML_STRING, plain STRING, or an error. An ML_STRING whose language
// code is all blanks counts as being in the asked language.
const unsigned char kBlankCode[] = "     ";
// Compares the whole width of the code as bytes, so no terminator is needed and a single non-blank
// byte makes it false.
bool blankCode(const SQLValueStore *v) {
    return std::memcmp(v->LanguageCode(), kBlankCode, SQLValueStore::kLanguageCodeLength) == 0;
}
}  // namespace

void SQLRSSCMLFunction::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << className() << "(" << language << "(" << get_data_lang(language) << "),";
    arguments[0]->Log();
    log << ")";
}

// With language 2 a three-element array yields its third element, with language 3 or -1 it yields
// NULL. The pointer returned leads into the operand's own store, so callers use it before the
// operand is evaluated again.
const SQLValueStore *SQLRSSCMLFunction::languageValue() {
    arguments[0]->Evaluate();
    const SQLValueStore *v = argumentValues[0];
    if (v->type == JSQL_ARRAY) {
        // A language the array has no element for reads as NULL.
        if (language < 0 || language >= v->ElementCount())
            v = nullptr;
        else
            v = &v->Element(language);
    }
    if (!v || v->IsNull()) {
        result.SetNull();
        return nullptr;
    }
    return v;
}

void SQLRSSCMLFunction::unexpectedType(const SQLValueStore *v, const char *function) const {
    throw SQLException(
        "QP999", 215,
        SQLString(("Unexpected type " + SQLGetValueTypeName(v->type) + " in " + function + "()").c_str()));
}

void SQLRSSCMLOneLang::AcceptVisit(SQLVisitor &visitor) {
    if (visitor.VisitMLLangFunctionMembers()) VisitArguments(visitor);
    visitor.VisitSQLRSSCMLOneLang(this);
}

SQLColumnDescriptor SQLRSSCMLOneLang::GetColumnDescriptor() const {
    // The text is passed on unchanged, so its length and flags are the operand's; only the
    // dimension is forced to 1, because one element of an array is picked.
    const SQLColumnDescriptor d = arguments[0]->GetColumnDescriptor();
    return SQLColumnDescriptor("", JSQL_STRING, d.length, d.mb, d.variance, d.nullable, 1);
}

void SQLRSSCMLOneLang::Evaluate() {
    const SQLValueStore *v = languageValue();
    if (!v) return;
    if (v->type == JSQL_ML_STRING)
        result.SetString(v->Bytes(), v->Length());
    else if (v->type == JSQL_STRING)
        result.Copy(v);
    else
        unexpectedType(v, "SQLRSSCMLOneLang::Evaluate");
}

void SQLRSSCMLLangOf::AcceptVisit(SQLVisitor &visitor) {
    if (visitor.VisitMLLangFunctionMembers()) VisitArguments(visitor);
    visitor.VisitSQLRSSCMLLangOf(this);
}

SQLColumnDescriptor SQLRSSCMLLangOf::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", JSQL_STRING, 5, false, SQL_VARIANCE_FIXED,
                               arguments[0]->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCMLLangOf::Evaluate() {
    const SQLValueStore *v = languageValue();
    if (!v) return;
    const unsigned n = SQLValueStore::kLanguageCodeLength;
    if (v->type == JSQL_ML_STRING) {
        const unsigned char *code =
            blankCode(v) ? reinterpret_cast<const unsigned char *>(get_data_lang(language)) : v->LanguageCode();
        // A code that ends early in a zero byte keeps its own length, so "en" gives 2, while
        // padding blanks are counted; n stops the read at the width of the field.
        result.SetString(code, static_cast<unsigned>(strnlen(reinterpret_cast<const char *>(code), n)));
    } else if (v->type == JSQL_STRING) {
        // Plain text carries no language, so it is reported as undetermined, padded to the fixed
        // length of 5 in the descriptor.
        result.SetString(reinterpret_cast<const unsigned char *>("und  "), n);
    } else {
        unexpectedType(v, "SQLRSSCMLLangOf::Evaluate");
    }
}

void SQLRSSCMLCheckInLang::AcceptVisit(SQLVisitor &visitor) {
    if (visitor.VisitMLLangFunctionMembers()) VisitArguments(visitor);
    visitor.VisitSQLRSSCMLCheckInLang(this);
}

SQLColumnDescriptor SQLRSSCMLCheckInLang::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", JSQL_INTEGER, arguments[0]->GetColumnDescriptor().nullable, 1);
}

void SQLRSSCMLCheckInLang::Evaluate() {
    const SQLValueStore *v = languageValue();
    if (!v) return;
    // Only the blank code gives 1; any code written out gives 0.
    if (v->type == JSQL_ML_STRING)
        result.SetInteger(blankCode(v) ? 1 : 0);
    else if (v->type == JSQL_STRING)
        result.SetInteger(0);
    else
        unexpectedType(v, "SQLRSSCMLCheckInLang::Evaluate");
}
