/*
 * Builds the chart widget: a toolbar over a canvas, both working on one PlotModel, plus tool
 * windows made when first asked for. View changes go to the model, and the canvas is then asked to
 * repaint. The twelve basic buttons are made in the constructor; owners add more through AddTool,
 * which sorts them by group. A switch such as the time axis or the trigger has one setter for both
 * the button and code; it sets the button's check just when it differs, which ends the loop
 * between setter and toggled signal. Tool tips double as keys for finding actions.
 */
#include "TiPlot.h"
#include "ViewSeconds.h"

#include "ChartTrigger.h"
#include "CursorsWindow.h"
#include "DialogFolders.h"
#include "Error.h"
#include "FilterPage.h"
#include "FramePacer.h"
#include "PlotCanvas.h"
#include "PlotEditor.h"
#include "PlotPicture.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"
#include "TriggerWindow.h"
#include "WindowPlacement.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

static void initPlotIcons()
{
    Q_INIT_RESOURCE(plot_icons);
}

namespace {

// Gives the planned hints of a group, which AddTool matches against the tool tips. The lists stand
// in the order of the ToolGroup values, as the group's number is the index; a new group needs its
// own list here.
const QStringList &toolOrder(TiPlot::ToolGroup group)
{
    // The toolbar's plan, group by group: the places of the entries the
    // chart's owners add, so that each lands where it belongs whichever owner
    // adds it first. A hint of a feature not built yet takes no room.
    static const QStringList order[] = {
        {QStringLiteral("Record to File"), QStringLiteral("Publish")},
        {QStringLiteral("Open Recording"), QStringLiteral("Export Data"), QStringLiteral("Save Setup"),
         QStringLiteral("Open Setup")},
        {QStringLiteral("Statistics"), QStringLiteral("Spectrum"), QStringLiteral("Time Axis"),
         QStringLiteral("Open in Window")},
        {QStringLiteral("Cursors A/B"), QStringLiteral("Trigger")},
    };
    return order[int(group)];
}

} // namespace

TiPlot::TiPlot(QWidget *parent) : TiPlot(PlotChannels::Designed(), ChannelEditing::Channels, parent) {}

TiPlot::TiPlot(std::shared_ptr<PlotChannels> channels, ChannelEditing editing, QWidget *parent)
    : TiPlot(std::move(channels), nullptr, editing, parent)
{
}

// The aliasing constructor with an empty owner gives a shared pointer that counts nothing and
// deletes nothing, so the caller's channels have to outlive this chart.
TiPlot::TiPlot(PlotChannels &channels, ChannelEditing editing, QWidget *parent)
    : TiPlot(std::shared_ptr<PlotChannels>(std::shared_ptr<void>(), &channels), nullptr, editing, parent)
{
}

TiPlot::TiPlot(const PlotModel &shown, ChannelEditing editing, QWidget *parent)
    : TiPlot(shown.SharedChannels(), shown.SharedLooks(), editing, parent)
{
}

