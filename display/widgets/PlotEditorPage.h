#pragma once

#include "PlotSettings.h"

#include <QString>
#include <QWidget>

// A page of the plot's editor beside its channel table: it keeps a row per
// channel row of the table (the editor tells it of each row added, removed
// and renamed), says what is wrong before the editor is closed with OK, and
// writes its values into each channel of the settings the editor hands back.
class PlotEditorPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void ChannelAdded(const PlotSettings::Channel &channel) = 0;
    virtual void ChannelRemoved(int row) = 0;
    virtual void TitleChanged(int row, const QString &title) = 0;
    // What keeps OK from applying, worded for the user; empty when nothing
    // does. The page shows the place that is wrong.
    virtual QString Problem() = 0;
    virtual void Write(int row, PlotSettings::Channel &channel) const = 0;

signals:
    // The page renamed a channel row (its name is the channel's title).
    void TitleEdited(int row, const QString &title);
};
