// Row-source plans as SQLite SELECTs.
#include "plan_query.h"

#include "plan_walk.h"
#include "sql_layout.h"
#include "store.h"

#include <algorithm>

namespace msqlite {

namespace {

[[noreturn]] void not_runnable(const std::string &text) { throw NotRunnable("QP999", 215, text); }

size_t count2(PlanReader &r) {
    int16_t n = r.bs2();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    return size_t(n);
}

std::string name_of(size_t k) { return "o" + std::to_string(k); }
std::string element_name(size_t k, int j) { return name_of(k) + "_" + std::to_string(j); }

bool is_scalar(const OutType &t) { return t.depth == 1 && t.type != JSQL_ML_STRING; }

SQLTruthValue either(SQLTruthValue a, SQLTruthValue b) {
    if (a == TV_TRUE || b == TV_TRUE) return TV_TRUE;
    return a == TV_UNKNOWN || b == TV_UNKNOWN ? TV_UNKNOWN : TV_FALSE;
}

// The engine's type of a dictionary type code; JSQL_UNDEFINED for a code it does not map.
SQLType engine_type(uint8_t code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
        case 12:
            return JSQL_INTEGER;
        case 4:
        case 5:
            return JSQL_REAL;
        case 6:
        case 14:
            return JSQL_STRING;
        case 7:
            return JSQL_DATE;
        case 8:
            return JSQL_TIMESTAMP;
        case 15:
            return JSQL_RAW;
        case 18:
            return JSQL_BLOB;
    }
    return JSQL_UNDEFINED;
}

// The SQLite class the stored typed column must have for the engine type to be read from it.
const char *stored_class(SQLType t) {
    switch (t) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
            return "INTEGER";
        case JSQL_REAL:
            return "REAL";
        case JSQL_STRING:
        case JSQL_ML_STRING:
            return "TEXT";
        default:
            return "BLOB";
    }
}

}  // namespace

int elements_of(const OutType &t) { return t.depth > 1 ? t.depth : 1; }

size_t sql_width(const OutType &t, bool languages) {
    if (is_scalar(t)) return 1;
    return size_t(elements_of(t)) * (languages ? 2 : 1);
}

std::string plan_table_name(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    std::string stored = storage_name(std::string(name));
    if (stored.empty()) not_runnable("table name '" + std::string(name) + "' is not run by this driver");
    return stored;
}

std::vector<SchemaColumn> schema_columns(const TableDef &def) {
    std::vector<SchemaColumn> out;
    bool own_timestamp = false;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column &c = def.columns[i];
        if ((c.flags & 0x40) || c.type == 13 || c.name == "Refcntd" || c.name == "Refcntu" || c.name == "_compnr" ||
            c.name == "_dlock")
            continue;
        OutType t;
        int depth = c.dept ? c.dept : 1;
        bool ml = (c.flags & 0x200) && depth > 1;
        t.type = ml ? JSQL_ML_STRING : engine_type(c.type);
        if (t.type == JSQL_UNDEFINED)
            not_runnable("column " + c.name + " of type " + std::to_string(c.type) + " is not run by this driver");
        if (ml && c.size / depth < 1) not_runnable("multi-language column " + c.name + " without room for its status");
        t.length = uint32_t(c.size / depth) - (ml ? 1 : 0);
        t.depth = depth;
        t.multibyte = c.type == 14;
        t.variance = 1;
        t.nullable = TV_FALSE;
        if (c.name == "rcd_utc") own_timestamp = true;
        out.push_back({int(i), t});
    }
    if (!own_timestamp) {
        OutType t;
        t.type = JSQL_TIMESTAMP;
        t.length = 4;
        t.nullable = TV_FALSE;
        out.push_back({-1, t});
    }
    return out;
}

