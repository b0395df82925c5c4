// The option-string parser and its map of registered keys.
#include "ParameterMap.h"

#include <cctype>
#include <vector>

#include "OptionTokenizer.h"
#include "Tracer.h"

unsigned ParameterMap::keyHash(const std::string &key) {
    unsigned crc = 0;
    for (char c : key) {
        auto lower = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        crc = calc_crc(crc, &lower, 1);
    }
    return crc;
}

Bool ParameterMap::keyCompare(const std::string &a, const std::string &b) { return equalsIgnoringCase(a, b); }

void ParameterMap::Register(const std::string &key) {
    try {
        values_.Lookup(key).reset();
    } catch (const HashExNotExists &) {
        values_.Insert(key, std::nullopt);
    }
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
        const bool tracing = _tracer.IsTraceEnabled();
        const std::string shownKey = tracing ? Tracer::Printable(key.text) : std::string();
        const std::string shown = !tracing ? std::string() : value ? Tracer::Printable(maskedValue(key.text, *value)) : "nul";
        _tracer.Trace("key=<%s> value=<%s>\n", shownKey.c_str(), shown.c_str());
        try {
            values_.Lookup(key.text) = value;
            _tracer.Trace("Set key=<%s> value=<%s>\n", shownKey.c_str(), shown.c_str());
        } catch (const HashExNotExists &) {
            // Not a registered key: the entry is ignored.
        }
        if (tokens[i].kind == OptionToken::Semicolon) ++i;
    }
}

const std::string *ParameterMap::GetValue(const std::string &key) const {
    const std::optional<std::string> &value = values_.Lookup(key);
    return value ? &*value : nullptr;
}
