/*
 * Turns a host and a device name into an MQTT topic prefix, and checks prefixes for use in
 * publishing.
 */
#include "TopicPrefix.h"

namespace {

QString safeName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
                        || u == '_' || u == '-';
        if (!ok)
            c = u'_';
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

} // namespace

QString DeviceTopicName(const QString &device)
{
    QString name = device;
    // Trailing slashes go first, or "/dev/ttyUSB0/" would leave an empty last part; "/" alone ends
    // up as "_".
    while (name.endsWith(u'/'))
        name.chop(1);
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    return safeName(name.mid(name.lastIndexOf(u'/') + 1));
}

QString DefaultTopicPrefix(const QString &hostName, const QString &device)
{
    return QStringLiteral("varnel/") + safeName(hostName) + u'/' + DeviceTopicName(device);
}

QString TopicPrefixProblem(const QString &prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("the topic prefix is empty");
    if (prefix.contains(u'+') || prefix.contains(u'#'))
        return QStringLiteral("a topic to publish to cannot hold the wildcards + or #");
    if (prefix.contains(QChar(0)))
        return QStringLiteral("a topic cannot hold a NUL character");
    // Counted in UTF-8 bytes, as MQTT does: its limit is 65535, which leaves 535 bytes for what
    // follows the prefix.
    if (prefix.toUtf8().size() > 65000)
        return QStringLiteral("the topic prefix is too long");
    return {};
}