SqlExpr column_expr(const std::string &alias, const Relation &rel, size_t k) {
    SqlExpr e;
    e.type = rel.columns[k];
    if (is_scalar(e.type)) {
        e.sql = alias + "." + name_of(k);
        return e;
    }
    for (int j = 1; j <= elements_of(e.type); ++j) {
        e.elements.push_back(alias + "." + element_name(k, j));
        if (rel.languages[k]) e.languages.push_back(alias + "." + element_name(k, j) + "_l");
    }
    return e;
}

std::string output_items(const SqlExpr &e, size_t k, bool &languages) {
    languages = false;
    if (is_scalar(e.type)) {
        if (e.sql.empty()) not_runnable("a scalar value without SQL");
        return "(" + e.sql + ") AS " + name_of(k);
    }
    if (int(e.elements.size()) != elements_of(e.type)) not_runnable("an array value of the wrong number of elements");
    languages = !e.languages.empty();
    if (languages && e.languages.size() != e.elements.size()) not_runnable("language codes of the wrong number");
    std::string items;
    for (size_t j = 0; j < e.elements.size(); ++j) {
        if (j) items += ", ";
        items += "(" + e.elements[j] + ") AS " + element_name(k, int(j + 1));
        if (languages) items += ", (" + e.languages[j] + ") AS " + element_name(k, int(j + 1)) + "_l";
    }
    return items;
}

std::string renamed_items(const std::string &alias, const Relation &rel, size_t first) {
    std::string items;
    for (size_t k = 0; k < rel.columns.size(); ++k) {
        bool languages;
        if (k) items += ", ";
        items += output_items(column_expr(alias, rel, k), first + k, languages);
    }
    return items;
}

QueryBuilder::QueryBuilder(PlanSource &source) : source_(source) {
    scope_.column_ref = [this](int level, int column) -> SqlExpr {
        if (levels_.empty() || -level >= int(levels_.size()))
            not_runnable("column reference to level " + std::to_string(level) + " outside the plan");
        return levels_[levels_.size() - 1 + size_t(level)].column(column);
    };
    scope_.parameter_ref = [](int32_t id, const OutType &type) -> SqlExpr {
        SqlExpr e;
        e.type = type;
        std::string name = ":p" + std::to_string(uint32_t(id));
        if (type.type == JSQL_ML_STRING || type.type == JSQL_BLOB)
            not_runnable("a parameter of type " + std::to_string(type.type) + " is not run by this driver");
        if (type.depth == 1) {
            e.sql = name;
        } else {
            for (int j = 1; j <= type.depth; ++j) e.elements.push_back(name + "_" + std::to_string(j));
        }
        return e;
    };
    scope_.subquery = [this](PlanReader &r) -> SqlQuery {
        Relation rel = row_source(r);
        return {rel.sql, rel.columns};
    };
    scope_.language_code = [](int) { return std::string(); };
}

PlanReader &QueryBuilder::reader(const uint8_t *bytes, size_t length) {
    readers_.emplace_back(bytes, length);
    bases_[&readers_.back()] = bytes;
    return readers_.back();
}

PlanReader &QueryBuilder::reread(PlanReader &r, size_t from, size_t to) {
    auto it = bases_.find(&r);
    if (it == bases_.end()) not_runnable("a plan reader of unknown origin");
    return reader(it->second + from, to - from);
}

void QueryBuilder::with_scope(const std::string &alias, const Relation &rel, const std::function<void()> &read) {
    push([alias, &rel](int column) {
        if (size_t(column) >= rel.columns.size()) not_runnable("column " + std::to_string(column) + " does not exist");
        return column_expr(alias, rel, size_t(column));
    });
    try {
        read();
    } catch (...) {
        pop();
        throw;
    }
    pop();
}

