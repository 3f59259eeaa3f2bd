#include "platform/temp_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fr {
namespace fs = std::filesystem;

// ---------------------------------------------------------------- removal on signals

namespace {

// Paths live in fixed slots, so the signal handler reads them without
// allocating or locking: a slot is claimed (1) while its path is copied and
// ready (2) once the handler may use it.
constexpr int kCleanupSlots = 64;
constexpr std::size_t kCleanupPathMax = 4096;
struct TCleanupSlot {
  std::atomic<int> State{0};
  char Path[kCleanupPathMax];
};
TCleanupSlot gCleanup[kCleanupSlots];
std::atomic<void (*)(int)> gSignalHook{nullptr};

// -1 when the path does not fit or every slot is taken: the file is then
// still removed on every ordinary path, only not on a signal.
int registerForCleanup(const std::string& path) {
  std::error_code ec;
  const std::string full = fs::absolute(path, ec).string();
  if (ec || full.size() >= kCleanupPathMax) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    int expected = 0;
    if (gCleanup[i].State.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      std::memcpy(gCleanup[i].Path, full.c_str(), full.size() + 1);
      gCleanup[i].State.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void unregisterCleanup(int& slot) {
  if (slot >= 0) gCleanup[slot].State.store(0, std::memory_order_release);
  slot = -1;
}

extern "C" void onFatalSignal(int signal) {
  const int savedErrno = errno;
  if (void (*hook)(int) = gSignalHook.load()) hook(signal);
  for (TCleanupSlot& s : gCleanup)
    if (s.State.load(std::memory_order_acquire) == 2) ::unlink(s.Path);
  // Die by the same signal, so the parent sees why.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  errno = savedErrno;
}

// ---------------------------------------------------------------- names beside a file

// Six characters of a random name part; the kernel's random source, so that
// processes forked from one another do not try the same names.
std::string randomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// ".NAME.~XXXXXX": hidden, recognisably the target's, and within NAME_MAX
// however long the target's own name is (the name is cut at a character).
std::string tempNameBeside(const std::string& target) {
  const fs::path t(target);
  std::string base = t.filename().string();
  constexpr std::size_t kRoom = NAME_MAX - 9;  // ".", ".~" and six random characters
  if (base.size() > kRoom) {
    std::size_t cut = kRoom;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  const std::string dir = t.parent_path().string();
  return (dir.empty() ? std::string() : dir + "/") + "." + base + ".~" + randomSuffix();
}

// Creates the file with O_EXCL, so the user's umask gives a new file its mode;
// an existing target's mode and owner are copied when `like` is given.
int createBeside(const std::string& target, std::string& tempName, const struct stat* like) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = tempNameBeside(target);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (like) {
      // Only root gives a file away; a group of the user's own still takes.
      if (::fchown(fd, like->st_uid, like->st_gid) != 0) {
        const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), like->st_gid);
        (void)groupOnly;
      }
      // After the owner, since a change of owner clears the set-id bits.
      ::fchmod(fd, like->st_mode & 07777);
    }
    tempName = std::move(name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void InstallSignalCleanup(void (*hook)(int signal)) {
  gSignalHook.store(hook);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    struct sigaction old {};
    // A signal the caller's caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string ResolveOutputPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string r(real);
      std::free(real);
      return r;
    }
    return path;
  }
  // Not there (yet): a dangling link leads to where the file will be made.
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::vector<char> buf(PATH_MAX);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return p;
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    p = !link.empty() && link[0] == '/' ? link : (fs::path(p).parent_path() / link).string();
  }
  return p;  // a loop of links: opening it says so
}

int OpenFileBeside(const std::string& target, std::string& tempName) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return createBeside(target, tempName, exists ? &st : nullptr);
}

// ---------------------------------------------------------------- TFileReplacement

