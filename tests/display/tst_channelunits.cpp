/*
 * Checks that a channel's unit, a symbol with a gain and an offset, carries through from stored
 * volts to what the user sees. The points stay in volts; the cursor, the statistics, the spectrum,
 * the y axis and the drawn trace are each compared with gain × volts + offset. Further tests cover
 * when the axis may name one unit for the shown channels and when the legend has to. The last ones
 * drive PlotEditor, whose edits reach a model only through Settings().Apply, and check that a bad
 * gain or offset is refused without a partial change.
 */
#include "ChannelUnitsPage.h"
#include "CursorReadout.h"
#include "Error.h"
#include "PlotEditor.h"
#include "PlotModel.h"
#include "PlotRenderer.h"
#include "PlotSettings.h"
#include "SpectrumTransform.h"
#include "SpectrumWorker.h"
#include "StatisticsTable.h"
#include "UnitFormat.h"

#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// Needed as an argument of HighestPeak; the assertions look at the bin and the rms value, neither
// of which is compared with this figure.
constexpr double Rate = 411.43;
constexpr int N = 4096;
// A whole number, so the N points hold exactly 100 cycles: the mean is then Level, the standard
// deviation Amplitude/√2, and the tone sits on one bin. A fractional value would upset the
// expected figures.
constexpr double Bin = 100; // the tone's frequency in bins of N
constexpr double Amplitude = 0.25; // peak volts
constexpr double Level = 0.5;      // the sine's offset in volts

// Channel 0 holds N points of a sine of Amplitude around Level, in volts.
void fillSine(PlotModel &m)
{
    // The phase step 100/4096 reduces to 25/1024 of a cycle, so some points fall right on the
    // crest and the trough. That is why the extremes can be expected as 0.75 V and 0.25 V to all
    // the digits shown.
    for (int i = 0; i < N; ++i)
        m.Channels().Append(0, i, float(Level + Amplitude * std::sin(2 * std::numbers::pi * Bin * i / N)));
}

// Counts exact matches only; a pixel blended with its background by antialiasing doesn't count.
int pixelsOf(const QImage &image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

} // namespace

// The slots ending in _data supply the rows for the test of the same name. Each test builds its
// own PlotModel where it needs one, so none depends on another's state or order.
class TestChannelUnits : public QObject {
    Q_OBJECT
private slots:
    void formatting_data();
    void formatting();
    void scaledFigures_data();
    void scaledFigures();
    void yAxisUnit_data();
    void yAxisUnit();
    void tracesAndAxisInTheUnit();
    void editorRefusesBadUnits_data();
    void editorRefusesBadUnits();
    void editorKeepsNamesAndShownState();
};

void TestChannelUnits::formatting_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("text");
    // Four significant digits are kept with trailing zeros dropped: 0.01234 gives 12.34 mN, and
    // 101325 gives 101.3 kPa.
    QTest::newRow("millinewtons") << 0.01234 << "N" << "12.34 mN";
    QTest::newRow("kilopascals") << 101325.0 << "Pa" << "101.3 kPa";
    QTest::newRow("megahertz") << 2.5e6 << "Hz" << "2.5 MHz";
    QTest::newRow("microohms") << 4.7e-6 << "Ω" << "4.7 µΩ";
    QTest::newRow("grams to kilograms") << 1500.0 << "g" << "1.5 kg";
    QTest::newRow("metres") << -0.002 << "m" << "-2 mm";
    // Rounding to four digits turns 999.96 into 1000, so the prefix has to be settled after
    // rounding; otherwise this would read 1000 J.
    QTest::newRow("rounds into the larger prefix") << 999.96 << "J" << "1 kJ";
    QTest::newRow("zero") << 0.0 << "T" << "0 T";
    QTest::newRow("degrees take no prefix") << 0.01234 << "°C" << "0.01234 °C";
    // With no prefix to shorten it, 14500 has more integer digits than the four kept and falls
    // into exponent form, while 1234 further down still fits.
    QTest::newRow("nor a unit like psi") << 14500.0 << "psi" << "1.45e+04 psi";
    QTest::newRow("nor a prefixed symbol") << 0.5 << "mV" << "0.5 mV";
    QTest::newRow("no unit") << 1234.0 << "" << "1234";
    // A missing value drops its symbol too.
    QTest::newRow("not a number") << qQNaN() << "N" << "none";
}

