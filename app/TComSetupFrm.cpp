/*
 * Builds the port setup dialog from the current choice and turns its rows back into a
 * ComSetupChoice. The rows for baud rate to flow control use the enum values as list positions, in
 * both directions. The wanted port is kept apart from the Port list's selection, so a refresh by
 * the timer can lose the port and find it again. Changes of the baud rate or of the rate field go
 * through updateCustomRate(), which keeps the field, its note and the OK button in step.
 */
#include "TComSetupFrm.h"

#include "ComLineText.h"
#include "Error.h"
#include "PortComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int RowCount = 7;
constexpr int NoteHeight = 30; // two lines of the custom rate's note

} // namespace

TComSetupFrm::TComSetupFrm(const QStringList &ports, const ComSetupChoice &current, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_wantedPort(current.Port), m_customRate(current.CustomBaudRate)
{
    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(QStringLiteral("Setup"));
    // The custom rate's row, with its range or what is wrong with it, below the six lists.
    setFixedSize(231, 216 + 24 + NoteHeight);

    GroupBox1 = new QGroupBox(QStringLiteral(" Settings "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The same 24 + NoteHeight is added to the dialog's height, this box's height and the buttons'
    // top; a change to the rate row has to reach all three.
    GroupBox1->setGeometry(8, 8, 215, 169 + 24 + NoteHeight);

    const QString captions[] = {QStringLiteral("Port"),      QStringLiteral("Baud rate"),
                                QStringLiteral("Data bits"), QStringLiteral("Stop bits"),
                                QStringLiteral("Parity"),    QStringLiteral("Flow control"),
                                QStringLiteral("Custom rate")};
    const QStringList items[] = {{},              BaudRateTexts(), DataBitsTexts(),
                                 StopBitsTexts(), ParityTexts(),   FlowControlTexts()};
    // The enum values select the entries, so each list of texts must be in the order of its enum.
    // Port starts at -1 and is selected by SetPorts() below.
    const int selected[] = {-1, int(current.BaudRate), int(current.DataBits), int(current.StopBits),
                            int(current.Parity), int(current.FlowControl)};
    QComboBox **combos[] = {&Combo1, &Combo2, &Combo3, &Combo4, &Combo5, &Combo6};
    for (int row = 0; row < RowCount; ++row) {
        // Rows are 24 apart: the rate row, row 6, is at 20 + 6 * 24 = 164, its note begins at 187
        // and ends within the box's height of 223.
        const int top = 20 + row * 24;
        auto *label = new QLabel(captions[row], GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setGeometry(8, top + 3, 75, 15);
        // The last row holds a text field instead of a list. Its break also keeps index 6 away
        // from items, selected and combos, which have six entries.
        if (row == RowCount - 1) {
            Edit1 = new QLineEdit(QString::number(current.CustomBaudRate), GroupBox1);
            Edit1->setObjectName(QStringLiteral("Edit1"));
            Edit1->setGeometry(84, top, 121, 21);
            // Digits only; the range is checked as the text changes.
            Edit1->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), Edit1));
            Edit1->setToolTip(QStringLiteral("The bit rate of \"Custom\": %1 to %2 bit/s")
                                  .arg(MinCustomBaudRate)
                                  .arg(MaxCustomBaudRate));
            label->setBuddy(Edit1);
            Label8 = new QLabel(GroupBox1);
            Label8->setObjectName(QStringLiteral("Label8"));
            Label8->setGeometry(8, top + 23, 197, NoteHeight - 2);
            Label8->setWordWrap(true);
            Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        }
        // Not editable: pick only.
        QComboBox *combo = row == 0 ? new PortComboBox(GroupBox1) : new QComboBox(GroupBox1);
        combo->setObjectName(QStringLiteral("Combo%1").arg(row + 1));
        combo->setGeometry(84, top, 121, 21);
        combo->addItems(items[row]);
        combo->setCurrentIndex(selected[row]);
        label->setBuddy(combo);
        *combos[row] = combo;
    }
    SetPorts(ports);
    // Only the user's pick changes which port is wanted, not a new list.
    connect(Combo1, &QComboBox::activated, this,
            [this](int index) { m_wantedPort = Combo1->itemText(index); });
    connect(Combo1, &QComboBox::currentIndexChanged, this, &TComSetupFrm::showPortTip);
    connect(Combo2, &QComboBox::currentIndexChanged, this, &TComSetupFrm::updateCustomRate);
    connect(Edit1, &QLineEdit::textChanged, this, &TComSetupFrm::updateCustomRate);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(64, 184 + 24 + NoteHeight, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(148, 184 + 24 + NoteHeight, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The connections above react to changes alone, so the starting state is set by this call,
    // once the OK button exists.
    updateCustomRate();

    // The timer is connected here but stands still until WatchPorts() starts it, by which time
    // m_listPorts has been set.
    connect(&m_portTimer, &QTimer::timeout, this, [this] {
        // Not under the user's hand: the open drop-down keeps its items.
        if (Combo1->view()->isVisible())
            return;
        try {
            SetPorts(m_listPorts());
        } catch (const VarnelError &) {
            // The ports listed before stay; the next look may succeed.
        }
    });

    // Without a screen the pointer is null, and the dialog keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The function is stored before the timer starts, because the timeout calls it unchecked. The
// first listing comes after one interval; until then the constructor's ports are shown.
void TComSetupFrm::WatchPorts(std::function<QStringList()> list, int intervalMs)
{
    m_listPorts = std::move(list);
    m_portTimer.start(intervalMs);
}

void TComSetupFrm::SetPorts(const QStringList &ports)
{
    QStringList listed;
    for (int i = 0; i < Combo1->count(); ++i)
        listed << Combo1->itemText(i);
    // An unchanged list is left alone, so the regular refresh does not rebuild the items. Two
    // empty lists do not count as unchanged: a first call without ports still sets the selection
    // and the tooltip.
    if (listed == ports && Combo1->count() > 0)
        return;
    // Clearing and refilling move the current index, as the first item added to an empty box
    // becomes current. With signals blocked, these steps do not reach showPortTip(), which is
    // therefore called directly at the end.
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    int widest = 0;
    for (const QString &port : ports) {
        Combo1->addItem(port);
        Combo1->setItemData(Combo1->count() - 1, DeviceText(port, m_builtIn), Qt::ToolTipRole);
        widest = std::max(widest, Combo1->fontMetrics().horizontalAdvance(port));
    }
    // Long device paths are read in full in the drop-down, which may be
    // wider than the list's field.
    Combo1->view()->setMinimumWidth(widest + 40);
    // If B is wanted and the list is A, C, this gives -1; once the list is A, B, C it gives 1, and
    // B is selected again.
    Combo1->setCurrentIndex(int(ports.indexOf(m_wantedPort))); // -1: not listed
    showPortTip();
}

// The constructor has filled the list before these names can be given, so the tooltips of the
// present items are rewritten here; SetPorts() uses the names for later lists.
void TComSetupFrm::SetBuiltInPorts(const QStringList &names)
{
    m_builtIn = names;
    for (int i = 0; i < Combo1->count(); ++i)
        Combo1->setItemData(i, DeviceText(Combo1->itemText(i), m_builtIn), Qt::ToolTipRole);
    showPortTip();
}

void TComSetupFrm::showPortTip()
{
    Combo1->setToolTip(Combo1->currentIndex() >= 0 ? DeviceText(Combo1->currentText(), m_builtIn) : QString());
}

// Empty text fails the conversion and so counts as invalid. The validator's limit of eight digits
// keeps the number far inside 64 bits.
bool TComSetupFrm::customRateValid() const
{
    bool ok = false;
    const qint64 rate = Edit1->text().toLongLong(&ok);
    return ok && rate >= MinCustomBaudRate && rate <= MaxCustomBaudRate;
}

QString TComSetupFrm::CustomRateNote() const
{
    const QString range = QStringLiteral("%1 to %2 bit/s").arg(MinCustomBaudRate).arg(MaxCustomBaudRate);
    // While another baud rate is picked, the field's content does not matter, and the note gives
    // the plain range even if the text is invalid.
    if (Combo2->currentIndex() != int(TBaudRate::brCustom) || customRateValid())
        return range;
    if (Edit1->text().isEmpty())
        return QStringLiteral("OK needs a rate: ") + range;
    // The tests above leave a number outside the range, so one that is not below the minimum must
    // be above the maximum.
    return (Edit1->text().toLongLong() < MinCustomBaudRate ? QStringLiteral("Too low for OK: ")
                                                            : QStringLiteral("Too high for OK: "))
           + range;
}

void TComSetupFrm::updateCustomRate()
{
    const bool custom = Combo2->currentIndex() == int(TBaudRate::brCustom);
    Edit1->setEnabled(custom);
    Label8->setEnabled(custom);
    Label8->setText(CustomRateNote());
    // While "Custom" is picked, OK takes only a rate in range.
    if (Button1)
        Button1->setEnabled(!custom || customRateValid());
}

ComSetupChoice TComSetupFrm::Choice() const
{
    ComSetupChoice choice;
    choice.Port = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
    // The list positions are cast straight back to the enums, the reverse of the selection made in
    // the constructor.
    choice.BaudRate = TBaudRate(Combo2->currentIndex());
    choice.DataBits = TDataBits(Combo3->currentIndex());
    choice.StopBits = TStopBits(Combo4->currentIndex());
    choice.Parity = TParityBits(Combo5->currentIndex());
    choice.FlowControl = TFlowControl(Combo6->currentIndex());
    // A text that is no valid rate, such as an empty field under another baud rate, yields the
    // rate the dialog was opened with. A valid one is returned even when "Custom" is not picked.
    choice.CustomBaudRate = customRateValid() ? qint32(Edit1->text().toLongLong()) : m_customRate;
    return choice;
}
