// errorlog tool: JSON objects written into a buffer, one a line, valid
// UTF-8 whatever bytes their strings are given: the one JSON writer of the
// tool, for parse's records and every other command's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "logread/text/words.hpp"

namespace errorlog::tool {

using logread::text::copyBytes;

// The most bytes a string of size bytes takes as a JSON literal.
constexpr std::size_t jsonStringRoom(std::size_t size) { return 6 * size + 2; }

// Writes bytes as a JSON string literal at to, quotes included, and returns
// the end. Well-formed UTF-8 goes in as it is; every other byte is written
// as \u00XX, the code point of its value, so the output is valid UTF-8 and
// each byte can be told from the text. Control characters are escaped.
// to must have jsonStringRoom(bytes.size()) bytes.
char *writeJsonString(char *to, std::string_view bytes);

// Objects, one a line, written one after another into a block that goes to
// a stream in large writes: an object costs no copy and no call into stdio.
//
// begin(room), members, end(), then keep() to put the object in the block,
// or text() to take it elsewhere (the next begin() writes over it). The
// members must fit in room bytes, counted with jsonStringRoom for strings
// and 24 a number, plus each key; the writer does no check of its own, so
// that a line costs no more than the bytes it writes. Keys are plain ASCII
// names. Nothing reaches the stream before flush() (or the destructor).
class JsonLine {
 public:
  static constexpr std::size_t kBlock = 1 << 20;

  explicit JsonLine(std::FILE *stream) : stream_(stream), buffer_(new char[kBlock]), size_(kBlock) {}
  // Objects kept in memory, for a caller that writes them itself: the
  // block grows as they come, kept() gives them and clear() drops them.
  JsonLine() : JsonLine(nullptr) {}
  // In memory, starting from room bytes rather than a whole block, for
  // the many small blocks of a merge.
  explicit JsonLine(std::size_t room) : stream_(nullptr), buffer_(new char[room]), size_(room) {}
  ~JsonLine() { flush(); }
  JsonLine(const JsonLine &) = delete;
  JsonLine &operator=(const JsonLine &) = delete;

  void begin(std::size_t room) {
    if (size_ - kept_ < room + 2) makeRoom(room + 2);
    at_ = buffer_.get() + kept_;
#if defined(ERRORLOG_CHECK_JSON_ROOM)
    limit_ = at_ + room + 2;
#endif
  }
  void end() {
    char *to = brace();
    to[0] = '}';
    to[1] = '\n';
    at_ = to + 2;
#if defined(ERRORLOG_CHECK_JSON_ROOM)
    // The fuzzer's builds check what no other build does: that every
    // object stays within the room its writer asked for.
    if (at_ > limit_) std::abort();
#endif
  }
  // The object written so far.
  std::string_view text() {
    brace();
    return {buffer_.get() + kept_, static_cast<std::size_t>(at_ - (buffer_.get() + kept_))};
  }
  // The object ends the block's lines.
  void keep() { kept_ = static_cast<std::size_t>(at_ - buffer_.get()); }
  // Whole lines from elsewhere, after those kept. An object begun and not
  // kept is lost.
  void append(std::string_view lines);
  // The kept lines to the stream; nothing without one.
  void flush();
  // Objects go to stream from now on, or stay in memory for null; call it
  // while nothing is kept.
  void setStream(std::FILE *stream) { stream_ = stream; }
  bool inMemory() const { return stream_ == nullptr; }
  // The lines kept, in memory mode.
  std::string_view kept() const { return {buffer_.get(), kept_}; }
  void clear() {
    kept_ = 0;
    at_ = buffer_.get();
  }
  // Trades lines and room with another block in memory, neither of them
  // in the middle of an object: the lines one thread made go to another to
  // write, while the first goes on into the other's room.
  void swapKept(JsonLine &other) noexcept {
    std::swap(buffer_, other.buffer_);
    std::swap(size_, other.size_);
    std::swap(kept_, other.kept_);
    at_ = buffer_.get() + kept_;
    other.at_ = other.buffer_.get() + other.kept_;
  }
  // Where a block in memory puts its kept lines when it is full, instead
  // of growing: it goes on in the same room. Null: it grows.
  class Spill {
   public:
    virtual void spill(std::string_view lines) = 0;

   protected:
    ~Spill() = default;
  };
  void setSpill(Spill *spill) { spill_ = spill; }
  // clear(), and in memory a block grown past most bytes made room again
  // of room bytes: a burst of objects (the records held behind a long
  // dump) does not keep its room for good.
  void clearAndShrink(std::size_t most, std::size_t room) {
    clear();
    if (stream_ != nullptr || size_ <= most) return;
    buffer_.reset(new char[room]);
    size_ = room;
    at_ = buffer_.get();
  }

  // The members below work on a copy of at_: a store through a char
  // pointer could change any member, which would make the compiler load
  // at_ again after each byte.
  void name(std::string_view key) { at_ = writeName(at_, key); }
  // Bytes that are JSON already, such as further members (",\"name\":1").
  void raw(std::string_view json) {
    copyBytes(at_, json.data(), json.size());
    at_ += json.size();
  }
  void string(std::string_view key, std::string_view value) { at_ = writeJsonString(writeName(at_, key), value); }
  // A string known to need no escape, such as hex digits.
  void plain(std::string_view key, std::string_view value) {
    char *to = writeName(at_, key);
    *to++ = '"';
    copyBytes(to, value.data(), value.size());
    to += value.size();
    *to++ = '"';
    at_ = to;
  }
  void number(std::string_view key, std::uint64_t value) { at_ = writeNumber(writeName(at_, key), value); }
  // A number without a key, as in an array.
  void digits(std::uint64_t value) { at_ = writeNumber(at_, value); }
  // A decimal integer as written in the log, without its leading zeros,
  // however many digits it has; an optional '-' leads.
  void integer(std::string_view key, std::string_view digits) {
    char *to = writeName(at_, key);
    if (!digits.empty() && digits.front() == '-') {
      *to++ = '-';
      digits.remove_prefix(1);
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    copyBytes(to, digits.data(), digits.size());
    at_ = to + digits.size();
  }
  // Room for size bytes of JSON that the caller writes itself, such as a
  // long run of hex digits; returns where they go.
  char *reserve(std::size_t size) {
    char *const to = at_;
    at_ += size;
    return to;
  }
  void boolean(std::string_view key, bool value) {
    name(key);
    raw(value ? "true" : "false");
  }

 private:
  // Each member puts a comma before itself, so that none has to ask whether
  // it is the first: the first one's comma is the opening brace. Returns
  // the end of the object.
  char *brace() {
    char *const start = buffer_.get() + kept_;
    if (at_ == start) {
      *at_++ = '{';
    } else {
      *start = '{';
    }
    return at_;
  }
  static char *writeName(char *to, std::string_view key) {
    to[0] = ',';
    to[1] = '"';
    copyBytes(to + 2, key.data(), key.size());
    to += 2 + key.size();
    to[0] = '"';
    to[1] = ':';
    return to + 2;
  }
  static char *writeNumber(char *to, std::uint64_t value);
  void makeRoom(std::size_t room);

  std::FILE *stream_;
  // Not a vector, which would zero its bytes first: a megabyte of stores
  // before any line is read.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t kept_ = 0;  // the end of the lines kept
  char *at_ = nullptr;    // the end of the object being written
  Spill *spill_ = nullptr;
#if defined(ERRORLOG_CHECK_JSON_ROOM)
  char *limit_ = nullptr;
#endif
};

}  // namespace errorlog::tool
