// Language ids of the multi-language functions, fixed when the execution tree is built.
#include "sql/VTSC/SQLVTSCDataLangId.h"

#include <strings.h>

#include <cstring>

#include "al_1/data_langs.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"

namespace {
constexpr int kNativeDataLanguage = 318;
constexpr unsigned kCodeLength = 5;

// Throws in every case, which lets GetDataLangId end without a return. The suffix follows the
// closing words directly and so brings its own blank, as in "is not available yet".
[[noreturn]] void notAvailable(const SQLVTSCStringConst *constant, const char *suffix) {
    throw SQLException("42I91", kNativeDataLanguage,
                       SQLString("Data language '") + SQLString(constant->GetText(), constant->GetLength()) +
                           "' is not available" + suffix);
}
}  // namespace

int GetDataLangId(const SQLVTSCValueExpr *language) {
    // Whatever is not a string constant is cast to a parameter reference unchecked, so callers
    // must pass one of these two kinds.
    if (!language->IsStringConst())
        return static_cast<const SQLVTSCParameterRef *>(language)->GetParameter()->GetInteger();
    const auto *constant = static_cast<const SQLVTSCStringConst *>(language);
    // A code longer than the table's codes, or with a NUL inside, names no language.
    if (constant->GetLength() > kCodeLength || std::strlen(constant->GetText()) != constant->GetLength())
        notAvailable(constant, "");
    char wanted[kCodeLength + 1];
    normalise_data_lang(constant->GetText(), wanted);
    int index = 0;
    char *code = nullptr;
    char status = 0;
    // position holds the value index had before the call that delivered the current entry. If a
    // call leaves index at 3, the entry of the next call is reported as 3.
    for (int position = 0; get_next_data_lang(&index, &code, &status) == 1; position = index) {
        if (strncasecmp(code, wanted, kCodeLength) != 0) continue;
        // The first entry with the wanted code decides: it either returns here or throws just
        // below, so later entries are not looked at.
        if (status == 'a' || status == 'b') return position;
        notAvailable(constant, status == '+' ? " yet" : status == '-' ? " anymore" : "");
    }
    notAvailable(constant, "");
}