// An output buffer over the descriptor that keeps the reason of a failed write.
class TFileReplacement::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : FFd(fd), FData(std::size_t(1) << 16) { reset(); }
  int Error() const { return FError; }
  bool Drain() {
    const std::ptrdiff_t n = pptr() - pbase();
    const bool ok = n == 0 || writeAll(pbase(), static_cast<std::size_t>(n));
    reset();
    return ok && FError == 0;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // A block as large as the buffer goes straight to the file.
    if (n >= static_cast<std::streamsize>(FData.size())) {
      if (!Drain() || !writeAll(s, static_cast<std::size_t>(n))) return 0;
      return n;
    }
    return std::streambuf::xsputn(s, n);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  void reset() { setp(FData.data(), FData.data() + FData.size()); }
  bool writeAll(const char* p, std::size_t n) {
    while (n > 0 && FError == 0) {
      const ssize_t w = ::write(FFd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        FError = w < 0 ? errno : EIO;
        break;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return FError == 0;
  }

  int FFd;
  int FError = 0;
  std::vector<char> FData;
};

TFileReplacement::TFileReplacement(const std::string& target) : FGiven(target) {
  if (target.empty()) throw EFileWriteError(target, std::strerror(ENOENT));
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw EFileWriteError(target, std::strerror(errno));
  if (exists && S_ISDIR(st.st_mode)) throw EFileWriteError(target, std::strerror(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or socket: renaming over it would put a plain file in its place.
    FThrough = true;
    FTarget = FFileName = target;
    FFd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (FFd < 0) throw EFileWriteError(target, std::strerror(errno));
  } else {
    FTarget = ResolveOutputPath(target);
    FFd = createBeside(FTarget, FFileName, exists ? &st : nullptr);
    if (FFd < 0) throw EFileWriteError(target, std::strerror(errno));
    FSlot = registerForCleanup(FFileName);
  }
  FBuffer = std::make_unique<Buffer>(FFd);
  FStream = std::make_unique<std::ostream>(FBuffer.get());
}

TFileReplacement::~TFileReplacement() {
  if (!FDone) Discard();
}

void TFileReplacement::Commit() {
  if (FDone) throw EFileWriteError(FGiven, "the file was already completed or discarded");
  int error = FBuffer->Drain() ? 0 : FBuffer->Error();
  if (error == 0 && FStream->bad()) error = EIO;
  // A pipe or terminal cannot be synced; a plain file must be on disk before it takes the name.
  if (error == 0 && !FThrough && ::fsync(FFd) != 0) error = errno;
  if (::close(FFd) != 0 && error == 0) error = errno;
  FFd = -1;
  if (error == 0 && !FThrough && ::rename(FFileName.c_str(), FTarget.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    throw EFileWriteError(FGiven, std::strerror(error));
  }
  unregisterCleanup(FSlot);
  FDone = true;
}

void TFileReplacement::Discard() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FThrough && !FDone && !FFileName.empty()) ::unlink(FFileName.c_str());
  unregisterCleanup(FSlot);
  FDone = true;
}

// ---------------------------------------------------------------- TTempFile

std::string TempDirectory() {
  std::error_code ec;
  auto p = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

TTempFile::TTempFile(const std::string& prefix) {
  std::string base = prefix;
  for (char& c : base)
    if (c == '/') c = '_';
  std::string templ = (fs::path(TempDirectory()) / (base + "XXXXXX")).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("Cannot create a temporary file in " + TempDirectory() + ": " + std::strerror(errno));
  ::close(fd);
  path_ = buf.data();
  slot_ = registerForCleanup(path_);
}

TTempFile::~TTempFile() {
  unregisterCleanup(slot_);
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove(path_, ec);
  }
}

TTempFile::TTempFile(TTempFile&& other) noexcept : path_(std::move(other.path_)), slot_(other.slot_) {
  other.path_.clear();
  other.slot_ = -1;
}

TTempFile& TTempFile::operator=(TTempFile&& other) noexcept {
  if (this != &other) {
    unregisterCleanup(slot_);
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
    path_ = std::move(other.path_);
    slot_ = other.slot_;
    other.path_.clear();
    other.slot_ = -1;
  }
  return *this;
}

std::string TTempFile::Release() {
  unregisterCleanup(slot_);
  std::string p = std::move(path_);
  path_.clear();
  return p;
}

}  // namespace fr
