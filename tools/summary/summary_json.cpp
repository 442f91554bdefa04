// errorlog tool: a summary as one JSON document.
#include "summary_json.hpp"

#include <string_view>
#include <vector>

#include "json_line.hpp"
#include "local_seconds.hpp"
#include "output.hpp"
#include "summary_order.hpp"

namespace errorlog::tool::summary {

namespace {

using logread::LocalTime;

// Room for a member's key, a number and punctuation.
constexpr std::size_t kMemberRoom = 48;

// An object written by a JsonLine of its own, as text to nest in another.
std::string objectText(JsonLine &json) {
  // The text is copied out before clear(), because the same JsonLine is then used for the next
  // object.
  json.end();
  std::string text(json.text());
  json.clear();
  // The line end has to go, or a nested object would break the document's single line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Upper estimate for one writeSet call: each value with its quotes and escapes plus a comma, and
// four member rooms for the name, the brackets and the two optional members about left-out values.
std::size_t setRoom(const BoundedSet &set) {
  std::size_t room = 4 * kMemberRoom;
  for (const BoundedSet::Entry &entry : set.byCount()) room += jsonStringRoom(entry.value.size()) + 1;
  return room;
}

// "name":[...], and more<Name> (and more<Name>AtLeast) when values were
// left out. Pids are numbers, as parse writes them.
void writeSet(JsonLine &json, std::string_view name, std::string_view moreName, const BoundedSet &set, bool numbers) {
  // With numbers set, the entry's text is written without quotes, so it must already be a valid
  // JSON number: 12 rather than "12".
  json.name(name);
  json.raw("[");
  bool first = true;
  for (const BoundedSet::Entry &entry : set.byCount()) {
    if (!first) json.raw(",");
    first = false;
    if (numbers) {
      json.raw(entry.value);
    } else {
      json.raw(jsonString(entry.value));
    }
  }
  json.raw("]");
  // A complete set writes nothing further, so a reader takes a missing "more" member as zero.
  if (set.more() == 0) return;
  const std::string more = "more" + std::string(moreName);
  // For hosts with three values left out this gives moreHosts with 3, and moreHostsAtLeast with
  // true if that is only a lower bound.
  json.number(more, set.more());
  if (set.moreIsAtLeast()) json.boolean(more + "AtLeast", true);
}

// Has to keep pace with writeOccurrences: the three sets, and spare member rooms that cover count,
// first and last. A member added there needs room here.
std::size_t occurrencesRoom(const Occurrences &occurrences) {
  return setRoom(occurrences.hosts) + setRoom(occurrences.modules) + setRoom(occurrences.pids) + 8 * kMemberRoom;
}

void writeOccurrences(JsonLine &json, const Occurrences &occurrences) {
  json.number("count", occurrences.count);
  // Without a time both members are absent, rather than null or an empty string.
  if (occurrences.timed) {
    json.plain("first", isoText(occurrences.first));
    json.plain("last", isoText(occurrences.last));
  }
  writeSet(json, "hosts", "Hosts", occurrences.hosts, false);
  writeSet(json, "modules", "Modules", occurrences.modules, false);
  writeSet(json, "pids", "Pids", occurrences.pids, true);
}

std::string codeObject(JsonLine &json, const CodeRow &row) {
  // The description and the sense members are made before begin(), since their lengths are part of
  // the room it is given.
  const std::string description = descriptionOf(row.code);
  const std::string sense = senseFieldsJson(row.code);
  json.begin(jsonStringRoom(description.size()) + sense.size() + occurrencesRoom(*row.occurrences) + 4 * kMemberRoom);
  json.number("code", row.code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", row.code);
  json.plain("hex", hex);
  json.string("description", description);
  // Written as it stands, without quoting, so senseFieldsJson has to return ready JSON text.
  json.raw(sense);
  writeOccurrences(json, *row.occurrences);
  return objectText(json);
}

std::string systemErrorObject(JsonLine &json, const SystemErrorRow &row) {
  const SystemErrorOccurrences &occurrences = *row.occurrences;
  const std::vector<BoundedSet::Entry> texts = occurrences.systemTexts.byCount();
  // byCount puts the most frequent text first; with no text at all systemText is an empty string,
  // and the member is still written.
  const std::string text = texts.empty() ? std::string() : texts.front().value;
  json.begin(row.errorNumber->size() + jsonStringRoom(text.size()) + setRoom(occurrences.systemTexts) +
             occurrencesRoom(occurrences) + 4 * kMemberRoom);
  json.integer("errno", *row.errorNumber);
  // The text most lines gave, as parse's objects name it; every text seen
  // in systemTexts.
  json.string("systemText", text);
  writeSet(json, "systemTexts", "SystemTexts", occurrences.systemTexts, false);
  writeOccurrences(json, occurrences);
  return objectText(json);
}

// Joins objects that are already JSON, without escaping them: none gives [], two give [a,b].
std::string listOf(const std::vector<std::string> &objects) {
  std::string list = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) list += ",";
    list += objects[i];
  }
  return list + "]";
}

}  // namespace

// Works from the inside out: the row objects are finished first, one after another in the shared
// writer item, because the outer begin() needs the size of both lists.
std::string summaryJson(const SummaryCollector &collector, const SummaryScope &scope) {
  JsonLine item;
  std::vector<std::string> codes;
  for (const CodeRow &row : codesInOrder(collector)) codes.push_back(codeObject(item, row));
  std::vector<std::string> systemErrors;
  for (const SystemErrorRow &row : systemErrorsInOrder(collector)) systemErrors.push_back(systemErrorObject(item, row));
  const std::string codeList = listOf(codes);
  const std::string systemErrorList = listOf(systemErrors);

  // The fixed allowance covers the scalar members and the kinds and problems objects; only the
  // parts that grow with the input are measured. The files are added one by one below, each with
  // its comma.
  std::size_t room = codeList.size() + systemErrorList.size() + jsonStringRoom(scope.host.size()) + 64 * kMemberRoom;
  for (const std::string &file : scope.files) room += jsonStringRoom(file.size()) + 1;
  JsonLine json;
  json.begin(room);
  json.name("files");
  json.raw("[");
  for (std::size_t i = 0; i < scope.files.size(); ++i) {
    if (i > 0) json.raw(",");
    json.raw(jsonString(scope.files[i]));
  }
  json.raw("]");
  if (!scope.host.empty()) json.string("host", scope.host);
  std::uint64_t records = 0;
  for (const std::uint64_t kind : collector.kinds()) records += kind;
  json.number("records", records);
  if (collector.timed()) {
    json.plain("first", isoText(collector.first()));
    json.plain("last", isoText(collector.last()));
  }
  json.name("kinds");
  json.raw("{");
  for (std::size_t i = 0; i < logread::kKindNames.size(); ++i) {
    if (i > 0) json.raw(",");
    // Quoted by hand without escaping, which requires that the kind names contain no quote or
    // backslash.
    json.raw("\"");
    json.raw(logread::kKindNames[i]);
    json.raw("\":");
    json.digits(collector.kinds()[i]);
  }
  json.raw("}");
  const Problems &problems = collector.problems();
  json.name("problems");
  // The first member is written raw together with the opening brace; the number() calls then
  // continue this nested object until the raw closing brace.
  json.raw("{\"unparsed\":");
  json.digits(problems.unparsed);
  json.number("cut", problems.cut);
  json.number("torn", problems.torn);
  json.number("dumpNoHeader", problems.dumpNoHeader);
  json.number("dumpAmbiguous", problems.dumpAmbiguous);
  json.number("truncated", problems.truncated);
  json.number("ambiguous", problems.ambiguous);
  json.number("bytesCut", problems.bytesCut);
  json.number("notKept", collector.notKept());
  json.raw("}");
  json.name("codes");
  // Both lists are finished JSON, so they are inserted raw; passing them through string() would
  // turn them into quoted text.
  json.raw(codeList);
  json.name("systemErrors");
  json.raw(systemErrorList);
  json.end();
  // The writer is local, so its text is copied into the string that is returned.
  return std::string(json.text());
}

}  // namespace errorlog::tool::summary
