// The byte sink under the PDF writer: keeps the position and the offset of
// every object, and can deflate, encrypt and write streams on a second thread
// while the caller goes on with the next page. The bytes are the same in
// either mode: every piece lands in the order it was handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fr {

class TfrxPDFSecurity;

class TfrxPDFOutput {
 public:
  // background: do the writing on a thread of its own.
  TfrxPDFOutput(std::ostream& out, bool background);
  ~TfrxPDFOutput();
  TfrxPDFOutput(const TfrxPDFOutput&) = delete;
  TfrxPDFOutput& operator=(const TfrxPDFOutput&) = delete;

  void Write(std::string_view bytes);
  // Object n (1-based) starts at the current end of the output.
  void Mark(int objectNumber);
  // A stream with its dictionary, made from the plain data (see PDFStreamBytes).
  void Stream(int objectNumber, std::string data, bool compressed, const TfrxPDFSecurity* security,
              std::string extraEntries);
  // Waits until everything handed over is written and flushed.
  void Flush();

  // The first failure, empty while there is none; once set, nothing more is written.
  std::string Error();
  // After Flush: the output position and the object offsets (index n - 1).
  std::uint64_t Position() const { return FPos; }
  const std::vector<std::uint64_t>& Offsets() const { return FOffsets; }

 private:
  struct Item {
    int Mark = 0;  // 0: none
    std::string Bytes;
    bool IsStream = false;
    int Object = 0;
    bool Compressed = false;
    const TfrxPDFSecurity* Security = nullptr;
    std::string Extra;
  };
  void Push(Item item);
  void PushPending();
  // The failure, or empty.
  std::string Process(Item& item);
  void Run();

  std::ostream& FOut;
  std::uint64_t FPos = 0;
  std::vector<std::uint64_t> FOffsets;
  std::string FPending;  // small writes gathered on the caller's side

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<Item> FQueue;
  std::size_t FQueuedBytes = 0;
  bool FBusy = false, FStop = false;
  std::string FError;
  std::thread FThread;
};

}  // namespace fr
