/*
 * Gathers PDF text and stream objects and writes them to an ostream, either at once or on a
 * background thread fed by a bounded queue. Small writes collect in a pending string and go over
 * as one item. Mark and Stream push that pending text first, so every item reaches the output in
 * call order and recorded offsets stay exact. The first error is kept and stops all later writing;
 * Flush waits for the queue to empty before flushing the stream.
 */
#include "pdf/file_output.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <ostream>

#include "pdf/object_writer.h"

namespace fr {
namespace {

// Gathered writes go over in pieces of about this size; the queue holds at
// most a few pages' worth before the caller waits.
constexpr std::size_t kPendingLimit = 64 * 1024;
constexpr std::size_t kQueueLimit = 32 * 1024 * 1024;

}  // namespace

TfrxPDFOutput::TfrxPDFOutput(std::ostream& out, bool background) : FOut(out) {
  // The thread captures this, so the object must outlive it; the destructor joins it.
  if (background) FThread = std::thread([this] { Run(); });
}

TfrxPDFOutput::~TfrxPDFOutput() {
  if (FThread.joinable()) {
    {
      // Whatever is still queued belongs to a file being given up.
      std::lock_guard lock(FMutex);
      FStop = true;
      // Clearing the queue lets the join return without writing what is left.
      FQueue.clear();
    }
    FChanged.notify_all();
    FThread.join();
  }
}

void TfrxPDFOutput::Write(std::string_view bytes) {
  FPending += bytes;
  if (FPending.size() >= kPendingLimit) PushPending();
}

void TfrxPDFOutput::Mark(int objectNumber) {
  // Pending text must be counted in FPos before the offset is taken.
  PushPending();
  Item item;
  item.Mark = objectNumber;
  Push(std::move(item));
}

void TfrxPDFOutput::Stream(int objectNumber, std::string data, bool compressed, const TfrxPDFSecurity* security,
                           std::string extraEntries) {
  PushPending();
  Item item;
  item.IsStream = true;
  item.Bytes = std::move(data);
  item.Object = objectNumber;
  item.Compressed = compressed;
  item.Security = security;
  item.Extra = std::move(extraEntries);
  Push(std::move(item));
}

void TfrxPDFOutput::PushPending() {
  if (FPending.empty()) return;
  Item item;
  item.Bytes = std::move(FPending);
  FPending.clear();
  Push(std::move(item));
}

void TfrxPDFOutput::Push(Item item) {
  if (!FThread.joinable()) {
    // Without a thread each item is written at once; after the first error, later items are
    // dropped.
    if (FError.empty()) FError = Process(item);
    return;
  }
  std::unique_lock lock(FMutex);
  // Back-pressure: the caller blocks while 32 MiB or more is queued. The check comes before
  // adding, so one large item can pass the limit.
  FChanged.wait(lock, [&] { return FQueuedBytes < kQueueLimit || !FError.empty(); });
  if (!FError.empty()) return;
  FQueuedBytes += item.Bytes.size();
  FQueue.push_back(std::move(item));
  FChanged.notify_all();
}

std::string TfrxPDFOutput::Process(Item& item) {
  try {
    if (item.Mark > 0) {
      if (FOffsets.size() < static_cast<std::size_t>(item.Mark)) FOffsets.resize(static_cast<std::size_t>(item.Mark));
      // Offsets are indexed by object number minus one: Mark(3) grows the vector to size 3 and
      // sets element 2.
      FOffsets[static_cast<std::size_t>(item.Mark - 1)] = FPos;
      return {};
    }
    const std::string bytes =
        item.IsStream ? PDFStreamBytes(item.Object, item.Bytes, item.Compressed, item.Security, item.Extra) : std::string();
    const std::string& out = item.IsStream ? bytes : item.Bytes;
    errno = 0;
    FOut.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!FOut) return errno ? std::strerror(errno) : "write error";
    FPos += out.size();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

void TfrxPDFOutput::Run() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FChanged.wait(lock, [&] { return FStop || !FQueue.empty(); });
    // After a wake an empty queue means FStop is set, so the thread ends.
    if (FQueue.empty()) return;
    Item item = std::move(FQueue.front());
    FQueue.pop_front();
    FBusy = true;
    lock.unlock();
    std::string error = Process(item);
    lock.lock();
    FBusy = false;
    if (FError.empty()) FError = std::move(error);
    // This subtracts the same raw size that Push added, not the encoded stream's size.
    FQueuedBytes -= item.Bytes.size();
    if (!FError.empty()) FQueue.clear();
    FChanged.notify_all();
  }
}

void TfrxPDFOutput::Flush() {
  PushPending();
  if (FThread.joinable()) {
    std::unique_lock lock(FMutex);
    // FBusy covers the item taken off the queue but not yet written.
    FChanged.wait(lock, [&] { return (FQueue.empty() && !FBusy) || !FError.empty(); });
  }
  std::lock_guard lock(FMutex);
  if (!FError.empty()) return;
  errno = 0;
  FOut.flush();
  if (!FOut) FError = errno ? std::strerror(errno) : "write error";
}

std::string TfrxPDFOutput::Error() {
  std::lock_guard lock(FMutex);
  return FError;
}

}  // namespace fr
