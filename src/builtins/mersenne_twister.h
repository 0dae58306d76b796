// tLYNMersenneTwister: the MT19937 generator of RandomGenerator, with its whole state open
// (tLYNMersenneTwisterData) so that a generator can be saved and continue exactly where it stopped.
#pragma once
#include <cstdint>

struct tLYNMersenneTwisterData {
  static constexpr int32_t StateWords = 624;
  int32_t left = 1;  // outputs left before the next regeneration
  int32_t next = 0;  // index of the next state word to temper
  uint32_t state[StateWords] = {};
};

class tLYNMersenneTwister {
 public:
  // The single-word initialisation (multiplier 1812433253).
  void initGenrand(uint32_t seed);
  // The array initialisation (initial seed 19650218, multipliers 1664525 and 1566083941).
  void initByArray(const uint32_t *key, int32_t length);
  // One tempered output.
  uint32_t genrandInt32();

  const tLYNMersenneTwisterData &data() const { return Data_; }
  // Takes over a saved state; false (state unchanged) when left or next are out of their ranges.
  bool setData(const tLYNMersenneTwisterData &data);

 private:
  void regenerate();
  tLYNMersenneTwisterData Data_;
};
