// Reads a whole decimal number that fills the text: the form the settings
// store writes and `orbiscape settings set` accepts.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace orbiscape {

// Digits with an optional '-', nothing before or after; no '+', no spaces.
// Nothing when the text is anything else or the number does not fit T.
template <typename T>
std::optional<T> parseWholeNumber(std::string_view text) {
    T value{};
    if (text.empty() || text[0] == '+') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace orbiscape
