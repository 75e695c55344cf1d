// The offline PIN check's hash, natively: Argon2id, m=19456 KiB, t=2, p=1, a 32-byte hash, with
// libsodium on this machine. This is the limit the pages' WebAssembly check is measured against.
//
// Usage: quorvia-bench-pin-native [RUNS]     prints the median and the fastest time, milliseconds
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (sodium_init() < 0) return 1;
  constexpr unsigned long long kIterations = 2;
  constexpr size_t kMemoryBytes = 19456 * 1024;
  const char pin[] = "4821";
  unsigned char salt[crypto_pwhash_SALTBYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char hash[32];
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (crypto_pwhash(hash, sizeof hash, pin, sizeof pin - 1, salt, kIterations, kMemoryBytes,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
      return 1;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("native Argon2id m=19456 t=2 p=1 (libsodium), %d runs: median %.1f ms, fastest %.1f ms\n", runs,
              times[times.size() / 2], times.front());
  return 0;
}
