#pragma once

#include "ChannelUnit.h"

#include <QString>

// A channel's field in a recording's header: its title and its unit.
//   "Channel 1"                          the board's volts (gain 1, offset 0, "V")
//   "Force (N)"                          gain 1, offset 0, another unit
//   "Force (N; gain=10; offset=-0.5)"    any other gain or offset
// A field holds a unit only when it ends in ")" and the text after its last
// " (" holds no "("; a title that would read that way on its own gets its
// volts said ("Load (left) (V)"), so that it reads back as it was. Gain and
// offset are read only from a trailing "; gain=G; offset=O" with finite
// numbers and a gain that is not 0; numbers are the shortest text that reads
// back to the same double, in the "C" locale's notation.
struct CsvChannelField {
    QString title;
    ChannelUnit unit;

    bool operator==(const CsvChannelField &) const = default;
};

// The field's text, before CSV's quoting (CsvField).
QString CsvChannelFieldText(const QString &title, const ChannelUnit &unit);
// A field's text (unquoted) read back.
CsvChannelField ReadCsvChannelField(const QString &text);
