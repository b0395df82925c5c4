// Result lists of the searches: an "Enumeration" element whose "e<n>" children carry
// node references as decimal texts.
#pragma once

#include "xml/xml.h"

// A new top-level "Enumeration" with attribute TYPE, or null.
XmlNode *xml_result_list(const char *type, XmlNode *parent, XmlContext *context);
// Appends "e<index>" referring to node; false when it cannot be made.
bool xml_result_add(XmlNode *list, int index, XmlNode *node, XmlContext *context);
