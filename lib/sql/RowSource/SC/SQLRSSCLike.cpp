// LIKE: compiling patterns with the expression language and matching subjects.
#include "sql/RowSource/SC/SQLRSSCLike.h"

#include <cstring>

#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLVisitor.h"
#include "yy_1/yy_expr.h"

namespace {
// Answers LIKE in two steps: a pattern is compiled into code bytes, and the subject's text is then
// stepped through them. Prepare compiles once when pattern and escape are both constant, or notes
// that a NULL among them makes the answer UNKNOWN. Otherwise Evaluate compiles per row and reuses
// the code while pattern bytes and escape stay the same. Prepare has to run first, as it fetches
// the stores and clears earlier code. Failures of either step become exceptions, and the
// compiler's own messages are dropped meanwhile.
void dropMessage(const char *) {}

// The compilers report their errors as messages too; here they become the exception.
class QuietCompiler {
public:
    // Swaps in the silent handler and remembers the one before. The destructor puts it back, also
    // when compileLikePattern leaves by an exception.
    QuietCompiler() : previous(yy_set_message_func(dropMessage)) {}
    ~QuietCompiler() { yy_set_message_func(previous); }
    // A copy would restore the earlier handler a second time, possibly while another one is meant
    // to be active.
    QuietCompiler(const QuietCompiler &) = delete;
    QuietCompiler &operator=(const QuietCompiler &) = delete;

private:
    yy_message_fn previous;
};
}  // namespace

unsigned compileLikePattern(Bool ansi, const char *pattern, unsigned length, const char *escape, unsigned char *out,
                            unsigned outSize) {
    const QuietCompiler quiet;
    unsigned char *limit = out + outSize - 1;
    unsigned char *end = nullptr;
    if (ansi) {
        // The cast keeps an escape byte above 127 from turning negative where char is signed; 0 is
        // passed when there is no escape.
        end = yy_expr_compile_low_level_ansi_like_pattern(pattern, out, limit,
                                                          escape ? static_cast<unsigned char>(escape[0]) : 0);
    } else {
        // Anchored at both ends, so that the expression must match the whole subject.
        std::string anchored;
        anchored.reserve(length + 3);
        anchored.append("^").append(pattern, length).append("$");
        end = yy_expr_compile_low_level(anchored.c_str(), out, limit, 0);
    }
    // A null end marks a failed compilation, and expr_err then tells an invalid escape sequence
    // from the rest.
    if (!end) throw SQLExKFXError(expr_err == 61 ? 325 : 215);
    return static_cast<unsigned>(end - out);
}

bool matchLikePattern(const char *text, const unsigned char *code) {
    const int matched = yy_expr_step(text, code);
    // A negative step result is an error and must not pass for a plain mismatch; of the others
    // only 1 is a match.
    if (matched < 0) throw SQLException("QP999", 215, SQLString("Regular expression too complex"));
    return matched == 1;
}

const char *SQLRSSCLike::evaluateEscape(bool &unknown) {
    unknown = false;
    if (!escape) return nullptr;
    escape->Evaluate();
    // A NULL store's length is whatever its last value left.
    if (escapeStore->IsNull()) {
        unknown = true;
        return nullptr;
    }
    // An empty escape fails here as well, as its length is 0.
    if (escapeStore->Length() != 1) throw SQLExKFXError(319);
    return reinterpret_cast<const char *>(escapeStore->Bytes());
}

unsigned SQLRSSCLike::compile(const SQLValueStore *p, const char *e, unsigned char *code) {
    ++compilations;
    return compileLikePattern(ansi, reinterpret_cast<const char *>(p->Bytes()), p->Length(), e, code, kLikeWorkArea);
}

void SQLRSSCLike::Prepare(SQLRSPrepareContext *context) {
    subjectStore = subject->Prepare(context);
    patternStore = pattern->Prepare(context);
    escapeStore = escape ? escape->Prepare(context) : nullptr;
    // Prepare may run again, so the code and the NULL answer of an earlier run are dropped.
    // Setting rowEscape to -1 makes the next varying row compile, as no escape is coded as -1.
    compiled.clear();
    unknownConstant = false;
    rowEscape = -1;
    // Both must be constant: a fixed pattern with a varying escape still takes the per-row path in
    // Evaluate.
    if (!pattern->IsConstant() || (escape && !escape->IsConstant())) return;
    pattern->Evaluate();
    bool unknown = false;
    const char *e = evaluateEscape(unknown);
    if (unknown || patternStore->IsNull()) {
        unknownConstant = true;
        return;
    }
    std::vector<unsigned char> area(kLikeWorkArea);
    const unsigned n = compile(patternStore, e, area.data());
    // Only the n bytes written are kept, so the full work area is freed on return.
    compiled.assign(area.begin(), area.begin() + n);
}