void TestChannelUnits::formatting()
{
    QFETCH(double, value);
    QFETCH(QString, symbol);
    QFETCH(QString, text);
    QCOMPARE(UnitFormat::Readable(value, symbol), text);
}

// Expected figures follow from the sine: the mean is gain × 0.5 + offset, the standard deviation
// |gain| × 0.25/√2, and the peak-to-peak |gain| × 0.5. The offset therefore enters the mean and
// the extremes but not the spread.
void TestChannelUnits::scaledFigures_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("cursor");    // Value Y at x = N/(4 Bin), the sine's crest
    QTest::addColumn<QString>("peakPeak");  // the cursor's peak-to-peak over the whole run
    QTest::addColumn<QString>("meanHeader");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("stdDev");
    // value = gain × volts + offset; the board's volts as today.
    QTest::newRow("volts") << "V" << 1.0 << 0.0 << "750 mV" << "500 mV" << "Mean (mV)" << "500.0000"
                           << "250.0000" << "176.7767";
    QTest::newRow("force in N") << "N" << 10.0 << 0.0 << "7.5 N" << "5 N" << "Mean (N)" << "5.000000"
                                << "2.500000" << "1.767767";
    // Mean 2 × 0.5 - 1 = 0 and minimum 2 × 0.25 - 1 = -0.5, while the peak-to-peak stays 2 × 0.5 =
    // 1.
    QTest::newRow("an offset moves the level only") << "kg" << 2.0 << -1.0 << "0.5 kg" << "1 kg" << "Mean (kg)"
                                                    << "0.0000000" << "-0.5000000" << "0.3535534";
    // The minimum comes from the highest voltage: -4 × 0.75 = -3. The standard deviation 0.7071
    // drops below 1 and takes its own prefix, so its text brings its unit along.
    QTest::newRow("a negative gain swaps the extremes") << "N" << -4.0 << 0.0 << "-3 N" << "2 N" << "Mean (N)"
                                                        << "-2.000000" << "-3.000000" << "707.107 mN";
    QTest::newRow("no prefix for mm, digits to its steps") << "mm" << 0.001 << 0.0 << "0.00075 mm" << "0.0005 mm"
                                                          << "Mean (mm)" << "0.000500000" << "0.000250000"
                                                          << "0.000176777";
}