Relation QueryBuilder::row_source(PlanReader &r) {
    if (++depth_ > MAX_PLAN_DEPTH) r.fail("plan nested too deeply");
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth_};
    switch (r.peek_token()) {
        case SQLNWTRSProject:
            return project(r);
        case SQLNWTRSSort:
            return sort(r);
        case SQLNWTRSGroup:
            return group(r);
        case SQLNWTRSFilter:
            return filter(r);
        case SQLNWTRSJoin:
            return join(r);
        case SQLNWTRSConstLeftOuterJoin:
            return const_outer_join(r);
        case SQLNWTRSTable:
            return table_plan(r);
        case SQLNWTRSUnion:
            return union_of(r);
        case SQLNWTRSPrepare:  // the rows are kept whole anyway
            r.token();
            return row_source(r);
        case SQLNWTRSHints:  // hints choose nothing in SQLite
            r.token();
            walk_hints(r);
            return row_source(r);
    }
    r.fail("row source token " + std::to_string(r.peek_token()) + " is unknown");
}

Relation QueryBuilder::table(const TableDef &def, uint16_t physical, bool keys) {
    std::vector<SqlColumn> stored = sql_columns(def);
    Relation rel;
    std::string items = keys ? "pk, img" : "";
    for (const SchemaColumn &c : schema_columns(def)) {
        size_t k = rel.columns.size();
        rel.columns.push_back(c.type);
        rel.languages.push_back(false);
        if (!items.empty()) items += ", ";
        if (c.position < 0) {  // the appended row timestamp: msqlite stores none
            items += "0 AS " + name_of(k);
            continue;
        }
        int j = 0;
        for (const SqlColumn &s : stored) {
            if (s.column != c.position) continue;
            if (std::string(s.type) != stored_class(c.type.type))
                not_runnable("column " + def.columns[size_t(c.position)].name + " is stored in a form not run here");
            if (j) items += ", ";
            ++j;
            items += s.name + " AS " + (is_scalar(c.type) ? name_of(k) : element_name(k, j));
        }
        if (j != (is_scalar(c.type) ? 1 : elements_of(c.type)))
            not_runnable("column " + def.columns[size_t(c.position)].name + " has an unexpected layout");
    }
    std::string from = source_.touched(def.name, physical) ? "(" + session_rows_sql(def, physical) + ")"
                                                           : "\"" + data_table(def.name, physical) + "\"";
    rel.sql = "SELECT " + items + " FROM " + from;
    return rel;
}

Relation QueryBuilder::table_plan(PlanReader &r) {
    r.expect(SQLNWTRSTable);
    std::string name = plan_table_name(r.memory());
    int16_t logical = r.bs2();
    // Index hints: an order asks for the rows in the order of the index's key.
    std::vector<int8_t> indexes;
    uint16_t order = SQLNWTNull;
    if (!r.take(SQLNWTNoIndexHints)) {
        r.expect(SQLNWTIndexHints);
        int8_t n = r.bs1();
        if (n < 0) r.fail("negative count " + std::to_string(n));
        for (int i = 0; i < n; ++i) indexes.push_back(r.bs1());
        order = r.token();
        if (order != SQLNWTNull && order != SQLNWTAscending && order != SQLNWTDescending)
            r.fail("index order token " + std::to_string(order) + " is unknown");
    }
    const TableDef *def = source_.dictionary(name, uint16_t(logical));
    if (!def) not_runnable("no dictionary for " + name);
    Relation rel = table(*def, source_.physical(name, uint16_t(logical)), false);
    if (order == SQLNWTNull || indexes.empty()) return rel;
    const Index *index = nullptr;
    for (const Index &i : def->indexes)
        if (i.nr == uint8_t(indexes[0])) index = &i;
    if (!index) return rel;
    std::vector<SchemaColumn> schema = schema_columns(*def);
    std::string keys, a = alias();
    for (uint16_t position : index->columns)
        for (size_t k = 0; k < schema.size(); ++k) {
            if (schema[k].position != position || !is_scalar(schema[k].type)) continue;
            if (!keys.empty()) keys += ", ";
            keys += order_key(column_expr(a, rel, k), order == SQLNWTDescending);
        }
    if (!keys.empty()) rel.sql = "SELECT * FROM (" + rel.sql + ") AS " + a + " ORDER BY " + keys;
    return rel;
}

