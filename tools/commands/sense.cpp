// errorlog tool: sense, folding a completion status and sense data, fixed
// or descriptor format, into a status code.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "input.hpp"
#include "output.hpp"
#include "report.hpp"
#include "sense_bytes.hpp"

namespace errorlog::tool {

namespace {

enum : int { kFile = kFirstLongOption, kJson };

constexpr Option kOptions[] = {
    {"file", kFile, "PATH", "read the sense bytes from PATH ('-' for standard input)"},
    {"json", kJson, nullptr,
     "print the code as a JSON object, as 'describe --json' does, with\n"
     "format (fixed, descriptor or none) and senseKeyName"},
};

// The sense keys' names in the SCSI Primary Commands standard. 0xC was
// EQUAL once; the standard now lists it as obsolete, and so does this.
constexpr std::array<const char *, 16> kSenseKeyNames = {
    "NO SENSE",        "RECOVERED ERROR", "NOT READY",       "MEDIUM ERROR",
    "HARDWARE ERROR",  "ILLEGAL REQUEST", "UNIT ATTENTION",  "DATA PROTECT",
    "BLANK CHECK",     "VENDOR SPECIFIC", "COPY ABORTED",    "ABORTED COMMAND",
    "OBSOLETE",        "VOLUME OVERFLOW", "MISCOMPARE",      "COMPLETED",
};

// Fixed format: the sense key in byte 2, ASC and ASCQ in bytes 12 and 13.
// Descriptor format: the sense key in byte 1, ASC and ASCQ in bytes 2 and
// 3. In both the sense key is the low four bits of its byte, and the
// response code the low seven bits of byte 0 (bit 7 of fixed-format data
// says whether its information field is valid).
constexpr std::size_t kFixedKeyByte = 2;
constexpr std::size_t kFixedAscByte = 12;
constexpr std::size_t kFixedAscqByte = 13;
constexpr std::size_t kFixedLength = 14;
constexpr std::size_t kDescriptorKeyByte = 1;
constexpr std::size_t kDescriptorAscByte = 2;
constexpr std::size_t kDescriptorAscqByte = 3;
constexpr std::size_t kDescriptorLength = 4;

enum class Format { none, fixed, descriptor };

const char *formatName(Format format) {
  switch (format) {
    case Format::fixed:
      return "fixed";
    case Format::descriptor:
      return "descriptor";
    default:
      return "none";
  }
}

// The sense data as the library reads it, fixed format, and what was said
// about it.
struct Reading {
  Format format = Format::none;
  std::vector<std::uint8_t> fixed;
  std::optional<std::string> note;
};

std::string byteCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The note for data too short to hold all three fields, keyByte being the
// sense key's byte in its format and fieldBytes what ASC and ASCQ need.
std::optional<std::string> shortNote(const char *format, std::size_t size, std::size_t keyByte,
                                     std::size_t fieldBytes, const char *where) {
  if (size >= fieldBytes) return std::nullopt;
  std::string note = std::string("note: ") + format + "-format sense data of " + byteCount(size) + " has no ";
  note += size > keyByte ? std::string("ASC and ASCQ (") + where + ")" : std::string("sense key, ASC and ASCQ");
  return note + "; they are taken as 0";
}

Reading readSense(const std::vector<std::uint8_t> &sense) {
  Reading reading;
  if (sense.empty()) {
    reading.note = "note: no sense data; the sense key, ASC and ASCQ are taken as 0";
    return reading;
  }
  const unsigned responseCode = sense[0] & 0x7Fu;
  if (responseCode == 0x72 || responseCode == 0x73) {
    // The fixed-format data that says the same, so that the code is the
    // one the library makes of it.
    reading.format = Format::descriptor;
    reading.fixed.assign(kFixedLength, 0);
    reading.fixed[0] = static_cast<std::uint8_t>(responseCode - 2);
    reading.fixed[7] = kFixedLength - 8;  // the additional sense length
    std::size_t length = 0;
    if (sense.size() > kDescriptorKeyByte) {
      reading.fixed[kFixedKeyByte] = sense[kDescriptorKeyByte] & 0x0Fu;
      length = kFixedKeyByte + 1;
    }
    if (sense.size() >= kDescriptorLength) {
      reading.fixed[kFixedAscByte] = sense[kDescriptorAscByte];
      reading.fixed[kFixedAscqByte] = sense[kDescriptorAscqByte];
      length = kFixedLength;
    }
    reading.fixed.resize(length);
    reading.note = shortNote("descriptor", sense.size(), kDescriptorKeyByte, kDescriptorLength, "bytes 2 and 3");
    return reading;
  }
  reading.format = Format::fixed;
  reading.fixed = sense;
  if (responseCode == 0x70 || responseCode == 0x71) {
    reading.note = shortNote("fixed", sense.size(), kFixedKeyByte, kFixedLength, "bytes 12 and 13");
  } else {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", responseCode);
    reading.note = std::string("note: response code ") + code +
                   " is neither fixed format (0x70, 0x71) nor descriptor format (0x72, 0x73); "
                   "the bytes are read as fixed format";
  }
  return reading;
}

// The sense bytes after STATUS, or from --file or standard input when
// there are none.
std::vector<std::uint8_t> senseBytes(const Invocation &invocation) {
  const std::vector<std::string> words(invocation.operands.begin() + 1, invocation.operands.end());
  const std::optional<std::string> file = invocation.value(kFile);
  if (file && !words.empty()) {
    throw usageError("sense bytes both on the command line and from --file " + shown(*file));
  }
  std::vector<std::string> lines;
  std::string error;
  std::vector<std::uint8_t> bytes;
  if (!words.empty()) {
    // A word may hold several lines, as a dump pasted between quotes does.
    for (const std::string &word : words) {
      std::size_t start = 0;
      for (std::size_t end; (end = word.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(word.substr(start, end - start));
      }
      lines.push_back(word.substr(start));
    }
    if (!parseSenseText(lines, bytes, error)) throw usageError(error);
    return bytes;
  }
  Input input(file.value_or("-"));
  for (std::string line; input.nextLine(line);) lines.push_back(line);
  if (!parseSenseText(lines, bytes, error)) throw inputError(error);
  return bytes;
}

}  // namespace

constinit const CommandInfo kSenseInfo = {
    .options = kOptions,
    .operands = "STATUS [BYTE...]",
    .summary = "fold completion status and sense data into a code",
    .about = "Folds a command's completion STATUS (0 to 0xff) and its SCSI sense data into\n"
        "a status code and prints it as 'describe' does. The sense bytes are\n"
        "hexadecimal: separate words ('70 00 05'), runs of digits ('700005'), 0xHH\n"
        "words, or the dump lines of a log ('0000-000f: 70 00 05 ...'), whose header\n"
        "and other log lines among them are skipped. With no BYTE they are read from\n"
        "standard input, or from the file that --file names.\n"
        "Fixed-format data (response code 0x70 or 0x71) has the sense key in byte 2,\n"
        "ASC and ASCQ in bytes 12 and 13; descriptor format (0x72 or 0x73) has them\n"
        "in bytes 1, 2 and 3.\n",
    .notes = "Data too short to hold ASC and ASCQ, or with another response code (read as\n"
        "fixed format), gets a note on standard error; the code is printed all the\n"
        "same.\n",
    .examples = "  $ errorlog sense 0x02 '70 00 05 00 00 00 00 0a 00 00 00 00 88 52'\n"
        "      the code of a command that failed with this sense data\n"
        "  $ errorlog sense 2 --file dump.txt\n"
        "      the same from the dump lines a log holds\n",
};

int runSense(const Invocation &invocation) {
  if (invocation.operands.empty()) throw usageError("missing STATUS");
  std::string error;
  const auto status = parseNumber(invocation.operands.front(), 0xFFu, "completion status", error);
  if (!status) throw usageError(error);
  const Reading reading = readSense(senseBytes(invocation));

  // Only the first 14 bytes count, so a longer input may be cut to 4 GiB.
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(reading.fixed.size(), 0xFFFFFFFFu));
  const StatusCode code = formKELMErrorCode(static_cast<std::uint8_t>(*status), reading.fixed.data(), length);
  // A status of 0 is success, and the library does not look at the data:
  // nothing about the data is worth a note then.
  if (reading.note && *status != 0) reportError(*reading.note);
  std::string moreJson = std::string(",\"format\":") + jsonString(formatName(reading.format));
  if (isKELMErrorCode(code) != 0) {
    moreJson += ",\"senseKeyName\":" + jsonString(kSenseKeyNames[getKELMErrorSenseKey(code)]);
  }
  printCode(code, invocation.has(kJson), moreJson);
  return kExitOk;
}

}  // namespace errorlog::tool