void TestChannelUnits::scaledFigures()
{
    QFETCH(QString, symbol);
    QFETCH(double, gain);
    QFETCH(double, offset);
    const ChannelUnit unit{symbol, gain, offset};
    PlotModel m;
    fillSine(m);
    m.Channel(0).SetUnit(unit);

    // The data cursor.
    const PointStore &points = m.Channel(0).Points();
    QFETCH(QString, cursor);
    // The cursor stands at x = 4096/400 = 10.24. Point 10 holds about 0.7498 V, which reads 750 mV
    // at three digits.
    QCOMPARE(CursorReadout::Text(CursorMode::ValueY, "Force", points, N / (4 * Bin), 0, N, unit),
             "Force: " + cursor);
    QFETCH(QString, peakPeak);
    QCOMPARE(CursorReadout::Text(CursorMode::PeakPeak, "Force", points, 0, 0, N, unit), "Force: " + peakPeak);

    // Statistics: one unit for all eight columns only when the channels share it.
    StatisticsTable t;
    t.Measure(m, 0, N);
    QFETCH(QString, meanHeader);
    QFETCH(QString, mean);
    QFETCH(QString, min);
    QFETCH(QString, stdDev);
    // The other seven channels keep their default volts, so the unit is common only when channel 0
    // is in volts as well.
    const bool shared = symbol == QStringLiteral("V");
    QCOMPARE(t.Header(StatisticsTable::Mean), shared ? meanHeader : QStringLiteral("Mean"));
    // Takes the unit out of the expected header: "Mean (N)" gives "N)" after the bracket, then
    // "N". Without a common unit the header is bare and each cell carries this suffix.
    const QString suffix = shared ? QString() : " " + meanHeader.section('(', 1).chopped(1);
    QCOMPARE(t.Cell(0, StatisticsTable::Mean), mean + suffix);
    QCOMPARE(t.Cell(0, StatisticsTable::Min), min + suffix);
    // An expected text that contains a blank already has its unit, as 707.107 mN does, and must
    // not get a second one.
    QCOMPARE(t.Cell(0, StatisticsTable::StdDev), stdDev.contains(' ') ? stdDev : stdDev + suffix);
    // The rms is that of the scaled values: √(mean² + σ²).
    const double m0 = gain * Level + offset, sd = std::abs(gain) * Amplitude / std::sqrt(2.0);
    // Only the number before the unit is parsed. In the volts row the column is in mV, so the
    // factor below brings it back to volts.
    const double rms = t.Cell(0, StatisticsTable::Rms).section(' ', 0, 0).toDouble();
    const double factor = shared ? 1e-3 : 1;
    // The rms has to include the offset: for a gain of 10 the mean is 5 and the deviation 1.7678,
    // giving √(25 + 3.125) = 5.3033. The tolerance grows with the gain because the figures do.
    QVERIFY2(std::abs(rms * factor - std::hypot(m0, sd)) < 1e-6 * std::abs(gain),
             qPrintable(t.Cell(0, StatisticsTable::Rms)));

    // The spectrum of the scaled values: the tone at gain × its amplitude in rms.
    const std::vector<float> run = SpectrumJob::LatestRun(points, N, unit);
    QCOMPARE(int(run.size()), N);
    SpectrumTransform transform(N);
    Spectrum s;
    transform.Compute(run.data(), s);
    const Spectrum::Peak peak = s.HighestPeak(Rate);
    QCOMPARE(peak.bin, int(Bin));
    // The offset is left out, as it shifts only bin 0; the magnitude is used because a negative
    // gain merely inverts the tone.
    const double want = std::abs(gain) * Amplitude / std::sqrt(2.0);
    QVERIFY2(std::abs(peak.vrms / want - 1) < 1e-3, qPrintable(QString::number(peak.vrms)));
    // Power has no sign, hence the magnitude of the mean. The limit has a floor of 1e-4, since the
    // kg row has a mean of 0 and a purely relative limit could not be met there.
    QVERIFY(std::abs(std::sqrt(s.binPower[0]) - std::abs(m0)) < 1e-4 * std::max(1.0, std::abs(m0)));
}

void TestChannelUnits::yAxisUnit_data()
{
    QTest::addColumn<QStringList>("units"); // the eight channels'
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<QString>("axis");      // "-" for none
    QTest::addColumn<QString>("legend0");
    const QStringList volts(8, QStringLiteral("V"));
    QStringList mixed = volts;
    mixed[0] = QStringLiteral("N");
    QStringList allN(8, QStringLiteral("N"));
    QTest::newRow("all volts, as today") << volts << QList<int>{} << "V" << "Channel 1";
    QTest::newRow("all newtons") << allN << QList<int>{} << "N" << "Channel 1";
    QTest::newRow("one differs: plain numbers, units in the legend") << mixed << QList<int>{} << "-"
                                                                    << "Channel 1 (N)";
    // Hidden channels don't count: with channel 0 out of view the remaining seven agree on V, and
    // the legend goes back to plain names.
    QTest::newRow("the one that differs is hidden") << mixed << QList<int>{0} << "V" << "Channel 1";
    // No channel is left to disagree, so there is a common unit and it is empty. That differs from
    // "-", which stands for no common unit at all.
    QTest::newRow("all hidden") << mixed << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "" << "Channel 1";
}

