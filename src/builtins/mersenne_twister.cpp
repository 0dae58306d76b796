/*
 * Implements the MT19937 core over an open tLYNMersenneTwisterData. Both initialisers fill the 624
 * words and set left to 1, so the first genrandInt32 regenerates the block before reading. setData
 * accepts only left/next pairs that genrandInt32 can continue from.
 */
#include "builtins/mersenne_twister.h"

namespace {
constexpr int32_t N = tLYNMersenneTwisterData::StateWords;
constexpr int32_t M = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;

uint32_t Twist(uint32_t u, uint32_t v) {
  // Joins the top bit of u with the low 31 bits of v.
  const uint32_t y = (u & UpperMask) | (v & LowerMask);
  return (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
}
}  // namespace

void tLYNMersenneTwister::initGenrand(uint32_t seed) {
  uint32_t *mt = Data_.state;
  mt[0] = seed;
  for (int32_t i = 1; i < N; i++) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
  Data_.left = 1;
  Data_.next = 0;
}

void tLYNMersenneTwister::initByArray(const uint32_t *key, int32_t length) {
  initGenrand(19650218u);
  uint32_t *mt = Data_.state;
  int32_t i = 1;
  int32_t j = 0;
  // Runs max(N, length) times so every key word is mixed in at least once. When i reaches N, the
  // last word is copied to mt[0] and i restarts at 1.
  for (int32_t k = (N > length ? N : length); k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
    i++;
    j++;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int32_t k = N - 1; k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    i++;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  mt[0] = 0x80000000u;  // a non-zero initial state
  Data_.left = 1;
  Data_.next = 0;
}

void tLYNMersenneTwister::regenerate() {
  uint32_t *mt = Data_.state;
  int32_t k = 0;
  for (; k < N - M; k++) mt[k] = mt[k + M] ^ Twist(mt[k], mt[k + 1]);
  // The k + M - N index wraps to front words that the first loop already regenerated.
  for (; k < N - 1; k++) mt[k] = mt[k + M - N] ^ Twist(mt[k], mt[k + 1]);
  mt[N - 1] = mt[M - 1] ^ Twist(mt[N - 1], mt[0]);
  Data_.left = N;
  Data_.next = 0;
}

uint32_t tLYNMersenneTwister::genrandInt32() {
  if (--Data_.left <= 0) regenerate();
  uint32_t y = Data_.state[Data_.next++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

bool tLYNMersenneTwister::setData(const tLYNMersenneTwisterData &data) {
  // The next left - 1 draws read the words from `next` on, so they must lie inside the state; with left 1
  // the next draw regenerates first, and `next` may stand just past the last word (a block used up).
  if (data.left < 1 || data.left > N || data.next < 0 || data.next > N) return false;
  // Left 5 with next 620 reads words 620 .. 623 and passes; next 621 would read word 624 and is
  // refused.
  if (data.left > 1 && data.next + data.left - 1 > N) return false;
  Data_ = data;
  return true;
}
