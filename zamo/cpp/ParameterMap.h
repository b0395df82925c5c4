// Option strings ("KEY=value;..."): keys registered first receive the values that a
// string gives them; keys are compared without regard to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

class ParameterMap {
public:
    explicit ParameterMap(std::size_t expectedEntries) : values_(expectedEntries) {}

    // Makes a key able to receive a value; it has none until a string gives one.
    void Register(const std::string &key) { values_[key].reset(); }
    // Parses the text and stores the value of every well-formed entry whose key is
    // registered; other entries are dropped. Traces every entry with secrets masked.
    void SetValuesFromOptionString(const std::string &text);
    // The value of a registered key, or null when it has none; std::out_of_range for a
    // key never registered.
    const std::string *GetValue(const std::string &key) const;

private:
    struct KeyHash {
        std::size_t operator()(const std::string &key) const;
    };
    struct KeyEqual {
        bool operator()(const std::string &a, const std::string &b) const;
    };
    std::unordered_map<std::string, std::optional<std::string>, KeyHash, KeyEqual> values_;
};
