// The trace goes to standard error unbuffered by us; kq_sql_trace bits switch on engine groups.
#include "sql/Logger/SQLLogOutput.h"

#include <cstdarg>
#include <cstdio>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Resource/SQLResource.h"

namespace {
// Writes trace text to standard error and builds the engine's flag mask: the kelo_sql_trace bits
// go in unchanged, and each kq_sql_trace bit in a table closed by a zero entry adds its engine
// flags.
struct ClassicTraceBit {
    int bit;
    int engineFlags;
};
constexpr ClassicTraceBit kClassicTraceBits[] = {
    {0x10, SQLLogger::Eval::Rs | SQLLogger::Eval::Sc | SQLLogger::Eval::Pred | SQLLogger::Eval::Expr},
    {0x800, SQLLogger::Tree::Vt | SQLLogger::Tree::Rs},
    {0x4000, SQLLogger::CommunicationPackets},
    {0, 0},
};
}  // namespace

void SQL_log(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

bool SQL_log_is_open() { return true; }

void SQL_init_logging() {}

long SQL_get_log_flags() {
    long flags = SQLResource::kelo_sql_trace();
    const int classic = SQLRuntime::ClientResources().kq_sql_trace;
    // A negative value would match table bits through its two's complement form, so it adds
    // nothing; 0x4810 adds 0x3C, 0x103 and 0x80, together 0x1BF.
    if (classic > 0)
        for (const ClassicTraceBit *entry = kClassicTraceBits; entry->bit != 0; ++entry)
            if (classic & entry->bit) flags |= entry->engineFlags;
    return flags;
}
