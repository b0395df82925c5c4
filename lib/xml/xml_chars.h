// The check for characters XML allows, shared by the writer and its callers.
#pragma once

#include <cstddef>

// True when the n bytes of UTF-8 hold only characters an XML document may carry.
bool xml_allowed_utf8(const unsigned char *s, std::size_t n);
