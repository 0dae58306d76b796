// The message registry: every engine message text under its key ("LYNInternalError" ...).
// Holders register at program start; LYNGetMessageMapMessage looks a text up by key.
#pragma once
#include "engine/lyn_string.h"

// Text of the message with the given key; empty for an unknown key.
tLYNString LYNGetMessageMapMessage(const tLYNChar *key);

// Number of registered messages.
size_t LYNMessageCount();

// One message: registers itself under its key while it lives.
class MessageHolder {
 public:
  MessageHolder(const tLYNChar *key, const tLYNChar *text);
  ~MessageHolder();
  MessageHolder(const MessageHolder &) = delete;
  MessageHolder &operator=(const MessageHolder &) = delete;

  const tLYNChar *Key() const { return Key_; }
  const tLYNString &Text() const;

 private:
  const tLYNChar *Key_;
  const tLYNChar *Text_;
  mutable tLYNString Cached_;
};

// The engine's messages, addressable by name in code: LYNMsg::NullAccess.Text().
namespace LYNMsg {
#define LYN_MESSAGE(name, text) extern MessageHolder name;
#include "engine/message_table.inc"
#undef LYN_MESSAGE
}  // namespace LYNMsg

// Fills "%1", "%2", ... one after the other; text inserted for one placeholder is never re-examined.
tLYNString LYNFormatMessage(const tLYNString &text, std::initializer_list<tLYNString> args);
