// Filters through the chart's Properties editor: its Filters page, the rate
// the cut-offs are designed for, the rebuild with the chart's progress bar.
#include "Error.h"
#include "FilterPage.h"
#include "LegendTitle.h"
#include "LinkFigures.h"
#include "PlotEditor.h"
#include "TiPlot.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

constexpr double Rate = 411.43;

// Channel k gets a slow sine with a 50 Hz tone on it.
void feedTone(TiPlot &plot, int k, qsizetype n)
{
    PlotChannel &c = plot.Channel(k);
    for (qsizetype i = c.Count(); i < n; ++i)
        c.Append(double(i), double(float(0.2 * std::sin(double(i) * 0.002)
                                          + 0.1 * std::sin(2 * std::numbers::pi * 50 * double(i) / Rate))));
}

// The largest step from one shown point to the next over [from, to): the
// tone makes big ones, the slow sine alone tiny ones.
double roughness(const PointStore &p, qsizetype from, qsizetype to)
{
    double r = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        r = std::max(r, std::fabs(p.Point(i).y - p.Point(i - 1).y));
    return r;
}

// The Properties editor as the chart opens it, with its Filters page.
struct Editor {
    PlotEditor editor;
    FilterPage *page;
    explicit Editor(TiPlot &plot) : editor(plot.Settings()), page(new FilterPage(plot.PacketRate()))
    {
        editor.AddPage(page, "Filters");
    }
    QComboBox *kind(int row) { return static_cast<QComboBox *>(page->Control(row, FilterPage::Kind)); }
    QDoubleSpinBox *cutoff(int row) { return static_cast<QDoubleSpinBox *>(page->Control(row, FilterPage::Cutoff)); }
    QComboBox *mains(int row) { return static_cast<QComboBox *>(page->Control(row, FilterPage::Mains)); }
    QSpinBox *length(int row) { return static_cast<QSpinBox *>(page->Control(row, FilterPage::Points)); }
    QDoubleSpinBox *rate(int row) { return static_cast<QDoubleSpinBox *>(page->Control(row, FilterPage::Rate)); }
    void choose(int row, FilterKind k) { kind(row)->setCurrentIndex(kind(row)->findData(int(k))); }
};

} // namespace

class TestFilterPage : public QObject {
    Q_OBJECT
private slots:
    void bandStopFromTheEditorRemovesTheTone()
    {
        TiPlot plot;
        plot.SetLinkFigures([] {
            LinkFigures f;
            f.sampleRate = Rate;
            return f;
        });
        feedTone(plot, 2, 5000);
        Editor e(plot);
        QCOMPARE(e.page->RowCount(), 8);
        e.choose(2, FilterKind::BandStop);
        QCOMPARE(e.rate(2)->value(), 411.43);
        QVERIFY(e.mains(2)->isEnabled());
        QVERIFY(!e.cutoff(2)->isEnabled());
        QCOMPARE(e.page->Problem(), QString());
        const PlotSettings s = e.editor.Settings();
        QCOMPARE(s.channels[2].filter, (FilterSettings{FilterKind::BandStop, 0, 50, 1, 1, 411.43}));
        QCOMPARE(s.channels[1].filter, FilterSettings{});
        plot.ApplySettings(s);

        const PlotChannel &c = plot.Channel(2);
        QVERIFY(c.ShowsFiltered());
        QCOMPARE(LegendTitle(c), QString("Channel 3 · BS 50 Hz"));
        QCOMPARE(LegendTitle(plot.Channel(1)), QString("Channel 2"));
        feedTone(plot, 2, 6000);
        QVERIFY(roughness(c.Points(), 5000, 6000) > 0.05);
        QVERIFY(roughness(c.ShownPoints(), 5000, 6000) < 0.005);
        // The editor reads the filter back, unchanged while its row is left alone.
        plot.SetLinkFigures([] {
            LinkFigures f;
            f.sampleRate = 400;
            return f;
        });
        Editor again(plot);
        QCOMPARE(again.editor.Settings().channels[2].filter, s.channels[2].filter);
        QCOMPARE(again.rate(2)->value(), 411.43);
    }

