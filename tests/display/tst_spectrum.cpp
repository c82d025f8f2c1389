/*
 * Checks the spectrum code from the transform up to the background worker. Tones, noise and a
 * mixed signal with known properties go through SpectrumTransform, and the amplitudes, densities
 * and total power read from the resulting Spectrum are compared with theory or with sums over the
 * input. Further tests use a handmade spectrum, the choice of samples from a PointStore, and the
 * worker's rule of one job at a time.
 */
#include "PointStore.h"
#include "SpectrumTransform.h"
#include "SpectrumWorker.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double Rate = 411.43; // packets per second at 115200 bit/s

// bin is the number of cycles within the n samples, so a whole number centres the tone on that bin
// and a fraction puts it between two.
std::vector<float> sine(int n, double bin, double amplitude, double offset)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = float(offset + amplitude * std::sin(2 * std::numbers::pi * bin * i / n + 0.3));
    return v;
}

// For amplitude ratios, hence 20 and not 10; 0.1 dB is about 1.2 %.
double dB(double ratio) { return 20 * std::log10(ratio); }

} // namespace

class TestSpectrum : public QObject {
    Q_OBJECT
private slots:
    void toneAmplitude_data();
    void toneAmplitude();
    void whiteNoiseDensity_data();
    void whiteNoiseDensity();
    void parseval();
    void bandDensity();
    void latestRun_data();
    void latestRun();
    void workerRunsOneJobAtATime();
};

void TestSpectrum::toneAmplitude_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("bin");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("toleranceDb");
    QTest::newRow("bin-centred") << 16384 << 1000.0 << 0.0 << 0.1;
    QTest::newRow("bin-centred on 2.5 V") << 16384 << 37.0 << 2.5 << 0.1;
    QTest::newRow("bin-centred, smallest N") << 1024 << 10.0 << -1.0 << 0.1;
    // A Hann window reads a tone midway between two bins about 1.42 dB low, which is why these
    // rows allow 1.5 dB.
    QTest::newRow("half a bin off") << 16384 << 1000.5 << 0.0 << 1.5;
    QTest::newRow("half a bin off, largest N") << 1048576 << 20000.5 << 1.0 << 1.5;
    QTest::newRow("a third of a bin off") << 16384 << 300.33 << 0.5 << 1.5;
}

void TestSpectrum::toneAmplitude()
{
    QFETCH(int, n);
    QFETCH(double, bin);
    QFETCH(double, offset);
    QFETCH(double, toleranceDb);
    const double amplitude = 0.2831; // peak volts
    SpectrumTransform t(n);
    Spectrum s;
    t.Compute(sine(n, bin, amplitude, offset).data(), s);
    // A real input of n samples gives bins from 0 to half the rate, both included: 16384 samples
    // make 8193 bins.
    QCOMPARE(s.Bins(), n / 2 + 1);
    const Spectrum::Peak peak = s.HighestPeak(Rate);
    QVERIFY(std::abs(peak.bin - bin) <= 0.5);
    const double rms = amplitude / std::sqrt(2.0);
    // The bin itself, within the window's scalloping.
    const double binError = dB(peak.binVrms / rms);
    QVERIFY2(std::abs(binError) <= toleranceDb, qPrintable(QString::number(binError)));
    QCOMPARE(s.Value(peak.bin, SpectrumScale::Amplitude, Rate), peak.binVrms);
    // The tone between the bins, wherever it lies.
    QVERIFY2(std::abs(dB(peak.vrms / rms)) <= 0.02, qPrintable(QString::number(dB(peak.vrms / rms))));
    // Dividing by the bin width turns the frequency back into a fractional bin, so the estimate
    // can be held to a hundredth of a bin.
    QVERIFY2(std::abs(peak.hz / (Rate / n) - bin) < 0.01, qPrintable(QString::number(peak.hz / (Rate / n))));
    // The offset reads at bin 0 as itself.
    QVERIFY(std::abs(std::sqrt(s.binPower[0]) - std::abs(offset)) < 1e-5);
}

void TestSpectrum::whiteNoiseDensity_data()
{
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("offset");
    QTest::newRow("1 mV") << 1e-3 << 0.0;
    QTest::newRow("2 µV on 2.5 V") << 2e-6 << 2.5;
}

void TestSpectrum::whiteNoiseDensity()
{
    // White noise of standard deviation σ sampled at fs: σ·√(2/fs) one-sided.
    QFETCH(double, sigma);
    QFETCH(double, offset);
    const int n = 65536;
    std::mt19937_64 rng(5);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<float> v(n);
    for (float &y : v)
        y = float(offset + noise(rng));
    // The float samples themselves: what was put in, rounding included.
    double m2 = 0, mean = 0;
    for (float y : v)
        mean += y / double(n);
    for (float y : v)
        m2 += (y - mean) * (y - mean);
    // Uses the deviation measured on the samples, not sigma, so the luck of the draw and float
    // rounding do not count as errors. For 1 mV this is about 1e-3 * 0.0697 = 7e-5 V/√Hz.
    const double want = std::sqrt(m2 / n) * std::sqrt(2 / Rate);
    SpectrumTransform t(n);
    Spectrum s;
    t.Compute(v.data(), s);
    // The band starts at the first bin above the offset; otherwise the 2.5 V row would swamp its 2
    // µV of noise.
    const double got = s.BandDensity(Spectrum::FirstAcBin * Rate / n, Rate / 2, Rate);
    QVERIFY2(std::abs(got / want - 1) < 0.05, qPrintable(QString("%1 vs %2").arg(got).arg(want)));
    QCOMPARE(s.Value(100, SpectrumScale::NoiseDensity, Rate),
             std::sqrt(s.binPower[100] / (Spectrum::Enbw * Rate / n)));
}

