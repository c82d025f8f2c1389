#pragma once

#include "ComDeviceFactory.h"
#include "PtyStreamer.h"

#include <QString>
#include <memory>
#include <thread>

class PseudoTerminal;

// The port name under which the setup dialog offers the simulated board.
inline constexpr char DemoPortName[] = "Demo";

// A measurement board without hardware: a pseudo-terminal whose slave a port
// opens like any serial device, fed by the packet generator on a thread of its
// own. It paces at the bit rate the port puts on the line (or a fixed one),
// damages one packet every few seconds with a burst of noise so the discard
// counter moves, and reads and drops whatever the port sends.
class DemoDevice : public ComDevice {
public:
    static constexpr double FaultEverySeconds = 3.0;

    DemoDevice();
    ~DemoDevice() override;
    DemoDevice(const DemoDevice &) = delete;
    DemoDevice &operator=(const DemoDevice &) = delete;

    // Starts streaming and returns the device path to open. A running device
    // is stopped first. Throws EComPort "Unable to open com port" when no
    // pseudo-terminal can be had.
    QString Start(qint64 bitRate = StreamOptions::FollowLineRate, quint64 seed = 1);
    // Any rate in bit/s, UnpacedRate or FollowLineRate; also while running.
    void SetBitRate(qint64 bitRate);
    // Ends the stream; the device path goes away.
    void Stop();

    bool Running() const { return m_streamer != nullptr; }
    QString DevicePath() const;
    QString Path() const override { return DevicePath(); }
    // What has gone out so far (or, once stopped, in the last run).
    StreamTotals Totals() const;

private:
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<PacketGenerator> m_generator;
    std::unique_ptr<PtyStreamer> m_streamer;
    std::thread m_thread;
    StreamTotals m_last;
};
