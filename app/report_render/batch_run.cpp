/*
 * Runs many report renders listed in a tab-separated table, spread over forked worker processes.
 * ReadBatchFile and ParseBatchTable turn the table into jobs: rows that cannot run carry a Problem
 * instead of stopping the batch. FindBatchClashes then marks jobs whose outputs would overwrite an
 * input or another job's output. RunBatch hands the jobs to TBatchRunner, which reports problem
 * rows at once and sends each other job's index to an idle worker over a socket pair. Each worker
 * answers with a framed result, which is printed with the table's line number. gWorkerPids is
 * shared with the signal handler so a signal reaches every running worker.
 */
#include "app/report_render/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/report_render/output_files.h"
#include "app/report_render/progress_line.h"
#include "app/report_render/render_run.h"
#include "platform/temp_file.h"
#include "report/datasets.h"
#include "report/text_codec.h"

namespace fr {
namespace {

// ---------------------------------------------------------------- the table

enum TColumnKind { ckTemplate, ckPDF, ckPrepared, ckCSV, ckVar, ckUserPassword, ckOwnerPassword };

// One header cell: the kind from the column name, plus the case-preserved text after "csv:" or
// "var:".
struct TColumn {
  TColumnKind Kind;
  std::string Name;  // the data source or variable of csv: and var: columns
};

constexpr const char* kColumnNames =
    "template, pdf, prepared, csv:NAME, var:NAME, user-password, owner-password";

// Column names match without regard to ASCII case, so "PDF" is pdf; the name after a prefix keeps
// the header's own case.
TColumn parseColumn(const std::string& header, int line) {
  const std::string lower = LowerAscii(header);
  static const std::pair<const char*, TColumnKind> kPlain[] = {
      {"template", ckTemplate},           {"pdf", ckPDF},
      {"prepared", ckPrepared},           {"user-password", ckUserPassword},
      {"owner-password", ckOwnerPassword},
  };
  for (const auto& [name, kind] : kPlain)
    if (lower == name) return {kind, {}};
  for (const auto& [prefix, kind] : {std::pair{"csv:", ckCSV}, std::pair{"var:", ckVar}}) {
    if (lower.rfind(prefix, 0) != 0) continue;
    // Both prefixes are four characters, so substr(4) is the name: for "CSV:orders" it gives
    // "orders". A name of only spaces is refused like an empty one.
    std::string name = header.substr(4);
    if (name.empty() || name.find_first_not_of(' ') == std::string::npos)
      throw EUsageError("line " + std::to_string(line) + ": the column \"" + header + "\" names no " +
                        (kind == ckCSV ? "data source" : "variable"));
    return {kind, name};
  }
  throw EUsageError("line " + std::to_string(line) + ": unknown column \"" + header + "\" (the columns are " +
                    kColumnNames + ")");
}

// Every tab ends a cell, so "a\t\tb" gives three cells with an empty middle one, and a trailing
// tab adds an empty last cell.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return cells;
    start = tab + 1;
  }
}

bool blankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Trims only spaces, not tabs, since tabs have already split the cells: "  pdf " becomes "pdf".
std::string trimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// ---------------------------------------------------------------- workers

constexpr int kMaxWorkers = 1024;
// Slots hold worker pids, with 0 for a free slot. They are atomic because the signal handler reads
// them while the runner claims and frees slots.
std::atomic<pid_t> gWorkerPids[kMaxWorkers];

// A signal that stops the batch stops its workers too; each removes its own files.
extern "C" void stopWorkers(int signal) {
  // Forwards the same signal to each pid held in a slot.
  for (std::atomic<pid_t>& p : gWorkerPids)
    if (const pid_t pid = p.load(); pid > 0) ::kill(pid, signal);
}

