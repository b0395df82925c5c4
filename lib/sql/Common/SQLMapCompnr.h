// Company-number mapping of a table: the physical company of a logical one.
#pragma once

// The table's physical company number (the dictionary's mapping; a table without one keeps
// its number). The number travels as a 16-bit value and comes back sign-widened.
int MapCompnr(const char *tableName, int compnr);
