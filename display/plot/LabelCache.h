#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <optional>

class QPainter;
class QPaintDevice;

// The widths and the laid-out glyphs of the texts the plot draws on every
// frame (tick labels, legend titles), kept by text, so that a frame does not
// shape the same strings again. Entries hold for one font and one device
// resolution; a change of resolution starts afresh.
class LabelCache {
public:
    explicit LabelCache(const QFont &font) : m_font(font) {}

    const QFontMetrics &Metrics(const QPaintDevice *device);
    int Advance(const QString &text, const QPaintDevice *device);
    // Draws text with its baseline starting at (x, baseline), as drawText does.
    void Draw(QPainter &painter, int x, int baseline, const QString &text);

private:
    struct Entry {
        int advance = 0;
        std::optional<QStaticText> glyphs; // laid out on the first raster draw
    };
    Entry &entry(const QString &text, const QPaintDevice *device);

    QFont m_font;
    int m_dpiX = -1, m_dpiY = -1;
    std::optional<QFontMetrics> m_metrics;
    QHash<QString, Entry> m_entries;
};
