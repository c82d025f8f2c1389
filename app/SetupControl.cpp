/*
 * Gathers the port's settings, the chart's settings and trigger and the publishing choice into one
 * Setup, stores it as JSON, and puts such a file back into force. Saving goes from Current()
 * through SetupJson() to WriteSetupFile(); opening goes from ReadSetupFile() through the port
 * check to apply(). The overloads without an argument ask for a name and leave the work to those
 * that take one. A file that cannot be used ends in a VarnelError worded by ProblemText(), while a
 * missing port and unknown keys become notes that are shown after the rest has been applied.
 */
#include "SetupControl.h"

#include "ChannelStoreFile.h"
#include "ComDevicePath.h"
#include "ComLineText.h"
#include "DialogFolders.h"
#include "Error.h"
#include "HandlerGuard.h"
#include "PublishControl.h"
#include "ReadOnlyFile.h"
#include "SetupFile.h"
#include "StoreTransfers.h"
#include "TComPort.h"
#include "TiPlot.h"
#include "TopicPrefix.h"
#include "Unit1.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QPushButton>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

namespace {

// strerror() answers in the locale's 8-bit encoding, so its bytes are decoded as such before the
// text is shortened.
QString systemError(int code)
{
    return ShortSystemError(QString::fromLocal8Bit(std::strerror(code)));
}

// The C locale keeps the decimal point whatever the region, as in the JSON file itself. Fifteen
// significant digits show 0.1 as 0.1, where seventeen would show 0.10000000000000001, and they
// keep a limit such as 1000000 out of exponent form.
QString numberText(double v)
{
    return QLocale::c().toString(v, 'g', 15);
}

// What a value should have been, for the message that names its key.
QString wanted(const SetupProblem &p)
{
    using Want = SetupProblem::Want;
    // Number and Integer leave the switch and get their phrase below, put together from the
    // limits; the other kinds return a complete phrase here.
    switch (p.want) {
    case Want::Boolean:
        return QStringLiteral("true or false");
    case Want::Text:
        return QStringLiteral("a text in double quotes");
    case Want::Color:
        return QStringLiteral("a colour as #rrggbb or #aarrggbb");
    case Want::Object:
        return QStringLiteral("an object in braces");
    case Want::Array:
        // For a list, high carries the greatest number of entries, not a limit on a value.
        return QStringLiteral("a list in brackets of at most %1 entries").arg(numberText(p.high.value_or(0)));
    case Want::OneOf:
        return QStringLiteral("one of %1").arg(p.names.join(QStringLiteral(", ")));
    case Want::Broker:
        return QStringLiteral("a broker address (mqtt://host[:port] or mqtts://host[:port]); %1").arg(p.text);
    case Want::Topic:
        return QStringLiteral("a topic prefix to publish under; %1").arg(p.text);
    case Want::Number:
    case Want::Integer:
        break;
    }
    // The parts are appended in a fixed order: an Integer with low 1, high 8 and orNull set reads
    // "a whole number from 1 to 8, or null for none".
    QString what = p.want == Want::Integer ? QStringLiteral("a whole number") : QStringLiteral("a number");
    if (p.low && p.high)
        what += QStringLiteral(" from %1 to %2").arg(numberText(*p.low), numberText(*p.high));
    else if (p.low)
        what += (p.lowOpen ? QStringLiteral(" greater than %1") : QStringLiteral(" of at least %1"))
                    .arg(numberText(*p.low));
    if (p.nonZero)
        what += QStringLiteral(" other than 0");
    if (p.orNull)
        what += QStringLiteral(", or null for none");
    return what;
}

// Turns the stored publishing part into a choice for PublishControl. An empty prefix in the setup
// stands for the default one, built here from this machine's host name and the device, so the same
// file gives different prefixes on different machines.
PublishChoice choiceOf(const PublishSetup &p, const std::optional<PublishChoice> &now, const QString &device)
{
    PublishChoice c;
    c.broker = p.broker;
    c.caFile = p.caFile;
    c.topicPrefix = p.topicPrefix.isEmpty() ? DefaultTopicPrefix(QSysInfo::machineHostName(), device)
                                            : p.topicPrefix;
    c.format = p.format;
    c.qos = p.qos;
    c.user = p.user;
    // The password of this run stays for the same broker and user; it is
    // never in a setup.
    if (now && now->broker == c.broker && now->user == c.user)
        c.password = now->password;
    return c;
}

} // namespace

