#pragma once

// Shared by the framer's property test, its fuzz target and the corpus replay:
// feeds a stream to TComDataPacket (system settings) in given chunks and checks
// it against a plain model of the framing rule, plus the invariants that hold
// whatever the split.

#include "TComDataPacket.h"

#include <QByteArray>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace framercheck {

constexpr qsizetype FrameSize = 28;
constexpr qsizetype MaxHeld = 1024;

struct Event {
    char kind; // 'P' packet, 'D' discard
    QByteArray bytes;
    bool operator==(const Event &) const = default;
};

struct Outcome {
    std::vector<Event> events;
    QByteArray held;
    bool collecting = false;
    int exceptions = 0;
    bool operator==(const Outcome &) const = default;
};

struct HandlerFault : std::runtime_error {
    HandlerFault() : std::runtime_error("handler fault") {}
};

// Records events; throws from the handler of every event whose index is in
// throwAt (the event is recorded first: it was handed over).
struct Recorder {
    std::vector<Event> events;
    std::vector<size_t> throwAt;
    void operator()(char kind, QByteArrayView bytes)
    {
        events.push_back({kind, bytes.toByteArray()});
        for (size_t i : throwAt)
            if (i + 1 == events.size())
                throw HandlerFault();
    }
};

inline bool isStart(char c) { return c == 'U' || c == 'u'; }

// The rule as plainly as it can be said: a string, erased from its front.
struct Model {
    QByteArray pending;
    bool collecting = false;
    Recorder *rec = nullptr;

    void rxBuf(const QByteArray &chunk)
    {
        pending += chunk;
        try {
            pass();
        } catch (...) {
            overflow();
            throw;
        }
        overflow();
    }
    void pass()
    {
        for (;;) {
            if (!collecting) {
                qsizetype p = 0;
                while (p < pending.size() && !isStart(pending[p]))
                    ++p;
                if (p == pending.size())
                    return;
                collecting = true;
                if (p > 0) {
                    const QByteArray d = pending.left(p);
                    pending.remove(0, p);
                    (*rec)('D', d);
                }
            }
            qsizetype len = FrameSize;
            if (pending.size() < FrameSize) {
                const qsizetype q = pending.indexOf('\r', 1);
                if (q < 0)
                    return;
                len = q + 1;
            }
            collecting = false;
            const QByteArray pk = pending.left(len);
            pending.remove(0, len);
            (*rec)('P', pk);
        }
    }
    void overflow()
    {
        if (pending.size() >= MaxHeld) {
            const QByteArray d = pending;
            pending.clear();
            collecting = false;
            (*rec)('D', d);
        }
    }
};

inline QByteArray toHex(const QByteArray &b) { return b.toHex(' '); }

// Cuts `stream` at the given chunk lengths (the last chunk takes the rest).
inline std::vector<QByteArray> splitAt(const QByteArray &stream, const std::vector<qsizetype> &lengths)
{
    std::vector<QByteArray> chunks;
    qsizetype at = 0;
    for (qsizetype n : lengths) {
        if (at >= stream.size())
            break;
        n = qMin(qMax<qsizetype>(n, 1), stream.size() - at);
        chunks.push_back(stream.mid(at, n));
        at += n;
    }
    if (at < stream.size())
        chunks.push_back(stream.mid(at));
    return chunks;
}

