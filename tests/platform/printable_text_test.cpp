// Outside text made safe for a terminal and a one-line log.
#include <gtest/gtest.h>

#include "platform/printable_text.h"

namespace orbiscape {
namespace {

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
    for (const auto& [in, out] : cases) EXPECT_EQ(PrintableText(in), out) << out;
}

}  // namespace
}  // namespace orbiscape
