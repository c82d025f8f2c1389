#pragma once

#include <QString>
#include <QStringList>

// A table as tab-separated text, as Copy puts it on the clipboard: the lines
// before it, the header, then one line per row, each ending in LF.
template <class Table>
QString TabSeparated(const Table &table, QStringList lines = {})
{
    QStringList cells;
    for (int c = 0; c < Table::Columns; ++c)
        cells << table.Header(c);
    lines << cells.join(QLatin1Char('\t'));
    for (int r = 0; r < table.RowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < Table::Columns; ++c)
            cells << table.Cell(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
