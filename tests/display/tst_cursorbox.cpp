#include "ContrastColor.h"
#include "CursorBox.h"
#include "PlotModel.h"
#include "PlotRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

// WCAG's least contrast for body text.
constexpr double Legible = 4.5;

class TestCursorBox : public QObject {
    Q_OBJECT
private slots:
    void textColorOnDesignColors_data();
    void textColorOnDesignColors();
    void everyLineLegibleOverTraces();
};

void TestCursorBox::textColorOnDesignColors_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    // Yellow, cyan and lime have the lightness of mid grey; by lightness
    // alone they got white text, which cannot be read on them.
    QTest::newRow("red") << QColor(255, 0, 0) << QColor(Qt::black);
    QTest::newRow("yellow") << QColor(255, 255, 0) << QColor(Qt::black);
    QTest::newRow("blue") << QColor(0, 0, 255) << QColor(Qt::white);
    QTest::newRow("fuchsia") << QColor(255, 0, 255) << QColor(Qt::black);
    QTest::newRow("aqua") << QColor(0, 255, 255) << QColor(Qt::black);
    QTest::newRow("lime") << QColor(0, 255, 0) << QColor(Qt::black);
    QTest::newRow("white") << QColor(255, 255, 255) << QColor(Qt::black);
    QTest::newRow("maroon") << QColor(128, 0, 0) << QColor(Qt::white);
    QTest::newRow("grey of an added channel") << QColor(128, 128, 128) << QColor(Qt::black);
}

void TestCursorBox::textColorOnDesignColors()
{
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QCOMPARE(TextColorOn(background), text);
    QVERIFY(ContrastRatio(background, text) >= Legible);
}

void TestCursorBox::everyLineLegibleOverTraces()
{
    // The box drawn over white, the brightest trace colour, and over black:
    // every line holds text that stands out from the box's own backing, and
    // a swatch in its trace's colour.
    PlotModel model;
    QStringList lines;
    std::vector<QColor> colors;
    for (int k = 0; k < model.ChannelCount(); ++k) {
        lines << QStringLiteral("Channel %1: 25, -1.23456").arg(k + 1);
        colors.push_back(model.Look(k).color);
    }
    const CursorBox box(QStringLiteral("Cursor 1 (Value X-Y)"), lines, colors, PlotRenderer::LabelFont());
    for (const QColor under : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage image(box.Size() + QSize(4, 4), QImage::Format_RGB32);
        image.fill(under);
        {
            QPainter p(&image);
            box.Paint(p, QPoint(2, 2));
        }
        const QColor backing = image.pixelColor(box.Size().width(), box.Size().height());
        QVERIFY(ContrastRatio(backing, CursorBox::TextColor) >= Legible);
        for (int k = 0; k < lines.size(); ++k) {
            double best = 1;
            const QRect text = box.TextRect(k).translated(2, 2);
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    best = std::max(best, ContrastRatio(image.pixelColor(x, y), backing));
            const QRect swatch = box.SwatchRect(k).translated(2, 2);
            const bool shown = image.pixelColor(swatch.center()) == colors[std::size_t(k)];
            QVERIFY2(best >= Legible, qPrintable(lines[k]));
            QVERIFY2(shown, qPrintable(lines[k]));
        }
    }
}

QTEST_MAIN(TestCursorBox)
#include "tst_cursorbox.moc"
