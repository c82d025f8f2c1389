#pragma once

#include "CsvDialect.h"

#include <QtGlobal>
#include <array>
#include <string_view>

// The shortest texts of a packet's eight values (WriteShortestFloat's), made
// once for every output that writes them: the CSV line and the published
// batch then copy the same characters instead of formatting each value twice.
class ValueTexts {
public:
    static constexpr int Values = CsvChannels;

    ValueTexts() = default;
    explicit ValueTexts(const float *values)
    {
        char *const begin = m_chars.data();
        char *w = begin;
        for (int k = 0; k < Values; ++k) {
            w = WriteShortestFloat(w, begin + m_chars.size(), values[k]);
            m_ends[std::size_t(k)] = quint8(w - begin);
        }
    }

    std::string_view Text(int k) const
    {
        const std::size_t from = k == 0 ? 0 : m_ends[std::size_t(k - 1)];
        return {m_chars.data() + from, m_ends[std::size_t(k)] - from};
    }

private:
    std::array<char, Values * 16> m_chars{};
    std::array<quint8, Values> m_ends{};
};
