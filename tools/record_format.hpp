// errorlog tool: parse's output formats, each a sink that writes records
// as lines into a block, the one place a format is picked by its name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json_line.hpp"
#include "logread/record.hpp"

namespace errorlog::tool {

enum class RecordFormat : std::uint8_t { json, text, csv };

// Every format's name, in the order of the enumeration.
inline constexpr std::array<std::string_view, 3> kRecordFormatNames = {"json", "text", "csv"};

std::optional<RecordFormat> recordFormatNamed(std::string_view name);

// "json, text or csv", for the help and a bad --format.
std::string recordFormatList();

// What the output starts with before any record (CSV's header row), empty
// for a format without it. Written once a run, however many files it reads.
std::string_view recordPreamble(RecordFormat format);

// A sink that writes each record in format into block. A JsonLine's block
// holds whole lines of any text (JsonLine::append); the JSON writer alone
// writes its objects into it in place. block must outlive the sink.
std::unique_ptr<logread::Sink> makeRecordWriter(RecordFormat format, JsonLine &block);

}  // namespace errorlog::tool
