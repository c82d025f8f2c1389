/*
 * Measures and paints the cursor's readout box. Swatch and text rectangles are worked out relative
 * to the box's corner, and Paint shifts them into place. Size and lineRect rely on the same
 * margins and line height, so they must change together.
 */
#include "CursorBox.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int Margin = 5;
constexpr int SwatchGap = 4;

} // namespace

CursorBox::CursorBox(QString title, QStringList lines, std::vector<QColor> colors, const QFont &font)
    : m_title(std::move(title)), m_lines(std::move(lines)), m_colors(std::move(colors)), m_font(font),
      m_metrics(font)
{
}

QSize CursorBox::Size() const
{
    int w = m_metrics.horizontalAdvance(m_title);
    for (const QString &s : m_lines)
        w = std::max(w, swatchSize() + SwatchGap + m_metrics.horizontalAdvance(s));
    return {w + 2 * Margin, m_metrics.height() * int(m_lines.size() + 1) + 6};
}

QRect CursorBox::lineRect(int k) const
{
    // The title takes the first row. With a font height of 13 and two lines, Size is 45 high and
    // the lines start at 16 and 29, leaving 3 pixels below.
    return {Margin, 3 + m_metrics.height() * (k + 1), Size().width() - 2 * Margin, m_metrics.height()};
}

QRect CursorBox::SwatchRect(int k) const
{
    const QRect line = lineRect(k);
    const int side = swatchSize();
    return {line.left(), line.top() + (line.height() - side) / 2, side, side};
}

QRect CursorBox::TextRect(int k) const
{
    QRect line = lineRect(k);
    // QRect::right() is the last pixel inside, hence the extra 1.
    line.setLeft(SwatchRect(k).right() + 1 + SwatchGap);
    return line;
}

void CursorBox::Paint(QPainter &p, QPoint topLeft) const
{
    const QRect box(topLeft, Size());
    p.save();
    p.setFont(m_font);
    p.fillRect(box, Backing);
    p.setPen(TitleColor);
    // An outline is drawn one pixel beyond the rectangle's size, hence the shrink.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.drawText(box.left() + Margin, box.top() + 3 + m_metrics.ascent(), m_title);
    for (int k = 0; k < m_lines.size(); ++k) {
        // The swatch has a grey rim, so that a dark colour still shows its square.
        const QRect swatch = SwatchRect(k).translated(topLeft);
        // A line beyond the end of the colours gets the text colour.
        p.fillRect(swatch, k < int(m_colors.size()) ? m_colors[std::size_t(k)] : TextColor);
        p.setPen(QColor(150, 150, 150));
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
        p.setPen(TextColor);
        const QRect text = TextRect(k).translated(topLeft);
        p.drawText(text.left(), text.top() + m_metrics.ascent(), m_lines[k]);
    }
    p.restore();
}
