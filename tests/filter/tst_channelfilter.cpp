/*
 * Measures what the channel filter does to sines and compares it with the theory of each kind:
 * low-pass, high-pass, band-stop and moving average. Small helpers build the settings, gainDb runs
 * a new filter over a long sine and gives its gain, and the table tests hold that gain against a
 * formula or a pair of limits. The other tests feed single values to check the start, the restart
 * after a gap and the settings that Check must refuse. The filter keeps state from one Step to the
 * next, so each measurement needs its own filter and its samples in order.
 */
#include "ChannelFilter.h"

#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// The board's packet rate at 115200 bit/s, 10 bits a byte, 28 bytes a packet.
constexpr double Rate = 411;

// The fields are kind, cut-off, mains frequency, number of harmonics, averaging length and rate.
// Those a kind doesn't use get fixed fillers, so a test varies just what matters to it.
FilterSettings lowPass(double hz) { return {FilterKind::LowPass, hz, 50, 1, 1, Rate}; }
FilterSettings highPass(double hz) { return {FilterKind::HighPass, hz, 50, 1, 1, Rate}; }
FilterSettings bandStop(int mains, int harmonics) { return {FilterKind::BandStop, 0, mains, harmonics, 1, Rate}; }
FilterSettings average(int n) { return {FilterKind::MovingAverage, 0, 50, 1, n, Rate}; }

// Gain in dB of the filter for a sine of `hz` at the board's rate: the sine
// (with a DC level the filter starts on) runs until the filter has settled,
// then the output's component at hz is measured by correlation.
double gainDb(const FilterSettings &filterSettings, double hz)
{
    ChannelFilter f(filterSettings);
    // At 411 packets a second this is about 19 s to settle and 97 s to measure. The long stretch
    // makes the constant level, and a sine cut off in mid-cycle, count for little in the sums.
    const int settle = 8000, n = 40000;
    // The angle per sample; the same w * i drives the input and both references, so they stay in
    // step.
    const double w = 2 * std::numbers::pi * hz / Rate;
    double s = 0, c = 0;
    for (int i = 0; i < settle + n; ++i) {
        const double y = f.Step(0.3 + std::sin(w * i));
        // Sine and cosine together catch the output whatever phase shift the filter adds.
        if (i >= settle) {
            s += y * std::sin(w * i);
            c += y * std::cos(w * i);
        }
    }
    // A sine of amplitude A gives hypot(s, c) near A * n / 2, so the factor 2 / n brings back A.
    // The input has amplitude 1: an output of 0.5 reads as about -6.02 dB.
    return 20 * std::log10(2 * std::hypot(s, c) / n);
}

// The analogue Butterworth response at the pre-warped frequency.
double butterworthDb(double hz, double cutoff, bool high)
{
    // The tangents account for the way a digital filter squeezes the frequency axis towards half
    // the rate. At the cut-off r is 1, which gives -10 * log10(2), or -3.01 dB, for both kinds.
    const double r = std::tan(std::numbers::pi * hz / Rate) / std::tan(std::numbers::pi * cutoff / Rate);
    // A high-pass mirrors the low-pass, so the ratio is turned over. The fourth power belongs to a
    // second-order filter: q = 2 gives -10 * log10(17), about -12.3 dB.
    const double q = high ? 1 / r : r;
    return -10 * std::log10(1 + std::pow(q, 4));
}

} // namespace

// Lets QtTest carry these types in its data columns and hand them back through QFETCH.
Q_DECLARE_METATYPE(FilterSettings)
Q_DECLARE_METATYPE(FilterProblem)

