#pragma once

#include <QString>

// How a channel's volts are shown in the user's unit: value = gain × volts +
// offset. The history and the store files keep volts; the unit is applied
// where values are shown, measured, recorded, published and exported. The
// default is exactly the board's volts.
struct ChannelUnit {
    QString symbol = QStringLiteral("V");
    double gain = 1;
    double offset = 0;

    double FromVolts(double volts) const { return gain * volts + offset; }
    double ToVolts(double value) const { return (value - offset) / gain; }
    // Gain 1 and offset 0, whatever the symbol.
    bool IsIdentity() const { return gain == 1 && offset == 0; }
    // The board's own volts: nothing to scale, nothing to say.
    bool IsVolts() const { return IsIdentity() && symbol == QStringLiteral("V"); }

    bool operator==(const ChannelUnit &) const = default;
};
