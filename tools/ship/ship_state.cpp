// errorlog ship: the state file.
//
//   errorlog-ship-state 1
//   host NAME
//   path PATH DEVICE INODE HEAD POSITION LINE      (one a followed path)
//   check HASH
//
// Words are parted by one space. NAME, PATH and HEAD are written with every
// byte outside '!' to '~', and '%', as %XX; an unknown file has "-" for its
// device, inode and head. HASH, 16 hex digits, is the FNV-1a hash of all
// the lines before it, so that a file cut short, or changed by hand, is
// told from a whole one.
#include "ship_state.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool::ship {

namespace {

constexpr char kMagic[] = "errorlog-ship-state 1";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7f && byte != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out += word[i];
      continue;
    }
    if (i + 2 >= word.size()) return std::nullopt;
    const int high = hexValue(word[i + 1]);
    const int low = hexValue(word[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

std::optional<std::uint64_t> number(std::string_view word) {
  if (word.empty() || word.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t space = line.find(' ', from);
    out.push_back(line.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from));
    if (space == std::string_view::npos) return out;
    from = space + 1;
  }
}

std::optional<PathState> pathLine(const std::vector<std::string_view> &word) {
  if (word.size() != 7 || word[0] != "path") return std::nullopt;
  PathState state;
  const auto path = unescaped(word[1]);
  const auto position = number(word[5]);
  const auto line = number(word[6]);
  if (!path || path->empty() || !position || !line) return std::nullopt;
  state.path = *path;
  state.position = *position;
  state.line = *line;
  if (word[2] == "-" && word[3] == "-" && word[4] == "-") return *position == 0 && *line == 0 ? std::optional(state) : std::nullopt;
  const auto device = number(word[2]);
  const auto inode = number(word[3]);
  const auto head = unescaped(word[4] == "-" ? std::string_view() : word[4]);
  if (!device || !inode || !head || head->size() > kHeadBytes || head->size() > *position) return std::nullopt;
  state.known = true;
  state.identity = {*device, *inode};
  state.head = *head;
  return state;
}

[[noreturn]] void cannotWrite(const std::string &path, const char *what) {
  throw Failure{kExitUsage, "cannot write the state file " + shown(path) + " (" + what + "): " + std::strerror(errno)};
}

}  // namespace

std::string shipStateText(const ShipState &state) {
  // Appended a piece at a time: GCC 12's -O3 sees a false overlap in a
  // chain of operator+ (-Wrestrict).
  std::string text = kMagic;
  text += "\nhost ";
  text += escaped(state.host);
  text += '\n';
  for (const PathState &path : state.paths) {
    text += "path ";
    text += escaped(path.path);
    if (path.known) {
      text += ' ';
      text += std::to_string(path.identity.device);
      text += ' ';
      text += std::to_string(path.identity.index);
      text += ' ';
      text += path.head.empty() ? std::string("-") : escaped(path.head);
    } else {
      text += " - - -";
    }
    text += ' ';
    text += std::to_string(path.position);
    text += ' ';
    text += std::to_string(path.line);
    text += '\n';
  }
  char check[40];
  std::snprintf(check, sizeof check, "check %016llx\n", static_cast<unsigned long long>(fnv1a(text)));
  return text + check;
}

std::optional<ShipState> readShipText(const std::string &text) {
  // The check line is the last one, and covers every byte before it.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  const std::size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string::npos) return std::nullopt;
  const std::string_view body(text.data(), last + 1);
  char check[40];
  std::snprintf(check, sizeof check, "check %016llx\n", static_cast<unsigned long long>(fnv1a(body)));
  if (std::string_view(text).substr(last + 1) != check) return std::nullopt;

  ShipState state;
  std::size_t from = 0;
  bool first = true;
  bool hostSeen = false;
  while (from < body.size()) {
    const std::size_t end = body.find('\n', from);
    const std::string_view line = body.substr(from, end - from);
    from = end + 1;
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
      continue;
    }
    const std::vector<std::string_view> word = words(line);
    if (!hostSeen) {
      const auto host = word.size() == 2 && word[0] == "host" ? unescaped(word[1]) : std::nullopt;
      if (!host) return std::nullopt;
      state.host = *host;
      hostSeen = true;
      continue;
    }
    const auto path = pathLine(word);
    if (!path) return std::nullopt;
    state.paths.push_back(*path);
  }
  if (!hostSeen) return std::nullopt;
  return state;
}

std::optional<ShipState> readShipState(const std::string &path) {
  // stdio rather than a stream: iostreams would bring their locales into
  // the tool, and with them a start-up cost every command pays.
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure{kExitUsage, "cannot read the state file " + shown(path) + ": " + std::strerror(errno)};
  }
  std::string text(kMaxStateBytes + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in));
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throw Failure{kExitUsage, "cannot read the state file " + shown(path) + ": " + std::strerror(errno)};
  const auto state = text.size() > kMaxStateBytes ? std::nullopt : readShipText(text);
  if (!state) {
    throw Failure{kExitUsage, "the state file " + shown(path) +
                                  " is damaged (not a whole state file of this version): move it away to ship every "
                                  "line again, or restore it"};
  }
  return state;
}

void writeShipState(const std::string &path, const ShipState &state) {
  if (const char *step = replaceFileDurably(path, shipStateText(state))) cannotWrite(path, step);
}

}  // namespace errorlog::tool::ship
