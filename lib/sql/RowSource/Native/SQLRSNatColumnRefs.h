// Native column references: a plain column, an array column, a split or compressed column
// and a multi-language column with all its languages or one of them.
#pragma once

#include <cstdint>

#include "sql/RowSource/Native/SQLRSNatAlias.h"
#include "sql/RowSource/Native/SQLRSNatDbsColumn.h"
#include "sql/RowSource/Native/SQLRSNatValueExpr.h"

// A new text holding a copy of text.
RefPtr<char> SQLRSNatText(const char *text);

class SQLRSNatColRef : public SQLRSNatValueExpr {
public:
    // The name is kept alive by the holder when it was made for this reference.
    SQLRSNatColRef(SQLRSNatAlias *alias, RefPtr<char> name, const SQLColumnDescriptor &descriptor)
        : alias(alias), name(name.Get()), nameHolder(std::move(name)), descriptor(descriptor) {}
    SQLRSNatColRef(SQLRSNatAlias *alias, const char *name, const SQLColumnDescriptor &descriptor)
        : alias(alias), name(name), descriptor(descriptor) {}
    Bool IsColumnRef() const override { return true; }
    Bool IsOuterColumnRef() const override { return outer; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    SQLRSNatAlias *alias;
    const char *name;
    RefPtr<char> nameHolder;
    SQLColumnDescriptor descriptor;
    Bool outer = false;
};

// Without element records the elements are named base_1, base_2, ...
class SQLRSNatArrayColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatArrayColRef(SQLRSNatAlias *alias, const _dbs_column *firstElement, RefPtr<char> baseName,
                        const SQLColumnDescriptor &descriptor)
        : alias(alias), firstElement(firstElement), baseName(std::move(baseName)), descriptor(descriptor) {}
    int NumNativeCols() const override;
    Bool IsArrayColumnRef() const override { return true; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
    // The native name of element i (from 1); SQLExUnsupported outside 1 to NumNativeCols.
    RefPtr<char> GetColName(int i) const;

    SQLRSNatAlias *alias;
    const _dbs_column *firstElement;
    RefPtr<char> baseName;
    SQLColumnDescriptor descriptor;
};

class SQLRSNatSplitOrCompressedColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatSplitOrCompressedColRef(SQLRSNatAlias *alias, const _dbs_column *firstPart,
                                    const SQLColumnDescriptor &descriptor)
        : alias(alias), firstPart(firstPart), descriptor(descriptor) {}
    int NumNativeCols() const override;
    Bool IsSplitOrCompressedColRef() const override { return true; }
    const _dbs_column *GetDbsBaseColumn() const override { return firstPart; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    SQLRSNatAlias *alias;
    const _dbs_column *firstPart;
    SQLColumnDescriptor descriptor;
};

// Per data language an indicator column and the data columns; language 0 in the table,
// the others in the language table joined as s_<lang>_<alias>. A column of a derived
// table has a substitute name instead of records of its own.
class SQLRSNatMLFColRef : public SQLRSNatValueExpr {
public:
    SQLRSNatMLFColRef(SQLRSNatAlias *alias, const uint64_t *usedLangs, const _dbs_column *baseColumn,
                      RefPtr<char> substituteName, const SQLColumnDescriptor &descriptor)
        : alias(alias),
          usedLangs(usedLangs),
          baseColumn(baseColumn),
          substituteName(std::move(substituteName)),
          descriptor(descriptor) {}
    int NumNativeCols() const override;
    const _dbs_column *GetDbsBaseColumn() const override { return baseColumn; }
    Bool IsMLFColumnRef() const override { return true; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
    void printWithOptionalAliases(Printer &printer, SQLRSNatPrintCtxt &ctxt, RefPtr<char> outputName);
    void printOneLangWithOptionalAlias(Printer &printer, SQLRSNatPrintCtxt &ctxt, RefPtr<char> outputName,
                                       int language);

    SQLRSNatAlias *alias;
    const uint64_t *usedLangs;
    const _dbs_column *baseColumn;
    RefPtr<char> substituteName;
    SQLColumnDescriptor descriptor;

private:
    // The " s_<lang>_" that puts a joined language's column in its language table.
    void printLanguageSide(Printer &printer, int language);
};

// The column is shared as the value expression it is in every other place (a RefPtr
// counts per pointer type), and always an SQLRSNatMLFColRef.
class SQLRSNatMLOneLang : public SQLRSNatValueExpr {
public:
    SQLRSNatMLOneLang(RefPtr<SQLRSNatValueExpr> column, int language) : column(std::move(column)), language(language) {}
    int NumNativeCols() const override;
    const _dbs_column *GetDbsBaseColumn() const override { return column->GetDbsBaseColumn(); }
    Bool IsMLOneLang() const override { return true; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override {
        static_cast<SQLRSNatMLFColRef *>(column.Get())
            ->printOneLangWithOptionalAlias(printer, ctxt, RefPtr<char>(), language);
    }

    RefPtr<SQLRSNatValueExpr> column;
    int language;
};
