/*
 * Paints its text directly and changes its fixed height only when the number of lines does.
 */
#include "ReadoutText.h"

#include <QPainter>

ReadoutText::ReadoutText(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SetText(QString());
}

void ReadoutText::SetText(const QString &text)
{
    // m_lines starts at 0, so the constructor's empty text gets past this check and sets the
    // height of one line.
    if (text == m_text && m_lines > 0)
        return;
    m_text = text;
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (lines != m_lines) {
        m_lines = lines;
        setFixedHeight(lines * fontMetrics().lineSpacing() + 4);
    }
    update();
}

void ReadoutText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, m_text);
}
