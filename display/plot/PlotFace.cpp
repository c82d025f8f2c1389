#include "PlotFace.h"

#include "LegendTitle.h"
#include "PlotModel.h"
#include "ScaleMap.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor Grid(0, 128, 0);
constexpr int Bevel = 2;
constexpr int Margin = 5;
constexpr int MajorTick = 7;
constexpr int MinorTick = 3;
constexpr int LegendLine = 20;

// A legend row's text: the title, and the channel's unit when the y axis
// cannot give one for all.
QString legendText(const PlotModel &model, int k, bool oneUnit)
{
    const PlotChannel &c = model.Channel(k);
    if (oneUnit || c.Unit().symbol.isEmpty())
        return LegendTitle(c);
    return QStringLiteral("%1 (%2)").arg(LegendTitle(c), c.Unit().symbol);
}

// The label measured for the room the x scale's labels need: its digits all
// '0', so that the measure changes with the label's length and not with every
// new value of a scrolling axis.
QString widthPattern(QString label)
{
    for (QChar &c : label)
        if (c.isDigit())
            c = u'0';
    return label;
}

// A pixel position for a value, kept where QPainter's integer maths holds it.
int pixel(double v)
{
    return int(std::lround(std::clamp(v, -1e6, 1e6)));
}

// One-pixel horizontal and vertical lines, ends included. On a bitmap they
// are filled rectangles, the exact pixels; on a vector device hairlines.
class HairLines {
public:
    explicit HairLines(QPainter &painter)
        : m_painter(painter), m_fill(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster)
    {
    }
    void SetColor(const QColor &c)
    {
        m_color = c;
        if (!m_fill)
            m_painter.setPen(QPen(c, 0));
    }
    void Line(int x1, int y1, int x2, int y2)
    {
        if (m_fill)
            m_painter.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                                     QPoint(std::max(x1, x2), std::max(y1, y2))),
                               m_color);
        else
            m_painter.drawLine(x1, y1, x2, y2);
    }
    void Frame(const QRect &r)
    {
        Line(r.left(), r.top(), r.right(), r.top());
        Line(r.left(), r.bottom(), r.right(), r.bottom());
        Line(r.left(), r.top(), r.left(), r.bottom());
        Line(r.right(), r.top(), r.right(), r.bottom());
    }

private:
    QPainter &m_painter;
    bool m_fill;
    QColor m_color;
};

// Major ticks with one minor tick between each pair and past either end
// where it still lies on the axis.
template <typename Draw>
void forEachTick(const AxisTicks &t, double min, double max, Draw draw)
{
    if (t.majors.empty())
        return;
    for (double v : t.majors) {
        draw(v, MajorTick, true);
        if (v - t.step / 2 >= min)
            draw(v - t.step / 2, MinorTick, false);
    }
    if (t.majors.back() + t.step / 2 <= max)
        draw(t.majors.back() + t.step / 2, MinorTick, false);
}

} // namespace

PlotFace::PlotFace() : m_font(LabelFont()), m_labels(m_font) {}

QFont PlotFace::LabelFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

PlotLayout PlotFace::Layout(const QRect &rect, const PlotModel &model, const QPaintDevice *device) const
{
    PlotLayout l;
    l.outer = rect;
    const QFontMetrics &fm = m_labels.Metrics(device);
    const int lineH = fm.height();
    const QRect content = rect.adjusted(Bevel + Margin, Bevel + Margin, -Bevel - Margin, -Bevel - Margin);

    l.yUnit = model.CommonUnit().value_or(QString());
    const bool oneUnit = model.CommonUnit().has_value();
    int titleW = 0;
    for (int k = 0; k < model.ChannelCount(); ++k)
        if (model.Look(k).inLegend)
            titleW = std::max(titleW, m_labels.Advance(legendText(model, k, oneUnit), device));
    const int legendW = LegendLine + 6 + titleW;

    QRect data = content;
    // The y axis's unit sits above its labels, a line higher than the top one.
    data.setTop(content.top() + (l.yUnit.isEmpty() ? lineH / 2 : lineH + lineH / 2));
    data.setBottom(content.bottom() - (MajorTick + 2 + lineH));
    data.setRight(content.right() - legendW - 10);

    const PlotAxis &y = model.YAxis();
    l.yTicks = AxisTicks::For(y.Min(), y.Span(), std::max(2, data.height() / (lineH * 3)));
    int labelW = 0;
    for (double v : l.yTicks.majors)
        labelW = std::max(labelW, m_labels.Advance(l.yTicks.Label(v), device));
    data.setLeft(content.left() + labelW + 3 + MajorTick + 1);

    // As many x ticks as labels as wide as the longest fit, with room between.
    const PlotAxis &x = model.XAxis();
    const AxisTicks probe = AxisTicks::For(x.Min(), x.Span(), 10);
    int widest = m_labels.Advance(QStringLiteral("-0000"), device);
    for (double v : {x.Min(), x.Max()})
        widest = std::max(widest, m_labels.Advance(widthPattern(probe.Label(v)), device));
    l.xTicks = AxisTicks::For(x.Min(), x.Span(), std::max(2, data.width() / (widest + 30)));

    if (data.width() < 2)
        data.setWidth(2);
    if (data.height() < 2)
        data.setHeight(2);
    l.data = data;
    l.legendRow = lineH + 2;
    l.legend = QRect(data.right() + 10, data.top(), legendW, l.legendRow * model.ChannelCount());
    return l;
}

