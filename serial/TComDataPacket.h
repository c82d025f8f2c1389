#pragma once

#include "ComLink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

// Cuts the bytes a port receives into packets.
//
// Hunting, the framer looks for the start byte; the bytes before it go to
// OnDiscard as one text. Collecting, the packet is the first Size bytes once
// that many are held, or, while fewer are held, everything up to and including
// the first stop byte after the start byte. Each packet goes to OnPacket with
// its start and stop bytes. After every pass, MaxBufferSize or more held bytes
// (with no start byte among them) are flushed to OnDiscard.
//
// Supported settings: one-byte StartString and StopString, Size >= 1 and
// IncludeStrings true. Other values are refused with VarnelError and leave the
// framer as it was. CaseInsensitive folds a-z to A-Z for both bytes.
//
// The views handed to OnPacket and OnDiscard are valid only during the call. An
// exception from a handler ends the pass: the bytes it was handed are gone, the
// bytes after them stay held, unexamined until the next chunk, the overflow
// check still runs, and the exception leaves RxBuf. Bytes fed to RxBuf from
// inside a handler are framed after the running pass, as the next chunk.
//
// Each byte is examined a bounded number of times whatever the split of the
// chunks, and once the buffer has grown to the largest chunk nothing is
// allocated.
class TComDataPacket : public ComLink {
public:
    TComDataPacket() = default;
    ~TComDataPacket() override;
    TComDataPacket(const TComDataPacket &) = delete;
    TComDataPacket &operator=(const TComDataPacket &) = delete;

    std::function<void(QByteArrayView packet, qint64 readTimeNs)> OnPacket;
    std::function<void(QByteArrayView)> OnDiscard;

    // One read of the port: appends the bytes and runs a framing pass.
    void RxBuf(const char *data, qsizetype n, qint64 readTimeNs) override;

    // The port whose reads are framed. Writing another port withdraws the
    // registration from the old one and registers with the new one; the held
    // bytes stay. The port must outlive the registration.
    ComLinkHost *ComPort() const { return m_port; }
    void SetComPort(ComLinkHost *port);

    // Writing a new value flushes the held bytes, except while loading.
    QByteArray StartString() const { return QByteArray(1, m_start); }
    void SetStartString(QByteArrayView value);
    QByteArray StopString() const { return QByteArray(1, m_stop); }
    void SetStopString(QByteArrayView value);
    int Size() const { return m_size; }
    void SetSize(int value);
    bool CaseInsensitive() const { return m_caseInsensitive; }
    void SetCaseInsensitive(bool value);

    // Stored without a flush. MaxBufferSize <= 0 holds without bound.
    bool IncludeStrings() const { return true; }
    void SetIncludeStrings(bool value);
    int MaxBufferSize() const { return m_maxBufferSize; }
    void SetMaxBufferSize(int value) { m_maxBufferSize = value; }

    // Design-time loading: between these, setting writes only store.
    void BeginLoading() { ++m_loading; }
    void EndLoading();
    bool Loading() const { return m_loading > 0; }

    // Hands the held bytes to OnDiscard now, as one discard (nothing when
    // none are held): for a stream that has ended, such as a device gone away.
    void Flush();

    // The received bytes not yet handed out, and whether they begin a packet.
    QByteArrayView PendingText() const { return QByteArrayView(bytes() + m_head, held()); }
    bool Collecting() const { return m_collecting; }

private:
    // The bytes m_head indexes: the caller's chunk during a pass that began
    // with nothing held, the buffer otherwise.
    const char *bytes() const { return m_ext ? m_ext : m_buf.data(); }
    qsizetype byteCount() const { return m_ext ? m_extSize : qsizetype(m_buf.size()); }
    qsizetype held() const { return byteCount() - m_head; }
    void append(const char *data, qsizetype n);
    void takeDeferred();
    void dropSpentMarks();
    qint64 readTimeOf(qsizetype endOffset) const;
    void runPass();
    void keepRest();
    void drainDeferred();
    void frame();
    void checkOverflow();
    void flush();
    void settingChanged();
    const char *findStart(const char *from, const char *to) const;
    const char *findStop(const char *from, const char *to) const;

    ComLinkHost *m_port = nullptr;
    char m_start = 'U';
    char m_stop = '\r';
    int m_size = 28;
    bool m_caseInsensitive = false;
    int m_maxBufferSize = 1024;
    int m_loading = 0;

    // Held bytes are bytes()[m_head..]; consumed bytes before m_head are
    // dropped lazily, when they outnumber the held ones.
    std::vector<char> m_buf;
    const char *m_ext = nullptr;
    qsizetype m_extSize = 0;
    qsizetype m_head = 0;
    // Held bytes from m_head already searched without a hit: for the start byte
    // while hunting, for the stop byte (after the start byte) while collecting.
    qsizetype m_scanned = 0;
    bool m_collecting = false;

    // Where each chunk still held ends in the stream, with its read time: a
    // packet takes the time of the chunk that holds its last byte. Positions
    // count every byte that has entered the held bytes; m_received is the
    // stream position of the end of bytes().
    struct ChunkMark {
        qint64 end = 0;
        qint64 readTimeNs = 0;
    };
    std::vector<ChunkMark> m_marks;
    qint64 m_received = 0;

    // Chunks that arrive while a handler runs wait here for the running pass;
    // their marks' ends count from the start of m_deferred.
    bool m_inPass = false;
    std::vector<char> m_deferred;
    std::vector<ChunkMark> m_deferredMarks;
};
