// The Math and RandomGenerator script classes, bound by MathModule (module "Math"). Math holds only
// static members: the constants, the functions on reals and `random`, a quick number from a small
// generator of the C-runtime kind (maximum 32767) seeded from the clock when the class is made.
// RandomGenerator, reached as the member "RandomGenerator" of Math, owns one tLYNMersenneTwister per
// instance; its state travels through `serialize` and `randomize` as a hexadecimal text.
#pragma once
#include <memory>
#include <optional>

#include "builtins/mersenne_twister.h"
#include "engine/native_result.h"
#include "engine/variant.h"
#include "host/script_module.h"

// The class object Math: nothing lives in its instances.
class MathNative {};

class RandomGeneratorNative {
 public:
  // Seeds as `randomize` does with the constructor's arguments.
  static tLYNError Create(RandomGeneratorNative **out, int32_t numparams, tLYNVariant **param);

  // No argument: a seed word from the system's random source; an object: a state from `serialize`;
  // anything else: a 64-bit integer used as a two-word key.
  void randomize(std::optional<tLYNVariant> seed);
  double random();
  int64_t random32();
  int64_t random63();
  int64_t random64();
  // A new Dictionary with "state", "left" and "next", from which `randomize` continues the same sequence;
  // void for a generator without a twister.
  tLYNVariant serialize() const;

  // The twister, or null (only when memory ran out).
  tLYNMersenneTwister *twister() const { return Twister_.get(); }

 private:
  uint32_t next32() { return Twister_ ? Twister_->genrandInt32() : 0u; }
  std::unique_ptr<tLYNMersenneTwister> Twister_;
};

// The C-runtime style generator behind Math.random: seed it, then draw numbers 0 .. 32767.
void LYNSeedQuickRandom(uint32_t seed);
int32_t LYNQuickRandom();

// The state of a twister as the "state" text of `serialize` (624 words of 8 lower-case hexadecimal
// digits), and back; false for any other length or a non-hexadecimal digit.
tLYNString LYNTwisterStateText(const tLYNMersenneTwisterData &data);
bool LYNParseTwisterStateText(const tLYNString &text, tLYNMersenneTwisterData &data);

class MathModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "Math".
void LYNRegisterMathModule();
