// errorlog tool: a summary's files read on several threads.
#include "files_in_order.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace errorlog::tool::summary {

// Reads numbered files on worker threads and hands their summaries over in order on the calling
// thread. A worker takes the next number under the mutex, reads without it and puts the result
// into done, where the caller waits for nextToTake. toTaker tells the caller of a finished file,
// toReaders tells workers that the window moved or that they must stop.
void readInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, FileSummary &)> &read,
                 const std::function<void(std::size_t, FileSummary &)> &take) {
  const auto readOne = [&](std::size_t i, FileSummary &summary) {
    try {
      read(i, summary);
    } catch (...) {
      // Kept for the caller to rethrow at this file's turn; an exception leaving a thread's
      // function would end the program.
      summary.failure = std::current_exception();
    }
  };
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      FileSummary summary;
      readOne(i, summary);
      if (summary.failure) std::rethrow_exception(summary.failure);
      take(i, summary);
    }
    return;
  }
  // Files read and not yet taken, by number; a file is begun only while
  // it is fewer than window past the next to take.
  const std::size_t window = 2 * std::size_t{threads};
  std::mutex mutex;
  std::condition_variable toReaders;
  std::condition_variable toTaker;
  std::map<std::size_t, std::unique_ptr<FileSummary>> done;
  std::size_t nextToRead = 0;
  std::size_t nextToTake = 0;
  bool stopping = false;
  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      toReaders.wait(lock, [&] { return stopping || nextToRead == count || nextToRead < nextToTake + window; });
      if (stopping || nextToRead == count) return;
      const std::size_t i = nextToRead++;
      // The read runs unlocked, or the workers would read one at a time.
      lock.unlock();
      auto summary = std::make_unique<FileSummary>();
      readOne(i, *summary);
      lock.lock();
      done.emplace(i, std::move(summary));
      toTaker.notify_one();
    }
  };
  std::vector<std::thread> readers;
  const unsigned started = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  for (unsigned t = 0; t < started; ++t) readers.emplace_back(work);
  const auto stop = [&] {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    toReaders.notify_all();
    for (std::thread &reader : readers) reader.join();
  };
  try {
    while (nextToTake < count) {
      std::unique_ptr<FileSummary> summary;
      {
        std::unique_lock lock(mutex);
        toTaker.wait(lock, [&] { return done.count(nextToTake) != 0; });
        summary = std::move(done.at(nextToTake));
        done.erase(nextToTake);
      }
      if (summary->failure) std::rethrow_exception(summary->failure);
      // take runs without the mutex, so workers go on meanwhile. nextToTake moves only afterwards,
      // which keeps the file being taken inside the window.
      take(nextToTake, *summary);
      {
        const std::lock_guard lock(mutex);
        ++nextToTake;
      }
      toReaders.notify_all();
    }
  } catch (...) {
    // The workers use this function's locals, so they must be joined before the exception leaves
    // it.
    stop();
    throw;
  }
  stop();
}

}  // namespace errorlog::tool::summary
