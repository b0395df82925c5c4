// Option strings ("KEY=value;..."): keys registered first receive the values that a
// string gives them; keys are compared without regard to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sql/Templates/Instances/Hash.h"

class ParameterMap {
public:
    explicit ParameterMap(int expectedEntries) : values_(expectedEntries, keyHash, keyCompare) {}

    // Makes a key able to receive a value; it has none until a string gives one.
    void Register(const std::string &key);
    // Parses the text and stores the value of every well-formed entry whose key is
    // registered; other entries are dropped. Traces every entry with secrets masked.
    void SetValuesFromOptionString(const std::string &text);
    // The value of a registered key, or null when it has none; HashExNotExists for a key
    // never registered.
    const std::string *GetValue(const std::string &key) const;
    // Wipes the value of a key once it has been handed on; the key still counts as given,
    // with an empty value. A key not registered has nothing to wipe.
    void WipeValue(const std::string &key);

    // CRC of the key's bytes turned to lower case, from seed 0.
    static unsigned keyHash(const std::string &key);
    // Equal when the keys match with ASCII letters compared without regard to case.
    static Bool keyCompare(const std::string &a, const std::string &b);

private:
    // Traces a well-formed entry and gives its value to the key when it is registered.
    void store(const std::string &key, const std::optional<std::string> &value);

    mutable Hash<std::string, std::optional<std::string>> values_;
};
