// errorlog tool: parse's output formats picked by name.
#include "record_format.hpp"

#include "record_csv.hpp"
#include "record_json.hpp"
#include "record_text.hpp"

namespace errorlog::tool {

// Turns a format's name into its enumerator and the enumerator into a sink and a preamble. The
// cast from index to RecordFormat is right only while kRecordFormatNames keeps the enumeration's
// order; an unknown name gives nullopt.
std::optional<RecordFormat> recordFormatNamed(std::string_view name) {
  for (std::size_t i = 0; i < kRecordFormatNames.size(); ++i) {
    if (kRecordFormatNames[i] == name) return static_cast<RecordFormat>(i);
  }
  return std::nullopt;
}

std::string recordFormatList() {
  std::string list;
  for (std::size_t i = 0; i < kRecordFormatNames.size(); ++i) {
    // The separator goes before each name but the first, " or " before the last.
    if (i > 0) list += i + 1 == kRecordFormatNames.size() ? " or " : ", ";
    list += kRecordFormatNames[i];
  }
  return list;
}

std::string_view recordPreamble(RecordFormat format) {
  return format == RecordFormat::csv ? RecordCsv::header() : std::string_view();
}

std::unique_ptr<logread::Sink> makeRecordWriter(RecordFormat format, JsonLine &block) {
  switch (format) {
    case RecordFormat::text:
      return std::make_unique<RecordText>(block);
    case RecordFormat::csv:
      return std::make_unique<RecordCsv>(block);
    case RecordFormat::json:
      // Leaves the switch for the return below, which also gives every path a sink.
      break;
  }
  return std::make_unique<RecordJson>(block);
}

}  // namespace errorlog::tool
