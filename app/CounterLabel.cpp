/*
 * Paints a plain number from cached digit layouts and leaves every other case to QLabel.
 * paintEvent tries paintDigits first, which returns false before drawing anything if the text, the
 * settings or the paint device do not suit. The cache fills as digits are first drawn and is
 * emptied when the font changes.
 */
#include "CounterLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

void CounterLabel::paintEvent(QPaintEvent *event)
{
    if (!paintDigits())
        QLabel::paintEvent(event);
}

void CounterLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_digits = {};
    QLabel::changeEvent(event);
}

bool CounterLabel::paintDigits()
{
    const QString t = text();
    // The default indent is -1, so only an indent set above zero is refused.
    if (t.isEmpty() || textFormat() != Qt::PlainText || alignment() != (Qt::AlignLeft | Qt::AlignVCenter)
        || margin() != 0 || indent() > 0 || frameShape() != QFrame::NoFrame || layoutDirection() != Qt::LeftToRight
        || wordWrap())
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;

    QPainter painter(this);
    const QPaintEngine *engine = painter.paintEngine();
    // Scaled or rotated painting goes to QLabel. The local painter ends on return, before QLabel
    // opens its own on the same widget.
    if (!engine || engine->type() != QPaintEngine::Raster
        || painter.deviceTransform().type() > QTransform::TxTranslate)
        return false;

    // Where QLabel's text goes: left in the contents, its line centred.
    const QFontMetricsF fm(font(), this);
    const QRect r = contentsRect();
    // With a height of 30, ascent 12 and descent 4, the text starts 7 below the top.
    const qreal top = r.top() + (r.height() - (fm.ascent() + fm.descent())) / 2;
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
        : isActiveWindow()                          ? QPalette::Active
                                                    : QPalette::Inactive;
    painter.setPen(QPen(palette().brush(group, foregroundRole()), 0));
    painter.setFont(font());
    qreal x = r.left();
    for (QChar c : t) {
        std::optional<Digit> &d = m_digits[std::size_t(c.unicode() - u'0')];
        if (!d) {
            d.emplace(Digit{QStaticText(QString(c)), fm.horizontalAdvance(c)});
            d->glyphs.setTextFormat(Qt::PlainText);
            d->glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
            d->glyphs.prepare(QTransform(), font());
        }
        painter.drawStaticText(QPointF(x, top), d->glyphs);
        x += d->advance;
    }
    return true;
}
