/*
 * Shows the measurements between a chart's two cursors as a summary text over a table. Refresh
 * measures the model afresh and fills both. It runs when the window opens, on each timer tick and
 * on a cursor change while the window is visible, and hiding the window stops the timer.
 */
#include "CursorsWindow.h"

#include "CursorPairInput.h"
#include "PlotModel.h"
#include "ReadoutText.h"
#include "TableCells.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CursorsWindow::CursorsWindow(PlotModel &model, CursorPairInput &cursors, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_model(model), m_cursors(cursors)
{
    setWindowTitle(QStringLiteral("Cursors"));
    m_summary = new ReadoutText(this);
    m_view = new QTableWidget(0, CursorTable::Columns, this);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    for (int c = 0; c < CursorTable::Columns; ++c)
        m_view->setHorizontalHeaderItem(c, new QTableWidgetItem(m_table.Header(c)));
    auto *copy = new QPushButton(QStringLiteral("Copy"), this);
    connect(copy, &QPushButton::clicked, this, &CursorsWindow::CopyTable);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(520, 380);

    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &CursorsWindow::Refresh);
    connect(&m_cursors, &CursorPairInput::Changed, this, [this] {
        // A hidden window skips the work, since showEvent refreshes before the window is used
        // again.
        if (isVisible())
            Refresh();
    });
}

void CursorsWindow::Refresh()
{
    m_table.Measure(m_model, m_cursors.Pair());
    QString summary = m_table.Summary().join(QLatin1Char('\n'));
    // The summary's tabs become four spaces for display here; CopyTable takes its text from the
    // table itself, not from this string.
    summary.replace(QLatin1Char('\t'), QStringLiteral("    "));
    if (!m_cursors.Pair().shown)
        summary += QStringLiteral("\n(Cursors A/B are hidden)");
    m_summary->SetText(summary);

    bool refit = m_view->rowCount() != m_table.RowCount();
    m_view->setRowCount(m_table.RowCount());
    // ShowTableCells stands left of the || so that it runs even when the row count already asked
    // for a refit; the other way round, new rows would stay unfilled.
    refit = ShowTableCells(*m_view, m_table) || refit;
    if (refit)
        m_view->resizeColumnsToContents();
}

void CursorsWindow::CopyTable()
{
    QGuiApplication::clipboard()->setText(m_table.Text());
}

void CursorsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Refresh();
    m_timer.start();
}

void CursorsWindow::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
