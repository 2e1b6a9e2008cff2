// Text from outside (a feed, a server's answer) made safe to print: control
// bytes cannot move the cursor, recolour or retitle a terminal or split a log line.
#pragma once

#include <string>
#include <string_view>

namespace orbiscape {

// Bytes below 0x20, DEL and backslash written as \xHH (\n, \r, \t, \\ by name);
// every other byte as it is.
std::string PrintableText(std::string_view text);

// The same, for an error line: a value longer than `limit` bytes keeps its
// first `limit` and says how long it was, so a huge argument makes no huge line.
std::string ShortText(std::string_view text, std::size_t limit = 80);

}  // namespace orbiscape
