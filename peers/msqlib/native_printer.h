// msqlib's printer: the statement text of one printing run. A table's FROM name is written
// as the source its driver session reads (its committed rows or the session's view); names
// arrive as one piece of their own, a literal always with its quotes, so no text of a
// value can be taken for one.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sql/RowSource/Native/SQLRSNatPrint.h"

namespace msqlib {

class NativePrinter : public Printer {
public:
    // source: what a piece that names a table stands for; none for every other piece.
    using Sources = std::function<std::optional<std::string>(const std::string &)>;
    explicit NativePrinter(Sources source = {}) : source(std::move(source)) {}
    void Append(const char *piece) override {
        std::optional<std::string> replaced = source ? source(piece) : std::nullopt;
        text += replaced ? *replaced : std::string(piece);
    }
    std::string text;

private:
    Sources source;
};

}  // namespace msqlib