TiPlot::TiPlot(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks,
               ChannelEditing editing, QWidget *parent)
    : QWidget(parent), m_model(std::move(channels), std::move(looks)), m_editing(editing)
{
    initPlotIcons();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    m_toolbar = new QToolBar(QStringLiteral("Toolbar 1"), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar 1"));
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setAutoFillBackground(true);
    // Child widgets inherit the palette, so without this the toolbar would be black like the
    // chart.
    m_toolbar->setPalette(QApplication::palette());
    m_canvas = new PlotCanvas(m_model, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_canvas, 1);

    const auto button = [this](const char *icon, const char *hint, std::function<void()> handler,
                               bool checkable = false) {
        QAction *a = makeAction(QString::fromLatin1(icon), QString::fromLatin1(hint), std::move(handler), checkable);
        m_toolbar->addAction(a);
        return a;
    };
    button("resume", "Resume All (Tracking)", [this] { ResumeAll(); });
    button("pause", "Pause All (Tracking)", [this] { PauseAll(); });
    QAction *scroll = button("scroll", "Scroll (Axes)", {}, true);
    QAction *zoom = button("zoomaxes", "Zoom (Axes)", {}, true);
    button("zoomout", "Zoom Out All Axes", [this] { ZoomAll(2); });
    button("zoomin", "Zoom In All Axes", [this] { ZoomAll(0.5); });
    QAction *box = button("zoombox", "Zoom Box", {}, true);
    QAction *cursor = button("cursor", "Cursor", {}, true);
    button("properties", "Properties", [this] { EditProperties(); });
    button("copy", "Copy to Clipboard", [this] { CopyToClipboard(); });
    button("save", "Save to File", [this] { SaveToFile(); });
    button("print", "Print", [this] { Print(); });

    // The entries after the twelve: [buttons] | Files | View [toggles]. The
    // separators and drop-downs show once something is in them.
    m_afterTwelve = m_toolbar->addSeparator();
    m_beforeFiles = m_toolbar->addSeparator();
    for (ToolGroup g : {ToolGroup::Files, ToolGroup::View}) {
        if (g == ToolGroup::View)
            m_beforeView = m_toolbar->addSeparator();
        Group &group = m_groups[int(g)];
        const QString name = g == ToolGroup::Files ? QStringLiteral("Files") : QStringLiteral("View");
        group.menu = new QMenu(name, this);
        group.button = new QToolButton(m_toolbar);
        group.button->setObjectName(name);
        group.button->setText(name);
        group.button->setToolTip(name);
        group.button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group.button->setPopupMode(QToolButton::InstantPopup);
        group.button->setMenu(group.menu);
        // In a toolbar a widget is shown and hidden through the action addWidget returns, so
        // updateGroups works on place and not on the button.
        group.place = m_toolbar->addWidget(group.button);
        group.place->setText(name);
        group.place->setToolTip(name);
    }
    updateGroups();

    // The three mouse modes exclude each other; none at all is allowed.
    auto *modes = new QActionGroup(this);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : {scroll, zoom, box})
        modes->addAction(a);
    // Switching modes toggles two actions, the one left and the one chosen. Reading all three
    // states instead of the signal's argument gives the right mode at the last signal, whichever
    // comes first.
    auto setMode = [this, scroll, zoom, box] {
        m_canvas->SetMode(scroll->isChecked() ? PlotCanvas::Mode::Scroll
                              : zoom->isChecked() ? PlotCanvas::Mode::Zoom
                              : box->isChecked()  ? PlotCanvas::Mode::ZoomBox
                                                  : PlotCanvas::Mode::None);
    };
    for (QAction *a : {scroll, zoom, box})
        connect(a, &QAction::toggled, this, setMode);
    connect(cursor, &QAction::toggled, this, [this](bool on) { SetCursorShown(on); });
    connect(m_canvas, &PlotCanvas::DataAreaDoubleClicked, this, &TiPlot::DataAreaDoubleClicked);

    m_model.SetRepaintRequest([this] { m_canvas->RequestDataFrame(); });
    m_triggerDriver = new ChartTrigger(m_model, m_canvas, this);
    connect(m_triggerDriver, &ChartTrigger::LevelDragged, this, [this](double level) {
        TriggerSettings t = m_trigger;
        t.level = level;
        SetTrigger(t);
    });
}

TiPlot::~TiPlot() = default;

bool TiPlot::event(QEvent *event)
{
    // Whatever window the chart is shown in paces its frames.
    if (event->type() == QEvent::Show)
        FramePacer::Ensure(this);
    return QWidget::event(event);
}

// Makes an action owned by the chart. A triggered handler runs on clicks but not on setChecked, so
// switches that code can also set come without a handler and are connected to toggled by the
// caller.
QAction *TiPlot::makeAction(const QString &icon, const QString &hint, std::function<void()> handler,
                            bool checkable)
{
    auto *a = new QAction(QIcon(QStringLiteral(":/plot/icons/%1.svg").arg(icon)), hint, this);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setCheckable(checkable);
    if (handler)
        connect(a, &QAction::triggered, this, [this, h = std::move(handler)] {
            // A guard is given the handler in place of the direct call, and the catch below does
            // not cover it.
            if (m_guard) {
                m_guard(h);
                return;
            }
            // Qt does not support exceptions thrown from a slot through its event loop, so a
            // VarnelError ends here as a message; other exceptions pass on.
            try {
                h();
            } catch (const VarnelError &e) {
                QMessageBox::critical(this, QApplication::applicationName(), e.Message());
            }
        });
    return a;
}

