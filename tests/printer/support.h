// Real stand-ins for what a printer is reached through: a temporary folder, fake print-system
// tools first on PATH, private network namespaces with a printer address, a TCP printer that
// records what it receives, and a child process with pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvia::printer_test {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Scripts standing in for `lp` and `lpstat`, in a folder put first on PATH for the life of the
// object (PATH is restored afterwards). Each records its arguments, one per line, and `lp` its
// standard input, in files beside it.
class FakeTools {
 public:
  enum class Lp { Prints, Fails, IgnoresInput };

  FakeTools();
  ~FakeTools();
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  void add_lp(Lp behaviour = Lp::Prints);
  void add_lpstat(const std::string& output, int exit_status);
  // PATH holds only the fake tools' folder: the real lp and lpstat cannot be found.
  void hide_system_tools();

  const std::filesystem::path& bin() const { return bin_; }
  std::optional<std::string> lp_arguments() const { return recorded("lp-arguments"); }
  std::optional<std::string> lp_input() const { return recorded("lp-input"); }
  std::filesystem::path lp_input_path() const { return dir_.path() / "lp-input"; }
  std::optional<std::string> lpstat_arguments() const { return recorded("lpstat-arguments"); }

 private:
  std::optional<std::string> recorded(const char* name) const;

  TempDir dir_;
  std::filesystem::path bin_;
  std::string saved_path_;
};

// Two network namespaces made for one test and deleted with it: the till's and the printer's,
// joined by a veth pair. The printer has 10.44.0.2 and fd44::2, the till 10.44.0.1 and fd44::1.
// 10.44.0.9 is a printer that is switched off: the till's neighbour table sends its packets to a
// hardware address nobody has, so they vanish without an answer. Traffic never leaves these two
// namespaces.
class TestNetwork {
 public:
  static constexpr const char* kPrinterAddress = "10.44.0.2";
  static constexpr const char* kPrinterAddress6 = "fd44::2";
  static constexpr const char* kSilentAddress = "10.44.0.9";

  // nullptr, with the reason in `why_not`, where namespaces cannot be made (not root, no `ip`),
  // or when QUORVIA_TEST_NO_NETNS is set (to try the loopback fallback).
  static std::unique_ptr<TestNetwork> create(std::string& why_not);
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Moves the calling thread (and the children it starts from then on) into a namespace until
  // the returned guard goes.
  class Inside {
   public:
    explicit Inside(const std::string& name);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    int previous_;
  };
  std::unique_ptr<Inside> enter_till() const { return std::make_unique<Inside>(till_); }
  std::unique_ptr<Inside> enter_printer() const { return std::make_unique<Inside>(printer_); }
  const std::string& till_name() const { return till_; }
  const std::string& printer_name() const { return printer_; }

 private:
  TestNetwork();
  std::string till_;
  std::string printer_;
};

// A network printer that records the bytes of each connection, read to its end. It listens in
// the namespace of the thread that creates it. With `reads` false it accepts and then never
// reads, like a printer that has jammed.
class RecordingPrinter {
 public:
  RecordingPrinter(const std::string& address, std::uint16_t port, bool reads = true);
  ~RecordingPrinter();
  RecordingPrinter(const RecordingPrinter&) = delete;
  RecordingPrinter& operator=(const RecordingPrinter&) = delete;

  std::uint16_t port() const { return port_; }
  // The bytes of the next finished connection, or nullopt after `timeout`.
  std::optional<std::string> next_job(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void serve();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  bool reads_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::string> jobs_;
  std::vector<int> held_;
  std::thread thread_;
};

// A program started directly (no shell) with its standard input and output on pipes, in the
// environment of this process plus `extra_env`. Its standard error is discarded, or joins its
// output with `merge_errors`.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env = {},
        bool merge_errors = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void write(const std::string& text);
  void close_input();
  // One line of its output without the line break; nullopt at its end or after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Everything it writes until it ends.
  std::string read_rest(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  int wait();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace quorvia::printer_test
