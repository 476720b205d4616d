#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kobunote::bench {

// The middle of the values (the mean of the two middle ones for an even
// count): what the benchmarks report, since a single slow run on a shared
// machine says nothing of the code.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace kobunote::bench
