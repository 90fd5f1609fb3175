#include "numeric/string_value.h"

#include <algorithm>
#include <cstring>

#include "errors/run_time_errors.h"
#include "numeric/string_storage_state.h"

namespace numeric {
namespace {

using S = StringStorageState;

StringStorageState& storage() {
  return stringStorage;
}

// Each string's bytes in the storage follow a 4-byte header: the owning descriptor (0 once the
// record is released) and the length, so that compaction can walk the records and move them.
constexpr std::size_t kHeaderBytes = 4;

std::uint16_t readWord(std::size_t at) {
  return static_cast<std::uint16_t>(storage().bytes[at] | (storage().bytes[at + 1] << 8));
}
void writeWord(std::size_t at, std::uint16_t value) {
  storage().bytes[at] = static_cast<std::uint8_t>(value);
  storage().bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Slide the live records down over the holes, in order, so that the free bytes form one block
// at the top.
void compact() {
  StringStorageState& s = storage();
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < s.top) {
    const std::uint16_t owner = readWord(read);
    const std::size_t record = kHeaderBytes + readWord(read + 2);
    if (owner != S::kNoDescriptor) {
      if (write != read) std::memmove(&s.bytes[write], &s.bytes[read], record);
      s.descriptors[owner].offset = static_cast<std::uint16_t>(write + kHeaderBytes);
      write += record;
    }
    read += record;
  }
  s.top = write;
  s.holeBytes = 0;
}

// Storage for `length` (> 0) bytes owned by `owner`, recorded in its descriptor; error 14 when
// there is no room even after compaction.
void allocate(std::uint16_t owner, std::uint16_t length) {
  StringStorageState& s = storage();
  const std::size_t record = kHeaderBytes + length;
  if (s.top + record > s.size) compact();
  if (s.top + record > s.size) errors::raiseRunTimeError(errors::kOutOfStringSpace);
  writeWord(s.top, owner);
  writeWord(s.top + 2, length);
  s.descriptors[owner].offset = static_cast<std::uint16_t>(s.top + kHeaderBytes);
  s.descriptors[owner].length = length;
  s.top += record;
}

// The descriptor's record becomes a hole; the descriptor is free again.
void releaseDescriptor(std::uint16_t index) {
  StringStorageState& s = storage();
  StringDescriptor& d = s.descriptors[index];
  if (d.length > 0) {
    writeWord(d.offset - kHeaderBytes, S::kNoDescriptor);
    s.holeBytes += kHeaderBytes + d.length;
  }
  d = StringDescriptor{};
}

std::uint16_t takeDescriptor(std::uint16_t first, std::uint16_t last) {
  StringStorageState& s = storage();
  for (std::uint16_t i = first; i < last; ++i) {
    if (!s.descriptors[i].inUse) {
      s.descriptors[i] = StringDescriptor{};
      s.descriptors[i].inUse = true;
      return i;
    }
  }
  return S::kNoDescriptor;
}

// A descriptor for a variable's new value. Running out of them is running out of string space.
std::uint16_t takeVariableDescriptor() {
  const std::uint16_t index = takeDescriptor(S::kFirstVariable, S::kDescriptors);
  if (index == S::kNoDescriptor) errors::raiseRunTimeError(errors::kOutOfStringSpace);
  return index;
}

bool isLiveTemporary(const StringValue& value) {
  return value.kind == StringValue::Kind::Temporary && value.descriptor != S::kNoDescriptor &&
         storage().descriptors[value.descriptor].inUse;
}

}  // namespace

StringStorageState stringStorage;

StringValue literalString(std::string_view text) {
  StringValue v;
  v.kind = StringValue::Kind::Literal;
  v.length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), S::kMaxLength));
  v.literalBytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return v;
}

StringVariable::StringVariable() : descriptor_(S::kNoDescriptor) {}

StringValue StringVariable::value() const {
  StringValue v;
  v.kind = StringValue::Kind::Variable;
  v.descriptor = descriptor_;
  v.length = descriptor_ == S::kNoDescriptor ? 0 : storage().descriptors[descriptor_].length;
  return v;
}

std::span<const std::uint8_t> stringBytes(const StringValue& value) {
  if (value.kind == StringValue::Kind::Literal) return {value.literalBytes, value.length};
  if (value.descriptor == S::kNoDescriptor) return {};
  const StringDescriptor& d = storage().descriptors[value.descriptor];
  if (d.length == 0) return {};
  return {storage().bytes.data() + d.offset, d.length};
}