SQLTruthValue SQLRSSCLike::Evaluate() {
    subject->Evaluate();
    if (subjectStore->IsNull()) return TV_UNKNOWN;
    const char *text = reinterpret_cast<const char *>(subjectStore->Bytes());
    // Code from Prepare needs neither pattern nor escape evaluated again. The subject's NULL test
    // has already run, since a NULL subject is UNKNOWN whatever the pattern.
    if (!compiled.empty()) return matchLikePattern(text, compiled.data()) ? TV_TRUE : TV_FALSE;
    if (unknownConstant) return TV_UNKNOWN;
    bool unknown = false;
    const char *e = evaluateEscape(unknown);
    if (unknown) return TV_UNKNOWN;
    pattern->Evaluate();
    if (patternStore->IsNull()) return TV_UNKNOWN;
    const std::string_view bytes(reinterpret_cast<const char *>(patternStore->Bytes()), patternStore->Length());
    // 256 stands for no escape. It lies outside the byte values 0 to 255 and differs from the -1
    // of an empty cache, so adding or losing an escape also counts as a change.
    const int escapeByte = e ? static_cast<unsigned char>(e[0]) : 256;
    // For rows with patterns a%, a%, b% under the same escape, the first and third compile and the
    // second reuses rowCode.
    if (rowEscape != escapeByte || bytes != rowPattern) {
        if (rowCode.empty()) rowCode.resize(kLikeWorkArea);
        rowEscape = -1;  // a failed compilation keeps nothing
        compile(patternStore, e, rowCode.data());
        // The bytes are copied because the view points into the pattern's store, which the next
        // row may overwrite.
        rowPattern.assign(bytes);
        rowEscape = escapeByte;
    }
    return matchLikePattern(text, rowCode.data()) ? TV_TRUE : TV_FALSE;
}

void SQLRSSCLike::Reset() {
    subject->Reset();
    pattern->Reset();
    if (escape) escape->Reset();
}

void SQLRSSCLike::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = 0;
    // The match itself counts as 250, against the 10 a scalar function starts from; the costs of
    // the expressions are added to it.
    operationCost = 250;
    for (const SQLRSSCValueExpr *e : {subject, pattern, escape}) AddCost(e, subqueryCost, operationCost);
}

void SQLRSSCLike::AcceptVisit(SQLVisitor &visitor) {
    subject->AcceptVisit(visitor);
    pattern->AcceptVisit(visitor);
    if (escape) escape->AcceptVisit(visitor);
    visitor.VisitSQLRSSCLike(this);
}

void SQLRSSCLike::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    subject->GetColumnRefs(level, type, list);
    pattern->GetColumnRefs(level, type, list);
    if (escape) escape->GetColumnRefs(level, type, list);
}

SQLTruthValueSet SQLRSSCLike::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    const SQLTruthValue s = subject->NullValueOnNullifiedCols(level, columns);
    const SQLTruthValue p = pattern->NullValueOnNullifiedCols(level, columns);
    SQLTruthValueSet result;
    if (s == TV_TRUE || p == TV_TRUE)
        result.Insert(TV_UNKNOWN);
    else if (s == TV_FALSE && p == TV_FALSE)
        result.Insert(TV_TRUE, TV_FALSE);
    else
        result = SQLTruthValueSet::All();
    return result;
}

SQLRSSCSearchCond *SQLRSSCLike::Optimize() {
    subject->Optimize();
    pattern->Optimize();
    if (escape) escape->Optimize();
    return this;
}

void SQLRSSCLike::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // Each call may return a replacement expression, so the members take the results and the
    // destructor deletes the current ones.
    subject = subject->CRefs2ParameterRefs(level, columns, parameters);
    pattern = pattern->CRefs2ParameterRefs(level, columns, parameters);
    if (escape) escape = escape->CRefs2ParameterRefs(level, columns, parameters);
}

void SQLRSSCLike::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << (ansi ? "ansi" : "regexp") << " Like:" << endl << incind;
    subject->Log();
    pattern->Log();
    if (escape) escape->Log();
    log << endl << decind;
}
