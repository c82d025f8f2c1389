#include "TComSetupFrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TComSetupFrm::TComSetupFrm(const QStringList &ports, const ComSetupChoice &current, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(QStringLiteral("Setup"));
    setFixedSize(231, 216);

    GroupBox1 = new QGroupBox(QStringLiteral(" Settings "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 215, 169);

    const QString captions[] = {QStringLiteral("Port"),      QStringLiteral("Baud rate"),
                                QStringLiteral("Data bits"), QStringLiteral("Stop bits"),
                                QStringLiteral("Parity"),    QStringLiteral("Flow control")};
    const QStringList items[] = {ports,           BaudRateTexts(), DataBitsTexts(),
                                 StopBitsTexts(), ParityTexts(),   FlowControlTexts()};
    const int selected[] = {int(ports.indexOf(current.Port)), int(current.BaudRate),
                            int(current.DataBits),            int(current.StopBits),
                            int(current.Parity),              int(current.FlowControl)};
    QComboBox **combos[] = {&Combo1, &Combo2, &Combo3, &Combo4, &Combo5, &Combo6};
    for (int row = 0; row < 6; ++row) {
        const int top = 20 + row * 24;
        auto *label = new QLabel(captions[row], GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setGeometry(8, top + 3, 65, 15);
        auto *combo = new QComboBox(GroupBox1); // not editable: pick only
        combo->setObjectName(QStringLiteral("Combo%1").arg(row + 1));
        combo->setGeometry(80, top, 125, 21);
        combo->addItems(items[row]);
        combo->setCurrentIndex(selected[row]); // -1: the port is not listed
        label->setBuddy(combo);
        *combos[row] = combo;
    }

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(64, 184, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(148, 184, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

ComSetupChoice TComSetupFrm::Choice() const
{
    ComSetupChoice choice;
    choice.Port = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
    choice.BaudRate = TBaudRate(Combo2->currentIndex());
    choice.DataBits = TDataBits(Combo3->currentIndex());
    choice.StopBits = TStopBits(Combo4->currentIndex());
    choice.Parity = TParityBits(Combo5->currentIndex());
    choice.FlowControl = TFlowControl(Combo6->currentIndex());
    return choice;
}
