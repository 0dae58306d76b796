// LYN_ADDRESS_SANITIZER: 1 in a build under AddressSanitizer (as either compiler says so), else 0. Our own
// allocators (huge blocks, mapped item arrays, pooled entries) step aside there, so that the sanitizer
// watches every allocation on its own.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LYN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LYN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef LYN_ADDRESS_SANITIZER
#define LYN_ADDRESS_SANITIZER 0
#endif
