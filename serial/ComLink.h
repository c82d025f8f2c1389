#pragma once

#include <QtGlobal>

// A receiver of the raw bytes a port reads. The packet framer is one; the port
// hands every read to each registered link, on the GUI thread, in order.
class ComLink {
public:
    virtual ~ComLink() = default;
    // data holds n >= 1 bytes, valid only during the call. readTimeNs is when
    // the port read them, on the monotonic clock (MonotonicClock.h).
    virtual void RxBuf(const char *data, qsizetype n, qint64 readTimeNs) = 0;
    virtual void PortOpened() {}
    virtual void PortClosed() {}
};

// What a port offers its links: registration and withdrawal.
class ComLinkHost {
public:
    virtual ~ComLinkHost() = default;
    virtual void RegisterLink(ComLink *link) = 0;
    virtual void UnregisterLink(ComLink *link) = 0;
};
