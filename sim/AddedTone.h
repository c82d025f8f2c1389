#pragma once

#include <QString>
#include <optional>

// A sine added to the simulated board's channels, for checking filters:
// `hz` against the board's paced packet rate, `volts` its amplitude, on one
// channel (0..7) or on every channel (-1).
struct AddedTone {
    double hz = 0;
    double volts = 0.1;
    int channel = -1;

    // "HZ[:VOLTS][@CHANNEL]" with CHANNEL 1..8, such as "50", "50:0.2" or
    // "60@3"; none when the text is not of that form or out of range (hz
    // above 0, volts above 0 up to 2.5).
    static std::optional<AddedTone> Parse(const QString &text);
};
