// The program on GTK + WebKitGTK: start-up, the main window and its web view.
#pragma once

#include <functional>
#include <string>

namespace quorvia::gtk {

struct ShellOptions {
  // Test-only program: let WebKit's WebDriver drive the window. The delivered program never does.
  bool allow_automation = false;
  // The opener component: hands an address to the system's default handler. Tests record instead.
  std::function<void(const std::string&)> open_external;
};

// The program's entry: starts up, runs the main loop until the window closes, and returns the
// process's exit status (0 after a normal end, non-zero after a failed start-up).
int run(ShellOptions options = {});

// Hands `address` to the system's default handler for its scheme; failures are ignored.
void open_with_system(const std::string& address);

}  // namespace quorvia::gtk
