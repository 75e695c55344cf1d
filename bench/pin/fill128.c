/*
 * Argon2id's block filling (RFC 9106 section 3.4, one lane, version 0x13) written once with
 * 128-bit vectors and compiled two ways: natively with SSSE3 (x86-64) and to WebAssembly SIMD.
 * It tells how much of the PIN check's time 128-bit lanes cost by themselves (natively) and how
 * much a WebAssembly engine adds on top, on the same code. Timing only: the first two blocks are
 * fixed stand-ins instead of being made from the PIN, and nothing here checks a PIN.
 *
 *   native: quorvia-bench-pin-fill128 [RUNS]        (bench/pin/CMakeLists.txt)
 *   WebAssembly: clang-14 --target=wasm32 -O2 -msimd128 -mbulk-memory -nostdlib -Wl,--no-entry
 *                -Wl,--import-memory fill128.c -o fill128.wasm   (bench/pin/fill128.mjs does it)
 *
 * Both print or return the first word of the last block, so the two builds can be compared.
 */
#include <stdint.h>

#ifdef __wasm__
#include <wasm_simd128.h>
typedef v128_t vec;
#define LOAD(p) wasm_v128_load(p)
#define STORE(p, v) wasm_v128_store(p, v)
#define XOR(a, b) wasm_v128_xor(a, b)
#define ADD(a, b) wasm_i64x2_add(a, b)
/* the product of the low 32 bits of each 64-bit lane */
#define MUL_LOW(a, b) wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(a, a, 0, 2, 0, 2), wasm_i32x4_shuffle(b, b, 0, 2, 0, 2))
#define ROTR32(x) wasm_i32x4_shuffle(x, x, 1, 0, 3, 2)
#define ROTR24(x) wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10)
#define ROTR16(x) wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9)
#define ROTR63(x) wasm_v128_xor(wasm_u64x2_shr(x, 63), wasm_i64x2_add(x, x))
/* the high lane of lo, then the low lane of hi */
#define HIGH_LOW(hi, lo) wasm_i64x2_shuffle(lo, hi, 1, 2)
#define EXPORTED(name) __attribute__((export_name(name)))
#else
#include <tmmintrin.h>
typedef __m128i vec;
#define LOAD(p) _mm_loadu_si128((const __m128i*)(p))
#define STORE(p, v) _mm_storeu_si128((__m128i*)(p), v)
#define XOR(a, b) _mm_xor_si128(a, b)
#define ADD(a, b) _mm_add_epi64(a, b)
#define MUL_LOW(a, b) _mm_mul_epu32(a, b)
#define ROTR32(x) _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1))
#define ROTR24(x) _mm_shuffle_epi8(x, _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10))
#define ROTR16(x) _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9))
#define ROTR63(x) _mm_xor_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x))
#define HIGH_LOW(hi, lo) _mm_alignr_epi8(hi, lo, 8)
#define EXPORTED(name)
#endif

/* BlaMka: a + b + 2 * lo32(a) * lo32(b) in each lane */
static inline vec blamka(vec a, vec b) {
  vec product = MUL_LOW(a, b);
  return ADD(ADD(a, b), ADD(product, product));
}

#define HALF_ROUND(A0, B0, C0, D0, A1, B1, C1, D1, ROT_D, ROT_B) \
  do {                                                            \
    A0 = blamka(A0, B0), A1 = blamka(A1, B1);                     \
    D0 = ROT_D(XOR(D0, A0)), D1 = ROT_D(XOR(D1, A1));             \
    C0 = blamka(C0, D0), C1 = blamka(C1, D1);                     \
    B0 = ROT_B(XOR(B0, C0)), B1 = ROT_B(XOR(B1, C1));             \
  } while (0)

#define G(A0, B0, C0, D0, A1, B1, C1, D1)                          \
  do {                                                            \
    HALF_ROUND(A0, B0, C0, D0, A1, B1, C1, D1, ROTR32, ROTR24);   \
    HALF_ROUND(A0, B0, C0, D0, A1, B1, C1, D1, ROTR16, ROTR63);   \
  } while (0)

/* moves the columns into diagonals (C's halves swap, B and D turn by one lane each way) */
#define DIAGONALIZE(B0, C0, D0, B1, C1, D1)                        \
  do {                                                            \
    vec t0 = HIGH_LOW(B1, B0), t1 = HIGH_LOW(B0, B1);             \
    B0 = t0, B1 = t1;                                             \
    t0 = C0, C0 = C1, C1 = t0;                                    \
    t0 = HIGH_LOW(D1, D0), t1 = HIGH_LOW(D0, D1);                 \
    D0 = t1, D1 = t0;                                             \
  } while (0)

