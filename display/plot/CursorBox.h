#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>
#include <vector>

class QPainter;

// The data cursor's readout box: a title line, then one line per trace. Each
// trace's line starts with a swatch of the trace's colour and is written in a
// light colour on a dark, nearly opaque backing, so that every line reads
// whatever the trace colour (blue or maroon text on black would not).
class CursorBox {
public:
    static constexpr QColor Backing{16, 16, 16, 235};
    static constexpr QColor TextColor{235, 235, 235};
    static constexpr QColor TitleColor{255, 255, 0};

    CursorBox(QString title, QStringList lines, std::vector<QColor> colors, const QFont &font);

    QSize Size() const;
    // Line k's swatch and its text, relative to the box's top left corner.
    QRect SwatchRect(int k) const;
    QRect TextRect(int k) const;
    void Paint(QPainter &p, QPoint topLeft) const;

private:
    int swatchSize() const { return m_metrics.ascent(); }
    QRect lineRect(int k) const;

    QString m_title;
    QStringList m_lines;
    std::vector<QColor> m_colors;
    QFont m_font;
    QFontMetrics m_metrics;
};
