// Tokens of option strings and the masking of the password and the ticket.
#include "OptionTokenizer.h"

#include <gtest/gtest.h>

namespace {

// Writes the tokens as one line: words in angle brackets, marks as themselves, and a dollar sign
// for the end. The brackets make an empty quoted word visible: k='' gives <k>=<>$, while k= would
// show nothing after the equals sign.
std::string describe(const std::string &text) {
    std::string out;
    OptionTokenizer tokens(text);
    // The loop has no condition of its own; only the End token leaves it, through the return.
    for (OptionToken t = tokens.Next();; t = tokens.Next()) {
        switch (t.kind) {
            case OptionToken::End:
                return out + "$";
            case OptionToken::Semicolon:
                out += ";";
                break;
            case OptionToken::Equals:
                out += "=";
                break;
            case OptionToken::Word:
                out += "<" + t.text + ">";
                break;
        }
    }
}

}  // namespace

// Blanks around an unquoted word are dropped and those inside it kept. In k='a'' the last two
// quotes count as one escaped quote, so the word is still open at the end of the text and comes
// out as a'.
TEST(OptionTokenizer, SplitsWordsQuotesAndMarks) {
    struct Case {
        const char *text, *tokens;
    } cases[] = {
        {"", "$"},
        {"   ", "$"},
        {"a=b", "<a>=<b>$"},
        {" key  = value with blanks  ; x", "<key>=<value with blanks>;<x>$"},
        {"k='a;b=c'", "<k>=<a;b=c>$"},
        {"k='it''s'", "<k>=<it's>$"},
        {"k=''", "<k>=<>$"},
        {"k='open", "<k>=<open>$"},
        {"k='a''", "<k>=<a'>$"},
        {";;==", ";;==$"},
        {"k=v\tw", "<k>=<v\tw>$"},
    };
    for (const Case &c : cases) EXPECT_EQ(describe(c.text), c.tokens) << c.text;
}

// A mask covers the whole value up to the semicolon, equals signs and enclosing quotes included,
// while blanks around it stay. An empty value gets no mask, and the PGT: prefix of a ticket
// remains readable. Keys match in any case but only as a whole.
TEST(OptionTokenizer, MasksSecretsWhereverTheyStand) {
    struct Case {
        const char *text, *masked;
    } cases[] = {
        {"QVE=/q;QVE_OSPASSWORD=secret;QVE_OSUSER=u", "QVE=/q;QVE_OSPASSWORD=********;QVE_OSUSER=u"},
        {"qve_ospassword = 'se;cr''et' ; x=y", "qve_ospassword = ******** ; x=y"},
        {"QVE_SSOCREDENTIALS=PGT:ticket", "QVE_SSOCREDENTIALS=PGT:********"},
        {"QVE_OSPASSWORD=a=b;c=d", "QVE_OSPASSWORD=********;c=d"},
        {"QVE_OSPASSWORD='unterminated;rest", "QVE_OSPASSWORD=********"},
        {"QVE_OSPASSWORD=;QVE_OSPASSWORD=x", "QVE_OSPASSWORD=;QVE_OSPASSWORD=********"},
        {"QVE_OSPASSWORD", "QVE_OSPASSWORD"},
        {"'QVE_OSPASSWORD'=x", "'QVE_OSPASSWORD'=********"},
        {"QVE_OSPASSWORDX=x", "QVE_OSPASSWORDX=x"},
    };
    for (const Case &c : cases) EXPECT_EQ(maskConnectionOptions(c.text), c.masked) << c.text;
}

// Here key and value arrive already separated, and the same rules apply.
TEST(OptionTokenizer, MaskedValueHidesOnlySecretKeys) {
    EXPECT_EQ(maskedValue("qve_OSPassword", "x"), "********");
    EXPECT_EQ(maskedValue("QVE_SSOCREDENTIALS", "PGT:abc"), "PGT:********");
    EXPECT_EQ(maskedValue("QVE_OSUSER", "u"), "u");
}