StringValue makeTemporary(std::uint16_t length) {
  StringStorageState& s = storage();
  if (s.temporaries >= S::kMaxTemporaries) {
    errors::raiseRunTimeError(errors::kStringFormulaTooComplex);
  }
  if (length > S::kMaxLength) errors::raiseRunTimeError(errors::kOutOfStringSpace);
  // Fewer than 20 temporaries exist, so one of their 20 descriptors is free.
  const std::uint16_t index = takeDescriptor(S::kFirstTemporary, S::kFirstVariable);
  ++s.temporaries;
  if (length > 0) allocate(index, length);
  StringValue v;
  v.kind = StringValue::Kind::Temporary;
  v.descriptor = index;
  v.length = length;
  return v;
}

std::span<std::uint8_t> temporaryBytes(const StringValue& temporary) {
  if (!isLiveTemporary(temporary)) return {};
  const StringDescriptor& d = storage().descriptors[temporary.descriptor];
  if (d.length == 0) return {};
  return {storage().bytes.data() + d.offset, d.length};
}

void releaseIfTemporary(const StringValue& value) {
  if (!isLiveTemporary(value)) return;
  releaseDescriptor(value.descriptor);
  --storage().temporaries;
}

void releaseAllTemporaries() {
  StringStorageState& s = storage();
  for (std::uint16_t i = S::kFirstTemporary; i < S::kFirstVariable; ++i) {
    if (s.descriptors[i].inUse) releaseDescriptor(i);
  }
  s.temporaries = 0;
}

void assignString(StringVariable& target, const StringValue& source) {
  StringStorageState& s = storage();
  std::uint16_t fresh = S::kNoDescriptor;
  if (source.kind == StringValue::Kind::Temporary) {
    if (isLiveTemporary(source)) {
      // The record changes owner: nothing is copied, and the temporary ends.
      fresh = takeVariableDescriptor();
      // Field by field: the temporary's descriptor was just written in pieces, and a read
      // across two separate stores waits for both to reach the cache.
      const StringDescriptor& taken = s.descriptors[source.descriptor];
      StringDescriptor& owner = s.descriptors[fresh];
      owner.length = taken.length;
      owner.offset = taken.offset;
      if (owner.length > 0) writeWord(owner.offset - kHeaderBytes, fresh);
      s.descriptors[source.descriptor] = StringDescriptor{};
      --s.temporaries;
    }
  } else if (source.length > 0) {
    fresh = takeVariableDescriptor();
    allocate(fresh, source.length);
    // Making room may have moved the source's bytes: look them up afterwards. The new record
    // lies above every other one, so source and copy never overlap.
    const auto bytes = stringBytes(source);
    std::memcpy(&s.bytes[s.descriptors[fresh].offset], bytes.data(), source.length);
  }
  if (target.descriptor() != S::kNoDescriptor) releaseDescriptor(target.descriptor());
  target = StringVariable::fromDescriptor(fresh);
}

StringOrdering compareStrings(const StringValue& first, const StringValue& second) {
  const auto a = stringBytes(first);
  const auto b = stringBytes(second);
  const std::size_t common = std::min(a.size(), b.size());
  // memcmp compares the bytes as unsigned values.
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  StringOrdering result = StringOrdering::Equal;
  if (c < 0 || (c == 0 && a.size() < b.size())) result = StringOrdering::Less;
  if (c > 0 || (c == 0 && a.size() > b.size())) result = StringOrdering::Greater;
  releaseIfTemporary(first);
  releaseIfTemporary(second);
  return result;
}

bool setUpStringStorage(std::size_t bytes) {
  StringStorageState& s = storage();
  s = StringStorageState{};
  if (bytes < S::kMinimumBytes || bytes > S::kLargestBytes) return false;
  s.size = bytes;
  return true;
}

std::span<std::uint8_t> compactAndTakeFreeBlock() {
  StringStorageState& s = storage();
  if (s.temporaries >= S::kMaxTemporaries) {
    errors::raiseRunTimeError(errors::kStringFormulaTooComplex);
  }
  compact();
  return {s.bytes.data() + s.top, s.size - s.top};
}

std::size_t stringStorageSize() {
  return storage().size;
}
std::size_t freeStringBytes() {
  return storage().size - storage().top + storage().holeBytes;
}
int temporaryCount() {
  return storage().temporaries;
}

}  // namespace numeric