void TestChannelUnits::yAxisUnit()
{
    QFETCH(QStringList, units);
    QFETCH(QList<int>, hidden);
    QFETCH(QString, axis);
    PlotModel m;
    for (int k = 0; k < 8; ++k)
        m.Channel(k).SetUnit({units[k], 1, 0});
    for (int k : hidden)
        m.SetShown(k, false);
    const std::optional<QString> common = m.CommonUnit();
    // The optional tells "no common unit" from "common but empty"; the layout's yUnit below is an
    // empty string in both cases.
    QCOMPARE(common.has_value(), axis != QStringLiteral("-"));
    QImage image(640, 400, QImage::Format_RGB32);
    PlotRenderer r;
    // The image is passed as the device too, so text is measured with the same metrics as the
    // QFontMetrics below.
    const PlotLayout l = r.Layout(image.rect(), m, &image);
    QCOMPARE(l.yUnit, axis == QStringLiteral("-") ? QString() : axis);
    // The legend is as wide as its longest row needs; "(N)" makes room.
    QFETCH(QString, legend0);
    const QFontMetrics fm(PlotRenderer::LabelFont(), &image);
    QVERIFY(l.legend.width() >= fm.horizontalAdvance(legend0));
    const bool unitsInLegend = legend0.contains('(');
    // Compared both ways: the legend must have room for "Channel 1 (N)" plus 26 pixels when units
    // are listed, and must be narrower when they aren't.
    QCOMPARE(l.legend.width() >= 20 + 6 + fm.horizontalAdvance(QStringLiteral("Channel 1 (N)")), unitsInLegend);
}

void TestChannelUnits::tracesAndAxisInTheUnit()
{
    // Channel 1 at 2 V with a gain of 10 reads 20 N: the y axis tracks it
    // there, and the trace is drawn at 20 on it.
    PlotModel m;
    m.Channel(0).SetUnit({QStringLiteral("N"), 10, 0});
    for (int x = 0; x < 50; ++x) {
        m.Channels().Append(0, x, 2.0);
        m.Channels().Append(1, x, 1.0);
    }
    QCOMPARE(m.YAxis().Min(), -2.5);
    // The 2 V point is tracked as 20 N. Tracking the raw volts would have left the maximum at 2.5,
    // as a fresh axis spans 5 from -2.5.
    QCOMPARE(m.YAxis().Max(), 20.0);
    QImage image(640, 400, QImage::Format_RGB32);
    PlotRenderer r;
    {
        // The inner block ends this painter before the pixels are read and before a second painter
        // opens on the same image.
        QPainter p(&image);
        r.Render(p, image.rect(), m);
    }
    const PlotLayout l = r.Layout(image.rect(), m, &image);
    QCOMPARE(l.yUnit, QString()); // N and V
    const QColor red(255, 0, 0), yellow(255, 255, 0);
    // Red (20 N) along the top of the data area (the points span x 0..49 of 0..100).
    int topRed = image.height();
    // Scans one column downwards for the first red pixel. topRed starts at the image height, so a
    // trace that is missing fails the check below instead of passing it.
    for (int y = l.data.top(); y <= l.data.bottom(); ++y)
        if (image.pixelColor(l.data.left() + 20, y) == red) {
            topRed = y;
            break;
        }
    // 20 N is the axis maximum, so the trace belongs on the top edge; two pixels allow for line
    // width and rounding.
    QVERIFY2(topRed <= l.data.top() + 2, qPrintable(QString::number(topRed)));
    QVERIFY(pixelsOf(image, yellow) > 0);

    // Hidden in this view: not drawn.
    PlotSettings s = PlotSettings::From(m);
    QVERIFY(s.channels[0].shown);
    s.channels[0].shown = false;
    s.Apply(m);
    QVERIFY(!m.Look(0).shown);
    {
        QPainter p(&image);
        r.Render(p, image.rect(), m);
    }
    // The same image is drawn on again, so this also needs Render to paint over the red of the
    // first pass.
    QCOMPARE(pixelsOf(image, red), 0);
    QVERIFY(pixelsOf(image, yellow) > 0);
    // With the newton channel hidden, the shown channels agree on volts again and the axis gets
    // its unit back.
    QCOMPARE(r.Layout(image.rect(), m, &image).yUnit, QStringLiteral("V"));
}

