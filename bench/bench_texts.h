// Address texts the benchmarks type into.
#pragma once

#include <cstddef>
#include <string>

namespace posquill::bench {

// One line of `letters` letters, a to z over and over: no word break anywhere.
inline std::string one_long_line(std::size_t letters) {
    std::string s(letters, 'a');
    for (std::size_t i = 0; i < letters; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

} // namespace posquill::bench
