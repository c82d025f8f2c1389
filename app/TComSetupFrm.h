#pragma once

#include "ComSetupChoice.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The port setup dialog: six pick-only lists, preselected from the port's
// current values. It only hands back what was picked; the owner applies it.
class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    TComSetupFrm(const QStringList &ports, const ComSetupChoice &current, QWidget *parent = nullptr);

    // What the lists hold; Port is empty when no port is picked.
    ComSetupChoice Choice() const;

    QGroupBox *GroupBox1 = nullptr;
    QComboBox *Combo1 = nullptr; // Port
    QComboBox *Combo2 = nullptr; // Baud rate
    QComboBox *Combo3 = nullptr; // Data bits
    QComboBox *Combo4 = nullptr; // Stop bits
    QComboBox *Combo5 = nullptr; // Parity
    QComboBox *Combo6 = nullptr; // Flow control
    QPushButton *Button1 = nullptr; // OK
    QPushButton *Button2 = nullptr; // Cancel
};
