#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace numeric {

// A counted byte string of 0 to 32767 bytes, as operations hand it over: a literal in the
// program's static data, the value of a string variable, or a temporary made by an operation
// and not yet consumed. The bytes of variables and temporaries live in the string storage and
// move when it is compacted; a StringValue names them through a descriptor of the storage.
struct StringValue {
  enum class Kind : std::uint8_t { Literal, Variable, Temporary };
  Kind kind = Kind::Literal;
  std::uint16_t length = 0;
  const std::uint8_t* literalBytes = nullptr;  // Literal only
  std::uint16_t descriptor = 0;                // Variable and Temporary: descriptor slot
};

// A literal: constant bytes in static data, never changed or released.
StringValue literalString(std::string_view text);

// A string variable of the program: starts out empty. It names the descriptor that holds its
// value, so copies of one name the same value. Setting up the storage again empties every
// variable's storage; a variable from before then must not be used.
class StringVariable {
 public:
  StringVariable();
  StringValue value() const;
  std::uint16_t descriptor() const { return descriptor_; }
  static StringVariable fromDescriptor(std::uint16_t descriptor) {
    StringVariable v;
    v.descriptor_ = descriptor;
    return v;
  }

 private:
  std::uint16_t descriptor_;
};

// The bytes of a value, valid until the storage next changes.
std::span<const std::uint8_t> stringBytes(const StringValue& value);

// A new temporary of `length` bytes (error 16 when 20 exist, 14 when the storage has no room
// even after compaction, or the length is above 32767). Its bytes are filled by the caller
// through temporaryBytes; they stay put until the storage next changes.
StringValue makeTemporary(std::uint16_t length);
std::span<std::uint8_t> temporaryBytes(const StringValue& temporary);

// Release a value if it is a temporary; variables and literals are left as they are.
void releaseIfTemporary(const StringValue& value);

// Release every temporary (after an interrupted operation).
void releaseAllTemporaries();

// The target takes the source's bytes: a temporary is taken over without copying; other
// values are copied into new storage (error 14 when there is none even after compaction). The
// target's previous value is released.
void assignString(StringVariable& target, const StringValue& source);

enum class StringOrdering { Less, Equal, Greater };

// Bytes compared as unsigned values, the shorter string smaller when one is a prefix of the
// other. Temporaries among the arguments are released afterwards.
StringOrdering compareStrings(const StringValue& first, const StringValue& second);

// The string storage: set up in the rest of the data area at start-up. Returns false when the
// bytes are too few to hold it.
bool setUpStringStorage(std::size_t bytes);

// Compact the storage so that all its free bytes form one block, and lend that block out (the
// fill's span queue) until the next string operation. Its contents have no meaning to the
// strings; it stays free. The loan counts as work storage a temporary would describe: with 20
// temporaries in existence it raises error 16.
std::span<std::uint8_t> compactAndTakeFreeBlock();

std::size_t stringStorageSize();
std::size_t freeStringBytes();
int temporaryCount();

}  // namespace numeric
