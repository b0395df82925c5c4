// The header lines of interface calls, separator lines and the columns of fetched rows.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "dbc/kfx_row_print.h"
#include "hal/hal.h"
#include "qp_trace.h"
#include "qpc_dump.h"
#include "qpd/dd_records.h"
#include "rds_internal.h"
#include "tz/kelo_time.h"

namespace {

// Width shared by the separator's buffer and its fill in dump_line, which adds one byte for the
// terminating NUL.
constexpr int kLine = 48;

// "Q:yyyy-mm-dd[hh:mm:ss.mmm]:" in the program's local time, or "" when the clock fails.
void time_stamp(char *out, size_t size) {
    // Set first, so that both early returns leave an empty string and the caller can print the
    // stamp unconditionally.
    out[0] = '\0';
    HAL_clock clock{};
    if (HAL_getclock(&clock) != 0) return;
    time_t seconds = clock.seconds;
    const struct tm *t = kelo_localtime(&seconds);
    if (t == nullptr) return;
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Nanoseconds are cut,
    // not rounded, to milliseconds: 7,999,999 prints as 007.
    snprintf(out, size, "Q:%04d-%02d-%02d[%02d:%02d:%02d.%03ld]:", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
             t->tm_hour, t->tm_min, t->tm_sec, static_cast<long>(clock.nanoseconds / 1000000));
}

// Writes text to file, or through qpdump without one.
void put(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer first, so one call writes at most 1023 characters; vsnprintf cuts
// longer text and still terminates it. The result then goes out as plain data, so a percent sign
// inside a column value is not taken as a format again.
void put(FILE *file, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (file != nullptr)
        fputs(text, file);
    else
        qpdump(0, "%s", text);
}

}  // namespace

void qpc_top_info(const char *text, const SqlId *id) {
    char stamp[64] = "";
    if (Qpc_debug & QP_TRACE_TIME_STAMPS) time_stamp(stamp, sizeof stamp);
    // A null id is allowed and prints as QID 0 and Status 0.
    qpdump(0, "%s[%s] SqlId : %p - QID : %ld - Status : %d\n", stamp, text, static_cast<const void *>(id),
           id != nullptr ? static_cast<long>(id->qid) : 0L, id != nullptr ? id->state : 0);
}

void dump_line(int c) {
    char line[kLine + 1];
    memset(line, c == '-' || c == '=' ? c : '*', kLine);
    line[kLine] = '\0';
    qpdump(0, "%s\n", line);
}

void dump_one_col(const _dd_column *column, const void *value, int dd_type, int length, FILE *file) {
    const auto *bytes = static_cast<const unsigned char *>(value);
    if (column != nullptr) {
        // The size function takes a list of columns ended by null, so the single column is wrapped
        // in one. The extra byte in the buffer below is for the NUL.
        _dd_column *list[2] = {const_cast<_dd_column *>(column), nullptr};
        std::vector<char> text(printed_size_of_columns(list) + 1);
        char *end = text.data();
        // Passes the addresses of local pointers, so the caller's value pointer stays as it was.
        // The NUL is then written wherever end points after the call.
        print_one_col(column, &bytes, &end);
        *end = '\0';
        if (file != nullptr)
            fputs(text.data(), file);
        else
            qpdump(0, "%s", text.data());
        return;
    }
    // Reached without a DD column: dd_type alone decides how many bytes are read, and length
    // matters just for strings.
    switch (dd_type) {
        case 0:
            return;
        case DD_BYTE:
        case DD_ENUM:
            put(file, "%3d ", bytes[0]);
            return;
        case DD_INT16:
            // The cast restores the sign: the bytes FF FE are read as 65534 and print as -2.
            put(file, "%5d ", static_cast<int16_t>(rds::get_u16(bytes)));
            return;
        case DD_INT32:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_SET:
            // Dates and times share this case and come out as plain signed numbers, not in
            // calendar form.
            put(file, "%7d ", static_cast<int32_t>(rds::get_u32(bytes)));
            return;
        case DD_FLOAT:
            put(file, "%-4.4f ", rds::get_real(RDS_FLT, bytes));
            return;
        case DD_DOUBLE:
            put(file, "%-4.4f ", rds::get_real(RDS_DBL, bytes));
            return;
        case DD_STRING:
        case DD_MBSTRING:
            // The precision bounds the read, so the value needs no terminating NUL; a NUL before
            // length ends the text earlier.
            put(file, "'%.*s' ", length, reinterpret_cast<const char *>(bytes));
            return;
        case DD_BLOB:
            put(file, "qp_dump:dump_one_col() does not support KFX_BLOB datatype");
            return;
        default:
            put(file, "Illegal type %d in put_extvar\n", dd_type);
    }
}
