// Company numbers: company lists ("010,020,100"), the sets built from them and the numbers
// that a table's company-number operations give.
#include <cstdio>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "rds_internal.h"

namespace {

constexpr int kDigits = 3;

// Reads the group at *p into *company and moves *p past it and its separator: 1 a group
// follows, 0 it was the last, -1 a malformed list (reported).
int next_group(const char *companies, const char **p, int *company) {
    int value = 0;
    for (int i = 0; i < kDigits; ++i, ++*p) {
        if (**p < '0' || **p > '9') {
            sql_error("Incorrect format for companynr specification: '%s'", companies);
            return -1;
        }
        value = value * 10 + (**p - '0');
    }
    *company = value;
    if (**p == '\0') return 0;
    if (**p == ',') {
        ++*p;
        return 1;
    }
    sql_error("Incorrect format for companynr specification: '%s'", companies);
    return -1;
}

int add_company(RDS *set, int32_t company) {
    unsigned char row[4];
    rds::put_u32(row, static_cast<uint32_t>(company));
    return rds_put_unique(set, row);
}

// Adds the numbers of a company list to set; 0 or -1.
int add_company_list(RDS *set, const char *companies) {
    const char *p = companies;
    for (;;) {
        int company = 0;
        int more = next_group(companies, &p, &company);
        if (more < 0 || add_company(set, company) < 0) return -1;
        if (more == 0) return 0;
    }
}

// The integer first column of every row of a value set.
int add_set(RDS *target, RDS *source) {
    const RdsCol &first = source->cols[0];
    int width = first.len;
    if ((width != 1 && width != 2 && width != 4) || first.type < RDS_CHR || first.type > RDS_LNG) {
        fprintf(stderr, "Expected SetOfLONG for compnr\n");
        return -1;
    }
    unsigned char row[RDS_MAX_ROW];
    rds_start_get_seq(source);
    int r = 0;
    while ((r = rds_get_seq(source, row)) == 0)
        if (add_company(target, long_from_rdscol(source, 0, row)) < 0) return -1;
    rds_start_get_seq(source);
    return r < 0 ? -1 : 0;
}

}  // namespace

int compare_compnr(int company, const char *companies) {
    const char *p = companies;
    for (;;) {
        int listed = 0;
        int more = next_group(companies, &p, &listed);
        if (more < 0) return -1;
        if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "CmpComp %d and %d\n", company, listed);
        if (listed == company) return 0;
        if (more == 0) return 1;
    }
}

int make_compnr_set(RDS **set, const char *companies, int keep) {
    if (*set != nullptr && ((*set)->flags & RDS_CONST)) return rds_start_get_seq(*set);
    if (*set != nullptr) {
        rds_reset(*set, 1);
    } else {
        if (Qpc_top == nullptr) return -1;
        // Type given (1), indexed for unique puts (4), a plain set unless kept (2).
        int flags = 1 | 4 | (keep ? 0 : 2);
        *set = rds_open_set(4, RDS_LNG, 0, flags, Qpc_top->mal_id, &Qpc_top->rds_list);
        if (*set == nullptr) return -1;
    }
    if (add_company_list(*set, companies) < 0) return -1;
    return rds_start_get_seq(*set);
}

int find_all_compnrs_for_table(RDS *set, QpcCompnrEntry *entries) {
    for (QpcCompnrEntry *e = entries; e != nullptr; e = e->next) {
        QpcValueBuffer buffer;
        QpOperand value{};
        QpOperand *v = &value;
        if (eval_operand(&v, e->operand, &buffer) != 0) return -1;
        int r = 0;
        switch (v->kind) {
            case QP_LONG:
                r = add_company(set, v->val.lng);
                break;
            case QP_SET:
                r = add_set(set, v->val.set);
                break;
            case QP_STRING:
                r = add_company_list(set, v->val.str);
                break;
            default:
                sql_error("Expected LONG for compnr, found type %d\n", v->kind);
                r = -1;
        }
        if (r < 0) return -1;
    }
    return 0;
}
