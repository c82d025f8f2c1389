#include "CommandLine.h"
#include "HandlerGuard.h"
#include "PlotWindows.h"
#include "SetupControl.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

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
    const CommandLineAnswer late = ReadCommandLine(QApplication::arguments(), QtOptions::Taken);
    if (late.action != CommandLineAnswer::Run)
        return late.Print();

    QApplication::setApplicationName(QStringLiteral("varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
    // The desktop entry's id, so a desktop matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNEL_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/" VARNEL_APP_ID ".svg")));
    TForm1 window;
    window.show();
    // Once the window is up: the setup, then the recordings, each refusal
    // in the error box as from the toolbar.
    QTimer::singleShot(0, &window, [&window, late] {
        if (!late.setupFile.isEmpty())
            HandlerGuard::Run([&] { window.Setups().Open(late.setupFile); });
        for (const QString &recording : late.recordings)
            HandlerGuard::Run([&] { window.PlotViews().OpenRecording(recording); });
    });
    return app.exec();
}
