#pragma once

#include "Spectrum.h"

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

// Spectra on a linear frequency axis and a logarithmic value axis, with a
// band the user drags across the frequencies. Each pixel column draws the
// highest bin that falls into it, so a tone shows at any N.
class SpectrumView : public QWidget {
    Q_OBJECT
public:
    struct Curve {
        QColor color;
        Spectrum spectrum;
    };

    explicit SpectrumView(QWidget *parent = nullptr);

    void SetCurves(std::vector<Curve> curves, double rate, SpectrumScale scale);
    // The curves' unit on the scale; none when they differ (plain numbers).
    void SetUnit(std::optional<QString> symbol);
    const std::vector<Curve> &Curves() const { return m_curves; }
    // The band as fractions 0..1 of the top frequency (rate / 2).
    double BandFrom() const { return std::min(m_bandA, m_bandB); }
    double BandTo() const { return std::max(m_bandA, m_bandB); }
    void SetBand(double from, double to);

signals:
    void BandChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRect plotArea() const;
    double fractionAt(int px) const;

    std::vector<Curve> m_curves;
    double m_rate = 1;
    SpectrumScale m_scale = SpectrumScale::Amplitude;
    std::optional<QString> m_unit = QStringLiteral("V");
    double m_bandA = 0.5, m_bandB = 0.9;
    double m_dragFrom = 0;
    std::vector<QPointF> m_line; // reused by every paint
};
