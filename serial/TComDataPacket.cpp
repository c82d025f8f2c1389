#include "TComDataPacket.h"

#include "Error.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// First byte in [from, to) that is the lower-case letter `lower` or its
// upper-case twin. The two differ only in bit 5, and no other byte value lands
// on `lower` when bit 5 is set.
const char *findFolded(const char *from, const char *to, char lower)
{
    // In a clean stream the next packet starts right here.
    if (from < to && char(*from | 0x20) == lower)
        return from;
#if defined(__SSE2__)
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(lower);
    auto hits = [&](const char *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        return _mm_cmpeq_epi8(_mm_or_si128(v, bit5), want);
    };
    // Noise is the long case: test 64 bytes per step, then find the hit.
    while (to - from >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(from), hits(from + 16)),
                                         _mm_or_si128(hits(from + 32), hits(from + 48)));
        if (_mm_movemask_epi8(any))
            break;
        from += 64;
    }
    while (to - from >= 16) {
        const unsigned mask = unsigned(_mm_movemask_epi8(hits(from)));
        if (mask)
            return from + std::countr_zero(mask);
        from += 16;
    }
#endif
    for (; from < to; ++from) {
        if (char(*from | 0x20) == lower)
            return from;
    }
    return nullptr;
}

const char *findByte(const char *from, const char *to, char byte, bool folded)
{
    if (from >= to)
        return nullptr;
    if (folded)
        return findFolded(from, to, char(byte | 0x20));
    // A call to memchr costs more than it saves on the few bytes a small chunk brings.
    if (to - from < 32) {
        for (; from < to; ++from) {
            if (*from == byte)
                return from;
        }
        return nullptr;
    }
    return static_cast<const char *>(std::memchr(from, byte, size_t(to - from)));
}

// Marks the framer busy for the length of a pass, also when a handler throws.
class PassScope {
public:
    explicit PassScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~PassScope() { m_flag = false; }
    PassScope(const PassScope &) = delete;
    PassScope &operator=(const PassScope &) = delete;

private:
    bool &m_flag;
};

void hand(const std::function<void(QByteArrayView)> &handler, const char *data, qsizetype n)
{
    if (handler)
        handler(QByteArrayView(data, n));
}

} // namespace

TComDataPacket::~TComDataPacket()
{
    if (m_port)
        m_port->UnregisterLink(this);
}

void TComDataPacket::SetComPort(ComLinkHost *port)
{
    if (port == m_port)
        return;
    if (m_port) {
        ComLinkHost *old = m_port;
        m_port = nullptr;
        old->UnregisterLink(this);
    }
    if (port) {
        port->RegisterLink(this);
        m_port = port;
    }
}

void TComDataPacket::SetStartString(QByteArrayView value)
{
    if (value.size() != 1)
        throw VarnelError(QStringLiteral("The packet start text must be exactly one byte"));
    if (value[0] == m_start)
        return;
    m_start = value[0];
    settingChanged();
}

void TComDataPacket::SetStopString(QByteArrayView value)
{
    if (value.size() != 1)
        throw VarnelError(QStringLiteral("The packet stop text must be exactly one byte"));
    if (value[0] == m_stop)
        return;
    m_stop = value[0];
    settingChanged();
}

void TComDataPacket::SetSize(int value)
{
    if (value < 1)
        throw VarnelError(QStringLiteral("The packet size must be at least 1"));
    if (value == m_size)
        return;
    m_size = value;
    settingChanged();
}

void TComDataPacket::SetCaseInsensitive(bool value)
{
    if (value == m_caseInsensitive)
        return;
    m_caseInsensitive = value;
    settingChanged();
}

void TComDataPacket::SetIncludeStrings(bool value)
{
    if (!value)
        throw VarnelError(QStringLiteral("Packets are always handed out with their start and stop bytes"));
}

void TComDataPacket::EndLoading()
{
    if (m_loading > 0)
        --m_loading;
}

void TComDataPacket::Flush()
{
    if (m_inPass) {
        flush();
        return;
    }
    {
        PassScope scope(m_inPass);
        flush();
    }
    drainDeferred();
}

void TComDataPacket::settingChanged()
{
    // What was searched was searched for the old bytes.
    m_scanned = m_collecting ? 1 : 0;
    if (m_loading > 0)
        return;
    Flush();
}

const char *TComDataPacket::findStart(const char *from, const char *to) const
{
    return findByte(from, to, m_start, m_caseInsensitive && isLetter(m_start));
}

const char *TComDataPacket::findStop(const char *from, const char *to) const
{
    return findByte(from, to, m_stop, m_caseInsensitive && isLetter(m_stop));
}

