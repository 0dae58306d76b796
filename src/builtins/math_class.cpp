/*
 * Binds the Math and RandomGenerator script classes and holds their native code. Math's functions
 * wrap the C math library, and its min, max and quick random number draw on a process-wide linear
 * congruence in QuickSeed. That seed is reset from the clock whenever the Math class object is
 * made. A RandomGenerator owns a twister that Create seeds at once through randomize. serialize
 * writes the twister's state as a Dictionary of hex text and two integers, and randomize, given
 * that object, parses it back so the sequence continues.
 */
#include "builtins/math_class.h"

#include <sys/random.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <new>

#include "builtins/dictionary_class.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"

namespace {

// The quick generator: the linear congruence of the C runtimes whose maximum is 32767.
uint32_t QuickSeed = 1;

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Pow(double x, double y) { return std::pow(x, y); }
// Halves round upward: 2.5 gives 3 and -2.5 gives floor(-2.0) = -2.
double Round(double x) { return std::floor(x + 0.5); }
// Divides by the maximum itself, so results run from 0 to 1 inclusive in steps of 1/32767. It
// draws from the same QuickSeed as LYNQuickRandom.
double Random() { return LYNQuickRandom() / 32767.0; }

// The largest (or smallest) argument; NaN wins over everything, and of two zeros +0.0 is the larger.
tLYNError Extreme(tLYNVariant *result, int32_t numparams, tLYNVariant **param, bool largest) {
  // Starting from the opposite infinity means any real beats it. With no arguments, max answers
  // -Infinity and min +Infinity.
  double best = largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < numparams; i++) {
    const double v = param[i]->AsReal();
    // A NaN ends the scan at once, and arguments after it are never converted.
    if (std::isnan(v)) {
      best = v;
      break;
    }
    // Zeros of both signs compare equal, so the sign bit decides: max(-0, 0) is +0 and min(0, -0)
    // is -0.
    const bool better = largest ? (v > best || (v == 0.0 && best == 0.0 && !std::signbit(v)))
                                : (v < best || (v == 0.0 && best == 0.0 && std::signbit(v)));
    if (better) best = v;
  }
  if (result) *result = tLYNVariant(best);
  return ResultOk;
}

tLYNError Max(tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  return Extreme(result, numparams, param, true);
}
tLYNError Min(tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  return Extreme(result, numparams, param, false);
}

// Seeds the quick generator when the Math class object is made.
struct MathEntry final : ClassEntryCallback<MathNative> {
  // Each Math class object made resets the shared seed, and two made in the same second reset it
  // to the same value.
  void created(iLYNDispatch2 *) override { LYNSeedQuickRandom(static_cast<uint32_t>(std::time(nullptr))); }
};

struct RandomGeneratorEntry final : ClassEntryCallback<RandomGeneratorNative> {
  // The entry hands out Create, so every new RandomGenerator is seeded before a script sees it.
  RandomGeneratorEntry() : ClassEntryCallback<RandomGeneratorNative>(&RandomGeneratorNative::Create) {}
};

// A member of a serialized state; any failure to read it is a state that cannot be restored.
tLYNVariant StateMember(iLYNDispatch2 *object, const tLYNChar *name) {
  tLYNVariant value;
  if (LYNFailed(object->PropertyGet(0, name, nullptr, &value, object)))
    RaiseError(LYNMsg::LYNNotReconstructiveRandomizeData.Text());
  return value;
}

}  // namespace

// Sets the shared state directly; the next LYNQuickRandom steps from this value, so equal seeds
// replay equal sequences.
void LYNSeedQuickRandom(uint32_t seed) { QuickSeed = seed; }

int32_t LYNQuickRandom() {
  // Unsigned arithmetic wraps modulo 2^32, and the result keeps bits 16 to 30, so it lies in
  // 0..32767. From seed 1 the state becomes 2745024 and the result is 2745024 >> 16 = 41.
  QuickSeed = QuickSeed * 214013u + 2531011u;
  return static_cast<int32_t>((QuickSeed >> 16) & 0x7fffu);
}

tLYNString LYNTwisterStateText(const tLYNMersenneTwisterData &data) {
  static const char Digits[] = "0123456789abcdef";
  std::u16string text;
  text.reserve(tLYNMersenneTwisterData::StateWords * 8);
  // Each word becomes eight lower-case digits, most significant first: 0x1a2b gives 00001a2b, and
  // the whole text is 624 × 8 = 4992 characters.
  for (uint32_t word : data.state)
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(static_cast<char16_t>(Digits[(word >> shift) & 15u]));
  return tLYNString(text);
}