// Counts the CPUs this process may run on, then falls back to the online count and finally to 1.
int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// False on end of input as well as on an error; EINTR is retried. The worker takes a false result
// as the signal to stop.
bool readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendAll(int fd, const void* data, std::size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // No SIGPIPE when the other side is gone: the error says it.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A result as a worker sends it: job index, exit code, length of the messages, the messages.
struct TFrameHeader {
  // Sent as raw bytes with no conversion; parent and worker are the same binary after fork. Three
  // 4-byte fields make a 12-byte header.
  std::uint32_t Index;
  std::int32_t Code;
  std::uint32_t Length;
};

[[noreturn]] void workerMain(int fd, const std::vector<TBatchJob>& jobs, bool quiet) {
  // The parent's list of workers means nothing here.
  InstallSignalCleanup(nullptr);
  for (std::atomic<pid_t>& p : gWorkerPids) p.store(0);
  std::uint32_t index = 0;
  // Ends when the parent shuts down its side of the socket (end of input) or sends an index past
  // the job list.
  while (readAll(fd, &index, sizeof index) && index < jobs.size()) {
    std::ostringstream messages;
    // Stays reFailed when the render throws; the exception text becomes the messages.
    int code = reFailed;
    try {
      code = RunRenderJob(jobs[index].Job, TRenderLog{messages, "", quiet, nullptr});
    } catch (const std::exception& e) {
      messages << FailureText(e) << '\n';
    }
    // What one job's scripts left in the process-wide variables is not the next job's.
    frxGlobalVariables().Clear();
    const std::string text = messages.str();
    const TFrameHeader header{index, code, static_cast<std::uint32_t>(text.size())};
    if (!sendAll(fd, &header, sizeof header) || !sendAll(fd, text.data(), text.size())) break;
  }
  // _exit skips the stream flushing that a normal exit does, so buffered output is flushed here by
  // hand.
  std::cout.flush();
  std::cerr.flush();
  ::_exit(0);
}

// Describes a reaped worker's end for the "did not finish" message: the signal number and its
// name, or the exit status.
std::string statusText(int status) {
  if (WIFSIGNALED(status))
    return "its process was stopped by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status)) return "its process ended with status " + std::to_string(WEXITSTATUS(status));
  return "its process ended";
}

struct TWorker {
  pid_t Pid = -1;
  int Fd = -1;
  int Slot = -1;
  // A job index of -1 means no job is out with this worker; Retire uses it to tell a normal end
  // from a crash.
  int Job = -1;  // index in the job list, -1 when idle
  // Bytes read from the worker that do not yet form a complete frame.
  std::string Received;
};

// Owns the workers and the queue of runnable job indexes. Spawn, GiveNext, Wait, TakeResults and
// Retire all work on FQueue and FNext, and each job is taken from the queue only once.
class TBatchRunner {
 public:
  TBatchRunner(const TRenderOptions& options, const std::vector<TBatchJob>& jobs, std::ostream& err,
               TProgressLine* progress)
      : FOptions(options), FJobs(jobs), FErr(err), FProgress(progress), FStart(std::chrono::steady_clock::now()) {}

  // Failed lines, in the order they failed.
  const std::vector<int>& FailedLines() const { return FFailed; }
  int Done() const { return FDone; }

  void Run() {
    std::vector<std::size_t> runnable;
    // Rows that already carry a Problem are reported as failed here and never reach a worker.
    for (std::size_t i = 0; i < FJobs.size(); ++i) {
      if (FJobs[i].Problem.empty()) {
        runnable.push_back(i);
        continue;
      }
      Report(i, reFailed, FJobs[i].Problem + "\n");
    }
    FQueue = std::move(runnable);
    const int wanted = FOptions.Jobs > 0 ? FOptions.Jobs : processorCount();
    // Starts no more workers than runnable jobs: with Jobs 0 on an 8-CPU machine and 3 runnable
    // jobs, 3 workers start.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(wanted), FQueue.size());
    for (std::size_t i = 0; i < count; ++i) Spawn();
    while (!FWorkers.empty()) Wait();
    // Workers that could not be started leave jobs behind.
    while (FNext < FQueue.size()) Report(FQueue[FNext++], reFailed, "no worker process could run the job\n");
  }

 private:
  void Report(std::size_t job, int code, const std::string& messages) {
    // Each message line gets its own prefix, for example "report-render: jobs.tsv:12: ".
    const std::string prefix = "report-render: " + FOptions.BatchFile + ":" + std::to_string(FJobs[job].Line) + ": ";
    // The progress line is cleared before anything is written to err.
    if (FProgress) FProgress->Clear();
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);) FErr << prefix << line << '\n';
    // Every reported job counts as done, failed ones included, so FDone reaches the table's job
    // count at the end.
    ++FDone;
    if (code != reOk) FFailed.push_back(FJobs[job].Line);
    ShowProgress();
  }

  void ShowProgress() {
    if (!FProgress) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    // For example "jobs: 40 of 100 done, 2 failed", followed by the rate and time-left texts when
    // those helpers return any.
    std::string text = "jobs: " + std::to_string(FDone) + " of " + std::to_string(FJobs.size()) + " done";
    if (!FFailed.empty()) text += ", " + std::to_string(FFailed.size()) + " failed";
    for (const std::string& p : {RateText(FDone, elapsed, "jobs"), TimeLeftText(FDone, FJobs.size(), elapsed)})
      if (!p.empty()) text += ", " + p;
    FProgress->Show(text);
  }

  bool GiveNext(TWorker& w) {
    // With the queue empty, the worker is marked idle and its socket's sending side is shut.
    if (FNext >= FQueue.size()) {
      w.Job = -1;
      // The worker reads the end of its input and goes.
      ::shutdown(w.Fd, SHUT_WR);
      return false;
    }
    w.Job = static_cast<int>(FQueue[FNext++]);
    const std::uint32_t index = static_cast<std::uint32_t>(w.Job);
    // A worker that is gone shows as the end of its socket, and its job is reported then.
    sendAll(w.Fd, &index, sizeof index);
    return true;
  }

  // Does nothing once the queue is empty, so a Retire near the end starts no idle worker.
  void Spawn() {
    if (FNext >= FQueue.size()) return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      Warn(std::string("cannot start a worker process: ") + std::strerror(errno));
      return;
    }
    // Buffered output is flushed before fork; otherwise the child would hold and later print a
    // copy of it.
    FErr.flush();
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pair[0]);
      // The child keeps only its own end of its own socket.
      for (const TWorker& w : FWorkers) ::close(w.Fd);
      workerMain(pair[1], FJobs, FOptions.Quiet);
    }
    ::close(pair[1]);
    if (pid < 0) {
      Warn(std::string("cannot start a worker process: ") + std::strerror(errno));
      ::close(pair[0]);
      return;
    }
    TWorker w;
    w.Pid = pid;
    w.Fd = pair[0];
    // Claims the first free slot. If all kMaxWorkers slots are taken, Slot stays -1 and this
    // worker is left out of gWorkerPids.
    for (int s = 0; s < kMaxWorkers; ++s) {
      pid_t expected = 0;
      if (gWorkerPids[s].compare_exchange_strong(expected, pid)) {
        w.Slot = s;
        break;
      }
    }
    // Each new worker gets its first job right away; Spawn returned earlier if none was left.
    GiveNext(w);
    FWorkers.push_back(std::move(w));
  }

  void Warn(const std::string& text) {
    if (FProgress) FProgress->Clear();
    FErr << "report-render: " << text << '\n';
  }

  void Wait() {
    std::vector<pollfd> fds;
    for (const TWorker& w : FWorkers) fds.push_back({w.Fd, POLLIN, 0});
    // With a progress line, poll wakes every 250 ms so elapsed time and rate keep updating;
    // otherwise it blocks until a worker sends something.
    const int timeout = FProgress ? 250 : -1;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    if (ready <= 0) {
      ShowProgress();
      return;
    }
    // Walks backwards because Retire erases FWorkers[i]; lower indexes still match fds, and any
    // worker Spawn appends is beyond the walk.
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      TWorker& w = FWorkers[i];
      char buf[1 << 16];
      // A read of 0 (end of socket) or a failed read retires the worker; EINTR leaves the
      // descriptor for the next poll.
      const ssize_t n = ::read(w.Fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        w.Received.append(buf, static_cast<std::size_t>(n));
        TakeResults(w);
        continue;
      }
      Retire(i, n < 0 ? std::string(std::strerror(errno)) : std::string());
    }
  }

  // One read may hold part of a frame or several frames, so complete frames are taken until the
  // bytes run short.
  void TakeResults(TWorker& w) {
    for (;;) {
      if (w.Received.size() < sizeof(TFrameHeader)) return;
      TFrameHeader h;
      std::memcpy(&h, w.Received.data(), sizeof h);
      if (w.Received.size() < sizeof h + h.Length) return;
      const std::string messages = w.Received.substr(sizeof h, h.Length);
      w.Received.erase(0, sizeof h + h.Length);
      // A frame for a job other than the one out with this worker is dropped without a report.
      if (static_cast<int>(h.Index) != w.Job) continue;
      Report(h.Index, h.Code, messages);
      // Each accepted result is answered with the next job, or with the end of input.
      GiveNext(w);
    }
  }

  // A worker whose socket ended: done, or gone in the middle of a job.
  void Retire(std::size_t i, const std::string& readError) {
    // Moved out before erasing, so the vector no longer holds the worker when Spawn appends below.
    TWorker w = std::move(FWorkers[i]);
    FWorkers.erase(FWorkers.begin() + static_cast<std::ptrdiff_t>(i));
    ::close(w.Fd);
    int status = 0;
    // Reaps the worker, retrying on EINTR, so its status can be reported and no zombie is left.
    while (::waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (w.Slot >= 0) gWorkerPids[w.Slot].store(0);
    // An idle worker that ended has nothing to report.
    if (w.Job < 0) return;
    Report(static_cast<std::size_t>(w.Job), reFailed,
           "the job did not finish: " + (readError.empty() ? statusText(status) : readError) + "\n");
    // The lost job is not run again; a replacement worker takes the next queued job to keep the
    // worker count up.
    Spawn();
  }

  const TRenderOptions& FOptions;
  const std::vector<TBatchJob>& FJobs;
  std::ostream& FErr;
  TProgressLine* FProgress;
  std::chrono::steady_clock::time_point FStart;
  std::vector<std::size_t> FQueue;
  std::size_t FNext = 0;
  std::vector<TWorker> FWorkers;
  std::vector<int> FFailed;
  int FDone = 0;
};

}  // namespace

