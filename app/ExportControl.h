#pragma once

#include "DataExport.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <functional>

class TiPlot;

// "Export Data" of one chart window: asks for the whole history or the
// visible x range, then for the file, and writes it with a progress dialog
// and Cancel (DataExport). What is written is fixed when the entry is
// pressed. Failures are shown in the error box.
class ExportControl : public QObject {
    Q_OBJECT
public:
    // How the window's rows are told apart: our time and packet columns
    // (stampAt gives them), or a foreign recording's own x column.
    struct Columns {
        bool packets = true;
        QString xTitle;
        std::function<ExportStamp(double x)> stampAt;
    };

    ExportControl(TiPlot *plot, Columns columns);
    void SetColumns(Columns columns) { m_columns = std::move(columns); }

    // The entry: the two questions, then the export.
    void Ask();
    // Exports the channels as they are now, all of them or the visible x range.
    void Export(const QString &fileName, bool visibleOnly);
    bool Running() const { return m_export.Running(); }
    QProgressDialog *Progress() const { return m_progress; }

    static QString FailureText(const ExportFailure &failure);

signals:
    void Ended();

private:
    void start(const QString &fileName, ExportInput input);
    void ended();

    TiPlot *m_plot;
    Columns m_columns;
    DataExport m_export;
    QPointer<QProgressDialog> m_progress;
};
