#pragma once

#include "ComSetupChoice.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The port setup dialog: six pick-only lists and the custom bit rate,
// preselected from the port's current values. It only hands back what was
// picked; the owner applies it.
class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    TComSetupFrm(const QStringList &ports, const ComSetupChoice &current, QWidget *parent = nullptr);

    // What the rows hold; Port is empty when no port is picked.
    ComSetupChoice Choice() const;

    // Lists the ports again every intervalMs while the dialog is open, so that
    // ports that appear or vanish show within about that time. A failed
    // listing keeps the list as it is. The system's listing takes some
    // milliseconds of the GUI thread, so it is not done more often.
    void WatchPorts(std::function<QStringList()> list, int intervalMs = 1000);
    // Puts ports in the Port list. The port picked last (at first the port's
    // current one) stays picked while it is listed; while it is not, the list
    // shows no selection, and it is picked again when it comes back.
    void SetPorts(const QStringList &ports);
    // Names whose device the program runs itself; their tooltips say so.
    void SetBuiltInPorts(const QStringList &names);

    QGroupBox *GroupBox1 = nullptr;
    QComboBox *Combo1 = nullptr; // Port
    QComboBox *Combo2 = nullptr; // Baud rate
    QComboBox *Combo3 = nullptr; // Data bits
    QComboBox *Combo4 = nullptr; // Stop bits
    QComboBox *Combo5 = nullptr; // Parity
    QComboBox *Combo6 = nullptr; // Flow control
    QLineEdit *Edit1 = nullptr;  // Custom rate, in use while "Custom" is picked
    QLabel *Label8 = nullptr;    // under it: its range, and why OK is off when it is
    // What Label8 says.
    QString CustomRateNote() const;
    QPushButton *Button1 = nullptr; // OK
    QPushButton *Button2 = nullptr; // Cancel

private:
    bool customRateValid() const;
    void updateCustomRate();
    void showPortTip();

    QString m_wantedPort;
    QStringList m_builtIn;
    qint32 m_customRate = 9600; // the port's, kept while the field is not in use
    std::function<QStringList()> m_listPorts;
    QTimer m_portTimer;
};