QAction *TiPlot::AddTool(ToolGroup group, const QString &icon, const QString &hint, std::function<void()> handler,
                         bool checkable)
{
    QAction *a = makeAction(icon, hint, std::move(handler), checkable);
    Group &g = m_groups[int(group)];
    const QStringList &order = toolOrder(group);
    const auto rank = [&order](const QAction *entry) {
        const qsizetype at = order.indexOf(entry->toolTip());
        return at < 0 ? order.size() : at;
    };
    qsizetype at = 0;
    // The <= puts an entry behind those of equal rank, so unplanned ones, which rank last, keep
    // the order of adding. With Spectrum (rank 1) present, Statistics (rank 0) stops at 0 and
    // lands before it, while Time Axis (rank 2) goes to the end.
    while (at < g.entries.size() && rank(g.entries[at]) <= rank(a))
        ++at;
    QAction *before = at < g.entries.size() ? g.entries[at] : nullptr;
    g.entries.insert(at, a);
    // A null before appends to the menu. On the toolbar the end of Buttons is marked by
    // m_beforeFiles, while Toggles, the last group, goes to the toolbar's own end.
    if (g.menu)
        g.menu->insertAction(before, a);
    else
        m_toolbar->insertAction(before ? before : group == ToolGroup::Buttons ? m_beforeFiles : nullptr, a);
    // The chart's widget holds it too, so its shortcut works in the whole
    // window, also while it sits in a closed drop-down.
    addAction(a);
    updateGroups();
    return a;
}

// Shows the drop-downs that have entries and the separators they need. With just View filled, the
// first separator and the View drop-down show, and the other two separators stay hidden.
void TiPlot::updateGroups()
{
    const auto has = [this](ToolGroup g) { return !m_groups[int(g)].entries.isEmpty(); };
    const bool files = has(ToolGroup::Files), view = has(ToolGroup::View);
    m_groups[int(ToolGroup::Files)].place->setVisible(files);
    m_groups[int(ToolGroup::View)].place->setVisible(view);
    m_afterTwelve->setVisible(has(ToolGroup::Buttons) || files || view || has(ToolGroup::Toggles));
    m_beforeFiles->setVisible(has(ToolGroup::Buttons) && (files || view));
    m_beforeView->setVisible(files && view);
}

// Finds an action by its hint. The chart's own list has what AddTool added, also inside
// drop-downs; the twelve are just on the toolbar, hence the second search. Null when no such tool
// was added, which callers have to test since the tools are optional.
QAction *TiPlot::Button(const QString &hint) const
{
    for (QAction *a : actions())
        if (a->toolTip() == hint)
            return a;
    for (QAction *a : m_toolbar->actions())
        if (a->toolTip() == hint)
            return a;
    return nullptr;
}

void TiPlot::ResumeAll()
{
    if (m_trigger.on) {
        m_triggerDriver->Resume();
        return;
    }
    m_model.ResumeAll();
    m_canvas->update();
}

void TiPlot::PauseAll()
{
    m_model.PauseAll();
    m_canvas->update();
}

void TiPlot::ZoomAll(double factor)
{
    m_model.XAxis().Zoom(factor);
    m_model.YAxis().Zoom(factor);
    m_canvas->update();
}

void TiPlot::SetCursorShown(bool shown)
{
    // Showing the cursor holds the view still; hiding it leaves tracking
    // paused until the user resumes.
    if (shown)
        m_model.PauseAll();
    m_canvas->SetCursorVisible(shown);
    if (QAction *a = Button(QStringLiteral("Cursor")); a && a->isChecked() != shown)
        a->setChecked(shown);
}