void TComDataPacket::RxBuf(const char *data, qsizetype n, qint64 readTimeNs)
{
    if (n <= 0)
        return;
    if (m_inPass) {
        m_deferred.insert(m_deferred.end(), data, data + n);
        m_deferredMarks.push_back({qint64(m_deferred.size()), readTimeNs});
        return;
    }
    dropSpentMarks();
    // Left over when a handler threw: those bytes came first.
    takeDeferred();
    if (held() == 0) {
        // Nothing held: frame the caller's bytes where they are and keep only
        // what is left at the end of the pass.
        m_buf.clear();
        m_head = 0;
        m_scanned = 0;
        m_ext = data;
        m_extSize = n;
    } else {
        append(data, n);
    }
    m_received += n;
    m_marks.push_back({m_received, readTimeNs});
    runPass();
    drainDeferred();
}

void TComDataPacket::takeDeferred()
{
    if (m_deferred.empty())
        return;
    append(m_deferred.data(), qsizetype(m_deferred.size()));
    for (const ChunkMark &mark : m_deferredMarks)
        m_marks.push_back({m_received + mark.end, mark.readTimeNs});
    m_received += qint64(m_deferred.size());
    m_deferred.clear();
    m_deferredMarks.clear();
}

void TComDataPacket::drainDeferred()
{
    while (!m_deferred.empty()) {
        takeDeferred();
        runPass();
    }
}

void TComDataPacket::dropSpentMarks()
{
    // Chunks whose bytes have all been handed out or flushed.
    const qint64 consumed = m_received - held();
    auto live = m_marks.begin();
    while (live != m_marks.end() && live->end <= consumed)
        ++live;
    m_marks.erase(m_marks.begin(), live);
}

qint64 TComDataPacket::readTimeOf(qsizetype endOffset) const
{
    const qint64 end = m_received - byteCount() + endOffset;
    for (const ChunkMark &mark : m_marks) {
        if (mark.end >= end)
            return mark.readTimeNs;
    }
    return m_marks.empty() ? 0 : m_marks.back().readTimeNs;
}

void TComDataPacket::append(const char *data, qsizetype n)
{
    // Moving the held bytes down costs no more than the bytes consumed since
    // the last move, so each byte is moved a bounded number of times.
    const qsizetype rest = held();
    if (m_head > 0 && m_head >= rest) {
        std::memmove(m_buf.data(), m_buf.data() + m_head, size_t(rest));
        m_buf.resize(size_t(rest));
        m_head = 0;
    }
    m_buf.insert(m_buf.end(), data, data + n);
}

void TComDataPacket::runPass()
{
    // The caller's bytes are valid only during RxBuf: whatever ends the pass,
    // the bytes still held move into the buffer.
    struct KeepRest {
        TComDataPacket *framer;
        ~KeepRest() { framer->keepRest(); }
    };
    PassScope scope(m_inPass);
    KeepRest keep{this};
    try {
        frame();
    } catch (...) {
        checkOverflow();
        throw;
    }
    checkOverflow();
    keepRest();
}

void TComDataPacket::keepRest()
{
    if (!m_ext)
        return;
    m_buf.assign(m_ext + m_head, m_ext + m_extSize);
    m_ext = nullptr;
    m_extSize = 0;
    m_head = 0;
}

void TComDataPacket::frame()
{
    // Handlers may flush (a setting write) but never move the buffer: chunks
    // that arrive meanwhile are deferred. So the base is read again after each
    // handler, and the state is taken as the handler left it.
    for (;;) {
        const char *base = bytes();
        const char *end = base + byteCount();
        if (!m_collecting) {
            const char *start = findStart(base + m_head + m_scanned, end);
            if (!start) {
                m_scanned = held();
                return;
            }
            const qsizetype skip = start - (base + m_head);
            m_collecting = true;
            m_scanned = 1;
            if (skip > 0) {
                const qsizetype at = m_head;
                m_head += skip;
                hand(OnDiscard, base + at, skip);
                continue;
            }
        }

        const qsizetype have = held();
        qsizetype length = m_size;
        if (have < m_size) {
            const char *stop = findStop(base + m_head + m_scanned, end);
            if (!stop) {
                m_scanned = have;
                return;
            }
            length = stop - (base + m_head) + 1;
        }
        const qsizetype at = m_head;
        m_head += length;
        m_collecting = false;
        m_scanned = 0;
        if (OnPacket)
            OnPacket(QByteArrayView(base + at, length), readTimeOf(at + length));
    }
}

void TComDataPacket::checkOverflow()
{
    if (m_maxBufferSize > 0 && held() >= m_maxBufferSize)
        flush();
}

void TComDataPacket::flush()
{
    const qsizetype n = held();
    if (n == 0)
        return;
    // Emptied before the handler runs, so it stays empty if the handler throws.
    const char *data = bytes() + m_head;
    m_head = byteCount();
    m_collecting = false;
    m_scanned = 0;
    hand(OnDiscard, data, n);
}