void TestChannelUnits::editorRefusesBadUnits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("gain 0") << int(ChannelUnitsPage::Gain) << "0"
                            << "Channel 3: the gain must be a number other than 0";
    // "inf" does parse as a number, so it gets the message for an unusable gain; "ten" doesn't
    // parse and is quoted back instead.
    QTest::newRow("gain infinite") << int(ChannelUnitsPage::Gain) << "inf"
                                   << "Channel 3: the gain must be a number other than 0";
    QTest::newRow("gain not a number") << int(ChannelUnitsPage::Gain) << "ten"
                                       << "Channel 3: the gain \"ten\" is not a number";
    QTest::newRow("offset NaN") << int(ChannelUnitsPage::Offset) << "nan"
                                << "Channel 3: the offset must be a number";
    QTest::newRow("offset empty") << int(ChannelUnitsPage::Offset) << ""
                                  << "Channel 3: the offset \"\" is not a number";
}

void TestChannelUnits::editorRefusesBadUnits()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    PlotModel m;
    PlotEditor editor(PlotSettings::From(m));
    auto *page = qobject_cast<ChannelUnitsPage *>(editor.Page(QStringLiteral("Units")));
    // The cast yields null if the page is missing or of another type; stopping here avoids using
    // it below.
    QVERIFY(page);
    QTableWidget *t = page->Table();
    QCOMPARE(t->rowCount(), 8);
    t->item(0, ChannelUnitsPage::Gain)->setText(QStringLiteral("10")); // a good row before the bad one
    // Row 2 is Channel 3 in the messages, which count from 1.
    t->item(2, column)->setText(text);
    editor.accept();
    // Rejected is also a dialog's initial result, so this shows that accept() returned without
    // closing it as accepted.
    QCOMPARE(editor.result(), int(QDialog::Rejected)); // still open
    QCOMPARE(editor.Problem(), problem);
    // The refusal brings the user to the fault: the Units page is in front and the offending cell
    // is current.
    QCOMPARE(editor.Pages()->currentWidget(), page);
    QCOMPARE(t->currentRow(), 2);
    QCOMPARE(t->currentColumn(), column);

    // Settings that reach the plot with such a unit are refused before anything changes.
    PlotSettings s = PlotSettings::From(m);
    s.channels[0].unit.gain = 10;
    s.channels[0].title = QStringLiteral("Force");
    // These settings are built by hand and so skip the editor's check. Channel 0 and the y span
    // get valid changes, which would show up in the model if Apply wrote anything before finding
    // the bad channel 2.
    s.channels[2].unit = column == ChannelUnitsPage::Gain ? ChannelUnit{QStringLiteral("V"), 0, 0}
                                                          : ChannelUnit{QStringLiteral("V"), 1, qQNaN()};
    s.y.span = 7;
    QVERIFY_THROWS_EXCEPTION(VarnelError, s.Apply(m));
    QCOMPARE(m.Channel(0).Unit(), ChannelUnit{});
    QCOMPARE(m.Channel(0).Title(), QStringLiteral("Channel 1"));
    // Still the span of a fresh model, not the 7 asked for.
    QCOMPARE(m.YAxis().Span(), 5.0);

    // Mended, OK applies.
    t->item(2, column)->setText(QStringLiteral("1"));
    // The value 1 is valid as a gain and as an offset, so the same correction serves each data
    // row. The gain of 10 typed into row 0 before the refusal must still be there.
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.Problem(), QString());
    editor.Settings().Apply(m);
    QCOMPARE(m.Channel(0).Unit().gain, 10.0);
}