std::vector<TBatchJob> ParseBatchTable(std::string_view text, const TRenderJob& defaults) {
  std::vector<TBatchJob> jobs;
  std::vector<TColumn> columns;
  bool haveHeader = false;
  int lineNo = 0;
  std::size_t start = 0;
  // lineNo counts every physical line, blank and comment lines included, so messages name the
  // lines a user sees in an editor. A final newline adds no extra line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // A trailing \r is dropped, so a table saved with CRLF line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only a # in the first character makes a comment; blank lines are skipped before line[0] is
    // read, so the line is never empty there.
    if (blankLine(line) || line[0] == '#') continue;
    std::vector<std::string> cells = splitTabs(line);
    // The first line that is neither blank nor a comment is the header.
    if (!haveHeader) {
      haveHeader = true;
      for (const std::string& cell : cells) {
        const std::string header = trimBlanks(cell);
        columns.push_back(parseColumn(header, lineNo));
        // Each new column is compared with the earlier ones: plain kinds have empty names, so
        // "pdf" twice clashes, and two var: columns clash when SameTextLocale finds their names
        // equal.
        for (std::size_t k = 0; k + 1 < columns.size(); ++k)
          if (columns[k].Kind == columns.back().Kind && SameTextLocale(columns[k].Name, columns.back().Name))
            throw EUsageError("line " + std::to_string(lineNo) + ": the column \"" + header + "\" is there twice");
      }
      continue;
    }
    // Starts from the command-line job, so a cell left empty keeps that default.
    TBatchJob job{lineNo, defaults, {}};
    // A row with the wrong cell count is kept as a failed job, so it shows up in the report with
    // its line number.
    if (cells.size() != columns.size()) {
      job.Problem = std::to_string(cells.size()) + " cells, the header has " + std::to_string(columns.size());
      jobs.push_back(std::move(job));
      continue;
    }
    TRenderJob& j = job.Job;
    try {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        std::string& value = cells[c];
        if (value.empty()) continue;
        switch (columns[c].Kind) {
          case ckTemplate: j.Template = value; break;
          case ckPDF: j.PDFFile = value; break;
          case ckPrepared: j.PreparedFile = value; break;
          case ckUserPassword: j.UserPassword = value; break;
          case ckOwnerPassword: j.OwnerPassword = value; break;
          case ckCSV: AddNamedValue(j.CSVSources, "--csv", {columns[c].Name, value}, true); break;
          case ckVar: AddNamedValue(j.Variables, "--var", {columns[c].Name, value}, true); break;
        }
      }
      // The row's problems (no output, or whatever CheckRenderJob refuses) become the job's
      // Problem instead of ending the parse.
      if (j.PDFFile.empty() && j.PreparedFile.empty()) throw EUsageError("no output: the pdf and prepared cells are empty");
      CheckRenderJob(j);
    } catch (const EUsageError& e) {
      job.Problem = e.what();
    }
    jobs.push_back(std::move(job));
  }
  // An error for the whole table, not for one row.
  if (!haveHeader) throw EUsageError("no header line naming the columns (" + std::string(kColumnNames) + ")");
  return jobs;
}

