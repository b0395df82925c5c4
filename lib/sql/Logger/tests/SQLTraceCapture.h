// Test helper: what a piece of code writes to the SQL trace with the given flags switched on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"

// Runs write with a logger of its own whose mask is flags; returns the text written.
template <class F>
std::string SQLCapturedTrace(int flags, F write) {
    SQLLogger *previous = SQLLogger::_instance;
    SQLRuntime::ClientResources().kelo_sql_trace = flags;
    SQLLogger logger;
    SQLLogger::SetInstance(&logger);
    testing::internal::CaptureStderr();
    write();
    std::string text = testing::internal::GetCapturedStderr();
    SQLLogger::SetInstance(previous);
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    return text;
}