void TestSpectrum::parseval()
{
    // The bins' power over the window's noise bandwidth is the windowed mean
    // square of the input, offset included.
    const int n = 4096;
    QRandomGenerator rng(9);
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = float(1.7 + 0.3 * std::sin(i * 0.05) + 0.01 * (rng.generateDouble() - 0.5));
    long double xw2 = 0, w2 = 0;
    for (int i = 0; i < n; ++i) {
        // The periodic Hann window, divided by n and not n - 1. It has to match the transform's
        // own window for the sums to agree.
        const long double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi_v<long double> * i / n);
        xw2 += (v[i] * w) * (v[i] * w);
        w2 += w * w;
    }
    SpectrumTransform t(n);
    Spectrum s;
    t.Compute(v.data(), s);
    double sum = 0;
    for (float p : s.binPower)
        sum += p;
    QVERIFY(std::abs(sum / Spectrum::Enbw / double(xw2 / w2) - 1) < 1e-5);
}

void TestSpectrum::bandDensity()
{
    // Filled by hand, without a transform. Bins 2 to 4 hold 1 + 4 + 1 = 6, a mean power of 2,
    // which is then divided by the noise bandwidth of 1.5 bins of 1 Hz.
    Spectrum s;
    s.points = 8;
    s.binPower = {9, 9, 1, 4, 1}; // bins of 1 Hz at rate 8
    // rms average of bins 2..4: √(2 / 1.5) V/√Hz
    QCOMPARE(s.BandDensity(1.5, 4.2, 8), std::sqrt(2.0 / 1.5));
    QCOMPARE(s.BandDensity(4.2, 1.5, 8), std::sqrt(2.0 / 1.5)); // dragged right to left
    QVERIFY(std::isnan(s.BandDensity(2.2, 2.8, 8)));           // no bin inside
    QCOMPARE(s.HighestPeak(8).bin, 3);                          // bins 0 and 1 are the offset
}

void TestSpectrum::latestRun_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("used");
    QTest::newRow("fewer than the least") << 1023 << 16384 << 0;
    QTest::newRow("the least") << 1024 << 16384 << 1024;
    QTest::newRow("largest power of two held") << 5000 << 16384 << 4096;
    QTest::newRow("more than asked") << 40000 << 16384 << 16384;
}

void TestSpectrum::latestRun()
{
    QFETCH(int, held);
    QFETCH(int, requested);
    QFETCH(int, used);
    PointStore s;
    // An older run, a null, then the run that counts.
    for (int i = 0; i < 3000; ++i)
        s.Append(i, -1);
    // Flags the point at x 2999. x goes on rising by 1 after it, so the null alone separates the
    // runs, and a -1 in the result would show that the older one leaked in.
    s.MarkLastNull();
    for (int i = 0; i < held; ++i)
        s.Append(3000 + i, float(i));
    const std::vector<float> run = SpectrumJob::LatestRun(s, requested);
    QCOMPARE(int(run.size()), used);
    // The newest samples are the ones kept: with 5000 held and 4096 used, the run starts at value
    // 904.
    for (int i = 0; i < used; ++i)
        QCOMPARE(run[i], float(held - used + i));
}

void TestSpectrum::workerRunsOneJobAtATime()
{
    SpectrumWorker worker;
    QSignalSpy finished(&worker, &SpectrumWorker::Finished);
    auto job = std::make_shared<SpectrumJob>();
    job->generation = 7;
    job->requested = 1024;
    // The second channel has no samples; it must still get its place in the result, with 0 points.
    job->channels = {sine(1024, 64, 1, 0), {}};
    QVERIFY(worker.Submit(job));
    QVERIFY(worker.Busy());
    QVERIFY(!worker.Submit(job)); // one in flight at most
    QVERIFY(finished.wait(5000));
    QVERIFY(!worker.Busy());
    const auto result = finished.at(0).at(0).value<std::shared_ptr<const SpectrumResult>>();
    QCOMPARE(result->generation, quint64(7));
    QCOMPARE(result->channels.size(), std::size_t(2));
    // At a rate of 1024 with 1024 samples, each bin is 1 Hz wide and the tone sits on bin 64.
    QCOMPARE(result->channels[0].HighestPeak(1024).bin, 64);
    QCOMPARE(result->channels[1].points, 0);
    // Once the result has been delivered the worker takes a job again. The test returns right
    // after this, so the worker may be destroyed with that job still running.
    QVERIFY(worker.Submit(job));
}

QTEST_GUILESS_MAIN(TestSpectrum)
#include "tst_spectrum.moc"