std::vector<TBatchJob> ReadBatchFile(const std::string& fileName, const TRenderJob& defaults) {
  // Binary mode keeps any \r, which ParseBatchTable strips itself.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EUsageError(fileName + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw EUsageError(fileName + ": cannot be read");
  try {
    return ParseBatchTable(text.str(), defaults);
  } catch (const EUsageError& e) {
    throw EUsageError(fileName + ": " + e.what());
  }
}

void FindBatchClashes(std::vector<TBatchJob>& jobs, const std::string& tableFile) {
  // Files are compared by TFileIdentity, not by path text, and only paths IdentifyFile can
  // identify take part. For an identity already present, emplace keeps the first role.
  std::map<TFileIdentity, std::string> inputs, outputs;
  auto addInput = [&](const std::string& path, const std::string& role) {
    TFileIdentity id;
    if (IdentifyFile(path, id)) inputs.emplace(id, role);
  };
  // The table itself counts as an input, so no job may write over it.
  addInput(tableFile, "the job table");
  for (const TBatchJob& b : jobs) {
    if (!b.Problem.empty()) continue;
    const std::string of = " of line " + std::to_string(b.Line);
    addInput(b.Job.Template, "the template" + of);
    for (const auto& [name, file] : b.Job.CSVSources) addInput(file, "the CSV file of csv:" + name + of);
  }
  for (TBatchJob& b : jobs) {
    if (!b.Problem.empty()) continue;
    // The prepared output is checked before the pdf output, and the first clash ends the checks
    // for that row.
    for (const auto& [path, column] : {std::pair{&b.Job.PreparedFile, "prepared"}, std::pair{&b.Job.PDFFile, "pdf"}}) {
      TFileIdentity id;
      if (path->empty() || !IdentifyFile(*path, id)) continue;
      const std::string what = std::string(column) + " " + *path + " is ";
      if (const auto in = inputs.find(id); in != inputs.end()) {
        b.Problem = what + in->second;
        break;
      }
      const auto [out, added] = outputs.emplace(id, std::string("the ") + column + " output of line " + std::to_string(b.Line));
      if (!added) {
        b.Problem = what + "also " + out->second;
        break;
      }
    }
  }
}

