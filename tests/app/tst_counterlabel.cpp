/*
 * Gives a QLabel and a CounterLabel the same text, font, alignment, state and size, and requires
 * their pictures to be equal pixel for pixel. Each data row is compared twice, the second time
 * after a font change on the same two labels.
 */
#include "CounterLabel.h"

#include <QApplication>
#include <QImage>
#include <QTest>

// The counter label draws its digits from laid-out glyphs of its own; what
// reaches the screen must be what QLabel draws for the same text.
class TestCounterLabel : public QObject {
    Q_OBJECT

private slots:
    void paintsAsQLabel_data();
    void paintsAsQLabel();
};

namespace {

QImage picture(QLabel &label)
{
    // Polishing applies the style before the picture is taken. Both pictures get one pixel format,
    // so the comparison is about their contents.
    label.ensurePolished();
    return label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestCounterLabel::paintsAsQLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QSize>("extra"); // room beyond the size hint
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("alignment");

    const int usual = int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("zero") << "0" << 11 << QSize() << true << usual;
    QTest::newRow("every digit") << "1234567890" << 11 << QSize() << true << usual;
    // The largest value of a signed 32-bit integer, ten digits long.
    QTest::newRow("largest count") << "2147483647" << 11 << QSize() << true << usual;
    QTest::newRow("repeated ones") << "1111" << 11 << QSize() << true << usual;
    QTest::newRow("taller and wider") << "4096" << 11 << QSize(9, 7) << true << usual;
    QTest::newRow("odd height") << "808" << 13 << QSize(0, 4) << true << usual;
    QTest::newRow("disabled") << "365" << 11 << QSize() << false << usual;
    // Texts and settings it leaves to QLabel.
    QTest::newRow("sign") << "-42" << 11 << QSize() << true << usual;
    QTest::newRow("letters") << "Label2" << 11 << QSize() << true << usual;
    QTest::newRow("empty") << "" << 11 << QSize(10, 10) << true << usual;
    QTest::newRow("centred") << "77" << 11 << QSize(20, 0) << true << int(Qt::AlignCenter);
}

void TestCounterLabel::paintsAsQLabel()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(QSize, extra);
    QFETCH(bool, enabled);
    QFETCH(int, alignment);

    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelSize);
    QLabel plain;
    CounterLabel counter;
    // The cast gives both pointers one type, which the braced list needs.
    for (QLabel *l : {&plain, static_cast<QLabel *>(&counter)}) {
        l->setFont(font);
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setAlignment(Qt::Alignment(alignment));
        l->setEnabled(enabled);
        // Comes last because the hint depends on the font and text. QSize() is -1 by -1, so those
        // rows make both labels one pixel smaller than the hint each way, while QSize(9, 7) adds 9
        // and 7.
        l->setFixedSize(l->sizeHint() + extra);
    }
    // Checked first, so that a different size hint is reported as such and not as a difference in
    // the pictures.
    QCOMPARE(counter.size(), plain.size());
    const QImage expected = picture(plain), actual = picture(counter);
    QCOMPARE(actual, expected);

    // A change of font lays the digits out again.
    font.setPixelSize(pixelSize + 5);
    for (QLabel *l : {&plain, static_cast<QLabel *>(&counter)}) {
        l->setFont(font);
        l->setFixedSize(l->sizeHint() + extra);
    }
    // The labels are the ones already painted, so glyphs kept from the old font would show here.
    QCOMPARE(picture(counter), picture(plain));
}

QTEST_MAIN(TestCounterLabel)
#include "tst_counterlabel.moc"
