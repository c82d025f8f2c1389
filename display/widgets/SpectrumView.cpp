/*
 * Draws power spectra as decades of rms value or noise density over a linear frequency axis, with
 * a band that mouse drags set. Curves, rate, scale and unit are handed in and only stored; each
 * paint works out the value range and the mapping afresh from them. The band is kept as fractions
 * of the axis, so it stays in place when the rate or the window size changes, and BandChanged
 * tells the owner when it is set.
 */
#include "SpectrumView.h"

#include "AxisTicks.h"
#include "ScaleMap.h"
#include "UnitFormat.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// "1 mV", "100 µV/√Hz": a decade in the unit of the scale; a unit without
// prefixes, or none, gets the decade's number.
QString decadeLabel(int exponent, SpectrumScale scale, const std::optional<QString> &symbol)
{
    const QString perHz = scale == SpectrumScale::Amplitude ? QString() : QStringLiteral("/√Hz");
    if (!symbol || !UnitFormat::TakesPrefix(*symbol)) {
        const QString number = QString::number(std::pow(10.0, exponent), 'g', 4);
        if (!symbol || symbol->isEmpty())
            return perHz.isEmpty() ? number : number + QStringLiteral(" ") + perHz;
        return QStringLiteral("%1 %2%3").arg(number, *symbol, perHz);
    }
    // Example: exponent -4 gives group -2 and index 2, the micro prefix, with rest 2: "100 µV".
    // Outside the table the number takes up the rest: -13 stops at index 0 and becomes "0.1 pV".
    static const char *const prefixes[] = {"p", "n", "µ", "m", "", "k"};
    const int group = int(std::floor(exponent / 3.0));
    const int index = std::clamp(group + 4, 0, 5);
    const int rest = exponent - (index - 4) * 3;
    return QStringLiteral("%1 %2%3%4")
        .arg(QString::number(std::pow(10.0, rest), 'g', 4), QString::fromUtf8(prefixes[index]), *symbol, perHz);
}

} // namespace

SpectrumView::SpectrumView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(320, 200);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void SpectrumView::SetCurves(std::vector<Curve> curves, double rate, SpectrumScale scale)
{
    m_curves = std::move(curves);
    m_rate = rate;
    m_scale = scale;
    update();
}

void SpectrumView::SetUnit(std::optional<QString> symbol)
{
    m_unit = std::move(symbol);
    update();
}

// Keeps the ends in the order given, so a drag to the left works; BandFrom and BandTo sort them.
// The signal goes out even when nothing changed, so its receivers must not call SetBand again.
void SpectrumView::SetBand(double from, double to)
{
    m_bandA = std::clamp(from, 0.0, 1.0);
    m_bandB = std::clamp(to, 0.0, 1.0);
    update();
    emit BandChanged();
}

QRect SpectrumView::plotArea() const
{
    const int left = fontMetrics().horizontalAdvance(QStringLiteral("100 µV/√Hz")) + 10;
    return rect().adjusted(left, 8, -12, -fontMetrics().height() - 10);
}

// Clamped, so a drag past an edge stops at 0 or 1. With the area starting at 80 and 400 wide,
// pixel 280 gives 0.5.
double SpectrumView::fractionAt(int px) const
{
    const QRect a = plotArea();
    return std::clamp(double(px - a.left()) / std::max(1, a.width()), 0.0, 1.0);
}

void SpectrumView::mousePressEvent(QMouseEvent *event)
{
    // A click alone keeps the band; a drag from here makes a new one.
    m_dragFrom = fractionAt(event->position().toPoint().x());
}

void SpectrumView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    SetBand(m_dragFrom, fractionAt(event->position().toPoint().x()));
}

