#pragma once

#include "Acquisition.h"
#include "ChannelStore.h"
#include "DecimalSymbol.h"
#include "DemoDeviceFactory.h"
#include "PacketCounters.h"
#include "PacketRate.h"
#include "SendHistory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class ChannelTransfers;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMemo;
class TComDataPacket;
class TiPlot;
class PublishControl;
class SetupControl;
class RecordControl;
class TComPort;
class PlotWindows;
class HistoryNotice;

// The main window. Controls sit at fixed positions from the design data and
// keep them when the window is resized. Handlers catch nothing: each control
// is wired through the handler guard, which shows what they raise.
class TForm1 : public QWidget {
    Q_OBJECT
    // The simulated board behind the port name "Demo"; declared before the
    // pipeline, so it outlives its port.
    DemoDeviceFactory m_devices;
    // The board's acquisition: port, framer, packet handlers, counters,
    // channel data, store transfers and recorder. The window observes it.
    std::unique_ptr<Acquisition> m_pipeline = std::make_unique<Acquisition>();

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components, in the order of declaration.
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    TMemo *Memo1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    TComPort *ComPort1 = nullptr; // the pipeline's port
    QPushButton *Button6 = nullptr;
    QPushButton *Button5 = nullptr;
    TiPlot *iPlot1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    // The pipeline's packet framer, fed by the port's reads.
    TComDataPacket *ComDataPacket1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CheckBox8 = nullptr;
    QPushButton *Button7 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QCheckBox *CheckBox9 = nullptr;
    QCheckBox *CheckBox10 = nullptr;

    // The decoder's counters (GoodCount, DiscardCount, SampleIndex), held by
    // the pipeline.
    PacketCounters &Counters = m_pipeline->Counters();
    // What becomes of every packet and discard; its state follows the
    // controls (echo, plot switch, channel boxes).
    Acquisition &Pipeline() { return *m_pipeline; }
    // "Record to File" and the recording it runs.
    RecordControl &Recording() { return *m_recording; }
    PublishControl &Publishing() { return *m_publishing; }
    // "Save Setup" and "Open Setup".
    SetupControl &Setups() { return *m_setups; }

    // Handlers, in the order of declaration.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ComPortClose();
    void ComPortOpen();
    void Button4Click();
    void FormCreate();
    void Button6Click();
    void Button5Click();
    // Clearing CheckBoxN (by the user) saves channel N-1 to "ChannelN.cfg"
    // and empties it; setting it loads the file back.
    void Channel1Checked();
    void Channel2Checked();
    void Channel3Checked();
    void Channel4Checked();
    void Channel5Checked();
    void Channel6Checked();
    void Channel7Checked();
    void Channel8Checked();
    void SendClear();

    // The channel check box of channel k (0..7).
    QCheckBox *ChannelBox(int k) const;
    // The chart windows beside this one: recordings under review and the second live view.
    PlotWindows &PlotViews() const { return *m_plotViews; }

    // What tests and benchmarks may put in place of the system's parts.
    // The ports the setup dialog lists: the system's unless a test puts its own.
    std::function<QStringList()> ListPorts;
    // What the setup dialog's Port list offers: those ports and the simulated board.
    QStringList ListedPorts() const;
    // The store files' transfers, which the channel boxes start.
    StoreTransfers &Transfers() { return m_pipeline->Transfers(); }
    const SendHistory &SentTexts() const { return m_sendHistory; }
    // Where the channel store files lie.
    const ChannelStore &Store() const { return m_store; }
    void SetStore(const ChannelStore &store) { m_store = store; }
    // The decimal symbol the store files are written and read with: taken
    // from the source (the system's regional settings unless a test puts its
    // own) at start and again whenever a LocaleChange event arrives.
    char DecimalSymbol() const { return m_decimal; }
    void SetDecimalSource(std::function<char()> source)
    {
        m_decimalSource = std::move(source);
        m_decimal = m_decimalSource();
    }

protected:
    void changeEvent(QEvent *event) override;

private:
    void createControls();
    void createPort();
    void wireHandlers();
    void wirePipeline();
    void echoChanged();
    void showCount(QLabel *label, qint32 value);
    void showPortTip();
    void channelChecked(int k);
    void wireMeasurements();

    RecordControl *m_recording = nullptr;
    PublishControl *m_publishing = nullptr;
    SetupControl *m_setups = nullptr;
    PacketRate m_packetRate; // good packets, for the measurement windows
    ChannelTransfers *m_boxTransfers = nullptr;
    PlotWindows *m_plotViews = nullptr;
    ChannelStore m_store = ChannelStore::Default();
    std::function<char()> m_decimalSource = SystemDecimalSymbol;
    char m_decimal = SystemDecimalSymbol();
    bool m_destroying = false; // the port's after-close handler leaves the caption alone
    bool m_inRead = false;     // between the pipeline's BytesRead and ReadHandled
    bool m_changedInRead[2] = {}; // Label2, Label5 changed in the read under way
    SendHistory m_sendHistory; // what Up and Down recall in Edit1
    HistoryNotice *m_historyNotice = nullptr;
};

// The one instance, set while it exists.
extern TForm1 *Form1;
