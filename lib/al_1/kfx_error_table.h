// The table of database error numbers and their texts, in lookup order.
#pragma once

#include <span>

struct KfxErrorText {
    int number;
    const char *text;
};

// First row with a number wins: 600 and 850 answer their range markers.
std::span<const KfxErrorText> kfx_error_table();
