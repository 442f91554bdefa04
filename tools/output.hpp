// errorlog tool: printing codes and table rows as text or JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errorlog.h"

namespace errorlog::tool {

// A JSON string literal for text, quotes included, valid UTF-8 whatever
// its bytes (see writeJsonString).
std::string jsonString(std::string_view text);

// One line for a status code: "0x%x", a tab and its description, and for a
// sense-derived code a tab and its fields text. As JSON: code, hex and
// description, and for a sense-derived code status, senseKey, asc, ascq and
// fields; moreJson, when given, is further members (",\"name\":value")
// written at the end of the object.
void printCode(StatusCode code, bool json, std::string_view moreJson = {});

// The members a sense-derived code adds to its JSON object, each after a
// comma (status, senseKey, asc, ascq, fields); empty for other codes.
std::string senseFieldsJson(StatusCode code);

// One row of the status table, as "codes" lists it.
void printStatusRow(std::uint32_t code, const char *text, bool json);

// One row of the sense table, as "codes --sense" lists it.
void printSenseRow(std::uint8_t asc, std::uint8_t ascq, const char *text, bool json);

}  // namespace errorlog::tool
