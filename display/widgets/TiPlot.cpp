#include "TiPlot.h"

#include "Error.h"
#include "FramePacer.h"
#include "PlotCanvas.h"
#include "PlotEditor.h"
#include "PlotPicture.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QProgressBar>
#include <QVBoxLayout>

static void initPlotIcons()
{
    Q_INIT_RESOURCE(plot_icons);
}

TiPlot::TiPlot(QWidget *parent) : TiPlot(PlotChannels::Designed(), ChannelEditing::Channels, parent) {}

TiPlot::TiPlot(std::shared_ptr<PlotChannels> channels, ChannelEditing editing, QWidget *parent)
    : TiPlot(std::move(channels), nullptr, editing, parent)
{
}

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
    m_toolbar->setPalette(QApplication::palette());
    m_canvas = new PlotCanvas(m_model, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_canvas, 1);

    AddButton(QStringLiteral("resume"), QStringLiteral("Resume All (Tracking)"), [this] { ResumeAll(); });
    AddButton(QStringLiteral("pause"), QStringLiteral("Pause All (Tracking)"), [this] { PauseAll(); });
    QAction *scroll = AddButton(QStringLiteral("scroll"), QStringLiteral("Scroll (Axes)"), {}, true);
    QAction *zoom = AddButton(QStringLiteral("zoomaxes"), QStringLiteral("Zoom (Axes)"), {}, true);
    AddButton(QStringLiteral("zoomout"), QStringLiteral("Zoom Out All Axes"), [this] { ZoomAll(2); });
    AddButton(QStringLiteral("zoomin"), QStringLiteral("Zoom In All Axes"), [this] { ZoomAll(0.5); });
    QAction *box = AddButton(QStringLiteral("zoombox"), QStringLiteral("Zoom Box"), {}, true);
    QAction *cursor = AddButton(QStringLiteral("cursor"), QStringLiteral("Cursor"), {}, true);
    AddButton(QStringLiteral("properties"), QStringLiteral("Properties"), [this] { EditProperties(); });
    AddButton(QStringLiteral("copy"), QStringLiteral("Copy to Clipboard"), [this] { CopyToClipboard(); });
    AddButton(QStringLiteral("save"), QStringLiteral("Save to File"), [this] { SaveToFile(); });
    AddButton(QStringLiteral("print"), QStringLiteral("Print"), [this] { Print(); });

    // The three mouse modes exclude each other; none at all is allowed.
    auto *modes = new QActionGroup(this);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : {scroll, zoom, box})
        modes->addAction(a);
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

    m_model.SetRepaintRequest([this] { m_canvas->update(); });
}

TiPlot::~TiPlot() = default;

bool TiPlot::event(QEvent *event)
{
    // Whatever window the chart is shown in paces its frames.
    if (event->type() == QEvent::Show)
        FramePacer::Ensure(this);
    return QWidget::event(event);
}

QAction *TiPlot::AddButton(const QString &icon, const QString &hint, std::function<void()> handler,
                           bool checkable)
{
    QAction *a = m_toolbar->addAction(QIcon(QStringLiteral(":/plot/icons/%1.svg").arg(icon)), hint);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setCheckable(checkable);
    if (handler)
        connect(a, &QAction::triggered, this, [this, h = std::move(handler)] {
            if (m_guard) {
                m_guard(h);
                return;
            }
            try {
                h();
            } catch (const VarnelError &e) {
                QMessageBox::critical(this, QApplication::applicationName(), e.Message());
            }
        });
    return a;
}

void TiPlot::AddSeparator()
{
    m_toolbar->addSeparator();
}

QAction *TiPlot::Button(const QString &hint) const
{
    for (QAction *a : m_toolbar->actions())
        if (a->toolTip() == hint)
            return a;
    return nullptr;
}

void TiPlot::ResumeAll()
{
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
    PlotEditor editor(PlotSettings::From(m_model, m_editing == ChannelEditing::Channels), this);
    if (editor.exec() == QDialog::Accepted)
        editor.Settings().Apply(m_model);
    m_canvas->update();
}

void TiPlot::CopyToClipboard()
{
    QGuiApplication::clipboard()->setMimeData(PlotPicture::ClipboardData(m_model, m_canvas->size()));
}

void TiPlot::SaveToFile()
{
    QString filter;
    QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save to File"), QString(),
        QStringLiteral("PNG picture (*.png);;JPEG picture (*.jpg *.jpeg);;Bitmap (*.bmp);;SVG picture (*.svg)"),
        &filter);
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty()) {
        // The first pattern of the chosen filter, such as ".png" from "(*.png)".
        const qsizetype star = filter.indexOf(QLatin1String("*."));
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
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    PlotPicture::Paint(m_model, m_canvas->size(), printer);
}

void TiPlot::SetLinkFigures(std::function<LinkFigures()> figures)
{
    m_linkFigures = std::move(figures);
    if (m_statistics)
        m_statistics->SetLinkFigures(m_linkFigures);
    if (m_spectrum)
        m_spectrum->SetLinkFigures(m_linkFigures);
}

namespace {

// Beside the chart's window, to its right, where the screen has room.
void placeBeside(QWidget *tool, const QWidget *chart, int row)
{
    const QWidget *top = chart->window();
    const QRect frame = top->frameGeometry();
    QPoint at(frame.right() + 8, frame.top() + row * 40);
    if (const QScreen *screen = top->screen()) {
        const QRect avail = screen->availableGeometry();
        if (at.x() + tool->width() > avail.right())
            at.setX(std::max(avail.left(), avail.right() - tool->width()));
        at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - tool->height())));
    }
    tool->move(at);
}

void showTool(QWidget *tool)
{
    tool->show();
    tool->raise();
    tool->activateWindow();
}

} // namespace

void TiPlot::AddMeasureButtons()
{
    AddButton(QStringLiteral("statistics"), QStringLiteral("Statistics"), [this] { ShowStatistics(); });
    AddButton(QStringLiteral("spectrum"), QStringLiteral("Spectrum"), [this] { ShowSpectrum(); });
}

StatisticsWindow *TiPlot::ShowStatistics()
{
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(m_model, this);
        m_statistics->SetLinkFigures(m_linkFigures);
        placeBeside(m_statistics, this, 0);
    }
    showTool(m_statistics);
    return m_statistics;
}

SpectrumWindow *TiPlot::ShowSpectrum()
{
    if (!m_spectrum) {
        m_spectrum = new SpectrumWindow(m_model, this);
        m_spectrum->SetLinkFigures(m_linkFigures);
        placeBeside(m_spectrum, this, 8);
    }
    showTool(m_spectrum);
    return m_spectrum;
}

void TiPlot::ShowProgress(const QString &text, int percent)
{
    if (!m_progress) {
        m_progress = new QProgressBar(m_canvas);
        m_progress->setObjectName(QStringLiteral("TransferProgress"));
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(true);
    }
    m_progress->setFormat(text + QStringLiteral(" %p%"));
    m_progress->setValue(percent);
    // Centred at the top, clear of the axes' labels, as the chart is resized.
    const QSize size(std::min(260, m_canvas->width() - 16), m_progress->sizeHint().height());
    m_progress->setGeometry((m_canvas->width() - size.width()) / 2, 12, size.width(), size.height());
    m_progress->show();
    m_progress->raise();
}

void TiPlot::HideProgress()
{
    if (m_progress)
        m_progress->hide();
}
