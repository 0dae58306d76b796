// The template language of Array.pack and the octet method unpack: a string of directives, each one
// letter of "aAbBcCdfhHiIlLnNpPsSvVuwxX@m" with an optional count ("*" or decimal digits). Packing turns
// values into bytes, unpacking turns bytes into values. Unpacking reads outside data: every read is
// cut to the bytes that remain, and no count makes it reserve more than the input can fill.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/variant.h"

// The bytes of `items` packed by `tmpl`; directives run while the template and the items last.
// Template, bit and hexadecimal string failures raise their engine errors.
std::vector<uint8_t> LYNPackOctet(std::u16string_view tmpl, const tLYNVariant *items, size_t count);

// The values that `tmpl` reads from the bytes, appended to `out`; unpacking ends with the template or
// the bytes. Template failures raise their engine errors.
void LYNUnpackOctet(const uint8_t *data, size_t length, std::u16string_view tmpl, std::vector<tLYNVariant> &out);

// The octet method unpack: (template) on the bytes of `octet`, a new Array as the result. Fewer than
// one argument answers ErrorBadParameterCount, a template that is not a string or an empty octet
// ErrorInvalidParameter.
tLYNError LYNOctetUnpack(const tLYNVariant &octet, tLYNVariant *result, int32_t numparams, tLYNVariant **param);
