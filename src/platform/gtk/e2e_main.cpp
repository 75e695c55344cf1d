// The test-only program: the same shell, but WebKit's WebDriver may drive it, and addresses
// handed to the system are appended to the file named by QUORVIA_TEST_OPENER_LOG instead.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "platform/gtk/app.h"

int main() {
  quorvia::gtk::ShellOptions options;
  options.allow_automation = true;
  if (const char* log = std::getenv("QUORVIA_TEST_OPENER_LOG"); log && *log) {
    options.open_external = [path = std::string(log)](const std::string& address) {
      std::ofstream(path, std::ios::app) << address << "\n";
    };
  }
  const int status = quorvia::gtk::run(std::move(options));
  std::fflush(nullptr);
  _exit(status);
}