int RunBatch(const TRenderOptions& options, std::ostream& err) {
  std::vector<TBatchJob> jobs;
  try {
    jobs = ReadBatchFile(options.BatchFile, options.Job);
  } catch (const EUsageError& e) {
    err << "report-render: " << e.what() << '\n';
    // A table that cannot be read or has no valid header stops everything before any job runs.
    return reUsage;
  }
  FindBatchClashes(jobs, options.BatchFile);

  // Counts as a terminal only when err is std::cerr and stderr is a tty.
  const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO);
  std::unique_ptr<TProgressLine> line;
  if (!options.Quiet && (options.Progress == pmOn || (options.Progress == pmAuto && terminal)))
    line = std::make_unique<TProgressLine>(err, terminal, options.ProgressInterval);
  // The stopWorkers handler is installed only while workers can exist, and removed once the runner
  // has reaped them all.
  InstallSignalCleanup(stopWorkers);
  TBatchRunner runner(options, jobs, err, line.get());
  runner.Run();
  InstallSignalCleanup(nullptr);

  const auto& failed = runner.FailedLines();
  if (line && line->Printed())
    line->Finish("done: " + std::to_string(runner.Done()) + " jobs, " + std::to_string(failed.size()) + " failed");
  if (failed.empty()) return reOk;
  std::vector<int> sorted = failed;
  std::sort(sorted.begin(), sorted.end());
  std::string lines;
  for (std::size_t i = 0; i < sorted.size() && i < 20; ++i) lines += (i ? ", " : "") + std::to_string(sorted[i]);
  if (sorted.size() > 20) lines += ", ...";
  err << "report-render: " << failed.size() << " of " << jobs.size() << " jobs failed (line"
      << (sorted.size() == 1 ? " " : "s ") << lines << ")\n";
  return reFailed;
}

}  // namespace fr