void TiPlot::EditProperties()
{
    PlotEditor editor(Settings(), this);
    if (m_editing == ChannelEditing::Channels) {
        editor.AddPage(new FilterPage(PacketRate()), QStringLiteral("Filters"));
        editor.resize(std::max(editor.width(), 800), editor.height()); // the filter rows without scrolling
    }
    if (editor.exec() == QDialog::Accepted)
        ApplySettings(editor.Settings());
}

PlotSettings TiPlot::Settings() const
{
    return PlotSettings::From(m_model, m_editing == ChannelEditing::Channels);
}

void TiPlot::ApplySettings(const PlotSettings &settings)
{
    settings.Apply(m_model);
    if (QAction *a = Button(QStringLiteral("Time Axis")); a && a->isChecked() != m_model.TimeAxis())
        a->setChecked(m_model.TimeAxis());
    m_canvas->update();
    watchFilters();
}

double TiPlot::PacketRate() const
{
    // A rate of 0 or less counts as not measured and falls through to the kept times.
    if (m_linkFigures)
        if (const double r = m_linkFigures().sampleRate; r > 0)
            return r;
    // Else the rate the channels' kept times show (a recording's time_s).
    return ViewSeconds(m_model.Channels()).Rate();
}

// Follows filter rebuilds that run on after ApplySettings. The first call comes from there; while
// a channel is still rebuilding, the timer repeats it every 50 ms, and it stops the timer once
// none is.
void TiPlot::watchFilters()
{
    if (!m_filterWatch) {
        m_filterWatch = new QTimer(this);
        m_filterWatch->setInterval(50);
        connect(m_filterWatch, &QTimer::timeout, this, &TiPlot::watchFilters);
    }
    PlotChannels &channels = m_model.Channels();
    int running = 0, permille = 0;
    QString title;
    for (int k = 0; k < channels.Count(); ++k) {
        PlotChannel &c = channels.Channel(k);
        if (c.FilterRebuild() < 0)
            continue;
        // A rebuild that has just finished changes the drawn points, so repaint and leave it out
        // of the progress.
        if (c.PollFilter()) {
            m_canvas->update();
            continue;
        }
        ++running;
        permille += c.FilterRebuild();
        title = c.Title();
    }
    if (running == 0) {
        m_filterWatch->stop();
        // The bar is shared with other users of ShowProgress, so it is hidden just when its text
        // shows that it was set here; the texts below have to keep starting with "Filtering".
        if (m_progress && m_progress->isVisible() && m_progress->format().startsWith(QLatin1String("Filtering")))
            HideProgress();
        return;
    }
    // The mean over the running channels, from thousandths to percent: 300 and 500 give 800 / 2 /
    // 10 = 40. running is not 0 here, as the branch above returned.
    ShowProgress(running == 1 ? QStringLiteral("Filtering %1").arg(title)
                              : QStringLiteral("Filtering %1 channels").arg(running),
                 permille / running / 10);
    if (!m_filterWatch->isActive())
        m_filterWatch->start();
}

void TiPlot::SetTrigger(const TriggerSettings &trigger)
{
    // Equal settings end here, which also stops the round trip through the button.
    if (trigger == m_trigger)
        return;
    // Apply returns the settings to keep, which need not be those asked for, so the button follows
    // m_trigger. It is stored before setChecked, as the toggled handler builds its settings from
    // it.
    m_trigger = m_triggerDriver->Apply(trigger);
    if (QAction *a = Button(QStringLiteral("Trigger")); a && a->isChecked() != m_trigger.on)
        a->setChecked(m_trigger.on);
    emit TriggerChanged();
}

