// Database capabilities: one word of the driver library's property block per getter.
#include "sql/Common/SQLDatabase.h"

#include <cstdint>
#include <cstring>

#include "sql/NetWork/SQLDriverLibraryHooks.h"

// Answers capability questions by reading 32-bit words at fixed byte offsets of the property block
// that the driver library hands out. The getters cache nothing: each goes through word(), which
// fetches the block again, so an answer follows the library hooked in at that moment. The table
// name is the one piece of state, a buffer inside the shared instance.
SQLDatabase &SQLDatabase::Instance() {
    static SQLDatabase *instance = new SQLDatabase;
    return *instance;
}

const char *SQLDatabase::GetSingleRowTableName() {
    // The hook receives only a pointer, so the buffer's size has to match the agreed one at
    // compile time.
    static_assert(sizeof singleRowTable == kSingleRowTableNameSize);
    dbs_get_single_row_table_name(singleRowTable);
    return singleRowTable;
}

// Copies the bytes out because base plus offset is an untyped address with no stated alignment.
unsigned SQLDatabase::word(int offset) const {
    uint32_t value;
    std::memcpy(&value, static_cast<const char *>(dbs_get_server_property()) + offset, sizeof value);
    return value;
}

unsigned SQLDatabase::MaxBindString() const { return word(16); }
Bool SQLDatabase::SupportsAnsiParameterMarkers() const { return word(52) != 0; }
Bool SQLDatabase::NeedsCastsOnParameters() const { return word(116) != 0; }
Bool SQLDatabase::SupportsZeroPaddingRawsForUnion() const { return word(120) != 0; }
Bool SQLDatabase::SupportsSubqueriesInAggregates() const { return word(124) != 0; }
// The next three words say what the server lacks.
Bool SQLDatabase::SupportsDerivedTables() const { return word(128) == 0; }
Bool SQLDatabase::SupportsColumnRefsOnlyInIsNull() const { return word(132) != 0; }
Bool SQLDatabase::SupportsColumnRefsOnlyInCount() const { return word(136) != 0; }
Bool SQLDatabase::SupportsCrossJoin() const { return word(140) == 0; }
Bool SQLDatabase::SupportsFullOuterJoin() const { return word(144) == 0; }
Bool SQLDatabase::SupportsZeroLengthParameters() const { return word(148) != 0; }
Bool SQLDatabase::UsesVarchar() const { return word(152) != 0; }
// The word has the opposite sense: non-zero means nulls do not sort after data.
SQLTruthValue SQLDatabase::SortsNullsAfterData() const { return word(156) != 0 ? TV_FALSE : TV_TRUE; }
