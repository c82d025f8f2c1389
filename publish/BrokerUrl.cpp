/*
 * Turns a broker address into host, port and TLS flag, writes it back as text, and tells whether
 * the host is this machine. Parsing fills a local value and copies it to the caller's only when
 * every check has passed; the result is an error text, or an empty string for success. Hosts are
 * judged by their spelling alone, with no name lookup.
 */
#include "BrokerUrl.h"

#include <arpa/inet.h>

namespace {

bool isIpv6(const QString &host)
{
    in6_addr a;
    return inet_pton(AF_INET6, host.toLatin1().constData(), &a) == 1;
}

} // namespace

QString BrokerUrl::Text() const
{
    // Brackets keep an IPv6 host's colons apart from the port's; ParseBrokerUrl strips them again.
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return (tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://")) + shownHost + u':' + QString::number(port);
}

bool BrokerUrl::IsLoopback() const
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4;
    // An address counts when its first byte is 127: 0x7F000001 in host order, shifted right by 24,
    // leaves 127.
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // ::ffff:127.x.x.x
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

QString ParseBrokerUrl(const QString &text, BrokerUrl &url)
{
    BrokerUrl u;
    QString rest;
    if (text.startsWith(QLatin1String("mqtt://"))) {
        rest = text.mid(7);
        u.port = 1883;
    } else if (text.startsWith(QLatin1String("mqtts://"))) {
        rest = text.mid(8);
        u.tls = true;
        u.port = 8883;
    } else {
        return QStringLiteral("the address must start with mqtt:// or mqtts://");
    }
    if (rest.endsWith(u'/'))
        rest.chop(1);
    if (rest.contains(u'/') || rest.contains(u'@') || rest.contains(u'?'))
        return QStringLiteral("the address is mqtt[s]://host[:port], with nothing after the port "
                              "(the user and the password have options of their own)");
    QString portText;
    if (rest.startsWith(u'[')) {
        // For [::1]:1884 the closing bracket is at 4, so the host is ::1 and after is :1884.
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return QStringLiteral("an IPv6 address lacks its closing ]");
        u.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return QStringLiteral("only :port may follow the address");
            portText = after.mid(1);
            if (portText.isEmpty())
                return QStringLiteral("the port is missing after ':'");
        }
        if (!isIpv6(u.host))
            return QStringLiteral("\"%1\" in brackets is not an IPv6 address").arg(u.host);
    } else {
        // The first colon ends the host, so ::1 without brackets gives an empty host and is
        // refused below.
        const qsizetype colon = rest.indexOf(u':');
        u.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return QStringLiteral("the port is missing after ':'");
        }
    }
    if (u.host.isEmpty())
        return QStringLiteral("the host is missing");
    for (const QChar c : u.host)
        if (c.isSpace() || c.unicode() < 0x20)
            return QStringLiteral("the host holds a space or a control character");
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        // toInt takes a leading sign or blank, so +1883 would pass without the test of the first
        // character.
        if (!ok || port < 1 || port > 65535 || !portText.front().isDigit())
            return QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(portText);
        u.port = port;
    }
    url = u;
    return {};
}