// Feeds the chunks to a framer and to the model; returns the framer's outcome
// and sets `error` to the first difference or broken invariant.
inline Outcome runChunks(const std::vector<QByteArray> &chunks, const std::vector<size_t> &throwAt,
                         std::string &error)
{
    auto fail = [&error](const std::string &what) {
        if (error.empty())
            error = what;
    };
    Recorder rec{{}, throwAt};
    Recorder modelRec{{}, throwAt};
    TComDataPacket framer;
    framer.BeginLoading();
    framer.SetCaseInsensitive(true);
    framer.SetSize(int(FrameSize));
    framer.EndLoading();
    framer.SetStartString("U");
    framer.SetStopString("\r");
    // Each chunk is read at time 1000 + its index.
    std::vector<qint64> stamps; // one per packet the framer handed out
    framer.OnPacket = [&rec, &stamps](QByteArrayView b, qint64 readTimeNs) {
        stamps.push_back(readTimeNs);
        rec('P', b);
    };
    framer.OnDiscard = [&rec](QByteArrayView b) { rec('D', b); };
    Model model;
    model.rec = &modelRec;

    Outcome out;
    QByteArray fed;
    for (size_t c = 0; c < chunks.size(); ++c) {
        const QByteArray &chunk = chunks[c];
        fed += chunk;
        bool threw = false;
        try {
            framer.RxBuf(chunk.constData(), chunk.size(), qint64(1000 + c));
        } catch (const HandlerFault &) {
            threw = true;
            ++out.exceptions;
        }
        bool modelThrew = false;
        try {
            model.rxBuf(chunk);
        } catch (const HandlerFault &) {
            modelThrew = true;
        }
        const std::string where = " after chunk " + std::to_string(c);
        if (threw != modelThrew)
            fail("exception differs from the model" + where);
        if (rec.events != modelRec.events)
            fail("events differ from the model" + where);
        const QByteArray held = framer.PendingText().toByteArray();
        if (held != model.pending || framer.Collecting() != model.collecting)
            fail("held bytes differ from the model" + where + ": " + toHex(held).toStdString() + " vs "
                 + toHex(model.pending).toStdString());

        // Every byte fed is in exactly one event or held, in order.
        QByteArray all;
        for (const Event &e : rec.events)
            all += e.bytes;
        if (all + held != fed)
            fail("events and held bytes do not add up to the input" + where);

        if (!threw) {
            if (!framer.Collecting() && (held.size() >= MaxHeld || held.contains('U') || held.contains('u')))
                fail("hunting holds 1024 bytes or a start byte" + where);
            if (framer.Collecting()
                && (held.size() >= FrameSize || !isStart(held[0]) || held.indexOf('\r', 1) >= 0))
                fail("collecting holds a complete packet" + where);
        }
    }

    // A packet carries the read time of the chunk that brought its last byte,
    // also when earlier chunks' bytes waited in the framer (after a fault).
    qsizetype handed = 0;
    size_t packet = 0;
    for (const Event &e : rec.events) {
        handed += e.bytes.size();
        if (e.kind != 'P')
            continue;
        qsizetype end = 0;
        size_t c = 0;
        while (c < chunks.size() && (end += chunks[c].size()) < handed)
            ++c;
        if (packet >= stamps.size() || stamps[packet] != qint64(1000 + c))
            fail("packet " + std::to_string(packet) + " does not carry the read time of chunk "
                 + std::to_string(c));
        ++packet;
    }

    for (const Event &e : rec.events) {
        if (e.bytes.isEmpty())
            fail("empty event");
        if (e.kind == 'P') {
            const qsizetype n = e.bytes.size();
            if (n < 2 || n > FrameSize || !isStart(e.bytes[0]))
                fail("malformed packet " + toHex(e.bytes).toStdString());
            if (n < FrameSize && e.bytes.indexOf('\r', 1) != n - 1)
                fail("short packet not ended by its first carriage return " + toHex(e.bytes).toStdString());
        } else if (throwAt.empty() && (e.bytes.contains('U') || e.bytes.contains('u'))) {
            fail("discard holds a start byte " + toHex(e.bytes).toStdString());
        }
    }
    out.events = rec.events;
    out.held = framer.PendingText().toByteArray();
    out.collecting = framer.Collecting();
    return out;
}

// True when the outcome cannot depend on the split: every packet is 28 bytes
// with no carriage return before its last byte, and no discard reached the
// overflow bound.
inline bool splitIndependent(const Outcome &one)
{
    if (one.exceptions > 0)
        return false;
    for (const Event &e : one.events) {
        if (e.kind == 'P' && (e.bytes.size() != FrameSize || e.bytes.left(FrameSize - 1).contains('\r')))
            return false;
        if (e.kind == 'D' && e.bytes.size() >= MaxHeld)
            return false;
    }
    return true;
}

// The whole check for one stream: as one chunk, byte by byte and in the given
// chunk lengths, each against the model; the three outcomes equal where the
// split cannot matter. Returns the first fault, or an empty string.
inline std::string checkStream(const QByteArray &stream, const std::vector<qsizetype> &lengths,
                               const std::vector<size_t> &throwAt, bool *independent = nullptr)
{
    std::string error;
    const Outcome one = runChunks({stream}, throwAt, error);
    const Outcome bytes = runChunks(splitAt(stream, std::vector<qsizetype>(size_t(stream.size()), 1)), throwAt, error);
    const Outcome split = runChunks(splitAt(stream, lengths), throwAt, error);
    const bool same = splitIndependent(one);
    if (independent)
        *independent = same;
    if (error.empty() && same && (!(bytes == one) || !(split == one)))
        error = "a split changed the outcome of a split-independent stream";
    return error;
}

// Fuzz input: byte 0 picks handler faults (below 0xC0 none, else a fault at
// event index byte0 & 0x0F), byte 1 seeds the chunk lengths, the rest is the
// stream.
inline std::string checkFuzzInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return {};
    std::vector<size_t> throwAt;
    if (data[0] >= 0xC0)
        throwAt.push_back(data[0] & 0x0F);
    uint32_t x = 0x9E3779B9u ^ (uint32_t(data[1]) * 0x01000193u);
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    std::vector<qsizetype> lengths;
    for (qsizetype total = 0; total < stream.size();) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const qsizetype n = 1 + qsizetype(x % ((x & 0x100) ? 7u : 80u));
        lengths.push_back(n);
        total += n;
    }
    return checkStream(stream, lengths, throwAt);
}

} // namespace framercheck