void TestChannelUnits::editorKeepsNamesAndShownState()
{
    PlotModel m;
    m.Channel(1).SetUnit({QStringLiteral("N"), 2.5, -0.125});
    PlotEditor editor(PlotSettings::From(m));
    auto *page = qobject_cast<ChannelUnitsPage *>(editor.Page(QStringLiteral("Units")));
    QTableWidget *units = page->Table();
    QTableWidget *channels = editor.ChannelTable();
    QCOMPARE(units->item(1, ChannelUnitsPage::Gain)->text(), QStringLiteral("2.5"));
    QCOMPARE(units->item(1, ChannelUnitsPage::Offset)->text(), QStringLiteral("-0.125"));
    QCOMPARE(units->item(1, ChannelUnitsPage::Unit)->text(), QStringLiteral("N"));

    // One name, edited on either page.
    units->item(0, ChannelUnitsPage::Name)->setText(QStringLiteral("Force"));
    QCOMPARE(channels->item(0, PlotEditor::Title)->text(), QStringLiteral("Force"));
    channels->item(3, PlotEditor::Title)->setText(QStringLiteral("Load"));
    QCOMPARE(units->item(3, ChannelUnitsPage::Name)->text(), QStringLiteral("Load"));
    // Rows follow the channel table.
    channels->setCurrentCell(2, 0);
    // Removing row 2 moves "Load" up from row 3 to row 2 on both pages, and the added channel
    // arrives at row 7 with a gain of 1. If the pages fell out of step, units would end up on the
    // wrong channels.
    editor.RemoveSelectedChannel();
    editor.AddChannel();
    QCOMPARE(units->rowCount(), 8);
    QCOMPARE(units->item(2, ChannelUnitsPage::Name)->text(), QStringLiteral("Load"));
    QCOMPARE(units->item(7, ChannelUnitsPage::Gain)->text(), QStringLiteral("1"));
    units->item(0, ChannelUnitsPage::Gain)->setText(QStringLiteral("10"));
    // The blanks are there on purpose: the applied symbol is expected as "N".
    units->item(0, ChannelUnitsPage::Unit)->setText(QStringLiteral(" N "));
    units->item(7, ChannelUnitsPage::Unit)->setText(QStringLiteral("°C"));
    channels->item(4, PlotEditor::Shown)->setCheckState(Qt::Unchecked);

    editor.Settings().Apply(m);
    QCOMPARE(m.ChannelCount(), 8);
    QCOMPARE(m.Channel(0).Title(), QStringLiteral("Force"));
    QCOMPARE(m.Channel(0).Unit(), (ChannelUnit{QStringLiteral("N"), 10, 0}));
    // Set on the model before the editor opened and never edited, so the unit must survive the
    // trip through the table's text, the removal and Apply.
    QCOMPARE(m.Channel(1).Unit(), (ChannelUnit{QStringLiteral("N"), 2.5, -0.125}));
    QCOMPARE(m.Channel(7).Unit().symbol, QStringLiteral("°C"));
    QVERIFY(!m.Look(4).shown);
    // "Load" now sits at row 2, and row 3 was left checked; only the channel unchecked at row 4
    // may be hidden.
    QVERIFY(m.Look(3).shown);
    // Read back as it was applied.
    const PlotSettings back = PlotSettings::From(m);
    QVERIFY(!back.channels[4].shown);
    QCOMPARE(back.channels[0].unit.gain, 10.0);
}

// The editor and its tables are widgets, so a full QApplication is needed.
QTEST_MAIN(TestChannelUnits)
#include "tst_channelunits.moc"
