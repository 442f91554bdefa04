// errorlog tool: printing codes and table rows as text or JSON lines.
#include "output.hpp"

#include <cstdio>

#include "json_line.hpp"

namespace errorlog::tool {

// Writes status codes and table rows to standard output, one line each, as tab-separated text or
// as a JSON object. Texts going into JSON pass through jsonString, which sizes its buffer first,
// lets writeJsonString fill it and cuts it at the end returned. printCode leaves a sense-derived
// code's extra members to senseFieldsJson, which also serves callers building their own object.
std::string jsonString(std::string_view text) {
  std::string out(jsonStringRoom(text.size()), '\0');
  out.resize(static_cast<std::size_t>(writeJsonString(out.data(), text) - out.data()));
  return out;
}

std::string senseFieldsJson(StatusCode code) {
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  if (isKELMErrorCode(code) == 0 || getKELMErrorDescription(code, fields, sizeof fields) != ERRORLOG_OK) return {};
  // The fixed text takes 47 characters, which leaves 32 for the four numbers and one for the NUL.
  char numbers[80];
  std::snprintf(numbers, sizeof numbers, ",\"status\":%u,\"senseKey\":%u,\"asc\":%u,\"ascq\":%u,\"fields\":",
                getKELMErrorStatus(code), getKELMErrorSenseKey(code), getKELMErrorAsc(code), getKELMErrorAscq(code));
  return numbers + jsonString(fields);
}

void printCode(StatusCode code, bool json, std::string_view moreJson) {
  const char *description = getErrorDescription(code);
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  // fields holds a text only when this is true, so each use of it below is behind senseDerived.
  const bool senseDerived = isKELMErrorCode(code) != 0 &&
                            getKELMErrorDescription(code, fields, sizeof fields) == ERRORLOG_OK;
  if (!json) {
    if (senseDerived) {
      std::printf("0x%x\t%s\t%s\n", code, description, fields);
    } else {
      std::printf("0x%x\t%s\n", code, description);
    }
    return;
  }
  // The object stays open here, so that further members can follow before the closing brace.
  std::printf("{\"code\":%u,\"hex\":\"0x%x\",\"description\":%s", code, code,
              jsonString(description).c_str());
  if (senseDerived) std::fputs(senseFieldsJson(code).c_str(), stdout);
  // Written by length, since a string_view need not end in a NUL.
  if (!moreJson.empty()) std::fwrite(moreJson.data(), 1, moreJson.size(), stdout);
  std::printf("}\n");
}

void printStatusRow(std::uint32_t code, const char *text, bool json) {
  if (json) {
    std::printf("{\"code\":%u,\"hex\":\"0x%x\",\"description\":%s}\n", code, code,
                jsonString(text).c_str());
  } else {
    std::printf("0x%x\t%s\n", code, text);
  }
}

void printSenseRow(std::uint8_t asc, std::uint8_t ascq, const char *text, bool json) {
  if (json) {
    std::printf("{\"asc\":%u,\"ascq\":%u,\"description\":%s}\n", asc, ascq,
                jsonString(text).c_str());
  } else {
    // asc 4 and ascq 17 print as 0x04 and 0x11 here, but as 4 and 17 in JSON.
    std::printf("0x%02x\t0x%02x\t%s\n", asc, ascq, text);
  }
}

}  // namespace errorlog::tool