Relation QueryBuilder::project(PlanReader &r) {
    r.expect(SQLNWTRSProject);
    uint16_t quantifier = r.token();
    if (quantifier != SQLNWTAll && quantifier != SQLNWTDistinct)
        r.fail("set quantifier " + std::to_string(quantifier) + " is unknown");
    bool distinct = quantifier == SQLNWTDistinct;
    size_t n = count2(r);
    size_t from = r.offset();
    for (size_t i = 0; i < n; ++i) walk_value(r, nullptr);
    PlanReader &exprs = reread(r, from, r.offset());
    Relation in = row_source(r);
    std::string a = alias();
    Relation out;
    std::string items;
    with_scope(a, in, [&] {
        for (size_t k = 0; k < n; ++k) {
            SqlExpr e = translate_value(exprs, scope_);
            // DISTINCT compares strings blank-padded, as the engine's equality does.
            if (distinct && is_scalar(e.type)) e.sql = equality_key(e);
            bool languages;
            if (k) items += ", ";
            items += output_items(e, k, languages);
            out.columns.push_back(e.type);
            out.languages.push_back(languages);
        }
    });
    out.sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + items + " FROM (" + in.sql + ") AS " + a;
    return out;
}

SqlExpr QueryBuilder::key_of(const SqlExpr &e, int language, const char *where) {
    if (is_scalar(e.type)) return e;
    if (e.type.type == JSQL_ML_STRING) {
        int element = language < 0 ? 0 : language;
        if (element >= int(e.elements.size())) not_runnable(std::string("a language outside the column in ") + where);
        SqlExpr one;
        one.sql = e.elements[size_t(element)];
        one.type = e.type;
        one.type.type = JSQL_STRING;
        one.type.depth = 1;
        return one;
    }
    not_runnable(std::string("an array column in ") + where + " is not run by this driver");
}

Relation QueryBuilder::sort(PlanReader &r) {
    r.expect(SQLNWTRSSort);
    struct Spec {
        int column, language;
        bool descending;
    };
    std::vector<Spec> specs(count2(r));
    for (Spec &s : specs) {
        s.column = r.bs2();
        s.language = r.bs2();
        uint16_t o = r.token();
        if (o != SQLNWTAscending && o != SQLNWTDescending)
            r.fail("sort order token " + std::to_string(o) + " is unknown");
        s.descending = o == SQLNWTDescending;
    }
    Relation in = row_source(r);
    std::string a = alias(), keys;
    for (const Spec &s : specs) {
        if (s.column < 0 || size_t(s.column) >= in.columns.size())
            not_runnable("sort column " + std::to_string(s.column) + " does not exist");
        if (!keys.empty()) keys += ", ";
        keys += order_key(key_of(column_expr(a, in, size_t(s.column)), s.language, "a sort"), s.descending);
    }
    in.sql = "SELECT * FROM (" + in.sql + ") AS " + a + (keys.empty() ? "" : " ORDER BY " + keys);
    return in;
}

