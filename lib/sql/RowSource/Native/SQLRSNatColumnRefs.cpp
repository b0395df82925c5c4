// Native column references and their texts.
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExEngineCondition.h"

// Turns column references into native column text, where one reference may yield several columns
// separated by commas. NumNativeCols has to agree with the number of columns print writes, because
// sort positions are computed from it. The records of one column lie side by side and are counted
// by stepping on while DBSC_CONTINUES is set; the last record has it clear. A multi-language
// column prints an indicator and then its data columns for each language, named by its records or
// by a substitute name with suffixes.
int SQLRSNatChainCount(const _dbs_column *first) {
    int count = 1;
    for (const _dbs_column *record = first; record->flags & DBSC_CONTINUES; ++record) ++count;
    return count;
}

RefPtr<char> SQLRSNatText(const char *text) {
    char *copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return RefPtr<char>(copy);
}

namespace {

void printQualified(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatAlias *alias, const char *name) {
    alias->print(printer, ctxt);
    printer.Append(".");
    printer.Append(name);
}

// The records of a chain, each as alias.name, with "," between them.
void printChain(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatAlias *alias, const _dbs_column *first) {
    const int count = SQLRSNatChainCount(first);
    for (int i = 0; i < count; ++i) {
        if (i > 0) printer.Append(",");
        printQualified(printer, ctxt, alias, first[i].name);
    }
}

}  // namespace

void SQLRSNatColRef::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) { printQualified(printer, ctxt, alias, name); }

int SQLRSNatArrayColRef::NumNativeCols() const {
    return firstElement ? SQLRSNatChainCount(firstElement) : descriptor.depth;
}

RefPtr<char> SQLRSNatArrayColRef::GetColName(int i) const {
    // Elements count from 1: with base name c004 and depth 3 the valid names are c004_1 to c004_3,
    // and 0 or 4 is refused.
    if (i < 1 || i > NumNativeCols()) {
        const std::string message = "Index " + std::to_string(i) + " out of range for column " +
                                    (firstElement ? firstElement->name : baseName.Get());
        throw SQLExUnsupported(message.c_str());
    }
    if (firstElement) return SQLRSNatText(firstElement[i - 1].name);
    const std::string name = std::string(baseName.Get()) + "_" + std::to_string(i);
    return SQLRSNatText(name.c_str());
}

void SQLRSNatArrayColRef::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    if (firstElement) {
        printChain(printer, ctxt, alias, firstElement);
        return;
    }
    for (int i = 1; i <= descriptor.depth; ++i) {
        if (i > 1) printer.Append(",");
        printQualified(printer, ctxt, alias, GetColName(i).Get());
    }
}

int SQLRSNatSplitOrCompressedColRef::NumNativeCols() const {
    return firstPart ? SQLRSNatChainCount(firstPart) : descriptor.depth;
}

void SQLRSNatSplitOrCompressedColRef::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printChain(printer, ctxt, alias, firstPart);
}

// Each language has one indicator besides its data records: 2 records at depth 3 give (2 + 1) * 3
// = 9 columns.
int SQLRSNatMLFColRef::NumNativeCols() const { return (SQLRSNatChainCount(baseColumn) + 1) * descriptor.depth; }

void SQLRSNatMLFColRef::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printWithOptionalAliases(printer, ctxt, RefPtr<char>());
}

void SQLRSNatMLFColRef::printLanguageSide(Printer &printer, int language) {
    // Bit number language of usedLangs selects the language table; for language 0, or with the bit
    // clear, the column is read through the plain alias.
    if (language != 0 && (*usedLangs >> language & 1)) {
        printer.Append(" s_");
        printer.Append(SQLRuntime::DataLanguageCode(language));
        printer.Append("_");
    }
}

void SQLRSNatMLFColRef::printOneLangWithOptionalAlias(Printer &printer, SQLRSNatPrintCtxt &ctxt,
                                                      RefPtr<char> outputName, int language) {
    // Undoes the sum in NumNativeCols: 9 columns over 3 languages are 3 each, and without the
    // indicator k is 2. This holds only while descriptor.depth equals the language count.
    const int k = NumNativeCols() / SQLRuntime::DataLanguageCount() - 1;
    const char *lang = SQLRuntime::DataLanguageCode(language);
    for (int j = 0; j < k; ++j) {
        if (j > 0) printer.Append(",");
        // Data columns are numbered only when there are several: _1 and _2 for k = 2, no number
        // for k = 1.
        const std::string part = k >= 2 ? "_" + std::to_string(j + 1) : "";
        if (substituteName.Get()) {
            printQualified(printer, ctxt, alias, substituteName.Get());
            printer.Append("_");
            printer.Append(lang);
            printer.Append(part.c_str());
        } else {
            printLanguageSide(printer, language);
            printQualified(printer, ctxt, alias, baseColumn[j].name);
        }
        // The suffixes repeat those of the substitute branch, so what is put out here under c002
        // can be read one level further out with c002 as substitute name.
        if (outputName.Get()) {
            printer.Append(" AS ");
            printer.Append(outputName.Get());
            printer.Append("_");
            printer.Append(lang);
            printer.Append(part.c_str());
        }
    }
}

void SQLRSNatMLFColRef::printWithOptionalAliases(Printer &printer, SQLRSNatPrintCtxt &ctxt, RefPtr<char> outputName) {
    for (int i = 0; i < descriptor.depth; ++i) {
        if (i > 0) printer.Append(",");
        const char *lang = SQLRuntime::DataLanguageCode(i);
        if (substituteName.Get()) {
            printQualified(printer, ctxt, alias, substituteName.Get());
            printer.Append("_trin_");
            printer.Append(lang);
        } else {
            printLanguageSide(printer, i);
            printQualified(printer, ctxt, alias, baseColumn->indicator->name);
        }
        if (outputName.Get()) {
            printer.Append(" AS ");
            printer.Append(outputName.Get());
            printer.Append("_trin_");
            printer.Append(lang);
        }
        // The indicator comes before the data columns of its language; PushSort relies on this
        // order when it skips one position per language.
        printer.Append(",");
        printOneLangWithOptionalAlias(printer, ctxt, outputName, i);
    }
}

// The indicator is left out of the count because print writes only the data columns of the
// language.
int SQLRSNatMLOneLang::NumNativeCols() const { return column->NumNativeCols() / SQLRuntime::DataLanguageCount() - 1; }
