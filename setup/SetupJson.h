#pragma once

#include "Setup.h"
#include "SetupProblem.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

// A setup as JSON text: an object with "varnelSetup": 1 and the sections
// "port", "channels", "axes", "trigger" and, once chosen, "publish". Keys are
// written in one fixed order and numbers as the shortest text that reads back
// to the same double, so the same setup always gives the same bytes.
//
// Read back strictly: text that is not JSON is refused with its line and
// column; a value of the wrong type or out of range refuses the whole text,
// naming its key. A key the setup does not know is ignored and listed; a key
// it lacks takes the value the tool starts with (a missing "publish": none
// chosen).

inline constexpr int SetupVersion = 1;
inline constexpr int MaxSetupChannels = 256;

QByteArray SetupJson(const Setup &setup);

struct SetupReading {
    std::optional<Setup> setup; // none when refused
    SetupProblem problem;
    QStringList unknownKeys;    // as paths ("channels[0].colour"), each once
};
SetupReading ReadSetupJson(const QByteArray &json);
