#include "CommandLine.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

namespace {

QStringList RawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, version and bad arguments are answered before a display is
    // opened, so they work on a console without one.
    if (const CommandLineAnswer early = ReadCommandLine(RawArguments(argc, argv), QtOptions::Present);
        early.action != CommandLineAnswer::Run)
        return early.Print();

    QApplication app(argc, argv);
    if (const CommandLineAnswer late = ReadCommandLine(QApplication::arguments(), QtOptions::Taken);
        late.action != CommandLineAnswer::Run)
        return late.Print();

    QApplication::setApplicationName(QStringLiteral("varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
    // The desktop entry's id, so a desktop matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNEL_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/" VARNEL_APP_ID ".svg")));
    TForm1 window;
    window.show();
    return app.exec();
}
