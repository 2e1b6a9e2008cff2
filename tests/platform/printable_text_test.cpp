// Outside text made safe for a terminal and a one-line log.
#include <gtest/gtest.h>

#include "platform/os/printable_text.h"

namespace orbiscape {
namespace {

// Checks PrintableText, which turns control bytes into backslash escapes, and ShortText, which
// also cuts its input to a byte limit and appends the full length.
TEST(PrintableText, EscapesControlBytesAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain http://a/b.jpg?x=1", "plain http://a/b.jpg?x=1"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {"line\r\nnext\tcol", "line\\r\\nnext\\tcol"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},  // bytes above DEL pass: they move no cursor
    };
    // C0 controls and DEL become \xHH with uppercase hex, CR, LF and tab get short escapes, a
    // backslash is doubled, and bytes above DEL pass unchanged.
    for (const auto& [in, out] : cases) EXPECT_EQ(PrintableText(in), out) << out;
}

TEST(ShortText, CutsLongValuesAndSaysHowLongTheyWere) {
    const std::string huge(120 * 1024, '9');
    const struct {
        std::string in;
        std::size_t limit;
        std::string out;
    } cases[] = {
        {"short", 80, "short"},
        {std::string(80, 'a'), 80, std::string(80, 'a')},
        {std::string(81, 'a'), 80, std::string(80, 'a') + "... (81 bytes)"},
        {huge, 80, std::string(80, '9') + "... (122880 bytes)"},
        {"ab\xc3\xa9"
         "cd",
         3, "ab... (6 bytes)"},  // never half a character
        {"a\x1b[2Jbcdef", 4, "a\\x1B[2... (10 bytes)"},
    };
    // The limit counts input bytes before escaping: "a\x1b[2Jbcdef" keeps a, ESC, [ and 2, seven
    // characters once escaped, and reports all 10 input bytes. A cut inside a UTF-8 character
    // backs off, so limit 3 keeps only "ab".
    for (const auto& c : cases) EXPECT_EQ(ShortText(c.in, c.limit), c.out) << c.out;
}

}  // namespace
}  // namespace orbiscape