void TiPlot::AddTriggerButton()
{
    QAction *a = AddTool(ToolGroup::Toggles, QStringLiteral("trigger"), QStringLiteral("Trigger"), {}, true);
    connect(a, &QAction::toggled, this, [this](bool on) {
        TriggerSettings t = m_trigger;
        // Armed untouched, the level starts in the middle of what the source
        // showed lately, so the first try catches its edges.
        if (on && t == TriggerSettings{} && t.source < m_model.ChannelCount()) {
            const PlotChannel &c = m_model.Channel(t.source);
            const PointStore &points = c.ShownPoints();
            // The last 1,000 points at most: of 2,500 the range is 1,500 to 2,500, of 400 it is 0
            // to 400.
            const YRange r = points.Range(std::max<qsizetype>(0, points.Count() - 1000), points.Count());
            // An empty range leaves the default level. Otherwise the middle of the volts is
            // converted to the channel's unit, which the level is in: 1 V and 4 V give 2.5 V.
            if (!r.Empty())
                t.level = c.Unit().FromVolts((r.lo + r.hi) / 2);
        }
        // Set after the comparison with the defaults, which would fail with on already true.
        t.on = on;
        SetTrigger(t);
        if (on)
            ShowTriggerWindow();
    });
}

void TiPlot::CopyToClipboard()
{
    QGuiApplication::clipboard()->setMimeData(PlotPicture::ClipboardData(m_model, m_canvas->size()));
}

void TiPlot::SaveToFile()
{
    QString filter;
    QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save to File"), DialogFolders::ThisRun().Start(DialogFolders::Kind::Picture),
        QStringLiteral("PNG picture (*.png);;JPEG picture (*.jpg *.jpeg);;Bitmap (*.bmp);;SVG picture (*.svg)"),
        &filter);
    if (name.isEmpty())
        return;
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Picture, name);
    if (QFileInfo(name).suffix().isEmpty()) {
        // The first pattern of the chosen filter, such as ".png" from "(*.png)".
        const qsizetype star = filter.indexOf(QLatin1String("*."));
        // Stops at the space or the bracket: from "(*.jpg *.jpeg)" it takes ".jpg". A name that
        // already has a suffix keeps it, whatever the filter.
        qsizetype end = star;
        while (end < filter.size() && filter[end] != QLatin1Char(' ') && filter[end] != QLatin1Char(')'))
            ++end;
        name += filter.mid(star + 1, end - star - 1);
    }
    SaveToFile(name);
}

void TiPlot::SaveToFile(const QString &fileName)
{
    PlotPicture::Save(m_model, fileName, m_canvas->size());
}

void TiPlot::Print()
{
    // At the screen's resolution the labels keep their size against the
    // plot; the page is still drawn as vectors.
    QPrinter printer(QPrinter::ScreenResolution);
    // Set ahead of the dialog, which works on this printer, so the user starts from landscape and
    // can still change it.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    PlotPicture::Paint(m_model, m_canvas->size(), printer);
}

void TiPlot::SetLinkFigures(std::function<LinkFigures()> figures)
{
    // Kept as well as passed on, since the windows are made on first use and then take it from
    // here; PacketRate reads it too.
    m_linkFigures = std::move(figures);
    if (m_statistics)
        m_statistics->SetLinkFigures(m_linkFigures);
    if (m_spectrum)
        m_spectrum->SetLinkFigures(m_linkFigures);
}

void TiPlot::SetChannelBoxes(ChannelBoxState set)
{
    m_channelBoxes = std::move(set);
    if (m_spectrum)
        m_spectrum->SetChannelBoxes(m_channelBoxes);
}

namespace {

void showTool(QWidget *tool)
{
    tool->show();
    tool->raise();
    tool->activateWindow();
}

} // namespace

void TiPlot::AddMeasureButtons()
{
    AddTool(ToolGroup::View, QStringLiteral("statistics"), QStringLiteral("Statistics"), [this] { ShowStatistics(); });
    AddTool(ToolGroup::View, QStringLiteral("spectrum"), QStringLiteral("Spectrum"), [this] { ShowSpectrum(); });
    QAction *time = AddTool(ToolGroup::View, QStringLiteral("timeaxis"), QStringLiteral("Time Axis"), {}, true);
    // Set before connecting, so taking over the model's state does not call SetTimeAxis.
    time->setChecked(m_model.TimeAxis());
    connect(time, &QAction::toggled, this, [this](bool on) { SetTimeAxis(on); });
    QAction *cursors = AddTool(ToolGroup::Toggles, QStringLiteral("cursors"), QStringLiteral("Cursors A/B"), {}, true);
    connect(cursors, &QAction::toggled, this, [this](bool on) { SetCursorsShown(on); });
}

