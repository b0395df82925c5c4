// The option-string parser and its map of registered keys.
#include "ParameterMap.h"

#include <cctype>

#include "OptionTokenizer.h"
#include "Tracer.h"
#include "al_1/secret_wipe.h"

// Keeps a table of registered keys and fills it from option strings. Register makes a slot without
// a value; SetValuesFromOptionString turns tokens into entries and passes the well-formed ones to
// store, which assigns only to slots that exist, so registration has to come first. The hash
// lowers each byte because keyCompare ignores case, and keys that compare equal must also hash
// equal.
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
        // Registering a key again takes away the value it had.
        values_.Lookup(key).reset();
    } catch (const HashExNotExists &) {
        values_.Insert(key, std::nullopt);
    }
}

void ParameterMap::SetValuesFromOptionString(const std::string &text) {
    // Tokens are read one at a time: an entry needs at most four of them.
    OptionTokenizer tokens(text);
    OptionToken token = tokens.Next();
    while (token.kind != OptionToken::End) {
        std::optional<std::string> value;
        std::string key;
        bool wellFormed = false;
        if (token.kind == OptionToken::Word) {
            key = std::move(token.text);
            token = tokens.Next();
            if (token.kind == OptionToken::Equals) {
                token = tokens.Next();
                if (isEntryEnd(token)) {
                    // "KEY=;" is well formed without a value, so storing it clears what an earlier
                    // entry gave the key.
                    wellFormed = true;
                } else if (token.kind == OptionToken::Word) {
                    OptionToken after = tokens.Next();
                    if (isEntryEnd(after)) {
                        wellFormed = true;
                        value = std::move(token.text);
                    }
                    // Whatever was read ahead becomes current. For "KEY=a=b;" that is the second
                    // '=', so the entry stays malformed and the skip below runs to the ';'.
                    token = std::move(after);
                }
            }
        }
        // A malformed entry is dropped up to and including the next ';'.
        while (!isEntryEnd(token)) token = tokens.Next();
        if (wellFormed) store(key, value);
        if (value) wipe_secret(*value);  // the map keeps its own copy
        // Steps over the separator only; an End token stays current and stops the outer loop.
        if (token.kind == OptionToken::Semicolon) token = tokens.Next();
    }
}

void ParameterMap::store(const std::string &key, const std::optional<std::string> &value) {
    const bool tracing = _tracer.IsTraceEnabled();
    const std::string shownKey = tracing ? Tracer::Printable(key) : std::string();
    // The mask is chosen by key before the value is made printable, so a secret's text does not
    // reach the trace.
    const std::string shown = !tracing ? std::string() : value ? Tracer::Printable(maskedValue(key, *value)) : "nul";
    _tracer.Trace("key=<%s> value=<%s>\n", shownKey.c_str(), shown.c_str());
    try {
        values_.Lookup(key) = value;
        _tracer.Trace("Set key=<%s> value=<%s>\n", shownKey.c_str(), shown.c_str());
    } catch (const HashExNotExists &) {
        // Not a registered key: the entry is ignored.
    }
}

void ParameterMap::WipeValue(const std::string &key) {
    try {
        std::optional<std::string> &value = values_.Lookup(key);
        if (value) wipe_secret(*value);
    } catch (const HashExNotExists &) {
        // Not registered yet: nothing to wipe.
    }
}

const std::string *ParameterMap::GetValue(const std::string &key) const {
    // The pointer returned leads into the map's own entry, so a later store, Register or WipeValue
    // for the key changes or invalidates what it shows.
    const std::optional<std::string> &value = values_.Lookup(key);
    return value ? &*value : nullptr;
}