Relation QueryBuilder::group(PlanReader &r) {
    r.expect(SQLNWTRSGroup);
    std::vector<std::pair<int, int>> by(count2(r));
    for (auto &[column, language] : by) {
        column = r.bs2();
        language = r.bs2();
    }
    size_t n = count2(r);
    size_t from = r.offset();
    for (size_t i = 0; i < n; ++i) {
        uint16_t s = r.token();
        if (s == SQLNWTColumnId) {
            r.bs2();
            r.bs2();
        } else if (s >= SQLNWTCount && s <= SQLNWTAvg) {
            walk_value(r, nullptr);
        } else if (s != SQLNWTCountStar) {
            r.fail("group item token " + std::to_string(s) + " is unknown");
        }
    }
    PlanReader &specs = reread(r, from, r.offset());
    Relation in = row_source(r);
    std::string a = alias(), keys, items;
    Relation out;
    auto grouping = [&](int column, int language, const char *where) {
        if (column < 0 || size_t(column) >= in.columns.size())
            not_runnable("group column " + std::to_string(column) + " does not exist");
        SqlExpr e = column_expr(a, in, size_t(column));
        // One language of a multi-language column groups by that language's text.
        if (e.type.type == JSQL_ML_STRING && language >= 0) return key_of(e, language, where);
        if (!is_scalar(e.type)) not_runnable(std::string("an array or multi-language column in ") + where);
        return e;
    };
    for (const auto &[column, language] : by) {
        SqlExpr e = grouping(column, language, "a grouping");
        if (!keys.empty()) keys += ", ";
        keys += equality_key(e);
    }
    with_scope(a, in, [&] {
        for (size_t k = 0; k < n; ++k) {
            uint16_t s = specs.token();
            SqlExpr e;
            if (s == SQLNWTColumnId) {
                int column = specs.bs2();
                int language = specs.bs2();
                e = grouping(column, language, "a grouping");
                e.type.nullable = TV_TRUE;
            } else if (s == SQLNWTCountStar) {
                e.sql = "count(*)";
                e.type = OutType{JSQL_INTEGER, 0, 1, false, 1, TV_FALSE};
            } else {
                SqlExpr arg = translate_value(specs, scope_);
                if (!is_scalar(arg.type)) not_runnable("a set function of an array or multi-language value");
                bool text = arg.type.type == JSQL_STRING;
                switch (s) {
                    case SQLNWTCount:
                        e.sql = "count(" + arg.sql + ")";
                        e.type = OutType{JSQL_INTEGER, 0, 1, false, 1, TV_FALSE};
                        break;
                    case SQLNWTMin:
                    case SQLNWTMax:
                        e.sql = std::string(s == SQLNWTMin ? "min(" : "max(") + "(" + arg.sql + ")" +
                                (text ? " COLLATE msq_uxs)" : ")");
                        e.type = arg.type;
                        e.type.nullable = TV_TRUE;
                        break;
                    case SQLNWTSum:
                        if (arg.type.type != JSQL_INTEGER && arg.type.type != JSQL_REAL)
                            not_runnable("SUM of type " + std::to_string(arg.type.type));
                        // An INTEGER sum beyond 32 bits is refused as the engine refuses it.
                        e.sql = (arg.type.type == JSQL_INTEGER ? "eng_isum(" : "sum(") + arg.sql + ")";
                        e.type = arg.type;
                        e.type.nullable = TV_TRUE;
                        break;
                    default:  // SQLNWTAvg
                        if (arg.type.type != JSQL_INTEGER && arg.type.type != JSQL_REAL)
                            not_runnable("AVG of type " + std::to_string(arg.type.type));
                        e.sql = "avg(" + arg.sql + ")";
                        e.type = OutType{JSQL_REAL, 0, 1, false, 1, TV_TRUE};
                }
            }
            bool languages;
            if (k) items += ", ";
            items += output_items(e, k, languages);
            out.columns.push_back(e.type);
            out.languages.push_back(languages);
        }
    });
    if (n == 0) not_runnable("a group without output columns");
    out.sql = "SELECT " + items + " FROM (" + in.sql + ") AS " + a + (keys.empty() ? "" : " GROUP BY " + keys);
    return out;
}

std::string QueryBuilder::condition_over_input(PlanReader &r, Relation &in, const std::string &alias) {
    size_t from = r.offset();
    walk_condition(r, nullptr);
    PlanReader &condition = reread(r, from, r.offset());
    in = row_source(r);
    std::string sql;
    with_scope(alias, in, [&] { sql = translate_condition(condition, scope_); });
    return sql;
}

Relation QueryBuilder::filter(PlanReader &r) {
    r.expect(SQLNWTRSFilter);
    Relation in;
    std::string a = alias(), where = condition_over_input(r, in, a);
    in.sql = "SELECT * FROM (" + in.sql + ") AS " + a + " WHERE " + where;
    return in;
}