void TiPlot::SetTimeAxis(bool on)
{
    m_model.SetTimeAxis(on);
    if (QAction *a = Button(QStringLiteral("Time Axis")); a && a->isChecked() != m_model.TimeAxis())
        a->setChecked(m_model.TimeAxis());
    m_canvas->update();
}

void TiPlot::SetCursorsShown(bool shown)
{
    // At thirds of the view's data, on either axis.
    const PlotAxis &x = m_model.XAxis();
    const double lo = m_model.PlottedX(x.Min()), hi = m_model.PlottedX(x.Max());
    m_canvas->Cursors().SetShown(shown, lo, hi - lo);
    if (QAction *a = Button(QStringLiteral("Cursors A/B")); a && a->isChecked() != shown)
        a->setChecked(shown);
    if (shown)
        ShowCursors();
    else if (m_cursors)
        m_cursors->hide();
}

// Made at the first call and a child of the chart, which deletes it. It is placed then and not at
// later calls, so a window the user has moved stays put.
CursorsWindow *TiPlot::ShowCursors()
{
    if (!m_cursors) {
        m_cursors = new CursorsWindow(m_model, m_canvas->Cursors(), this);
        WindowPlacement::PlaceBeside(m_cursors, this, 16);
    }
    showTool(m_cursors);
    return m_cursors;
}

StatisticsWindow *TiPlot::ShowStatistics()
{
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(m_model, this);
        m_statistics->SetLinkFigures(m_linkFigures);
        // The window keeps this pointer and reads the pair at each refresh, so moved cursors need
        // no further call.
        m_statistics->SetCursors(&m_canvas->Cursors());
        WindowPlacement::PlaceBeside(m_statistics, this, 0);
    }
    showTool(m_statistics);
    return m_statistics;
}

SpectrumWindow *TiPlot::ShowSpectrum()
{
    if (!m_spectrum) {
        m_spectrum = new SpectrumWindow(m_model, this);
        m_spectrum->SetLinkFigures(m_linkFigures);
        // Has to come before the first show, when the window ticks the first channel listed and
        // needs the boxes to know which are.
        m_spectrum->SetChannelBoxes(m_channelBoxes);
        WindowPlacement::PlaceBeside(m_spectrum, this, 8);
    }
    showTool(m_spectrum);
    return m_spectrum;
}

TriggerWindow *TiPlot::ShowTriggerWindow()
{
    if (!m_triggerWindow) {
        m_triggerWindow = new TriggerWindow(this);
        WindowPlacement::PlaceBeside(m_triggerWindow, this, 16);
    }
    showTool(m_triggerWindow);
    return m_triggerWindow;
}

void TiPlot::ShowProgress(const QString &text, int percent)
{
    if (!m_progress) {
        m_progress = new QProgressBar(m_canvas);
        m_progress->setObjectName(QStringLiteral("TransferProgress"));
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(true);
    }
    // QProgressBar replaces %p by the percentage. The text stays at the start of the format, where
    // watchFilters looks for its own.
    m_progress->setFormat(text + QStringLiteral(" %p%"));
    m_progress->setValue(percent);
    // Centred at the top, clear of the axes' labels, as the chart is resized.
    const QSize size(std::min(260, m_canvas->width() - 16), m_progress->sizeHint().height());
    // A canvas 800 wide gives a bar of 260 at x 270; one 200 wide gives 184 at x 8, so 8 are left
    // on each side.
    m_progress->setGeometry((m_canvas->width() - size.width()) / 2, 12, size.width(), size.height());
    m_progress->show();
    m_progress->raise();
}

void TiPlot::HideProgress()
{
    if (m_progress)
        m_progress->hide();
}