    void rowsFollowTheChannelTable()
    {
        TiPlot plot;
        Editor e(plot);
        e.choose(3, FilterKind::MovingAverage);
        e.length(3)->setValue(7);
        e.editor.ChannelTable()->setCurrentCell(1, 0);
        e.editor.RemoveSelectedChannel(); // "Channel 2" goes
        e.editor.AddChannel();
        QCOMPARE(e.page->RowCount(), 8);
        QCOMPARE(e.page->Table()->verticalHeaderItem(2)->text(), QString("Channel 4"));
        e.editor.ChannelTable()->item(2, 0)->setText("Four");
        QCOMPARE(e.page->Table()->verticalHeaderItem(2)->text(), QString("Four"));
        const PlotSettings s = e.editor.Settings();
        QCOMPARE(s.channels[2].filter.kind, FilterKind::MovingAverage);
        QCOMPARE(s.channels[2].filter.length, 7);
        QCOMPARE(s.channels[7].filter, FilterSettings{}); // the new one
    }

    void aRecordingsTimesGiveTheRate()
    {
        // A review of a recording with time_s: no link, but kept times.
        struct Times : XTimeline {
            std::optional<double> SecondsAt(quint64 x) const override { return double(x) / 400; }
        };
        TiPlot plot;
        plot.Model().Channels().SetTimeline(std::make_shared<Times>());
        for (int x = 0; x < 1000; ++x)
            plot.Channel(0).Append(x, 0.5);
        QCOMPARE(plot.PacketRate(), 400.0);
    }

    void withoutAMeasuredRateTheRowAsksForIt()
    {
        TiPlot plot; // no link: a closed port, or a recording without times
        QCOMPARE(plot.PacketRate(), 0.0);
        Editor e(plot);
        e.choose(0, FilterKind::LowPass);
        e.cutoff(0)->setValue(12);
        e.choose(4, FilterKind::MovingAverage);
        e.length(4)->setValue(5);
        QCOMPARE(e.rate(0)->text(), QString("enter the rate"));
        // OK is refused, the editor stays with the user's entries.
        e.editor.accept();
        QCOMPARE(e.editor.result(), int(QDialog::Rejected));
        QCOMPARE(e.editor.Problem(), QString("Channel 1: enter the packet rate for its filter"));
        try {
            plot.ApplySettings(e.editor.Settings()); // as a setup would: refused whole
            QFAIL("applied without a rate");
        } catch (const VarnelError &err) {
            QCOMPARE(err.Message(), QString("Channel 1: enter the packet rate for its filter"));
        }
        QCOMPARE(plot.Channel(4).Filter(), FilterSettings{}); // nothing was applied
        e.rate(0)->setValue(100);
        e.editor.accept();
        QCOMPARE(e.editor.result(), int(QDialog::Accepted));
        plot.ApplySettings(e.editor.Settings());
        QCOMPARE(plot.Channel(0).Filter(), (FilterSettings{FilterKind::LowPass, 12, 50, 1, 1, 100}));
        QCOMPARE(plot.Channel(4).Filter().length, 5);

        e.cutoff(0)->setValue(50); // half the rate
        QVERIFY(e.page->Problem().startsWith("Channel 1: the filter's cut-off must lie above 0 Hz"));
    }

    void aLongChannelRebuildsWithTheProgressBar()
    {
        TiPlot plot;
        plot.resize(800, 500);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        feedTone(plot, 0, FilteredSeries::WorkerPoints * 8);
        PlotSettings s = plot.Settings();
        s.channels[0].filter = {FilterKind::LowPass, 20, 50, 1, 1, Rate};
        plot.ApplySettings(s);
        QVERIFY(plot.Channel(0).FilterRebuild() >= 0);
        QVERIFY(plot.Progress() && plot.Progress()->isVisible());
        QVERIFY(plot.Progress()->format().startsWith("Filtering Channel 1"));
        feedTone(plot, 0, FilteredSeries::WorkerPoints * 8 + 2000); // points go on arriving
        QTRY_VERIFY(plot.Channel(0).ShowsFiltered());
        QVERIFY(!plot.Progress()->isVisible());
        QCOMPARE(plot.Channel(0).ShownPoints().Count(), plot.Channel(0).Count());
    }
};

QTEST_MAIN(TestFilterPage)
#include "tst_filterpage.moc"
