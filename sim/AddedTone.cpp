/*
 * Cuts the text from the right, so "50:0.2@3" loses "@3", then ":0.2", and what is left, "50",
 * must be a plain frequency.
 */
#include "AddedTone.h"

#include <cmath>

std::optional<AddedTone> AddedTone::Parse(const QString &text)
{
    AddedTone t;
    QString rest = text.trimmed();
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        bool ok = false;
        const int ch = rest.mid(at + 1).toInt(&ok);
        if (!ok || ch < 1 || ch > 8)
            return std::nullopt;
        t.channel = ch - 1;
        rest.truncate(at);
    }
    if (const qsizetype colon = rest.indexOf(u':'); colon >= 0) {
        bool ok = false;
        t.volts = rest.mid(colon + 1).toDouble(&ok);
        // Negating the range check also refuses NaN, which fails both comparisons.
        if (!ok || !(t.volts > 0 && t.volts <= 2.5))
            return std::nullopt;
        rest.truncate(colon);
    }
    bool ok = false;
    t.hz = rest.toDouble(&ok);
    if (!ok || !(t.hz > 0) || !std::isfinite(t.hz))
        return std::nullopt;
    return t;
}
