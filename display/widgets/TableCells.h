#pragma once

#include <QTableWidget>

// Puts a table's cells into a table view, changing only the texts that
// changed (so a view refreshed every frame keeps its selection), the first
// column left-aligned and the figures right-aligned. Returns whether a text
// grew, so the columns should be fitted again.
template <class Table>
bool ShowTableCells(QTableWidget &view, const Table &table)
{
    bool grew = false;
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < Table::Columns; ++c) {
            QTableWidgetItem *item = view.item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
                view.setItem(r, c, item);
            }
            const QString text = table.Cell(r, c);
            if (item->text() != text) {
                grew = grew || text.size() > item->text().size();
                item->setText(text);
            }
        }
    return grew;
}
