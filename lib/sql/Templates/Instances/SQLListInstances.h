// The named list instances of the engine. Lists whose names begin with p hold pointers
// and never delete what they point to; the others copy their elements into their nodes.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/Templates/Instances/RefPtr.h"

// Gives short names to the List instantiations, after declaring the element types they mention. An
// alias alone does not instantiate its list, so declarations are enough here. Code that uses a
// list holding elements by value needs the full element type first, while a list of pointers works
// with the declaration alone.
class SQLDiagRec;
class SQLNamedParameter;
class SQLTokenString;
class SQLRetrySpec;
// Used by two lists, one of const and one of non-const pointers; these are distinct types and
// cannot be spliced into each other.
class SQLParameter;
class SQLVTSCSearchCond;
class SQLVTSCValueExpr;
class SQLPacketBuffer;
class SQLSortSpec;
// Held both by plain pointer and through RefPtr. In the RefPtr list, deleting a node drops one
// reference, and the last reference deletes the object.
class SQLRSSCValueExpr;
class SQLRSSCSearchCond;
class SQLRSSCColumnRef;
class SQLOuterCRef2Param;
class SQLSchemaPtr;
struct QPS_TABLE;
class SQLColumnIdMapping;
class SQLValueStore;
class SQLVSBufferId;
class SQLParam2QPSBind;
class SQLOuterCRef2QPSBind;

using intList = List<int>;
using pSQLDiagRecList = List<SQLDiagRec *>;
using pSQLNamedParameterList = List<SQLNamedParameter *>;
using pSQLTokenStringList = List<SQLTokenString *>;
using SQLRetrySpecList = List<SQLRetrySpec>;
using pconstSQLParameterList = List<const SQLParameter *>;
using pSQLVTSCSearchCondList = List<SQLVTSCSearchCond *>;
using pSQLVTSCValueExprList = List<SQLVTSCValueExpr *>;
using pSQLPacketBufferList = List<SQLPacketBuffer *>;
using SQLSortSpecList = List<SQLSortSpec>;
using pSQLRSSCValueExprList = List<SQLRSSCValueExpr *>;
using pSQLRSSCSearchCondList = List<SQLRSSCSearchCond *>;
using pSQLRSSCColumnRefList = List<SQLRSSCColumnRef *>;
using pSQLOuterCRef2ParamList = List<SQLOuterCRef2Param *>;
using SQLSchemaPtrList = List<SQLSchemaPtr>;
using SQLRSSCValueExprRefPtrList = List<RefPtr<SQLRSSCValueExpr>>;
using pQPS_TABLEList = List<QPS_TABLE *>;
using SQLColumnIdMappingList = List<SQLColumnIdMapping>;
using pintListList = List<intList *>;
using pSQLParameterList = List<SQLParameter *>;
using pSQLValueStoreList = List<SQLValueStore *>;
using SQLVSBufferIdList = List<SQLVSBufferId>;
using pSQLParam2QPSBindList = List<SQLParam2QPSBind *>;
using pSQLOuterCRef2QPSBindList = List<SQLOuterCRef2QPSBind *>;
