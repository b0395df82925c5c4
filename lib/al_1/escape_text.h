// The bytes that the escape notation of a resource value or message text stands for.
#pragma once

#include <string>

std::string escaped_bytes(const char *text);
