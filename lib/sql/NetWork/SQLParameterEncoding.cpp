// Parameter values as they travel to a driver: a type token and the value, null as
// SQLNWTNull, arrays as their element count and elements.
#include <string>

#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

constexpr unsigned kMemoryItemMax = 65535;

void AppendVS(SQLTokenString &ts, const SQLValueStore &value) {
    if (value.type == JSQL_ARRAY) {
        ts.AppendToken(SQLNWTTypeArray);
        SQLAppendPlanCount(&ts, value.ElementCount(), "array parameter");
        for (int i = 0; i < value.ElementCount(); ++i) AppendVS(ts, value.Element(i));
        return;
    }
    if (value.IsNull()) return ts.AppendToken(SQLNWTNull);
    switch (value.type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            ts.AppendType(value.type);
            return ts.AppendBs4(value.value.i);
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            ts.AppendType(value.type);
            return ts.AppendBs8(value.value.l);
        case JSQL_REAL:
            ts.AppendType(value.type);
            return ts.AppendDouble(value.value.r);
        case JSQL_STRING:
        case JSQL_RAW:
            // A longer value would be cut by the 16-bit length: refused, never shortened.
            if (value.Length() > kMemoryItemMax) throw SQLExDEStringDataRightTruncation();
            ts.AppendType(value.type);
            return ts.AppendMemory(reinterpret_cast<const char *>(value.Bytes()),
                                   static_cast<unsigned short>(value.Length()));
        default:
            // ML_STRING and BLOB have no wire form: such a value keeps its work in the engine.
            throw SQLExUnsupported(SQLString(
                ("a parameter value of type " + std::to_string(value.type) + " cannot be sent to a driver").c_str()));
    }
}

}  // namespace

void SQLNetAgentClient::appendBinding(SQLNetAgentClientStatementData *record, const SQLParameter *parameter) {
    if (record->bindDataSent) {
        // The previous execution's values went out with it.
        record->bindData.Reset();
        record->bindCount = 0;
        record->bindDataSent = false;
    }
    int restore = record->bindData.Length();
    try {
        record->bindData.AppendBs4(static_cast<int>(parameter->GetId()));
        const SQLValueStore &value = *parameter->GetValueStore();
        // An unbound parameter travels as null; an array always with its elements.
        if (value.type != JSQL_ARRAY && !parameter->HasValue())
            record->bindData.AppendToken(SQLNWTNull);
        else
            AppendVS(record->bindData, value);
    } catch (...) {
        record->bindData.Truncate(restore);
        throw;
    }
    ++record->bindCount;
}

void SQLNetAgentClient::BindParam(unsigned id, const SQLParameter *parameter) { appendBinding(Record(id), parameter); }

void SQLNetAgentClient::BindParams(unsigned id, pconstSQLParameterList *parameters) {
    SQLNetAgentClientStatementData *record = Record(id);
    for (Bool more = parameters->First(); more; more = parameters->Next())
        appendBinding(record, parameters->GetCurrent());
}
