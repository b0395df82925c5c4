// Language ids of language specifications.
#include "sql/VTSC/SQLVTSCDataLanguage.h"

#include <cctype>
#include <string>

#include "al_1/data_langs.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"

namespace {

constexpr unsigned kCodeLength = 5;

// Compares exactly five characters without stopping at a NUL, so both codes must have that many
// readable characters. The casts matter because tolower is undefined for negative char values.
Bool SameCode(const char *a, const char *b) {
    for (unsigned i = 0; i < kCodeLength; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The code as the data-language list holds it; false for text that cannot be a code (longer
// than five characters once trailing blanks are dropped).
Bool NormalisedCode(const char *text, unsigned length, char out[kCodeLength + 1]) {
    while (length > 0 && text[length - 1] == ' ') --length;
    // Measured after the blanks are dropped: two letters followed by five blanks count as 2 and
    // pass, while six letters fail.
    if (length > kCodeLength) return false;
    // The copy supplies the terminating NUL that c_str() promises, since the text comes with a
    // length.
    const std::string code(text, length);
    normalise_data_lang(code.c_str(), out);
    return true;
}

}  // namespace

int GetDataLangId(const SQLVTSCValueExpr *language) {
    if (language->IsParameterRef())
        return const_cast<SQLVTSCValueExpr *>(language)->AsParameterRef()->GetParameter()->GetInteger();
    const auto *constant = dynamic_cast<const SQLVTSCStringConst *>(language);
    // An expression that is neither a parameter nor a string constant gets an empty text, skips
    // the search and ends in the exception.
    const std::string text = constant ? std::string(constant->GetText(), constant->GetLength()) : std::string();
    SQLString message = SQLString("Data language '") + SQLString(text.c_str()) + SQLString("' is not available");
    char code[kCodeLength + 1];
    if (constant && NormalisedCode(constant->GetText(), constant->GetLength(), code)) {
        int index = 0;
        char *listed = nullptr;
        char status = 0;
        for (int position = 0; get_next_data_lang(&index, &listed, &status) == 1; ++position) {
            if (!SameCode(listed, code)) continue;
            if (status == 'a' || status == 'b') return position;
            if (status == '+') message = message + SQLString(" yet");
            if (status == '-') message = message + SQLString(" anymore");
            // Leaves the search with the message extended for '+' or '-', or unchanged for another
            // status. The throw below thus serves unknown, overlong and unavailable codes alike.
            break;
        }
    }
    throw SQLException("42I91", 318, message);
}
