#pragma once
#include <cstdint>
#include <string>

namespace host {

// A whole number with its thousands set apart, for people: 2,000; 45,000,000.
std::string withThousands(std::uint64_t value);

}  // namespace host
