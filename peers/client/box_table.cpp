// The box printer of the command-line client.
#include "box_table.h"

#include <algorithm>

namespace zamo_client {
namespace {

// Prints rows as a framed table in two passes: the first finds the widest text of each column, the
// second writes the rules and the padded cells with those widths. Text is measured by counting
// bytes that are not UTF-8 continuation bytes, so "é" counts as 1 although it takes two bytes.
std::size_t characters(const std::string &utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string repeat(const std::string &piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

std::string rule(const std::vector<std::size_t> &widths, const char *left, const char *middle, const char *right) {
    std::string line = left;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) line += middle;
        // The two extra characters match the blanks that formatBox puts on either side of a cell.
        line += repeat("─", widths[i] + 2);
    }
    return line + right + "\n";
}

enum class Align { Left, Centre, Right };

std::string padded(const std::string &text, std::size_t width, Align align) {
    // The min keeps the unsigned subtraction from wrapping when the text is wider than the column.
    // Centring "ab" in a width of 5 leaves room 3: one blank before and two after.
    const std::size_t room = width - std::min(width, characters(text));
    const std::size_t before = align == Align::Right ? room : align == Align::Centre ? room / 2 : 0;
    return std::string(before, ' ') + text + std::string(room - before, ' ');
}

}  // namespace

std::string formatBox(const std::vector<std::string> &headers, const std::vector<Row> &rows) {
    std::size_t columns = headers.size();
    // Rows may be longer than the header list; widths must cover them, or the loops below would
    // index past its end.
    for (const Row &row : rows) columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    for (std::size_t i = 0; i < headers.size(); ++i) widths[i] = characters(headers[i]);
    for (const Row &row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], characters(row[i].text));

    std::string out = rule(widths, "┌", "┬", "┐");
    out += "│";
    for (std::size_t i = 0; i < columns; ++i)
        out += " " + padded(i < headers.size() ? headers[i] : "", widths[i], Align::Centre) + " │";
    out += "\n" + rule(widths, "├", "┼", "┤");
    for (const Row &row : rows) {
        out += "│";
        for (std::size_t i = 0; i < columns; ++i) {
            // A short row is filled up with empty cells so that the frame stays closed.
            const Cell cell = i < row.size() ? row[i] : Cell{};
            out += " " + padded(cell.text, widths[i], cell.numeric ? Align::Right : Align::Left) + " │";
        }
        out += "\n";
    }
    out += rule(widths, "└", "┴", "┘");
    return out + "(" + std::to_string(rows.size()) + (rows.size() == 1 ? " row)\n" : " rows)\n");
}

}  // namespace zamo_client