Relation QueryBuilder::join(PlanReader &r) {
    r.expect(SQLNWTRSJoin);
    uint16_t type = r.token();
    static const char *const kinds[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN "};
    if (type < SQLNWTJoinTypeInner || type > SQLNWTJoinTypeFull)
        r.fail("join type " + std::to_string(type) + " is unknown");
    size_t from = r.offset();
    bool has_condition = !r.take(SQLNWTNull);
    if (has_condition) walk_condition(r, nullptr);
    PlanReader &condition = reread(r, from, r.offset());
    Relation left = row_source(r), right = row_source(r);
    std::string la = alias(), ra = alias(), on = "1";
    if (has_condition) {
        push([&](int column) {
            size_t c = size_t(column), l = left.columns.size();
            if (column < 0 || c >= l + right.columns.size())
                not_runnable("column " + std::to_string(column) + " does not exist");
            return c < l ? column_expr(la, left, c) : column_expr(ra, right, c - l);
        });
        try {
            on = translate_condition(condition, scope_);
        } catch (...) {
            pop();
            throw;
        }
        pop();
    }
    Relation out;
    out.sql = "SELECT " + renamed_items(la, left, 0) + ", " + renamed_items(ra, right, left.columns.size()) +
              " FROM (" + left.sql + ") AS " + la + kinds[type - SQLNWTJoinTypeInner] + "(" + right.sql + ") AS " + ra +
              " ON " + on;
    bool left_nullable = type == SQLNWTJoinTypeRight || type == SQLNWTJoinTypeFull;
    bool right_nullable = type == SQLNWTJoinTypeLeft || type == SQLNWTJoinTypeFull;
    for (OutType t : left.columns) {
        if (left_nullable) t.nullable = TV_TRUE;
        out.columns.push_back(t);
    }
    for (OutType t : right.columns) {
        if (right_nullable) t.nullable = TV_TRUE;
        out.columns.push_back(t);
    }
    out.languages = left.languages;
    out.languages.insert(out.languages.end(), right.languages.begin(), right.languages.end());
    return out;
}

Relation QueryBuilder::const_outer_join(PlanReader &r) {
    r.expect(SQLNWTRSConstLeftOuterJoin);
    Relation in;
    std::string a = alias(), on = condition_over_input(r, in, a);
    // The rows of the input that satisfy the condition, or one row of NULLs when none does.
    in.sql = "SELECT " + a + ".* FROM (SELECT 1) LEFT JOIN (" + in.sql + ") AS " + a + " ON " + on;
    for (OutType &t : in.columns) t.nullable = TV_TRUE;
    return in;
}

Relation QueryBuilder::union_of(PlanReader &r) {
    r.expect(SQLNWTRSUnion);
    int16_t all = r.bs2();
    Relation left = row_source(r), right = row_source(r);
    if (left.columns.size() != right.columns.size()) not_runnable("a union of inputs with different column counts");
    for (size_t k = 0; k < left.columns.size(); ++k) {
        OutType &l = left.columns[k];
        const OutType &o = right.columns[k];
        if (l.depth != o.depth || left.languages[k] != right.languages[k] ||
            (l.type == JSQL_ML_STRING) != (o.type == JSQL_ML_STRING))
            not_runnable("a union of columns of different shapes");
        if (l.type == JSQL_INTEGER && o.type == JSQL_REAL) l.type = JSQL_REAL;
        l.length = std::max(l.length, o.length);
        l.variance = std::max(l.variance, o.variance);
        l.multibyte = l.multibyte || o.multibyte;
        l.nullable = either(l.nullable, o.nullable);
    }
    left.sql = "SELECT * FROM (" + left.sql + ") UNION " + (all ? "ALL " : "") + "SELECT * FROM (" + right.sql + ")";
    return left;
}

Relation translate_query(const uint8_t *plan, size_t length, PlanSource &source) {
    QueryBuilder b(source);
    PlanReader &r = b.reader(plan, length);
    Relation rel = b.row_source(r);
    if (!r.at_end()) r.fail("items after the plan");
    return rel;
}

}  // namespace msqlite
