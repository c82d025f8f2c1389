#include "Unit1.h"

#include "ChannelTransfers.h"
#include "CharacterBits.h"
#include "MonotonicClock.h"
#include "ComLineText.h"
#include "ComPortList.h"
#include "ComSetupChoice.h"
#include "CounterLabel.h"
#include "FramePacer.h"
#include "HandlerGuard.h"
#include "ExportStamps.h"
#include "PlotWindows.h"
#include "PublishControl.h"
#include "HistoryNotice.h"
#include "MemoryCheck.h"
#include "PageArena.h"
#include "ReceiveGuard.h"
#include "RecordControl.h"
#include "SendHistoryKeys.h"
#include "SetupControl.h"
#include "TComPort.h"
#include "TComSetupFrm.h"
#include "TextBytes.h"
#include "HexText.h"
#include "BoardPacket.h"
#include "TComDataPacket.h"
#include "TMemo.h"
#include "TiPlot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

TForm1 *Form1 = nullptr;

namespace {

// "MS Sans Serif" where installed, otherwise a sans font at the same pixel
// size, with a CJK font behind it for the Chinese captions.
QFont designFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

template <typename W>
W *place(W *widget, const QString &name, int left, int top, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnel V0.1"));
    setFont(designFont(11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Outer size 998 x 686 at 96 dpi: the client area is that less a usual frame.
    resize(990, 652);
    move(208, 161);
    // The counters, the echo and the plot change with every read; the window
    // shows them at most once a frame.
    FramePacer::Ensure(this);

    // Connected before any control makes history: the arena says what it
    // says once, possibly at the first page.
    m_historyNotice = new HistoryNotice(PageArena::Default(), this);
    createControls();
    createPort();
    wireHandlers();
    wirePipeline();
    // The chart places the entries after its twelve in its toolbar's groups.
    m_recording = new RecordControl(iPlot1, *m_pipeline, this);
    m_publishing = new PublishControl(iPlot1, *m_pipeline, this, [this] {
        return PublishControl::Source{ComPort1->Port(), PortText(*ComPort1)};
    });
    // The channel boxes start the pipeline's store transfers; the chart shows
    // their progress.
    m_boxTransfers = new ChannelTransfers(m_pipeline->Transfers(), *iPlot1, this);
    m_plotViews = new PlotWindows(this, iPlot1);
    m_plotViews->SetLiveStamps(PlottedStamps(m_pipeline->Plotted(), m_pipeline->SharedChannels()));
    m_setups = new SetupControl(*this);
    wireMeasurements();
    FormCreate();
}

TForm1::~TForm1()
{
    // The pipeline goes while the window is whole: a store transfer's worker
    // stops and is waited for, the framer withdraws from the port, and the
    // port closes, its after-close handler leaving the caption alone.
    m_destroying = true;
    m_pipeline.reset();
    ComDataPacket1 = nullptr;
    ComPort1 = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls()
{
    Button1 = place(new QPushButton(QStringLiteral("Set"), this), "Button1", 8, 8, 75, 25);
    Button2 = place(new QPushButton(QStringLiteral("Open"), this), "Button2", 96, 8, 75, 25);
    Button3 = place(new QPushButton(QStringLiteral("Send"), this), "Button3", 8, 112, 75, 25);
    Button4 = place(new QPushButton(QStringLiteral("Clear"), this), "Button4", 8, 328, 75, 25);

    Memo1 = place(new TMemo(this), "Memo1", 96, 184, 281, 409);
    Memo1->setFont(designFont(13));
    Memo1->SetText("Memo1");

    Edit1 = place(new QLineEdit(QStringLiteral("Edit1"), this), "Edit1", 8, 80, 361, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());

    Button6 = place(new QPushButton(QStringLiteral("String->HEX"), this), "Button6", 8, 376, 75, 25);
    Button5 = place(new QPushButton(QStringLiteral("Hex->String"), this), "Button5", 8, 424, 75, 25);

    // The chart shows the pipeline's channels; its editor adds and removes them.
    iPlot1 = place(new TiPlot(m_pipeline->SharedChannels(), TiPlot::ChannelEditing::Channels, this),
                   "iPlot1", 392, 16, 585, 497);
    iPlot1->setFocusPolicy(Qt::StrongFocus);

    Label2 = place(new CounterLabel(QStringLiteral("Label2"), this), "Label2", 24, 576, 32, 13);
    Label4 = place(new QLabel(QStringLiteral("正确的数据个数"), this), "Label4", 8, 616, 105, 25);
    Label5 = place(new CounterLabel(QStringLiteral("Label5"), this), "Label5", 24, 512, 32, 13);
    Label6 = place(new QLabel(QStringLiteral("Discard次数"), this), "Label6", 8, 544, 73, 25);
    for (QLabel *fixed : {Label4, Label6})
        fixed->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel *count : {Label2, Label5}) {
        count->setTextFormat(Qt::PlainText);
        count->setFixedSize(count->sizeHint());
        // The counters change with every packet. Painting their own
        // background, in the window's colour, spares the window repainting
        // itself under them for each new value.
        count->setBackgroundRole(QPalette::Button);
        count->setAutoFillBackground(true);
    }

    GroupBox1 = place(new QGroupBox(QStringLiteral("通道选择"), this), "GroupBox1", 400, 528, 561, 105);
    QCheckBox **channelBoxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4,
                                  &CheckBox5, &CheckBox6, &CheckBox7, &CheckBox8};
    const int lefts[] = {24, 152, 288, 432};
    for (int i = 0; i < 8; ++i) {
        auto *box = new QCheckBox(QStringLiteral("Channel%1").arg(i + 1), GroupBox1);
        place(box, QStringLiteral("CheckBox%1").arg(i + 1), lefts[i % 4], i < 4 ? 24 : 72, 97, 17);
        box->setChecked(true);
        *channelBoxes[i] = box;
    }

    Button7 = place(new QPushButton(QStringLiteral("Clear"), this), "Button7", 8, 144, 75, 25);

    GroupBox2 = place(new QGroupBox(QStringLiteral("发送格式"), this), "GroupBox2", 120, 112, 201, 57);
    GroupBox3 = place(new QGroupBox(QStringLiteral("接收显示"), this), "GroupBox3", 8, 216, 81, 97);
    RadioButton1 = place(new QRadioButton(QStringLiteral("字符串"), GroupBox2), "RadioButton1", 8, 24, 113, 17);
    RadioButton2 = place(new QRadioButton(QStringLiteral("十六进制"), GroupBox2), "RadioButton2", 104, 24, 113, 17);
    RadioButton3 = place(new QRadioButton(QStringLiteral("字符串"), GroupBox3), "RadioButton3", 8, 32, 113, 17);
    RadioButton4 = place(new QRadioButton(QStringLiteral("十六进制"), GroupBox3), "RadioButton4", 8, 72, 113, 17);
    RadioButton2->setChecked(true);
    RadioButton3->setChecked(true);
    // RadioButton1 is as wide as its design says and would lie over its partner;
    // keep the partner on top so both stay clickable.
    RadioButton2->raise();

    GroupBox4 = place(new QGroupBox(QStringLiteral("接收显示选择"), this), "GroupBox4", 128, 600, 249, 49);
    CheckBox9 = place(new QCheckBox(QStringLiteral("显示数据"), GroupBox4), "CheckBox9", 8, 24, 97, 17);
    CheckBox10 = place(new QCheckBox(QStringLiteral("显示曲线"), GroupBox4), "CheckBox10", 128, 24, 97, 17);
    CheckBox10->setChecked(true);

    // Tab order: the window's order, each group box's children at its place.
    QWidget *order[] = {Button1, Button2, Button3, Button4, Memo1, Edit1, Button6, Button5, iPlot1,
                        CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7,
                        CheckBox8, Button7, RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                        CheckBox9, CheckBox10};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The packet framer, with its design-time values, is the pipeline's.
    ComDataPacket1 = &m_pipeline->Framer();
}

void TForm1::wireHandlers()
{
    Guarded(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    Guarded(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    Guarded(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    Guarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Guarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    Guarded(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    Guarded(Button7, &QPushButton::clicked, this, [this] { SendClear(); });
    // Enter in the edit box sends, as "Send" does; Up and Down recall what was sent.
    Guarded(Edit1, &QLineEdit::returnPressed, this, [this] { Button3Click(); });
    new SendHistoryKeys(Edit1, m_sendHistory);
    // A packet handler's failure is shown once, from the event loop; the
    // pipeline goes on with the packets after it.
    connect(m_pipeline.get(), &Acquisition::ReceiveFailed, this,
            [](std::exception_ptr error) { ReceiveGuard::Report(error); });
    iPlot1->SetGuard(HandlerGuard::Run); // the plot's toolbar shows errors in the same box
    // clicked: user changes only; setChecked from code runs none of these.
    Guarded(CheckBox1, &QCheckBox::clicked, this, [this] { Channel1Checked(); });
    Guarded(CheckBox2, &QCheckBox::clicked, this, [this] { Channel2Checked(); });
    Guarded(CheckBox3, &QCheckBox::clicked, this, [this] { Channel3Checked(); });
    Guarded(CheckBox4, &QCheckBox::clicked, this, [this] { Channel4Checked(); });
    Guarded(CheckBox5, &QCheckBox::clicked, this, [this] { Channel5Checked(); });
    Guarded(CheckBox6, &QCheckBox::clicked, this, [this] { Channel6Checked(); });
    Guarded(CheckBox7, &QCheckBox::clicked, this, [this] { Channel7Checked(); });
    Guarded(CheckBox8, &QCheckBox::clicked, this, [this] { Channel8Checked(); });
}

void TForm1::wireMeasurements()
{
    // The chart's measurement windows show what the port does. The rate
    // follows the count, so no packet is decoded for it: with the plot off
    // and nothing recording, packets stay undecoded.
    connect(m_pipeline.get(), &Acquisition::GoodCountChanged, this,
            [this] { m_packetRate.Add(m_pipeline->LastPacketTimeNs()); });
    iPlot1->SetLinkFigures([this] {
        LinkFigures f;
        const qint64 now = MonotonicNs();
        f.packetsPerSecond = m_packetRate.PerSecond(now);
        f.sampleRate = m_packetRate.PerSecond(now, PacketRate::LongestWindowNs);
        f.bitsPerByte = CharacterBits(ComPort1->DataBits(), ComPort1->Parity().Bits, ComPort1->StopBits());
        f.packetBytes = PacketSize;
        f.good = Counters.GoodCount();
        f.discard = Counters.DiscardCount();
        return f;
    });
    // The spectrum lists the channels whose boxes are set; channels added
    // in the chart's editor have no box and count as set.
    iPlot1->SetChannelBoxes([this](int k) { return k >= 8 || ChannelBox(k)->isChecked(); });
}

QCheckBox *TForm1::ChannelBox(int k) const
{
    QCheckBox *const boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                                CheckBox5, CheckBox6, CheckBox7, CheckBox8};
    return boxes[k];
}

void TForm1::showCount(QLabel *label, qint32 value)
{
    const QString text = QString::number(value);
    const bool resize = text.size() != label->text().size();
    if (m_inRead) {
        bool &changed = m_changedInRead[label == Label2 ? 0 : 1];
        if (changed && label->updatesEnabled())
            label->setUpdatesEnabled(false);
        changed = true;
    }
    label->setText(text);
    // The label sizes itself to its text. Its size is fixed between changes
    // of length: a label of fixed size does not ask the window to lay out its
    // children again, which it would otherwise do for every packet.
    if (resize)
        label->setFixedSize(label->sizeHint());
}

void TForm1::FormCreate()
{
    Edit1->clear();
    Memo1->Clear();
    showCount(Label2, 0);
    showCount(Label5, 0);
    Counters.discard = 0;
    Counters.good = 0;
    m_pipeline->ApplyFramerSettings();
}

void TForm1::Button4Click()
{
    Memo1->Clear();
}

// Each conversion holds the memo's bytes and what they become at once:
// after a long run that may not fit in memory, which is said, not tried.
void TForm1::Button6Click()
{
    RequireMemory(Memo1->Size() * 3, QStringLiteral("the conversion to hexadecimal"));
    Memo1->SetText(BytesToHex(Memo1->Text()));
}

void TForm1::Button5Click()
{
    RequireMemory(Memo1->Size() * 5 / 2, QStringLiteral("the conversion from hexadecimal"));
    Memo1->SetText(HexToBytes(StripSpaces(Memo1->Text())));
}

void TForm1::wirePipeline()
{
    // The labels and the memo follow what the pipeline reports; the labels
    // show the counts as signed 32-bit numbers.
    connect(m_pipeline.get(), &Acquisition::GoodCountChanged, this,
            [this](quint64 count) { showCount(Label2, PacketCounters::Shown(count)); });
    connect(m_pipeline.get(), &Acquisition::DiscardCountChanged, this,
            [this](quint64 count) { showCount(Label5, PacketCounters::Shown(count)); });
    // The echo appends; rewriting the whole memo per packet would cost time in
    // proportion to all that was echoed before.
    connect(m_pipeline.get(), &Acquisition::Echoed, Memo1, &TMemo::Append);
    // One read of the port may bring many packets, each a new count. The
    // labels' text follows every one at once; from a label's second change
    // in a read its repaint waits for the read's end, so it is asked for
    // once a read instead of once a packet.
    connect(m_pipeline.get(), &Acquisition::BytesRead, this, [this] { m_inRead = true; });
    connect(m_pipeline.get(), &Acquisition::ReadHandled, this, [this] {
        m_inRead = false;
        m_changedInRead[0] = m_changedInRead[1] = false;
        for (QLabel *count : {Label2, Label5})
            if (!count->updatesEnabled())
                count->setUpdatesEnabled(true);
    });

    // toggled, not clicked: a change from code (a failed save sets its box
    // again) must reach the pipeline as well as the user's.
    for (QAbstractButton *echo : {static_cast<QAbstractButton *>(CheckBox9),
                                  static_cast<QAbstractButton *>(RadioButton3),
                                  static_cast<QAbstractButton *>(RadioButton4)})
        connect(echo, &QAbstractButton::toggled, this, &TForm1::echoChanged);
    echoChanged();
    connect(CheckBox10, &QCheckBox::toggled, m_pipeline.get(), &Acquisition::SetPlotting);
    m_pipeline->SetPlotting(CheckBox10->isChecked());
    for (int k = 0; k < ChannelCount; ++k) {
        connect(ChannelBox(k), &QCheckBox::toggled, this,
                [this, k](bool set) { m_pipeline->SetChannelSet(k, set); });
        m_pipeline->SetChannelSet(k, ChannelBox(k)->isChecked());
    }
}

void TForm1::echoChanged()
{
    using Echo = Acquisition::Echo;
    // Exactly one of the two radio buttons is selected; text wins should both be.
    m_pipeline->SetEcho(!CheckBox9->isChecked()     ? Echo::Off
                       : RadioButton3->isChecked() ? Echo::Text
                       : RadioButton4->isChecked() ? Echo::Hex
                                                   : Echo::Off);
}

void TForm1::createPort()
{
    ComPort1 = &m_pipeline->Port();
    ComPort1->SetDeviceFactory(&m_devices);
    connect(ComPort1, &TComPort::AfterOpen, this, &TForm1::ComPortOpen);
    connect(ComPort1, &TComPort::AfterClose, this, &TForm1::ComPortClose);
    // Both are shown from the event loop. A lost link has closed the port by
    // now and is shown even while a receive fault's box is open; what a
    // receive handler raised, with the port still open, once per box.
    connect(ComPort1, &TComPort::RxError, this, [this](const QString &message, const QString &details) {
        if (ComPort1->Connected())
            ReceiveGuard::Report(message, details);
        else
            ReceiveGuard::ReportLinkLoss(message, details);
    });
    showPortTip();
}

void TForm1::showPortTip()
{
    Button2->setToolTip(PortText(*ComPort1));
}

void TForm1::Button1Click()
{
    // Also when applying fails part way: what was applied is in force.
    const auto tip = qScopeGuard([this] { showPortTip(); });
    const auto listPorts = [this] { return ListedPorts(); };
    TComSetupFrm dialog(listPorts(), SetupChoiceOf(*ComPort1), this);
    dialog.SetBuiltInPorts(m_devices.Names());
    dialog.WatchPorts(listPorts); // ports plugged in or out while it is open
    if (dialog.exec() == QDialog::Accepted)
        ApplySetupChoice(*ComPort1, dialog.Choice());
}

QStringList TForm1::ListedPorts() const
{
    QStringList ports = ListPorts ? ListPorts() : EnumComPorts();
    // The simulated board is always there, also on a machine without ports.
    for (const QString &name : m_devices.Names())
        if (!ports.contains(name))
            ports << name;
    return ports;
}

void TForm1::Button2Click()
{
    if (ComPort1->Connected())
        ComPort1->Close();
    else
        ComPort1->Open();
}

void TForm1::ComPortOpen()
{
    Button2->setText(QStringLiteral("Close"));
}

void TForm1::ComPortClose()
{
    if (!m_destroying)
        Button2->setText(QStringLiteral("Open"));
}

void TForm1::Button3Click()
{
    QByteArray bytes;
    if (RadioButton1->isChecked())
        bytes = TextToBytes(Edit1->text());
    // Spaces are not removed here: "55 AA" fails at its second pair.
    if (RadioButton2->isChecked())
        bytes = HexToBytes(TextToBytes(Edit1->text()));
    ComPort1->Write(bytes);
    m_sendHistory.Add(Edit1->text());
}

void TForm1::SendClear()
{
    Edit1->clear();
}

void TForm1::Channel1Checked() { channelChecked(0); }
void TForm1::Channel2Checked() { channelChecked(1); }
void TForm1::Channel3Checked() { channelChecked(2); }
void TForm1::Channel4Checked() { channelChecked(3); }
void TForm1::Channel5Checked() { channelChecked(4); }
void TForm1::Channel6Checked() { channelChecked(5); }
void TForm1::Channel7Checked() { channelChecked(6); }
void TForm1::Channel8Checked() { channelChecked(7); }

void TForm1::channelChecked(int k)
{
    m_boxTransfers->BoxChanged(k, ChannelBox(k), m_store, m_decimal);
}

void TForm1::changeEvent(QEvent *event)
{
    // The system announced new regional settings: later saves and loads use
    // its decimal symbol.
    if (event->type() == QEvent::LocaleChange)
        m_decimal = m_decimalSource();
    QWidget::changeEvent(event);
}
