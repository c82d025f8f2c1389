/*
 * Streams generated packets into a pseudo-terminal on a separate thread. A set m_streamer marks
 * the device as running, and Stop takes down what Start built.
 */
#include "DemoDevice.h"

#include "PseudoTerminal.h"

DemoDevice::DemoDevice() = default;

DemoDevice::~DemoDevice()
{
    Stop();
}

QString DemoDevice::Start(qint64 bitRate, quint64 seed)
{
    Stop();
    m_pty = std::make_unique<PseudoTerminal>();
    m_generator = std::make_unique<PacketGenerator>(seed);
    m_streamer = std::make_unique<PtyStreamer>(*m_pty, *m_generator);
    StreamOptions options;
    options.BitRate = bitRate;
    options.FaultEverySeconds = FaultEverySeconds;
    options.PeriodicFaults = unsigned(PacketFault::NoiseBurst);
    // The thread holds a bare pointer, which stays valid because Stop joins before it resets
    // m_streamer.
    m_thread = std::thread([streamer = m_streamer.get(), options] { streamer->Run(options); });
    return m_pty->SlavePath();
}

void DemoDevice::SetBitRate(qint64 bitRate)
{
    if (m_streamer)
        m_streamer->SetBitRate(bitRate);
}

void DemoDevice::Stop()
{
    if (!m_streamer)
        return;
    m_streamer->Stop();
    if (m_thread.joinable())
        m_thread.join();
    // Read after the join, so the totals are final; the streamer then goes before the generator
    // and terminal it was given.
    m_last = m_streamer->Totals();
    m_streamer.reset();
    m_generator.reset();
    m_pty.reset();
}

QString DemoDevice::DevicePath() const
{
    return m_pty ? m_pty->SlavePath() : QString();
}

StreamTotals DemoDevice::Totals() const
{
    return m_streamer ? m_streamer->Totals() : m_last;
}
