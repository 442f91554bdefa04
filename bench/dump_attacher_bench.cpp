// Benchmarks: logread's dump attacher alone, fed the records of logs as the
// bench writer (mixed_log_writer.cpp) makes them: one writer, and four
// whose lines interleave as concurrent appends do, about half the bytes
// dumps of 1 to 400 bytes; and a log of message lines alone. The lines are
// made and read by the grammar before the clock starts, so that what is
// timed is the attacher and nothing else: lines per second, and the heap
// allocations a pass makes once the attacher has warmed up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "logread/dump_attacher.hpp"
#include "logread/line_grammar.hpp"
#include "logread/record.hpp"

namespace {

using errorlog::bench::AllocationProbe;
using namespace errorlog::logread;

// One line of a log, read, and what the attacher is told of it.
struct Line {
  std::string text;
  LogLine parsed;
  std::uint8_t bytes[16] = {};
};

struct Stream {
  std::vector<std::unique_ptr<Line>> lines;
  std::string error;  // a line the grammar did not read as it was written
};

// The lines writers make, as mixed_log_writer's threads do: 12 in 100 are
// a data header and its dump, the others info, err and syserr lines.
class Writer {
 public:
  Writer(unsigned thread, bool dumps) : random_(1234u + thread), thread_(thread), dumps_(dumps) {}

  // Appends the writer's next message and, after a header, its dump lines.
  void next(std::vector<std::string> &out) {
    ++n_;
    const unsigned choice = random_() % 10;
    const std::string head = "12/24/2026 22:29:51 [bench:13158:" + std::to_string(13159 + thread_) + "] ";
    char text[128];
    if (dumps_ && random_() % 100 < 12) {
      const unsigned length = 1 + random_() % 400;
      std::snprintf(text, sizeof text, "inquiry page %u (DATA length %u)", choice, length);
      out.push_back(head + text);
      for (unsigned at = 0; at < length; at += 16) {
        const unsigned count = length - at < 16 ? length - at : 16;
        std::snprintf(text, sizeof text, "%04x-%04x:", at, at + count - 1);
        std::string line = text;
        for (unsigned i = 0; i < count; ++i) {
          std::snprintf(text, sizeof text, " %02x", static_cast<unsigned>(random_() & 0xff));
          line += text;
        }
        out.push_back(line);
      }
    } else if (choice < 5) {
      std::snprintf(text, sizeof text, "poll %llu: 8 drives online, cache on", static_cast<unsigned long long>(n_));
      out.push_back(head + text);
    } else if (choice < 8) {
      std::snprintf(text, sizeof text, "ERR command %u to LD %u failed - (0x4030) logical drive not found", choice,
                    choice % 16);
      out.push_back(head + text);
    } else {
      std::snprintf(text, sizeof text, "ERR cannot open /dev/ctl%u - syserr: (23) Too many open files in system",
                    choice % 4);
      out.push_back(head + text);
    }
  }

