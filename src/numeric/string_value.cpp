#include "numeric/string_value.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "numeric/string_storage_state.h"
#include "runtime/run_time_errors.h"

namespace numeric {
namespace {

StringStorageState& storage() { return stringStorage; }

constexpr std::uint16_t kNoDescriptor = 0;

// Each string's bytes in the storage follow a 4-byte header: the owning descriptor and the
// length, so that compaction can walk the records and move them.
constexpr std::size_t kHeaderBytes = 4;

std::uint16_t readWord(std::size_t at) {
  return static_cast<std::uint16_t>(storage().bytes[at] | (storage().bytes[at + 1] << 8));
}
void writeWord(std::size_t at, std::uint16_t value) {
  storage().bytes[at] = static_cast<std::uint8_t>(value);
  storage().bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void compact() {
  StringStorageState& s = storage();
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < s.top) {
    const std::uint16_t owner = readWord(read);
    const std::uint16_t length = readWord(read + 2);
    const std::size_t record = kHeaderBytes + length;
    if (owner != kNoDescriptor) {
      if (write != read) std::memmove(&s.bytes[write], &s.bytes[read], record);
      s.descriptors[owner].offset = static_cast<std::uint16_t>(write + kHeaderBytes);
      write += record;
    }
    read += record;
  }
  s.top = write;
  s.holeBytes = 0;
}

// Storage for `length` bytes owned by `owner`; error 14 when there is no room even after
// compaction.
std::uint16_t allocate(std::uint16_t owner, std::uint16_t length) {
  StringStorageState& s = storage();
  const std::size_t record = kHeaderBytes + length;
  if (s.top + record > s.size) compact();
  if (s.top + record > s.size) runtime::raiseRunTimeError(runtime::kOutOfStringSpace);
  writeWord(s.top, owner);
  writeWord(s.top + 2, length);
  const auto offset = static_cast<std::uint16_t>(s.top + kHeaderBytes);
  s.top += record;
  return offset;
}

void releaseDescriptor(std::uint16_t index) {
  StringStorageState& s = storage();
  StringDescriptor& d = s.descriptors[index];
  if (d.length > 0) {
    writeWord(d.offset - kHeaderBytes, kNoDescriptor);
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
  return kNoDescriptor;
}

}  // namespace

StringStorageState stringStorage;

StringValue literalString(std::string_view text) {
  StringValue v;
  v.kind = StringValue::Kind::Literal;
  v.length = static_cast<std::uint16_t>(text.size());
  v.literalBytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return v;
}

StringVariable::StringVariable() : descriptor_(kNoDescriptor) {}

StringValue StringVariable::value() const {
  StringValue v;
  v.kind = StringValue::Kind::Variable;
  v.descriptor = descriptor_;
  v.length = descriptor_ == kNoDescriptor ? 0 : storage().descriptors[descriptor_].length;
  return v;
}

std::span<const std::uint8_t> stringBytes(const StringValue& value) {
  if (value.kind == StringValue::Kind::Literal) return {value.literalBytes, value.length};
  if (value.descriptor == kNoDescriptor) return {};
  const StringDescriptor& d = storage().descriptors[value.descriptor];
  return {storage().bytes.data() + d.offset, d.length};
}

StringValue makeTemporary(std::uint16_t length) {
  StringStorageState& s = storage();
  if (s.temporaries >= StringStorageState::kMaxTemporaries) {
    runtime::raiseRunTimeError(runtime::kStringFormulaTooComplex);
  }
  const std::uint16_t index = takeDescriptor(StringStorageState::kFirstTemporary,
                                             StringStorageState::kFirstVariable);
  ++s.temporaries;
  if (length > 0) {
    const std::uint16_t offset = allocate(index, length);
    s.descriptors[index].offset = offset;
    s.descriptors[index].length = length;
  }
  StringValue v;
  v.kind = StringValue::Kind::Temporary;
  v.descriptor = index;
  v.length = length;
  return v;
}

std::span<std::uint8_t> temporaryBytes(const StringValue& temporary) {
  const StringDescriptor& d = storage().descriptors[temporary.descriptor];
  return {storage().bytes.data() + d.offset, d.length};
}

void releaseIfTemporary(const StringValue& value) {
  if (value.kind != StringValue::Kind::Temporary) return;
  StringStorageState& s = storage();
  if (!s.descriptors[value.descriptor].inUse) return;
  releaseDescriptor(value.descriptor);
  --s.temporaries;
}

void releaseAllTemporaries() {
  StringStorageState& s = storage();
  for (std::uint16_t i = StringStorageState::kFirstTemporary; i < StringStorageState::kFirstVariable;
       ++i) {
    if (s.descriptors[i].inUse) releaseDescriptor(i);
  }
  s.temporaries = 0;
}

void assignString(StringVariable& target, const StringValue& source) {
  StringStorageState& s = storage();
  StringVariable fresh;
  if (source.kind == StringValue::Kind::Temporary) {
    // Take the temporary's bytes over: the record changes owner, nothing is copied.
    const std::uint16_t index =
        takeDescriptor(StringStorageState::kFirstVariable, StringStorageState::kDescriptors);
    s.descriptors[index] = s.descriptors[source.descriptor];
    s.descriptors[index].inUse = true;
    if (s.descriptors[index].length > 0) writeWord(s.descriptors[index].offset - kHeaderBytes, index);
    s.descriptors[source.descriptor] = StringDescriptor{};
    --s.temporaries;
    fresh = StringVariable::fromDescriptor(index);
  } else if (source.length > 0) {
    const std::uint16_t index =
        takeDescriptor(StringStorageState::kFirstVariable, StringStorageState::kDescriptors);
    const std::uint16_t offset = allocate(index, source.length);
    // The source's bytes may have moved while room was made: look them up afterwards.
    const auto bytes = stringBytes(source);
    std::memcpy(&s.bytes[offset], bytes.data(), source.length);
    s.descriptors[index].offset = offset;
    s.descriptors[index].length = source.length;
    fresh = StringVariable::fromDescriptor(index);
  }
  if (target.descriptor() != kNoDescriptor) releaseDescriptor(target.descriptor());
  target = fresh;
}

StringOrdering compareStrings(const StringValue& first, const StringValue& second) {
  const auto a = stringBytes(first);
  const auto b = stringBytes(second);
  const std::size_t common = std::min(a.size(), b.size());
  StringOrdering result = StringOrdering::Equal;
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c < 0 || (c == 0 && a.size() < b.size())) result = StringOrdering::Less;
  if (c > 0 || (c == 0 && a.size() > b.size())) result = StringOrdering::Greater;
  releaseIfTemporary(first);
  releaseIfTemporary(second);
  return result;
}

bool setUpStringStorage(std::size_t bytes) {
  StringStorageState& s = storage();
  s = StringStorageState{};
  if (bytes < StringStorageState::kMinimumBytes || bytes > s.bytes.size()) return false;
  s.size = bytes;
  return true;
}

std::span<std::uint8_t> compactAndTakeFreeBlock() {
  compact();
  StringStorageState& s = storage();
  return {s.bytes.data() + s.top, s.size - s.top};
}

std::size_t stringStorageSize() { return storage().size; }
std::size_t freeStringBytes() { return storage().size - storage().top + storage().holeBytes; }
int temporaryCount() { return storage().temporaries; }

}  // namespace numeric
