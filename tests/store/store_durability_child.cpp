// Test-only writer for the durability tests: opens the store in DATA_DIR and writes batches for ever,
// starting at batch FIRST, pausing PAUSE_US microseconds between batches. Batch n holds 1 + n % 7 items under "batch:<n>:<i>", each value naming its
// batch and the batch's size, and moves "last" to n in the same transaction. After each set_many
// returns it prints "committed <n>" on its own line, unbuffered, so that whatever the parent reads
// was committed before the child was killed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/store.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: store-durability-child DATA_DIR FIRST PAUSE_US\n");
    return 2;
  }
  auto store = quorvia::store::Store::open(argv[1]);
  if (!store) return 3;
  const int pause_us = std::stoi(argv[3]);
  const std::string padding(120, 'p');
  for (long batch = std::stol(argv[2]);; ++batch) {
    const int size = 1 + static_cast<int>(batch % 7);
    std::vector<quorvia::store::Entry> entries;
    for (int item = 0; item < size; ++item) {
      entries.push_back({"batch:" + std::to_string(batch) + ":" + std::to_string(item),
                         {{"batch", batch}, {"item", item}, {"size", size}, {"padding", padding}}});
    }
    entries.push_back({"last", batch});
    if (!(*store)->set_many("queue", entries).ok()) return 4;
    const std::string line = "committed " + std::to_string(batch) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 5;
    if (pause_us > 0) usleep(pause_us);
  }
}
