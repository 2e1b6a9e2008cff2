// Text from outside (a feed, a server's answer) made safe to print: control
// bytes cannot move the cursor, recolour or retitle a terminal or split a log line.
#pragma once

#include <string>
#include <string_view>

namespace orbiscape {

// Bytes below 0x20, DEL and backslash written as \xHH (\n, \r, \t, \\ by name);
// every other byte as it is.
std::string PrintableText(std::string_view text);

}  // namespace orbiscape