bool LYNParseTwisterStateText(const tLYNString &text, tLYNMersenneTwisterData &data) {
  const std::u16string_view view = text.View();
  // Only the exact length is accepted. Upper-case digits are read too, though the writer never
  // emits them.
  if (view.size() != static_cast<size_t>(tLYNMersenneTwisterData::StateWords) * 8) return false;
  for (int32_t i = 0; i < tLYNMersenneTwisterData::StateWords; i++) {
    uint32_t word = 0;
    for (int32_t k = 0; k < 8; k++) {
      const char16_t c = view[static_cast<size_t>(i) * 8 + static_cast<size_t>(k)];
      uint32_t digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else return false;
      word = (word << 4) | digit;
    }
    // On a false return, the words before the bad digit are already stored in `data`.
    data.state[i] = word;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------

tLYNError RandomGeneratorNative::Create(RandomGeneratorNative **out, int32_t numparams, tLYNVariant **param) {
  // Handed out only once seeded: a state that cannot be restored raises, and nothing is left behind.
  auto made = std::make_unique<RandomGeneratorNative>();
  std::optional<tLYNVariant> seed;
  if (numparams > 0 && param[0] && !param[0]->IsVoid()) seed = *param[0];
  made->randomize(std::move(seed));
  *out = made.release();
  return ResultOk;
}

void RandomGeneratorNative::randomize(std::optional<tLYNVariant> seed) {
  // The twister is made on first use. If allocation fails, Twister_ stays null, randomize returns
  // quietly and every draw then yields 0 through next32.
  if (!Twister_) Twister_.reset(new (std::nothrow) tLYNMersenneTwister());
  if (!Twister_) return;
  if (!seed) {
    // Two generators made in the same second must not share a sequence, so the seed word comes from
    // the system's random source; the clock stands in only when that source fails.
    uint32_t word = 0;
    if (getrandom(&word, sizeof word, 0) != static_cast<ssize_t>(sizeof word))
      word = static_cast<uint32_t>(std::time(nullptr));
    Twister_->initGenrand(word);
    return;
  }
  if (seed->IsObject()) {
    iLYNDispatch2 *object = seed->AsObject();
    if (!object) LYNThrowNullAccess();
    const tLYNString &failure = LYNMsg::LYNNotReconstructiveRandomizeData.Text();
    tLYNMersenneTwisterData data;
    const tLYNVariant state = StateMember(object, u"state");
    const tLYNVariant left = StateMember(object, u"left");
    const tLYNVariant next = StateMember(object, u"next");
    // An absent member reads back void from a Dictionary, so it fails these type checks and raises
    // the same message.
    if (!state.IsString() || !left.IsInteger() || !next.IsInteger()) RaiseError(failure);
    if (!LYNParseTwisterStateText(tLYNString(state.RawString()), data)) RaiseError(failure);
    const int64_t l = left.AsInteger();
    const int64_t n = next.AsInteger();
    // The range is checked on the 64-bit values before narrowing, so 2^32 + 1 cannot wrap to 1 and
    // pass.
    if (l < INT32_MIN || l > INT32_MAX || n < INT32_MIN || n > INT32_MAX) RaiseError(failure);
    data.left = static_cast<int32_t>(l);
    data.next = static_cast<int32_t>(n);
    if (!Twister_->setData(data)) RaiseError(failure);
    return;
  }
  // Any other value is read as an integer and split low word first: 5 gives the key {5, 0}, and -1
  // gives {0xffffffff, 0xffffffff}.
  const uint64_t key = static_cast<uint64_t>(seed->AsInteger());
  const uint32_t words[2] = {static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32)};
  Twister_->initByArray(words, 2);
}

double RandomGeneratorNative::random() {
  const uint64_t a = next32();
  const uint64_t b = next32();
  // Exponent 0x3ff with 52 mantissa bits (20 from the second draw, 32 from the first) is a double
  // in [1, 2). Subtracting 1 gives [0, 1) in steps of 2^-52, at two draws per call.
  const uint64_t bits = (uint64_t{0x3ff} << 52) | ((b & 0xfffffu) << 32) | a;
  double value;
  static_assert(sizeof value == sizeof bits);
  __builtin_memcpy(&value, &bits, sizeof value);
  return value - 1.0;
}

int64_t RandomGeneratorNative::random32() { return next32(); }

int64_t RandomGeneratorNative::random63() {
  const uint64_t low = next32();
  // Clearing the top bit of the second draw keeps the result in 0 .. 2^63 - 1.
  const uint64_t high = next32() & 0x7fffffffu;
  return static_cast<int64_t>((high << 32) | low);
}

// All 64 bits are used, so results with the second draw's top bit set are negative.
int64_t RandomGeneratorNative::random64() {
  const uint64_t low = next32();
  const uint64_t high = next32();
  return static_cast<int64_t>((high << 32) | low);
}

tLYNVariant RandomGeneratorNative::serialize() const {
  if (!Twister_) return tLYNVariant();
  const tLYNMersenneTwisterData &data = Twister_->data();
  tLYNVariant value = LYNCreateDictionaryValue();
  iLYNDispatch2 *object = value.RawObject();
  auto set = [&](const tLYNChar *member, const tLYNVariant &v) {
    // A failed set raises with the member's name. The value holds the dictionary's only reference,
    // so it is released on the way out.
    RaiseFromResultCode(object->PropertySet(MemberEnsure, member, nullptr, &v, object), member);
  };
  set(u"state", tLYNVariant(LYNTwisterStateText(data)));
  set(u"left", tLYNVariant(int64_t{data.left}));
  set(u"next", tLYNVariant(int64_t{data.next}));
  return value;
}

// ---------------------------------------------------------------------------------------------------

bool MathModule::link(iLYNDispatch2 *global) { return global && bindAll(global, true); }

bool MathModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool MathModule::bindAll(iLYNDispatch2 *global, bool link) {
  // Order matters. The members after Class<MathNative> carry StaticMember and go on Math. The
  // RandomGenerator methods follow their own Class entry without that flag.
  return BindUtil(this, global, u"", link)
      .Class<MathNative>(u"Math", new MathEntry())
      .Constant(u"E", tLYNVariant(2.718281828459045235360287), StaticMember)
      .Constant(u"LOG2E", tLYNVariant(1.442695040888963407359924681), StaticMember)
      .Constant(u"LOG10E", tLYNVariant(0.434294481903251827651128918), StaticMember)
      .Constant(u"LN10", tLYNVariant(2.302585092994045684017991454), StaticMember)
      .Constant(u"LN2", tLYNVariant(0.693147180559945309417232121), StaticMember)
      .Constant(u"PI", tLYNVariant(3.141592653589793238462643383), StaticMember)
      .Constant(u"SQRT1_2", tLYNVariant(0.707106781186547524400844362), StaticMember)
      .Constant(u"SQRT2", tLYNVariant(1.414213562373095048801688724), StaticMember)
      .Function(u"abs", &Abs, StaticMember)
      .Function(u"acos", &Acos, StaticMember)
      .Function(u"asin", &Asin, StaticMember)
      .Function(u"atan", &Atan, StaticMember)
      .Function(u"ceil", &Ceil, StaticMember)
      .Function(u"cos", &Cos, StaticMember)
      .Function(u"exp", &Exp, StaticMember)
      .Function(u"floor", &Floor, StaticMember)
      .Function(u"log", &Log, StaticMember)
      .Function(u"sin", &Sin, StaticMember)
      .Function(u"sqrt", &Sqrt, StaticMember)
      .Function(u"tan", &Tan, StaticMember)
      .Function(u"atan2", &Atan2, StaticMember)
      .Function(u"pow", &Pow, StaticMember)
      .Function(u"round", &Round, StaticMember)
      .Function(u"max", &Max, StaticMember)
      .Function(u"min", &Min, StaticMember)
      .Function(u"random", &Random, StaticMember)
      .Class<RandomGeneratorNative>(u"RandomGenerator", new RandomGeneratorEntry())
      .Function(u"randomize", &RandomGeneratorNative::randomize)
      .Function(u"random", &RandomGeneratorNative::random)
      .Function(u"random32", &RandomGeneratorNative::random32)
      .Function(u"random63", &RandomGeneratorNative::random63)
      .Function(u"random64", &RandomGeneratorNative::random64)
      .Function(u"serialize", &RandomGeneratorNative::serialize)
      .succeeded();
}

void LYNRegisterMathModule() { LYNRegisterModule<MathModule>(u"Math"); }
