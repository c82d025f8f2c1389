#pragma once

#include "Setup.h"
#include "SetupProblem.h"

#include <QObject>
#include <QString>
#include <functional>

class TForm1;

// "Save Setup" and "Open Setup" in the main chart's Files drop-down: the
// port, the chart's Properties, its trigger and where to publish, in a file
// the user chooses. Nothing else ever reads or writes one.
class SetupControl : public QObject {
    Q_OBJECT
public:
    explicit SetupControl(TForm1 &window);

    // What the window holds now.
    Setup Current() const;

    // Ask for a file, then save or open it.
    void Save();
    void Open();
    // Throw VarnelError with the message when the file cannot be written or
    // is refused; a refused setup changes nothing.
    void Save(const QString &fileName);
    // Applies the setup at once, as the setup dialog's OK and the Properties
    // editor's OK would; refused while a store file is saved or loaded. A
    // port that does not exist here is not applied, and that is said in one
    // message (with the keys that were ignored) once the rest is applied.
    void Open(const QString &fileName);

    // The message for a setup file that was not read or written.
    static QString ProblemText(const QString &fileName, const SetupProblem &problem, bool writing = false);

    // Whether a port of that name is there to be opened: the setup dialog
    // lists it, or its device exists. The window's unless a test puts its own.
    std::function<bool(const QString &port)> PortExists;

private:
    void apply(const Setup &setup);

    TForm1 &m_window;
};