/* back from diagonals: B and D turn the other way, which is DIAGONALIZE with their places swapped */
#define UNDIAGONALIZE(B0, C0, D0, B1, C1, D1) DIAGONALIZE(D0, C0, B0, D1, C1, B1)

/* the permutation P on eight 128-bit registers (sixteen 64-bit words) */
#define ROUND(A0, A1, B0, B1, C0, C1, D0, D1)                      \
  do {                                                            \
    G(A0, B0, C0, D0, A1, B1, C1, D1);                            \
    DIAGONALIZE(B0, C0, D0, B1, C1, D1);                          \
    G(A0, B0, C0, D0, A1, B1, C1, D1);                            \
    UNDIAGONALIZE(B0, C0, D0, B1, C1, D1);                        \
  } while (0)

typedef struct {
  uint64_t words[128];
} block;

/* next = G(prev, ref), or next ^= G(prev, ref) on later passes */
static void fill_block(const block* prev, const block* ref, block* next, int xor_into_next) {
  vec state[64], kept[64];
  for (int i = 0; i < 64; i++) {
    state[i] = XOR(LOAD(&prev->words[2 * i]), LOAD(&ref->words[2 * i]));
    kept[i] = xor_into_next ? XOR(state[i], LOAD(&next->words[2 * i])) : state[i];
  }
  for (int i = 0; i < 8; i++) {
    vec* row = &state[8 * i];
    ROUND(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
  }
  for (int i = 0; i < 8; i++)
    ROUND(state[i], state[i + 8], state[i + 16], state[i + 24], state[i + 32], state[i + 40], state[i + 48], state[i + 56]);
  for (int i = 0; i < 64; i++) STORE(&next->words[2 * i], XOR(state[i], kept[i]));
}

static void clear(block* b) {
  for (int i = 0; i < 128; i++) b->words[i] = 0;
}

static block zero, address_input, addresses;

static void next_addresses(void) {
  address_input.words[6]++;
  fill_block(&zero, &address_input, &addresses, 0);
  fill_block(&zero, &addresses, &addresses, 0);
}

/* Fills blocks 2..m-1 of one lane for `passes` passes (Argon2id indexing); returns a check word. */
EXPORTED("fill") uint32_t fill(block* memory, uint32_t m, uint32_t passes) {
  const uint32_t segment = m / 4;
  for (uint32_t pass = 0; pass < passes; pass++) {
    for (uint32_t slice = 0; slice < 4; slice++) {
      const int independent = pass == 0 && slice < 2;
      const uint32_t first = pass == 0 && slice == 0 ? 2 : 0;
      if (independent) {
        clear(&address_input);
        address_input.words[0] = pass, address_input.words[2] = slice, address_input.words[3] = m;
        address_input.words[4] = passes, address_input.words[5] = 2; /* Argon2id */
        if (first) next_addresses();
      }
      for (uint32_t index = first; index < segment; index++) {
        const uint32_t current = slice * segment + index, previous = current ? current - 1 : m - 1;
        if (independent && index % 128 == 0) next_addresses();
        const uint64_t random = independent ? addresses.words[index % 128] : memory[previous].words[0];
        const uint32_t area = pass == 0 ? slice * segment + index - 1 : m - segment + index - 1;
        const uint64_t j1 = (uint32_t)random, x = (j1 * j1) >> 32;
        const uint32_t relative = area - 1 - (uint32_t)(((uint64_t)area * x) >> 32);
        const uint32_t start = pass == 0 || slice == 3 ? 0 : (slice + 1) * segment;
        fill_block(&memory[previous], &memory[(start + relative) % m], &memory[current], pass > 0);
      }
    }
  }
  return (uint32_t)memory[m - 1].words[0];
}

/* The fixed stand-ins for the first two blocks. */
EXPORTED("seed") void seed(block* memory) {
  for (int i = 0; i < 128; i++) memory[0].words[i] = 0x0101010101010101ull * (uint64_t)i, memory[1].words[i] = ~(uint64_t)i;
}

#ifndef __wasm__
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  const uint32_t m = 19456, passes = 2;
  const int runs = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 15;
  block* memory = aligned_alloc(64, sizeof(block) * m);
  double* times = malloc(sizeof(double) * (size_t)runs);
  uint32_t check = 0;
  if (!memory || !times) return 1;
  for (int run = 0; run < runs; run++) {
    struct timespec start, end;
    seed(memory);
    clock_gettime(CLOCK_MONOTONIC, &start);
    check = fill(memory, m, passes);
    clock_gettime(CLOCK_MONOTONIC, &end);
    times[run] = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
  }
  qsort(times, (size_t)runs, sizeof(double), by_value);
  printf("native 128-bit (SSSE3) Argon2id block filling m=19456 t=2, %d runs: median %.1f ms, fastest %.1f ms (check %08x)\n",
         runs, times[runs / 2], times[0], check);
  return 0;
}
#endif