void PlotFace::Draw(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    DrawStill(painter, l, model);
    DrawMoving(painter, l, model);
}

void PlotFace::DrawStill(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect &rect = l.outer, &d = l.data;
    painter.fillRect(rect, Qt::black);
    // Lowered bevel: shadow along the top and left, light along the bottom and right.
    auto ring = [&painter](const QRect &r, QColor shadow, QColor light) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), shadow);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), shadow);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), light);
        painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 1), light);
    };
    ring(rect, QColor(128, 128, 128), Qt::white);
    ring(rect.adjusted(1, 1, -1, -1), QColor(64, 64, 64), QColor(192, 192, 192));

    // The horizontal grid at the major ticks and along the four edges.
    const ScaleMap map(model.XAxis(), model.YAxis(), d);
    HairLines lines(painter);
    lines.SetColor(Grid);
    for (double v : l.yTicks.majors) {
        const int py = pixel(map.YToPixel(v));
        if (py > d.top() && py < d.bottom())
            lines.Line(d.left(), py, d.right(), py);
    }
    lines.Frame(d);

    painter.setFont(m_font);
    drawYScale(painter, l, model);
    drawLegend(painter, l, model);
    painter.restore();
}

void PlotFace::DrawMoving(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect &d = l.data;
    const ScaleMap map(model.XAxis(), model.YAxis(), d);
    HairLines lines(painter);
    lines.SetColor(Grid);
    for (double v : l.xTicks.majors) {
        const int px = pixel(map.XToPixel(v));
        if (px > d.left() && px < d.right())
            lines.Line(px, d.top(), px, d.bottom());
    }
    painter.setFont(m_font);
    drawXScale(painter, l, model);
    painter.restore();
}

void PlotFace::drawXScale(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    // A white line along the data area with major and minor ticks.
    const QRect &d = l.data;
    const ScaleMap map(model.XAxis(), model.YAxis(), d);
    const QFontMetrics &fm = m_labels.Metrics(painter.device());
    const int xLine = d.bottom() + 1;
    HairLines lines(painter);
    lines.SetColor(Qt::white);
    painter.setPen(QPen(Qt::white, 0)); // the labels' colour
    lines.Line(d.left(), xLine, d.right(), xLine);
    forEachTick(l.xTicks, map.XMin(), map.XMax(), [&](double v, int len, bool label) {
        const int px = pixel(map.XToPixel(v));
        lines.Line(px, xLine, px, xLine + len);
        if (label) {
            const QString s = l.xTicks.Label(v);
            const int w = m_labels.Advance(s, painter.device());
            m_labels.Draw(painter, px - w / 2, xLine + MajorTick + 1 + fm.ascent(), s);
        }
    });
}

void PlotFace::drawYScale(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    const QRect &d = l.data;
    const ScaleMap map(model.XAxis(), model.YAxis(), d);
    const QFontMetrics &fm = m_labels.Metrics(painter.device());
    const int yLine = d.left() - 1;
    HairLines lines(painter);
    lines.SetColor(Qt::white);
    painter.setPen(QPen(Qt::white, 0));
    lines.Line(yLine, d.top(), yLine, d.bottom());
    forEachTick(l.yTicks, map.YMin(), map.YMax(), [&](double v, int len, bool label) {
        const int py = pixel(map.YToPixel(v));
        lines.Line(yLine - len, py, yLine, py);
        if (label) {
            const QString s = l.yTicks.Label(v);
            const int w = m_labels.Advance(s, painter.device());
            m_labels.Draw(painter, yLine - MajorTick - 3 - w, py - fm.height() / 2 + fm.ascent(), s);
        }
    });
    if (!l.yUnit.isEmpty()) {
        const int w = m_labels.Advance(l.yUnit, painter.device());
        m_labels.Draw(painter, std::max(l.outer.left() + Bevel + Margin, yLine - MajorTick - 3 - w),
                      l.outer.top() + Bevel + Margin + fm.ascent(), l.yUnit);
    }
}

void PlotFace::drawLegend(QPainter &painter, const PlotLayout &l, const PlotModel &model)
{
    // A short line in the channel's colour and its title.
    // A hidden channel keeps its row, without the line and in grey.
    const QFontMetrics &fm = m_labels.Metrics(painter.device());
    const bool oneUnit = model.CommonUnit().has_value();
    int row = 0;
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const ChannelLook &look = model.Look(k);
        if (!look.inLegend)
            continue;
        const int top = l.legend.top() + row++ * l.legendRow;
        const int mid = top + l.legendRow / 2;
        if (look.shown) {
            painter.setPen(QPen(look.color, look.width));
            painter.drawLine(l.legend.left(), mid, l.legend.left() + LegendLine, mid);
        }
        painter.setPen(look.shown ? QColor(Qt::white) : QColor(128, 128, 128));
        m_labels.Draw(painter, l.legend.left() + LegendLine + 6, mid - fm.height() / 2 + fm.ascent(),
                      legendText(model, k, oneUnit));
    }
}