class TestChannelFilter : public QObject {
    Q_OBJECT
private slots:
    void lowAndHighPassMeetTheirDesign_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<double>("hz");
        for (const double cutoff : {1.0, 20.0, 100.0, 180.0})
            for (const double share : {0.25, 0.5, 1.0, 1.5, 2.0})
                if (cutoff * share < Rate / 2)
                    for (const bool high : {false, true})
                        QTest::addRow("%s %g Hz at %g Hz", high ? "high" : "low", cutoff, cutoff * share)
                            << high << cutoff << cutoff * share;
    }
    void lowAndHighPassMeetTheirDesign()
    {
        QFETCH(bool, high);
        QFETCH(double, cutoff);
        QFETCH(double, hz);
        const double measured = gainDb(high ? highPass(cutoff) : lowPass(cutoff), hz);
        QVERIFY2(std::fabs(measured - butterworthDb(hz, cutoff, high)) < 0.1, qPrintable(QString::number(measured)));
        // The exact comparison works because a share of 1.0 leaves the cut-off unchanged to the
        // last bit.
        if (hz == cutoff) // -3 dB at the cut-off
            QVERIFY2(std::fabs(measured + 3.0103) < 0.5, qPrintable(QString::number(measured)));
    }

    void highPassRemovesTheDcLevel()
    {
        ChannelFilter f(highPass(2));
        double y = 1;
        for (int i = 0; i < 5000; ++i)
            y = f.Step(1.7 + 0.01 * std::sin(i * 0.1));
        // The ripple of amplitude 0.01, at about 6.5 Hz, lies above the cut-off and gets through,
        // so the bound is 0.02 and not nearly zero. Any real remainder of the 1.7 would exceed it.
        QVERIFY(std::fabs(y) < 0.02);
        // It starts on the first value: no step from an imagined zero.
        ChannelFilter g(lowPass(5));
        // The first value comes out as it went in: the filter begins as if it had been settled on
        // 1.25 for a long time.
        QCOMPARE(g.Step(1.25), 1.25);
        QVERIFY(std::fabs(g.Step(1.25) - 1.25) < 1e-12);
    }

    void bandStopRemovesMainsAndHarmonics_data()
    {
        QTest::addColumn<FilterSettings>("filterSettings");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("atMostDb");
        QTest::addColumn<double>("atLeastDb");
        // -999 means no lower limit: a stopped tone may be as weak as it likes. Tones that must
        // pass get the narrow window from -0.5 to 0.1 dB instead.
        QTest::newRow("50 Hz") << bandStop(50, 1) << 50.0 << -40.0 << -999.0;
        // A tone a little off the design (a measured rate 0.1 % away).
        QTest::newRow("50 Hz, rate 0.1 % off") << bandStop(50, 1) << 50.05 << -40.0 << -999.0;
        QTest::newRow("60 Hz") << bandStop(60, 1) << 60.0 << -40.0 << -999.0;
        QTest::newRow("50 Hz passes 20 Hz") << bandStop(50, 1) << 20.0 << 0.1 << -0.5;
        QTest::newRow("50 Hz passes 60 Hz") << bandStop(50, 1) << 60.0 << 0.1 << -0.5;
        QTest::newRow("50 Hz alone passes 100 Hz") << bandStop(50, 1) << 100.0 << 0.1 << -0.5;
        // The count includes the mains frequency itself, so 3 stops 50, 100 and 150 Hz.
        QTest::newRow("third harmonic") << bandStop(50, 3) << 150.0 << -40.0 << -999.0;
        QTest::newRow("second of 60 Hz") << bandStop(60, 3) << 120.0 << -40.0 << -999.0;
        QTest::newRow("harmonics pass between them") << bandStop(50, 4) << 75.0 << 0.1 << -0.5;
        QTest::newRow("fourth below half the rate") << bandStop(50, 9) << 200.0 << -40.0 << -999.0;
    }
    void bandStopRemovesMainsAndHarmonics()
    {
        QFETCH(FilterSettings, filterSettings);
        QFETCH(double, hz);
        QFETCH(double, atMostDb);
        QFETCH(double, atLeastDb);
        const double g = gainDb(filterSettings, hz);
        QVERIFY2(g <= atMostDb && g >= atLeastDb, qPrintable(QString::number(g)));
    }

    void bandStopSkipsHarmonicsAtOrAboveHalfTheRate()
    {
        // Nine are asked for, but 250 Hz and 240 Hz already lie above 205.5 Hz, so the lists end
        // at 200 and 180.
        QCOMPARE(ChannelFilter::StopFrequencies(bandStop(50, 9)), (std::vector<double>{50, 100, 150, 200}));
        QCOMPARE(ChannelFilter::StopFrequencies(bandStop(60, 9)), (std::vector<double>{60, 120, 180}));
        FilterSettings slow = bandStop(50, 3);
        // The limit is strict: 50 Hz is not below 50 Hz, so no frequency is left to stop and Check
        // has to say so.
        slow.rateHz = 100; // 50 Hz is half the rate
        QCOMPARE(ChannelFilter::Check(slow), FilterProblem::NothingBelowHalfRate);
    }

    void movingAverageMeetsItsDesign_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("hz");
        for (const int n : {2, 8, 41})
            for (const double hz : {1.0, 5.0, 33.0})
                QTest::addRow("%d at %g Hz", n, hz) << n << hz;
    }
    void movingAverageMeetsItsDesign()
    {
        QFETCH(int, n);
        QFETCH(double, hz);
        const double w = std::numbers::pi * hz / Rate;
        // The gain of a mean of n samples, with w as half the angle per sample. For n = 2 it comes
        // down to cos(w), at 33 Hz about 0.968 or -0.28 dB.
        const double design = 20 * std::log10(std::fabs(std::sin(w * n) / (n * std::sin(w))));
        const double measured = gainDb(average(n), hz);
        if (design > -40)
            QVERIFY2(std::fabs(measured - design) < 0.1, qPrintable(QString::number(measured)));
        else
            QVERIFY(measured < -35);
    }

    void aGapRestartsTheFilter()
    {
        // After a gap the filter runs as a fresh one on what follows.
        for (const FilterSettings &filterSettings : {lowPass(10), highPass(3), bandStop(50, 2), average(7)}) {
            // f gets a past of 500 samples that fresh lacks; if any of it outlived the gap, the
            // outputs below would differ.
            ChannelFilter f(filterSettings), fresh(filterSettings);
            for (int i = 0; i < 500; ++i)
                f.Step(std::sin(i * 0.3) + 2);
            // A value that isn't finite comes out as it went in, and the filter forgets its past.
            // Were it taken into the state, the outputs after it would be spoilt too.
            QVERIFY(std::isnan(f.Step(qQNaN())));
            QVERIFY(std::isinf(f.Step(qInf())));
            for (int i = 0; i < 50; ++i) {
                const double x = -1 + std::cos(i * 0.7);
                QCOMPARE(f.Step(x), fresh.Step(x));
            }
            // Restart must do on demand what a gap does: the next value is treated as the first.
            f.Restart();
            ChannelFilter again(filterSettings);
            QCOMPARE(f.Step(0.5), again.Step(0.5));
        }
    }

    void checkNamesWhatIsWrong_data()
    {
        QTest::addColumn<FilterSettings>("filterSettings");
        QTest::addColumn<FilterProblem>("problem");
        FilterSettings noRate = lowPass(10);
        noRate.rateHz = 0;
        FilterSettings nanRate = bandStop(50, 1);
        nanRate.rateHz = qQNaN();
        // A mean over a number of samples doesn't depend on their rate, so a missing rate is a
        // problem for the other kinds but not for this one.
        FilterSettings averageNoRate = average(4);
        averageNoRate.rateHz = 0;
        QTest::newRow("none") << FilterSettings{} << FilterProblem::None;
        QTest::newRow("low-pass") << lowPass(10) << FilterProblem::None;
        QTest::newRow("no rate") << noRate << FilterProblem::NoRate;
        QTest::newRow("rate not a number") << nanRate << FilterProblem::NoRate;
        QTest::newRow("average needs no rate") << averageNoRate << FilterProblem::None;
        QTest::newRow("cut-off 0") << highPass(0) << FilterProblem::CutoffOutside;
        // The cut-off must lie strictly between 0 and half the rate; both ends are refused, and so
        // is a value that is not a number.
        QTest::newRow("cut-off at half the rate") << lowPass(Rate / 2) << FilterProblem::CutoffOutside;
        QTest::newRow("cut-off not a number") << lowPass(qQNaN()) << FilterProblem::CutoffOutside;
        QTest::newRow("mains 55") << bandStop(55, 1) << FilterProblem::BadMains;
        QTest::newRow("order 0") << bandStop(50, 0) << FilterProblem::BadHarmonics;
        QTest::newRow("length 0") << average(0) << FilterProblem::BadLength;
        QTest::newRow("length too long") << average(ChannelFilter::MaxLength + 1) << FilterProblem::BadLength;
    }
    void checkNamesWhatIsWrong()
    {
        QFETCH(FilterSettings, filterSettings);
        QFETCH(FilterProblem, problem);
        QCOMPARE(ChannelFilter::Check(filterSettings), problem);
        // With settings that Check refuses, the filter can still be built and used: values pass
        // through unchanged, so a wrong setting doesn't cost the signal.
        if (problem != FilterProblem::None) { // it filters nothing
            ChannelFilter f(filterSettings);
            QCOMPARE(f.Step(1.5), 1.5);
            QCOMPARE(f.Step(-0.5), -0.5);
        }
    }
};

QTEST_APPLESS_MAIN(TestChannelFilter)
#include "tst_channelfilter.moc"
