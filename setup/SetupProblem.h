#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Why a setup file was not read or written, as facts; the window words them.
struct SetupProblem {
    enum class Reason {
        None,
        CannotOpen,  // error: the errno of open (ELOOP: a symlink loop)
        NotRegular,  // kind: what it is instead (ReadOnlyFile::Kind)
        TooLarge,    // size: its size, beyond MaxSetupBytes
        ReadFailed,  // error: the errno of the read
        Changed,     // it shrank while it was read
        Syntax,      // not JSON: line, column (from 1) and the parser's text
        NotSetup,    // JSON, but not a setup (no "varnelSetup" at its top)
        NewerVersion, // found: the version it has
        BadValue,    // key, found and the rule below
        CannotWrite, // error: the errno, or text: the system's words
    };
    // What a bad value should have been.
    enum class Want {
        Boolean,
        Text,
        Number,  // finite, within low..high where they are given
        Integer, // the same, and whole
        OneOf,   // one of names
        Color,   // "#rrggbb" or "#aarrggbb"
        Object,
        Array,   // of at most high entries
        Broker,  // an address the publisher takes; text: why this one is not
        Topic,   // a topic prefix to publish under; text: why this one is not
    };

    Reason reason = Reason::None;
    int error = 0;
    int kind = 0;
    qint64 size = 0;
    int line = 0, column = 0;
    QString text;

    QString key;   // as a path: "port.baudRate", "channels[2].color"
    QString found; // the value as the file has it, in JSON
    Want want = Want::Text;
    std::optional<double> low, high;
    bool lowOpen = false; // low itself is not allowed (a span greater than 0)
    bool nonZero = false; // 0 is not allowed (a gain)
    bool orNull = false;  // null is allowed too (none)
    QStringList names;
};