// The chart must exist before this runs, because both tools are added to its Files group here. The
// window is the QObject parent and so owns this object.
SetupControl::SetupControl(TForm1 &window) : QObject(&window), m_window(window)
{
    // The device path is looked up as well, so a port that the listing leaves out still counts as
    // present when its device exists.
    PortExists = [this](const QString &port) {
        return m_window.ListedPorts().contains(port) || QFileInfo::exists(ComDevicePath(port));
    };
    TiPlot *plot = m_window.iPlot1;
    plot->AddTool(TiPlot::ToolGroup::Files, QStringLiteral("savesetup"), QStringLiteral("Save Setup"),
                  [this] { Save(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    plot->AddTool(TiPlot::ToolGroup::Files, QStringLiteral("opensetup"), QStringLiteral("Open Setup"),
                  [this] { Open(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
}

Setup SetupControl::Current() const
{
    Setup s;
    s.port = SetupChoiceOf(*m_window.ComPort1);
    s.plot = m_window.iPlot1->Settings();
    s.trigger = m_window.iPlot1->Trigger();
    // Without a chosen broker, publish stays empty, and opening that setup later clears the
    // choice. The fields are filled by position, so their order here has to follow the declaration
    // of PublishSetup.
    if (const std::optional<PublishChoice> &c = m_window.Publishing().Chosen())
        s.publish = PublishSetup{c->broker, c->caFile, c->topicPrefix, c->format, c->qos, c->user};
    return s;
}

void SetupControl::Save()
{
    const QString start = DialogFolders::ThisRun().Start(DialogFolders::Kind::Setup);
    QString name = QFileDialog::getSaveFileName(&m_window, QStringLiteral("Save Setup"),
                                                start + QStringLiteral("/varnel-setup.json"),
                                                QStringLiteral("Varnel setup (*.json);;All files (*)"));
    // An empty name means the dialog was cancelled; the remembered folder then stays as it was.
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".json");
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Setup, name);
    Save(name);
}

void SetupControl::Save(const QString &fileName)
{
    const Setup setup = Current();
    // Checked before the file is touched, so a chart with too many channels leaves an existing
    // setup file as it is.
    if (setup.plot.channels.size() > size_t(MaxSetupChannels))
        throw VarnelError(QStringLiteral("Cannot save setup \"%1\". The chart has %2 channels; a setup holds at most %3")
                              .arg(QFileInfo(fileName).absoluteFilePath())
                              .arg(setup.plot.channels.size())
                              .arg(MaxSetupChannels));
    if (const SetupProblem p = WriteSetupFile(fileName, SetupJson(setup)); p.reason != SetupProblem::Reason::None)
        throw VarnelError(ProblemText(fileName, p, true));
}

void SetupControl::Open()
{
    const QString name = QFileDialog::getOpenFileName(
        &m_window, QStringLiteral("Open Setup"), DialogFolders::ThisRun().Start(DialogFolders::Kind::Setup),
        QStringLiteral("Varnel setup (*.json);;All files (*)"));
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Setup, name);
    if (!name.isEmpty())
        Open(name);
}

void SetupControl::Open(const QString &fileName)
{
    // The absolute path goes into the messages, so a relative name still tells which file was
    // meant.
    const QString file = QFileInfo(fileName).absoluteFilePath();
    // The editor waits for a store transfer too: its channel must stay.
    if (m_window.Transfers().AnyBusy())
        throw VarnelError(QStringLiteral("Cannot open setup \"%1\" while a store file is saved or loaded. "
                                         "Open it again when the progress bar is gone.")
                              .arg(file));
    const SetupReading read = ReadSetupFile(fileName);
    // A reading without a setup carries the reason in problem. Throwing here, before apply(), is
    // what keeps a refused file from changing the window.
    if (!read.setup)
        throw VarnelError(ProblemText(fileName, read.problem));

    Setup setup = *read.setup;
    QStringList notes;
    // Copied because the name in the setup is cleared below, while the note still has to quote it.
    // An empty name skips the check and produces no note.
    const QString wantedPort = setup.port.Port;
    if (!wantedPort.isEmpty() && !PortExists(wantedPort)) {
        // As the setup dialog does for a port it does not list: the port
        // keeps its name, and the rest applies.
        setup.port.Port.clear();
        notes << QStringLiteral("The setup \"%1\" is applied, but its port \"%2\" does not exist here; the port "
                                "stays \"%3\".")
                     .arg(file, wantedPort, m_window.ComPort1->Port());
    }
    if (!read.unknownKeys.isEmpty())
        notes << QStringLiteral("These keys of \"%1\" are not part of a setup and were ignored: %2.")
                     .arg(file, read.unknownKeys.join(QStringLiteral(", ")));

    // The notes say that the setup is applied, so they wait until apply() has returned. If it
    // throws, they are dropped and the exception's message is what remains.
    apply(setup);
    if (!notes.isEmpty())
        HandlerGuard::ShowError(notes.join(u'\n'));
}

void SetupControl::apply(const Setup &setup)
{
    // The chart first: a value it refuses raises before anything changes.
    // The setup's channels take the places of the chart's in their order;
    // those beyond the chart's are added, and the chart's beyond the
    // setup's removed, as in the Properties editor.
    TiPlot *plot = m_window.iPlot1;
    // A copy, since the channel sources are rewritten to fit the chart as it is now.
    PlotSettings chart = setup.plot;
    chart.withChannels = true;
    const int present = plot->Model().ChannelCount();
    // With 8 channels in the chart and 10 in the setup, entries 0 to 7 get sources 0 to 7, and
    // entries 8 and 9 get -1, which marks them as new. With 3 in the setup, sources 3 to 7 are
    // named by no entry, and those channels go.
    for (size_t k = 0; k < chart.channels.size(); ++k)
        chart.channels[k].source = int(k) < present ? int(k) : -1;
    plot->ApplySettings(chart);
    plot->SetTrigger(setup.trigger);

    PublishControl &publishing = m_window.Publishing();
    // The choice in force is handed over too, because choiceOf() may take its password. A setup
    // without a publishing part clears the choice instead of leaving the present one.
    if (setup.publish)
        publishing.SetChosen(choiceOf(*setup.publish, publishing.Chosen(), m_window.ComPort1->Port()));
    else
        publishing.SetChosen(std::nullopt);

    // The port last, as the setup dialog's OK applies it: a port that fails
    // to open again is said as there, with the rest of the setup in force.
    TComPort &port = *m_window.ComPort1;
    // The guard runs on leaving the function, also when ApplySetupChoice() throws part way, so the
    // tooltip shows the values the port then has.
    const auto tip = qScopeGuard([&] { m_window.Button2->setToolTip(PortText(port)); });
    ApplySetupChoice(port, setup.port);
}

QString SetupControl::ProblemText(const QString &fileName, const SetupProblem &p, bool writing)
{
    using Reason = SetupProblem::Reason;
    const QString file = QFileInfo(fileName).absoluteFilePath();
    const QString cannot = (writing ? QStringLiteral("Cannot save setup \"%1\". ") : QStringLiteral("Cannot open setup \"%1\". "))
                               .arg(file);
    switch (p.reason) {
    case Reason::CannotOpen:
    case Reason::CannotWrite:
        if (p.error == ELOOP)
            return cannot + QStringLiteral("It is a symlink loop (%1)").arg(systemError(p.error));
        // An error number of 0 means that no system call gave a code; the problem's own text is
        // used instead.
        return cannot + (p.error ? systemError(p.error) : ShortSystemError(p.text));
    case Reason::NotRegular:
        return cannot + QStringLiteral("It is %1, not a regular file").arg(ReadOnlyFile::KindName(ReadOnlyFile::Kind(p.kind)));
    case Reason::TooLarge:
        return cannot + QStringLiteral("It holds %1; a setup is at most %2")
                            .arg(QLocale::c().formattedDataSize(p.size), QLocale::c().formattedDataSize(MaxSetupBytes));
    case Reason::ReadFailed:
        // The file did open in this case, so the sentence says "Cannot read" and leaves out the
        // common beginning.
        return QStringLiteral("Cannot read setup \"%1\". %2").arg(file, systemError(p.error));
    case Reason::Changed:
        return cannot + QStringLiteral("The file changed while it was read: it is shorter than when it was opened");
    case Reason::Syntax:
        return cannot + QStringLiteral("It is not valid JSON at line %1, column %2: %3")
                            .arg(p.line)
                            .arg(p.column)
                            .arg(p.text);
    case Reason::NotSetup:
        return cannot + QStringLiteral("It is not a Varnel setup: it has no \"varnelSetup\" key");
    case Reason::NewerVersion:
        return cannot + QStringLiteral("It was saved by a newer Varnel (setup version %1; this one reads version %2)")
                            .arg(p.found)
                            .arg(SetupVersion);
    case Reason::BadValue:
        // A key found as 7 where an Integer from 0 to 2 is wanted ends in "is 7; it must be a
        // whole number from 0 to 2".
        return cannot + QStringLiteral("\"%1\" is %2; it must be %3").arg(p.key, p.found, wanted(p));
    case Reason::None:
        break;
    }
    // Without a reason, just the opening sentence is left, and trimmed() takes off the space that
    // was meant to join it to the next.
    return cannot.trimmed();
}
