// The option-string parser and its map of registered keys.
#include "ParameterMap.h"

#include <cctype>
#include <functional>
#include <stdexcept>
#include <vector>

#include "OptionTokenizer.h"
#include "Tracer.h"

std::size_t ParameterMap::KeyHash::operator()(const std::string &key) const {
    std::string lower(key);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::hash<std::string>()(lower);
}

bool ParameterMap::KeyEqual::operator()(const std::string &a, const std::string &b) const {
    return equalsIgnoringCase(a, b);
}

void ParameterMap::SetValuesFromOptionString(const std::string &text) {
    std::vector<OptionToken> tokens = tokenizeOptions(text);
    auto isEntryEnd = [](const OptionToken &t) {
        return t.kind == OptionToken::Semicolon || t.kind == OptionToken::End;
    };
    std::size_t i = 0;
    while (tokens[i].kind != OptionToken::End) {
        const OptionToken &key = tokens[i];
        std::optional<std::string> value;
        bool wellFormed = false;
        if (key.kind == OptionToken::Word && tokens[i + 1].kind == OptionToken::Equals) {
            const OptionToken &next = tokens[i + 2];
            if (isEntryEnd(next)) {
                wellFormed = true;
                i += 2;
            } else if (next.kind == OptionToken::Word && isEntryEnd(tokens[i + 3])) {
                wellFormed = true;
                value = next.text;
                i += 3;
            } else {
                i += 2;
            }
        }
        if (!wellFormed) {
            // Drop the entry: skip up to and including the next ';'.
            while (!isEntryEnd(tokens[i])) ++i;
            if (tokens[i].kind == OptionToken::Semicolon) ++i;
            continue;
        }
        std::string shown = value ? maskedValue(key.text, *value) : "nul";
        _tracer.Trace("key=<%s> value=<%s>\n", key.text.c_str(), shown.c_str());
        auto entry = values_.find(key.text);
        if (entry != values_.end()) {
            entry->second = value;
            _tracer.Trace("Set key=<%s> value=<%s>\n", key.text.c_str(), shown.c_str());
        }
        if (tokens[i].kind == OptionToken::Semicolon) ++i;
    }
}

const std::string *ParameterMap::GetValue(const std::string &key) const {
    auto entry = values_.find(key);
    if (entry == values_.end()) throw std::out_of_range("option key not registered: " + key);
    return entry->second ? &*entry->second : nullptr;
}
