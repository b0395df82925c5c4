// Prepare, Describe and Close: a statement of the protocol is an SQLStatement of the SQL
// statement layer, kept in the statement table under the id it carries.
#include <new>

#include "Application.h"
#include "ProtocolFormat.h"
#include "Tracer.h"
#include "sql/Statement/SQLStatement.h"

namespace {

// The largest 32-bit unsigned value marks a length that is not known; Describe writes it as
// absent, since the cast to int32 would turn it into -1.
constexpr unsigned kUnknownLength = 0xFFFFFFFFu;

// Decides whether a length mark follows the type in Describe's answer. For other types nothing is
// written in its place, so the reader must go by the type.
bool hasLength(SQLType type) { return type == JSQL_STRING || type == JSQL_RAW; }

}  // namespace

// Defined here, where SQLStatement is a complete type, as destroying the owned statement requires.
Application::StatementWrapper::~StatementWrapper() = default;

// The reference holds until the entry is erased or replaced under the same id.
Application::StatementWrapper &Application::LookupStatement(int id) {
    if (!statements_) throw ApiException();
    auto found = statements_->find(id);
    if (found == statements_->end()) throw ApiException();
    return *found->second;
}

void Application::Prepare() {
    std::int32_t sessionId = ReadInteger();
    ReadComma();
    std::optional<std::string> text = ReadString();
    // Nothing is written here: as in StartSession, a text that did not convert has been answered
    // already.
    if (!text) return;
    if (_tracer.IsTraceEnabled())
        _tracer.Trace("Prepare %d chars '%s'\n", static_cast<int>(text->size()), Tracer::Printable(*text).c_str());
    std::unique_ptr<SQLStatement> statement;
    try {
        statement = std::make_unique<SQLStatement>();
        // An unknown session throws ApiException, which the handler below does not catch; it goes
        // to the caller, and the unique_ptr frees the statement.
        SessionProperties &session = LookupSessionProperties(sessionId);
        if (statement->Prepare(text->c_str(), static_cast<unsigned>(sessionId), session.prepareMode) != 0) {
            output_.WriteError(*statement);
            return;
        }
        // Read before the move below, which leaves statement null.
        int id = static_cast<int>(statement->GetId());
        auto wrapper = std::make_unique<StatementWrapper>();
        wrapper->statementId = id;
        wrapper->statement = std::move(statement);
        (*statements_)[id] = std::move(wrapper);
        // Success is written only once the table owns the statement, so running out of memory
        // while storing it yields just the error answer.
        output_.WriteSuccess();
        output_.WriteInteger(id);
    } catch (const std::bad_alloc &) {
        output_.WriteError("QP501", 501, "Failed to prepare statement; out of memory");
    }
}

void Application::Describe() {
    SQLStatement &statement = *LookupStatement(ReadInteger()).statement;
    int columns = 0;
    if (statement.NumResultCols(&columns) != 0) {
        output_.WriteError(statement);
        return;
    }
    output_.WriteSuccess();
    for (int i = 0; i < columns; ++i) {
        const SQLColumnDescriptor *column = nullptr;
        if (statement.GetColumnDescriptor(i, &column) != 0 || column == nullptr) continue;
        output_.WriteNextInList();
        output_.WriteString(column->name ? column->name : "");
        output_.WriteComma();
        // Depth 2 gives the array mark, 2 and then the type; depth 0 or 1 gives the type alone.
        if (column->depth > 1) {
            output_.WriteChar(protocol::kArray);
            output_.WriteInteger(column->depth);
        }
        output_.WriteSQLType(column->type);
        if (hasLength(column->type)) {
            if (column->length == kUnknownLength) {
                output_.WriteAbsent();
            } else {
                output_.WriteChar(protocol::kPresent);
                output_.WriteInteger(static_cast<std::int32_t>(column->length));
            }
        }
        output_.WriteComma();
        output_.WriteAbsent();
    }
    output_.WriteEndOfList();
    output_.WriteComma();
    // Stays 0 if the call sets nothing, which makes the second list empty.
    int parameters = 0;
    statement.NumParameters(&parameters);
    for (int i = 0; i < parameters; ++i) {
        SQLType type = JSQL_UNDEFINED;
        statement.GetParameterDesc(i, nullptr, &type);
        output_.WriteNextInList();
        output_.WriteSQLType(type);
        // A parameter's length is never reported, but the mark keeps the same layout as for
        // columns.
        if (hasLength(type)) output_.WriteAbsent();
    }
    output_.WriteEndOfList();
}

void Application::Close() {
    std::int32_t id = ReadInteger();
    // An unknown id throws here, before anything is erased or answered. The wrapper must still
    // exist for this call, so the erase, which destroys it and its SQLStatement, comes after.
    breakBeforeClose(LookupStatement(id));
    statements_->erase(id);
    output_.WriteSuccess();
}
