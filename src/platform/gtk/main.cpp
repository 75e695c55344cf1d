// The delivered program: reads no command line and never allows automation.
#include <cstdio>
#include <unistd.h>

#include "platform/gtk/app.h"

int main() {
  const int status = quorvia::gtk::run();
  // Background work (a printer that does not answer, a download) must not hold up the end.
  std::fflush(nullptr);
  _exit(status);
}
