/*
 * Turns the argument list into a CommandLineAnswer and prints it. ReadCommandLine strips Qt's
 * options if they may still be there, parses the rest, and looks for errors, help and version in
 * that order before it fills in a run. It calls the parser's parse(), which reports an error
 * instead of ending the process, so the caller decides what to do with the answer. Print writes
 * through C stdio and needs no application object.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace {

// Qt's command-line options as QGuiApplication, QApplication and the X11
// platform take them, with one dash or two.
const QStringList QtOptionsWithValue = {
    QStringLiteral("platform"),   QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"),
    QStringLiteral("style"),      QStringLiteral("stylesheet"),
    QStringLiteral("display"),    QStringLiteral("geometry"),
    QStringLiteral("title"),      QStringLiteral("name"),
    QStringLiteral("icon"),       QStringLiteral("visual"),
};
// Options that may carry their value after "=", as in -style=fusion.
const QStringList QtOptionsWithAttachedValue = {
    QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("qmljsdebugger"),
};
// Options without a value: they are dropped alone, and the argument after them is looked at on its
// own.
const QStringList QtFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
    QStringLiteral("nograb"),  QStringLiteral("dograb"),
};

// The arguments without Qt's options and their values.
QStringList WithoutQtOptions(const QStringList &arguments)
{
    // Example: "varnel -style fusion a.csv" becomes "varnel a.csv". At i = 1 the name "style"
    // takes a value, so "fusion" is skipped with it.
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // After "--" nothing is an option, Qt's or ours.
        if (arg == QStringLiteral("--")) {
            // The "--" itself is kept, because the parser needs it to take what follows as
            // positional arguments.
            kept << arguments.mid(i);
            break;
        }
        // The program's name is kept whatever it looks like, since the parser passes over the
        // first argument.
        if (i == 0 || !arg.startsWith(u'-')) {
            kept << arg;
            continue;
        }
        const QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        // For "-style=fusion" equals is 5 and left(5) is "style", so the argument is dropped
        // whole. "-platform=xcb" is in none of the lists in that form, so it is kept and the
        // parser reports it as unknown.
        if (equals > 0 && QtOptionsWithAttachedValue.contains(name.left(equals)))
            continue;
        if (QtOptionsWithValue.contains(name)) {
            // If the option is the last argument, this steps past the end and the loop stops: the
            // option is dropped without an error.
            ++i;
            continue;
        }
        if (!QtFlags.contains(name))
            kept << arg;
    }
    return kept;
}

QString HelpText(const QCommandLineParser &parser)
{
    // The parser's own usage line names the executable only once an
    // application object exists, and help is given before there is one.
    const QString options = parser.helpText();
    // The parser's first line is replaced by ours. If there were no newline, indexOf would give -1
    // and mid(0) would keep the whole text.
    return QStringLiteral("Usage: varnel [options] [recording.csv...]\n") + options.mid(options.indexOf(u'\n') + 1);
}

CommandLineAnswer Failure(const QString &message)
{
    return {CommandLineAnswer::Error,
            QStringLiteral("varnel: %1\nTry 'varnel --help' for more information.\n").arg(message)};
}

} // namespace

int CommandLineAnswer::Print() const
{
    const QByteArray bytes = text.toLocal8Bit();
    std::FILE *stream = action == Error ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
    return action == Error ? 2 : 0;
}

CommandLineAnswer ReadCommandLine(const QStringList &arguments, QtOptions qt)
{
    QCommandLineParser parser;
    // In the parser's default mode "-setup" would be read as the short options s, e, t, u and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Shows the eight channels a measurement board streams over a serial line, and talks\n"
        "to the board as a serial terminal. Qt's own options (-platform, -style, -reverse\n"
        "and the rest) are taken as well. Each file named is opened as a recording in a\n"
        "review window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption setup(QStringLiteral("setup"),
                                   QStringLiteral("Start with the setup saved in <file> (\"Save Setup\")."),
                                   QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(setup);
    parser.addPositionalArgument(QStringLiteral("recording.csv"), QStringLiteral("A recording to open."),
                                 QStringLiteral("[recording.csv...]"));

    if (!parser.parse(qt == QtOptions::Present ? WithoutQtOptions(arguments) : arguments))
        return Failure(parser.errorText());
    // value() returns only the last of several values, so a repeated --setup is refused here
    // rather than silently dropping the earlier ones.
    if (parser.values(setup).size() > 1)
        return Failure(QStringLiteral("One setup at a time: --setup is given %1 times.").arg(parser.values(setup).size()));
    if (parser.isSet(help))
        return {CommandLineAnswer::Help, HelpText(parser)};
    if (parser.isSet(version))
        return {CommandLineAnswer::Version, QStringLiteral("varnel " VARNEL_VERSION "\n")};
    CommandLineAnswer run;
    run.setupFile = parser.value(setup);
    run.recordings = parser.positionalArguments();
    return run;
}
