#pragma once

#include "PlotSettings.h"

#include <QDialog>
#include <vector>

class PlotEditorPage;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QTabWidget;
class QTableWidget;

// The plot's own editor: channel titles, colours and whether each is shown,
// adding and removing channels (unless the settings leave them out), and the
// ranges and tracking of both axes on its first page; pages beside it for
// more per channel (the units). It hands back plain settings; the plot
// applies them. OK is refused, with the reason, while a page says what is
// wrong.
class PlotEditor : public QDialog {
    Q_OBJECT
public:
    enum Column { Title, Color, Shown };

    explicit PlotEditor(const PlotSettings &settings, QWidget *parent = nullptr);

    PlotSettings Settings() const;

    QTableWidget *ChannelTable() const { return m_table; }
    QTabWidget *Pages() const { return m_pages; }
    // A page of per-channel values after the others; it gets the rows the
    // table has. Only while the editor edits channels.
    void AddPage(PlotEditorPage *page, const QString &title);
    PlotEditorPage *Page(const QString &title) const;
    // Why OK was refused, or empty.
    QString Problem() const;
    void AddChannel();
    void RemoveSelectedChannel();
    void accept() override;

private:
    struct AxisControls {
        QDoubleSpinBox *min = nullptr;
        QDoubleSpinBox *span = nullptr;
        QCheckBox *tracking = nullptr;
    };
    void addRow(const PlotSettings::Channel &c);
    PlotSettings::Channel rowChannel(int row) const; // as the first page has it
    void pickColor(int row);
    QWidget *axisBox(const QString &title, const PlotSettings::Axis &axis, AxisControls &controls);

    QTableWidget *m_table = nullptr;
    QTabWidget *m_pages = nullptr;
    QLabel *m_problem = nullptr;
    std::vector<PlotEditorPage *> m_channelPages;
    PlotSettings m_start;
    std::vector<PlotSettings::Channel> m_rows; // per row as it came; source -1 if added
    AxisControls m_x, m_y;
    bool m_withChannels = true;
};
