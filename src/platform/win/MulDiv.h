// MulDiv as the Windows API defines it: number × numerator / denominator computed in 64 bits
// and rounded to the nearest whole number, a half away from zero; -1 when the denominator is
// 0 or the result does not fit in 32 bits.
#pragma once

#include <cstdint>
#include <limits>

namespace zelvanto::platform::win {

constexpr std::int32_t MulDiv(std::int32_t number, std::int32_t numerator,
                              std::int32_t denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = std::int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::uint64_t magnitude = static_cast<std::uint64_t>(product < 0 ? -product : product);
    const std::uint64_t divisor = static_cast<std::uint64_t>(
        denominator < 0 ? -std::int64_t{denominator} : std::int64_t{denominator});
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > std::uint64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0))
        return -1;
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(rounded))
                    : static_cast<std::int32_t>(rounded);
}

}  // namespace zelvanto::platform::win