 private:
  std::mt19937 random_;
  unsigned thread_;
  bool dumps_;
  std::uint64_t n_ = 0;
};

// writers writing 20000 messages together, a line at a time, mostly in
// turn as the bench writer's threads append (a log of theirs runs to the
// same writer's line again far less often than at random): 95 lines in
// 100 are the next writer's, the others any one's. With four writers that
// leaves undecidable about the share of dump lines and of dumps the real
// writer's logs have, some 15 and 27 in 100.
Stream makeStream(unsigned writers, bool dumps) {
  std::vector<Writer> each;
  std::vector<std::vector<std::string>> pending(writers);
  for (unsigned w = 0; w < writers; ++w) each.emplace_back(w, dumps);
  std::mt19937 random(42);
  Stream stream;
  unsigned w = 0;
  for (unsigned message = 0; message < 20000;) {
    w = random() % 100 < 95 ? (w + 1) % writers : random() % writers;
    if (pending[w].empty()) {
      each[w].next(pending[w]);
      ++message;
    }
    auto line = std::make_unique<Line>();
    line->text = pending[w].front();
    pending[w].erase(pending[w].begin());
    stream.lines.push_back(std::move(line));
  }
  for (const auto &line : stream.lines) {
    readLogLine(line->text, line->parsed);
    const LogLine &parsed = line->parsed;
    if (parsed.kind == LineKind::none) stream.error = "not read: " + line->text;
    for (unsigned i = 0; parsed.kind == LineKind::dump && i < parsed.count; ++i) {
      line->bytes[i] = static_cast<std::uint8_t>(std::stoul(std::string(parsed.bytes.substr(1 + 3 * i, 2)), nullptr, 16));
    }
  }
  return stream;
}

class CountingSink : public Sink {
 public:
  void record(const Record &record) override { seen_ += record.line + record.bytes.size() + record.text.size(); }
  std::uint64_t seen() const { return seen_; }

 private:
  std::uint64_t seen_ = 0;
};

// Every line of the stream given to the attacher as the reader gives it.
void feed(DumpAttacher &attacher, const Stream &stream, std::uint64_t &serial) {
  const std::string_view file = "bench.log";
  std::uint64_t offset = 0;
  for (const auto &line : stream.lines) {
    ++serial;
    attacher.startLine(serial);
    const LogLine &parsed = line->parsed;
    Record record;
    record.line = serial;
    record.offset = offset;
    record.file = file;
    offset += line->text.size() + 1;
    if (parsed.kind == LineKind::dump) {
      record.kind = Kind::dump;
      record.first = parsed.first;
      record.last = parsed.last;
      record.bytes = std::span<const std::uint8_t>(line->bytes, parsed.count);
      attacher.dumpLine(serial, record, true);
      continue;
    }
    attacher.writerLogged(parsed.pid, parsed.tid);
    record.time = parsed.time;
    record.module = parsed.module;
    record.pid = parsed.pid;
    record.tid = parsed.tid;
    record.text = parsed.text;
    switch (parsed.kind) {
      case LineKind::data:
        record.kind = Kind::data;
        record.length = parsed.length;
        record.lengthValue = parsed.lengthValue;
        attacher.header(serial, record, true);
        continue;
      case LineKind::err:
        record.kind = Kind::err;
        record.code = parsed.code;
        record.hex = parsed.hex;
        record.description = parsed.description;
        break;
      case LineKind::syserr:
        record.kind = Kind::syserr;
        record.errorNumber = parsed.errorNumber;
        record.systemText = parsed.systemText;
        break;
      default:
        record.kind = Kind::info;
        break;
    }
    attacher.record(record);
  }
  attacher.closeAll();
}

void attachStream(benchmark::State &state, unsigned writers, bool dumps) {
  const Stream stream = makeStream(writers, dumps);
  if (!stream.error.empty()) {
    state.SkipWithError(stream.error.c_str());
    return;
  }
  CountingSink sink;
  DumpAttacher attacher(sink);
  std::uint64_t serial = 0;
  // A pass to warm the queue's room up, as a long log does.
  feed(attacher, stream, serial);
  const AllocationProbe probe;
  for (auto _ : state) feed(attacher, stream, serial);
  probe.report(state);
  benchmark::DoNotOptimize(sink.seen());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stream.lines.size()));
  state.counters["lines"] = static_cast<double>(stream.lines.size());
}

void dump_attacher_one_writer(benchmark::State &state) { attachStream(state, 1, true); }
BENCHMARK(dump_attacher_one_writer);

void dump_attacher_four_writers(benchmark::State &state) { attachStream(state, 4, true); }
BENCHMARK(dump_attacher_four_writers);

void dump_attacher_messages_only(benchmark::State &state) { attachStream(state, 4, false); }
BENCHMARK(dump_attacher_messages_only);

}  // namespace
