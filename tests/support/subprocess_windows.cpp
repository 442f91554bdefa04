// Test support: running a program and collecting what it wrote (Windows).
//
// The child's standard streams are temporary files rather than pipes, which
// keeps the parent free of any reading loop; its output is read back when it
// has exited. A program left running writes to a pipe instead, read as it
// comes.
#include <windows.h>

#include <string>

#include "capture.hpp"
#include "subprocess.hpp"

namespace errorlog::test {

namespace {

// Quotes one argument the way the C runtime's command-line parser reads it
// back: backslashes are literal unless they precede a quote.
std::string quoteArgument(const std::string &arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string commandLineOf(const std::vector<std::string> &argv) {
  std::string commandLine;
  for (const std::string &arg : argv) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += quoteArgument(arg);
  }
  return commandLine;
}

// Starts argv with the given standard handles, which it inherits.
bool startProcess(const std::vector<std::string> &argv, HANDLE in, HANDLE out, HANDLE err,
                  PROCESS_INFORMATION &process) {
  std::string commandLine = commandLineOf(argv);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  return ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process) != 0;
}

std::string tempFile() {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  ::GetTempPathA(sizeof folder, folder);
  ::GetTempFileNameA(folder, "elp", 0, name);
  return name;
}

HANDLE openInherited(const std::string &path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a child wrote in text mode, with its line ends as the tests write
// them.
std::string withLineFeeds(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string> &argv, const std::string &input) {
  return runProcess(argv, StandardInput{StandardInput::Kind::text, input});
}

ProcessResult runProcess(const std::vector<std::string> &argv, const StandardInput &standardInput) {
  const std::string input = standardInput.kind == StandardInput::Kind::text ? standardInput.text : "";
  ProcessResult result;
  const std::string inPath = tempFile(), outPath = tempFile(), errPath = tempFile();
  {
    HANDLE in = ::CreateFileA(inPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!input.empty()) ::WriteFile(in, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::CloseHandle(in);
  }
  // A child given no standard input handle has no standard input: the C
  // runtime leaves its descriptor 0 closed.
  HANDLE in = nullptr;
  if (standardInput.kind == StandardInput::Kind::text) in = openInherited(inPath, GENERIC_READ, OPEN_EXISTING);
  if (standardInput.kind == StandardInput::Kind::path) {
    in = openInherited(standardInput.text, GENERIC_READ, OPEN_EXISTING);
  }
  HANDLE out = openInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = openInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);

  PROCESS_INFORMATION process{};
  const bool started = startProcess(argv, in, out, err, process);
  if (in != nullptr) ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.out = withLineFeeds(readFile(outPath));
    result.err = withLineFeeds(readFile(errPath));
  } else {
    result.err = "CreateProcess failed: " + std::to_string(::GetLastError());
  }
  ::DeleteFileA(inPath.c_str());
  ::DeleteFileA(outPath.c_str());
  ::DeleteFileA(errPath.c_str());
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string> &argv) {
  // Only the pipe's write end and the child's other standard handles are
  // inherited; the read end stays here.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (::CreatePipe(&read, &write, &inherit, 0) == 0) return;
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  PROCESS_INFORMATION process{};
  const bool started = startProcess(argv, in, write, err, process);
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  if (err != nullptr) ::CloseHandle(err);
  ::CloseHandle(write);
  if (!started) {
    ::CloseHandle(read);
    return;
  }
  ::CloseHandle(process.hThread);
  process_ = process.hProcess;
  out_ = read;
}

BackgroundProcess::~BackgroundProcess() {
  if (process_ != nullptr) {
    ::TerminateProcess(process_, 1);
    // Gone before the test's files are: its handles on them are closed.
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
  }
  if (out_ != nullptr) ::CloseHandle(out_);
}

const std::string &BackgroundProcess::waitForLines(std::size_t lines, int timeoutMs) {
  // An anonymous pipe cannot be waited on with a timeout: it is looked at
  // every few milliseconds until the deadline.
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    text_ = withLineFeeds(written_);
    std::size_t ends = 0;
    for (char c : text_) ends += c == '\n' ? 1 : 0;
    if (ends >= lines || out_ == nullptr || ::GetTickCount64() >= deadline) return text_;
    DWORD available = 0;
    if (::PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr) == 0) {
      // The child has ended and everything it wrote is read.
      ::CloseHandle(out_);
      out_ = nullptr;
      continue;
    }
    if (available == 0) {
      ::Sleep(5);
      continue;
    }
    char chunk[4096];
    DWORD n = 0;
    if (::ReadFile(out_, chunk, available < sizeof chunk ? available : DWORD{sizeof chunk}, &n, nullptr) != 0) {
      written_.append(chunk, n);
    }
  }
}

}  // namespace errorlog::test
