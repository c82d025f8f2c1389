#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for. The tool has options of its
// own, -h/--help, -v/--version and --setup FILE, and takes files to open as
// recordings; every other option belongs to Qt (-platform, -style and the
// rest) or is an error.
struct CommandLineAnswer {
    enum Action { Run, Help, Version, Error };
    Action action = Run;
    // The help text, the version line or the error message, ending in a newline.
    QString text;
    // Run: the setup to open at start (empty: none), and the recordings to
    // open in review windows.
    QString setupFile;
    QStringList recordings;

    // Prints the text, help and version on stdout and errors on stderr, and
    // returns the exit code: 0, or 2 for an error.
    int Print() const;
};

// Whether Qt's own options may still be in the arguments.
enum class QtOptions {
    // The raw arguments, before QApplication exists: Qt's options (and the
    // values of those that take one) are passed over, so help, version and a
    // bad argument are answered before any display is opened.
    Present,
    // What QApplication left after taking its options: whatever remains that
    // is not ours is an error (an option the running platform does not take).
    Taken,
};

// Reads the arguments, the program's name first. An error wins over help and
// version, and help wins over version.
CommandLineAnswer ReadCommandLine(const QStringList &arguments, QtOptions qt);
