// RDIFunction: the data-dictionary questions of the client about a table's columns, the
// children of a combined column and the reference of a column.
#include <cstring>
#include <string>

#include "Application.h"
#include "ProtocolFormat.h"
#include "Tracer.h"
#include "al_1/kfx_errno.h"
#include "al_1/log_suppression.h"
#include "qpd/qpd.h"

namespace {

// Skips a table name of fixed width and one separator. Were that width 8, the column part would
// start at offset 9; a shorter table name must therefore be padded in column.name.
const char *columnPart(const _dd_column &column) { return column.name + DD_TABLE_NAME_LEN + 1; }

bool isPseudoColumn(const _dd_table &table, const _dd_column &column) {
    // Compares addresses, so the column passed in must be the table's own element, not a copy of
    // it.
    if (&column == table.refcnt_up_column || &column == table.refcnt_down_column) return true;
    return strcmp(columnPart(column), "_compnr") == 0 || strcmp(columnPart(column), "_dlock") == 0;
}

// The reference record of a column, searched in the table's order; none when the
// dictionary contradicts itself.
const dd_ref_node *referenceOf(const _dd_table &table, const _dd_column *column) {
    // Links by pointer are tried over all nodes first, so a node that is already linked wins over
    // a match by name, wherever the two stand in the table.
    for (int i = 0; i < table.nref_nodes; ++i)
        if (table.ref_nodes[i].column == column) return &table.ref_nodes[i];
    // A node not yet linked to its column is found by its name.
    for (int i = 0; i < table.nref_nodes; ++i)
        if (table.ref_nodes[i].column == nullptr && strcmp(table.ref_nodes[i].from, column->name) == 0)
            return &table.ref_nodes[i];
    // RDIReferenceInformation answers this the same way as a column without a reference.
    return nullptr;
}

}  // namespace

// A second level of dispatch, built like the command loop: the sub-command's byte is echoed and
// its handler then reads the rest of the request.
void Application::RDIFunction() {
    struct SubCommand {
        char byte;
        const char *name;
        void (Application::*handler)();
    };
    static constexpr SubCommand kSubCommands[] = {
        {'T', "RDITableColumns", &Application::RDITableColumns},
        {'C', "RDIChildColumnsOfCombined", &Application::RDIChildColumnsOfCombined},
        {'R', "RDIReferenceInformation", &Application::RDIReferenceInformation},
    };
    char byte = ReadChar();
    for (const SubCommand &sub : kSubCommands) {
        if (sub.byte != byte) continue;
        _tracer.Trace("Sub-command %s()\n", sub.name);
        output_.WriteChar(byte);
        output_.BeginAnswer();  // a failed answer keeps the sub-command's echo
        (this->*sub.handler)();
        _tracer.Trace("\nSub-command %s() returns successfully\n", sub.name);
        return;
    }
    // An unknown sub-command is no error answer: the exception reaches ProcessCommands, which
    // cleans up and ends the loop as failed.
    throw ApiException();
}

// On null the error answer has already been written, so callers must not write another.
_dd_table *Application::GetDDTable() {
    std::optional<std::string> name = ReadString();
    if (!name) return nullptr;  // not convertible: the error answer has been written
    _tracer.TraceText("tableName: '%s'\n", *name);
    // An unknown table is the client's question, not a fault of the installation: no log entry.
    kfx_errno = 0;
    al_disable_log_mesg();
    _dd_table *table = ddtable(name->c_str());
    al_enable_log_mesg();
    if (table == nullptr) output_.WriteError("42I04", kfx_errno, "Unknown table '" + *name + "'");
    return table;
}

// Position and separator are read even when the table is null, so that the request is used up
// before the loop looks for its end marker. In that case GetDDTable has answered, and no second
// error is written.
const _dd_column *Application::ReadDDColumn(const _dd_table *table) {
    ReadChar();  // separator, not checked
    std::int32_t position = ReadInteger();
    _tracer.Trace("column number=%d\n", position);
    if (table == nullptr) return nullptr;
    // With 5 columns the valid positions are 0 to 4; both -1 and 5 are refused.
    if (position < 0 || position >= table->ncolumns) {
        output_.WriteError("42I03", 0, "Unknown column '" + std::to_string(position) + "'");
        return nullptr;
    }
    const _dd_column *column = &table->columns[position];
    _tracer.TraceText("column : '%s'\n", column->name);
    return column;
}

void Application::RDITableColumns() {
    const _dd_table *table = GetDDTable();
    if (table == nullptr) return;
    output_.WriteSuccess();
    for (int p = 0; p < table->ncolumns; ++p) {
        const _dd_column &column = table->columns[p];
        if (isPseudoColumn(*table, column)) continue;
        output_.WriteNextInList();
        output_.WriteString(columnPart(column));
        output_.WriteComma();
        // The position in the table's own array, not a count of the columns listed: if column 2 is
        // skipped, the client sees 0, 1, 3. ReadDDColumn expects these same numbers back.
        output_.WriteInteger(p);
        output_.WriteComma();
        output_.WriteBoolean(column.type == DD_COMBINED);
    }
    output_.WriteEndOfList();
}

void Application::RDIChildColumnsOfCombined() {
    const _dd_table *table = GetDDTable();
    const _dd_column *column = ReadDDColumn(table);
    if (column == nullptr) return;
    output_.WriteSuccess();
    // A simple column has no children to list.
    if (column->type == DD_COMBINED && column->children != nullptr) {
        // The children end with a null pointer; no count is kept beside them.
        for (_dd_column **child = column->children; *child != nullptr; ++child) {
            _tracer.TraceText(" child column : '%s'\n", (*child)->name);
            output_.WriteNextInList();
            output_.WriteString(columnPart(**child));
        }
    }
    output_.WriteEndOfList();
}

void Application::RDIReferenceInformation() {
    const _dd_table *table = GetDDTable();
    const _dd_column *column = ReadDDColumn(table);
    if (column == nullptr) return;
    output_.WriteSuccess();
    // The flag is tested first, so the nodes are searched only for columns marked as having a
    // reference.
    const dd_ref_node *reference = (column->flags & DDC_HAS_REF) ? referenceOf(*table, column) : nullptr;
    if (reference == nullptr) {
        output_.WriteAbsent();
        return;
    }
    _tracer.TraceText("reference : '%s'\n", reference->to);
    output_.WriteChar(protocol::kPresent);
    std::string to = reference->to;
    size_t point = to.find('.');
    // The table is cut by length and the column by the first point. Without a point the column is
    // sent as an empty text, so the answer keeps its number of fields.
    output_.WriteString(to.substr(0, DD_TABLE_NAME_LEN));
    output_.WriteComma();
    output_.WriteString(point == std::string::npos ? std::string() : to.substr(point + 1));
    output_.WriteComma();
    // Both actions are packed into one flag word, each moved down and masked. With a shift of 4
    // and a mask of 3, for instance, 0x20 would give action 2.
    output_.WriteInteger((reference->flag >> DDR_UPDATE_SHIFT) & DDR_ACTION_MASK);
    output_.WriteComma();
    output_.WriteInteger((reference->flag >> DDR_DELETE_SHIFT) & DDR_ACTION_MASK);
}