void SpectrumView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect a = plotArea();
    const QColor grid(70, 70, 70), text(200, 200, 200);
    const double top = m_rate / 2;

    // The value range: the decades the curves reach, at most nine of them.
    double hi = 0, lo = qInf();
    // Bin 0, the constant part, is left out so that an offset does not set the scale; zeros are
    // left out for having no logarithm.
    for (const Curve &c : m_curves)
        for (int k = 1; k < c.spectrum.Bins(); ++k) {
            const double v = c.spectrum.binPower[k];
            if (v > 0) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        }
    int eHi = 0, eLo = -6;
    if (hi > 0) {
        const double unit = m_scale == SpectrumScale::Amplitude
            ? 1.0
            : 1.0 / (Spectrum::Enbw * m_curves.front().spectrum.BinHz(m_rate));
        // Half the logarithm of a power is the logarithm of its root. In amplitude, powers from
        // 2e-10 to 0.02 give decades -5 to 0.
        eHi = int(std::ceil(0.5 * std::log10(hi * unit)));
        eLo = std::max(int(std::floor(0.5 * std::log10(lo * unit))), eHi - 9);
        if (eLo >= eHi)
            eLo = eHi - 1;
    }
    // Frequencies 0 .. top across, decades eLo .. eHi up; the top decade
    // lies a.height() rows above the bottom row.
    const ScaleMap map(0, top, eLo, eHi - eLo, QRectF(a.left(), a.bottom() - a.height(), a.width(), a.height()));

    p.setPen(grid);
    p.setFont(font());
    for (int e = eLo; e <= eHi; ++e) {
        const double y = map.YToPixel(e);
        p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - 10, a.left() - 6, 20), Qt::AlignRight | Qt::AlignVCenter, decadeLabel(e, m_scale, m_unit));
        p.setPen(grid);
    }
    const AxisTicks ticks = AxisTicks::For(0, top, std::max(2, a.width() / 90));
    for (double f : ticks.majors) {
        const double x = map.XToPixel(f);
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
        p.setPen(text);
        p.drawText(QRectF(x - 50, a.bottom() + 4, 100, fontMetrics().height()), Qt::AlignHCenter,
                   ticks.Label(f) + (f == ticks.majors.back() ? QStringLiteral(" Hz") : QString()));
        p.setPen(grid);
    }

    // The band, under the curves.
    const double b0 = map.XToPixel(BandFrom() * top), b1 = map.XToPixel(BandTo() * top);
    // At least one pixel wide, so that a band with equal ends can still be seen.
    p.fillRect(QRectF(b0, a.top(), std::max(1.0, b1 - b0), a.height()), QColor(60, 90, 160, 110));

    // One-pixel lines without antialiasing: spectra are spiky, and stroking
    // their tall steps smoothly costs far more than the rest of the window.
    p.setClipRect(a);
    for (const Curve &c : m_curves) {
        const Spectrum &s = c.spectrum;
        if (s.Bins() < 2)
            continue;
        const double unit = m_scale == SpectrumScale::Amplitude ? 1.0 : 1.0 / (Spectrum::Enbw * s.BinHz(m_rate));
        // One decade below the axis: an empty bin gets a finite height there and the clipping cuts
        // it off.
        const double floorValue = std::pow(10.0, eLo - 1);
        auto yOf = [&](double power) { return map.LogYToPixel(std::max(floorValue, std::sqrt(power * unit))); };
        m_line.clear();
        const int bins = s.Bins();
        if (bins <= a.width()) {
            for (int k = 0; k < bins; ++k)
                m_line.emplace_back(map.XToPixel(top * k / (bins - 1)), yOf(s.binPower[k]));
        } else {
            // The highest bin of each column.
            int k = 0;
            for (int col = 0; col < a.width(); ++col) {
                // With 8193 bins on 600 columns, column 0 takes bins 0 to 13 and column 1 bins 14
                // to 27; the last column ends at the last bin. k runs on, so no bin is skipped or
                // counted twice. The 64-bit product holds where half a million bins times 5,000
                // columns would overflow an int.
                const int end = int((qint64(col) + 1) * (bins - 1) / a.width()) + 1;
                float best = 0;
                for (; k < std::min(end, bins); ++k)
                    best = std::max(best, s.binPower[k]);
                m_line.emplace_back(a.left() + col + 0.5, yOf(best));
            }
        }
        p.setPen(QPen(c.color, 0));
        p.drawPolyline(m_line.data(), int(m_line.size()));
    }
    p.setClipping(false);
    p.setPen(text);
    p.drawRect(a);
}
