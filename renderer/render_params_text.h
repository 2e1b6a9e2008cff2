// RenderParams fields by name from text (the command line's --set and --time).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "renderer/render_params.h"

namespace orbiscape {

// Parses "YYYY-MM-DDTHH:MM:SSZ" (UTC) into a complete broken-down time (day of
// week and of year filled in). False for anything else, or a date that does
// not exist.
bool parseUtcTime(const std::string& text, std::tm& out);

// Sets one field of the record from text: integers and numbers in full, paths
// as they are, `date` as parseUtcTime reads it, the flags as 0/1/true/false,
// `spherical` as 0/1/flat/globe, `center` as a longitude or a centring code.
// False (with the reason in *error) for an unknown field or a bad value; the
// record is then unchanged.
bool setRenderParamsField(RenderParams& params, const std::string& name, const std::string& value,
                          std::string* error = nullptr);

// Every field name, in declaration order.
std::vector<std::string> renderParamsFieldNames();

}  // namespace orbiscape
