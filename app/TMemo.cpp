/*
 * Shows and edits a byte text in a scroll area, one glyph for each byte. A MemoEditor holds the
 * bytes, caret, selection, history and row layout; this widget turns keys, mouse and menu commands
 * into calls on it and paints the rows in view. The vertical scroll bar counts rows, not pixels,
 * and its value is the only record of the scroll position. Changes at the caret end in
 * caretMoved(), which updates the range, scrolls and repaints. SetText() and Append() first call
 * syncWidth(), so that the text wraps at the current width.
 */
#include "TMemo.h"

#include "HandlerGuard.h"
#include "MemoGlyphs.h"
#include "MemoryCheck.h"
#include "TextBytes.h"
#include "UserTextBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>
#include <memory>

namespace {

constexpr int Margin = 2; // between the frame and the text, left, right and top

using Move = MemoEditor::Move;

// Ties a standard key to a caret move; extend keeps the selection's other end in place.
struct NavKey {
    QKeySequence::StandardKey key;
    Move move;
    bool extend;
};

// The page keys are not here: their distance depends on the visible rows, so handleKey() treats
// them on their own.
const NavKey navKeys[] = {
    {QKeySequence::MoveToNextChar, Move::Right, false},
    {QKeySequence::MoveToPreviousChar, Move::Left, false},
    {QKeySequence::MoveToNextWord, Move::WordRight, false},
    {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
    {QKeySequence::MoveToNextLine, Move::Down, false},
    {QKeySequence::MoveToPreviousLine, Move::Up, false},
    {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
    {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
    {QKeySequence::MoveToStartOfDocument, Move::TextStart, false},
    {QKeySequence::MoveToEndOfDocument, Move::TextEnd, false},
    {QKeySequence::SelectNextChar, Move::Right, true},
    {QKeySequence::SelectPreviousChar, Move::Left, true},
    {QKeySequence::SelectNextWord, Move::WordRight, true},
    {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
    {QKeySequence::SelectNextLine, Move::Down, true},
    {QKeySequence::SelectPreviousLine, Move::Up, true},
    {QKeySequence::SelectStartOfLine, Move::RowStart, true},
    {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
    {QKeySequence::SelectStartOfDocument, Move::TextStart, true},
    {QKeySequence::SelectEndOfDocument, Move::TextEnd, true},
};

// Keys such as Shift alone give an empty text, and Tab or Escape give control characters; neither
// is typed into the memo.
bool isPrintable(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control;
    });
}

// The part after the tab is shown in the menu's shortcut column. It is only text: the key itself
// is handled by handleKey().
QString menuText(const QString &text, QKeySequence::StandardKey key)
{
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    return keys.isEmpty() ? text : text + u'\t' + keys;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    const int flash = QApplication::cursorFlashTime();
    // The flash time covers one on and one off phase, so the timer runs at half of it: 1000 ms
    // toggles the caret every 500 ms.
    m_blink.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_blink, &QTimer::timeout, this, [this] { blink(); });
    // Sets the glyphs, advances and row height; visibleRows() and rowAt() divide by that height,
    // so this must come before they are used.
    fontChanged();
}

TMemo::~TMemo() = default;

QByteArray TMemo::Text() const
{
    return m_editor.Bytes();
}

qint64 TMemo::Size() const
{
    return m_editor.Size();
}

void TMemo::SetText(const QByteArray &text)
{
    syncWidth();
    m_editor.SetText(text);
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TMemo::Append(const QByteArray &text)
{
    syncWidth();
    QScrollBar *bar = verticalScrollBar();
    // Asked before the text grows, because appending raises the maximum. A view at the end follows
    // the new text; one scrolled back stays where the user reads.
    const bool atEnd = bar->value() >= bar->maximum();
    if (!m_editor.Append(text))
        return; // no room in the history: the arena has said so
    updateScrollRange();
    if (atEnd)
        bar->setValue(bar->maximum());
    viewport()->update();
}

void TMemo::Clear()
{
    SetText(QByteArray());
}

void TMemo::Undo()
{
    // The step back can change the number of rows as well as the caret, and caretMoved() takes
    // care of both.
    m_editor.Undo();
    caretMoved();
}

void TMemo::Redo()
{
    m_editor.Redo();
    caretMoved();
}

void TMemo::Cut()
{
    if (!m_editor.HasSelection())
        return;
    Copy();
    DeleteSelection();
}

// The clipboard takes the selection as bytes, as text (two bytes a
// character) and, when another program asks, once more as UTF-8.
static qint64 clipboardCost(qint64 selected)
{
    // The factor is 1 + 2 + 1, so 1000 selected bytes count as 4000.
    return selected * 4;
}

void TMemo::Copy() const
{
    if (!m_editor.HasSelection())
        return;
    // Asked before any copy is built, so a selection that is too large ends in a message and not
    // in a failed allocation.
    const QString shortfall = MemoryShortfall(clipboardCost(m_editor.SelectionEnd() - m_editor.SelectionStart()),
                                              QStringLiteral("copying the selection"));
    if (!shortfall.isEmpty()) {
        HandlerGuard::ShowError(shortfall);
        return;
    }
    QGuiApplication::clipboard()->setText(BytesToText(m_editor.SelectedBytes()));
}

void TMemo::Paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // The clipboard's text is turned into the memo's bytes first, as the editor knows nothing but
    // bytes.
    m_editor.Insert(UserTextToBytes(text));
    caretMoved();
}

void TMemo::DeleteSelection()
{
    m_editor.DeleteSelection();
    caretMoved();
}

void TMemo::SelectAll()
{
    m_editor.SelectAll();
    caretMoved();
}

// Which entries are enabled is settled here, once, from the selection, history and clipboard, so
// the menu is built anew for each use. It is a child of the memo, but a caller that is done with
// it should delete it, as contextMenuEvent() does.
QMenu *TMemo::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = m_editor.HasSelection();
    const auto add = [&](const QString &text, QKeySequence::StandardKey key, bool enabled, auto command) {
        QAction *action = menu->addAction(menuText(text, key));
        action->setEnabled(enabled);
        Guarded(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };
    add(tr("&Undo"), QKeySequence::Undo, m_editor.CanUndo(), &TMemo::Undo);
    add(tr("&Redo"), QKeySequence::Redo, m_editor.CanRedo(), &TMemo::Redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selected, &TMemo::Cut);
    add(tr("&Copy"), QKeySequence::Copy, selected, &TMemo::Copy);
    // The clipboard may have no data object, so the pointer is tested before use.
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"), QKeySequence::Paste, clip && clip->hasText(), &TMemo::Paste);
    add(tr("&Delete"), QKeySequence::Delete, selected, &TMemo::DeleteSelection);
    menu->addSeparator();
    add(tr("Select &All"), QKeySequence::SelectAll, m_editor.Size() > 0, &TMemo::SelectAll);
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent *e)
{
    // Deletes the menu when exec() returns; as a child of the memo it would otherwise stay until
    // the memo goes.
    const std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(e->globalPos());
}

// --- layout and scrolling ---

void TMemo::fontChanged()
{
    // Drawing each row as one run must put every glyph where the layout
    // says, so no kerning and no shaping.
    m_drawFont = font();
    m_drawFont.setKerning(false);
    m_drawFont.setStyleStrategy(QFont::StyleStrategy(m_drawFont.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetricsF fm(m_drawFont);
    // Control pictures are missing from many fonts; a box the font lacks would
    // still show, but as the font's own "missing" mark.
    for (int b = 0; b < 256; ++b) {
        // The table is filled once for each font, so painting needs only a lookup for each byte.
        const QChar glyph = MemoGlyph(uchar(b));
        m_glyphs[size_t(b)] = fm.inFont(glyph) ? glyph : QChar(MemoPlaceholder);
    }
    MemoAdvances advances;
    // Line break bytes are not given an advance here; the space their selection takes is
    // m_breakWidth.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            // Every glyph takes room, so no row can grow without end.
            advances.Set(uchar(b), std::max<qreal>(1, fm.horizontalAdvance(m_glyphs[size_t(b)])));
    // Rounded up so that rows start on whole pixels: a height of 16.3 gives 17. It is at least 1
    // because it is used as a divisor.
    m_rowHeight = std::max(1, qCeil(fm.height()));
    m_ascent = fm.ascent();
    m_breakWidth = fm.horizontalAdvance(u' ');
    // New advances can wrap the text differently, so the scroll range is set after them.
    m_editor.SetAdvances(advances);
    updateScrollRange();
    viewport()->update();
}

void TMemo::syncWidth()
{
    // A hidden widget gets its resize only when shown; text put in before
    // that must already wrap at the width it will have, so lay the viewport
    // out now.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        // Cleared before the event is sent, so that a syncWidth() reached from the resize does not
        // send it again.
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(size(), QSize());
        QCoreApplication::sendEvent(this, &resize);
    }
    // A viewport 204 wide leaves 200 for the text. The lower bound keeps the width positive in a
    // very narrow widget.
    const qreal width = std::max(Margin, viewport()->width() - 2 * Margin);
    if (width == m_editor.Layout().Width())
        return;
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    // Row numbers change with the width, so the place is remembered as a byte. If the top row 10
    // starts at byte 800 and rows shrink from 80 to 40 bytes, the view goes to row 20. A view at
    // the end stays at the end instead.
    const qint64 topByte = m_editor.Layout().RowStart(firstRow());
    m_editor.SetWidth(width);
    updateScrollRange();
    bar->setValue(atEnd ? bar->maximum() : int(m_editor.Layout().RowOf(topByte)));
}

void TMemo::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    syncWidth();
    // syncWidth() returns early when only the height has changed, but the page size, and with it
    // the range, still depends on the height.
    updateScrollRange();
}

void TMemo::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fontChanged();
}

int TMemo::visibleRows() const
{
    // Counts whole rows: a viewport 100 high with rows of 16 gives 98 / 16 = 6. At least 1, so
    // that paging always moves.
    return std::max(1, (viewport()->height() - Margin) / m_rowHeight);
}

qint64 TMemo::firstRow() const
{
    // Limited to the last row, so that a scroll value left from a longer text does not point past
    // the layout.
    return std::min<qint64>(verticalScrollBar()->value(), m_editor.Layout().RowCount() - 1);
}

qint64 TMemo::rowAt(int y) const
{
    const int offset = y - Margin;
    // Rounds away from zero above the text. With rows of 16, an offset of -1 gives row -1 and -17
    // gives -2; plain division would give 0 and -1. A drag above the viewport thus reaches the
    // rows before the first one shown.
    const qint64 rows = offset >= 0 ? offset / m_rowHeight : -((-offset + m_rowHeight - 1) / m_rowHeight);
    return std::clamp<qint64>(firstRow() + rows, 0, m_editor.Layout().RowCount() - 1);
}

void TMemo::updateScrollRange()
{
    const int page = visibleRows();
    const qint64 rows = m_editor.Layout().RowCount();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(page);
    // With 100 rows and a page of 6 the range is 0 to 94, and at 94 the rows 94 to 99 are shown. A
    // text shorter than a page gives 0, and the upper limit keeps the value within the bar's int.
    bar->setRange(0, int(std::clamp<qint64>(rows - page, 0, std::numeric_limits<int>::max())));
}

void TMemo::scrollContentsBy(int, int)
{
    // The distances are not needed: painting reads the first row from the scroll bar, so the
    // viewport is simply drawn again.
    viewport()->update();
}

void TMemo::ensureCaretVisible()
{
    QScrollBar *bar = verticalScrollBar();
    // Scrolls no further than needed. With 6 visible rows and the caret on row 50 below the view,
    // the bar goes to 45, which makes row 50 the last whole row.
    const qint64 row = m_editor.CaretRow();
    if (row < bar->value())
        bar->setValue(int(row));
    else if (row >= bar->value() + visibleRows())
        bar->setValue(int(row - visibleRows() + 1));
}

void TMemo::caretMoved()
{
    // The range comes first: after an insertion at the end, the old maximum would stop the bar
    // short of the caret's row.
    updateScrollRange();
    ensureCaretVisible();
    // Shows the caret at once and restarts its phase, so it does not vanish while the user types
    // or moves it.
    m_caretOn = true;
    if (hasFocus())
        m_blink.start();
    viewport()->update();
}

QRect TMemo::caretRect() const
{
    const qint64 row = m_editor.CaretRow();
    const qreal x = Margin + m_editor.Layout().XOf(row, m_editor.Caret());
    // Relative to the first row shown, so the rectangle lies outside the viewport when the caret
    // is scrolled away.
    const int y = Margin + int(row - firstRow()) * m_rowHeight;
    return QRect(qFloor(x), y, 1, m_rowHeight);
}

void TMemo::blink()
{
    m_caretOn = !m_caretOn;
    // Repaints the caret's own strip, one pixel wider on each side because its x was rounded down.
    viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
}

// --- painting ---

void TMemo::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    p.setFont(m_drawFont);
    const QPalette &pal = palette();
    const QColor text = pal.color(QPalette::Text);
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlighted = pal.color(QPalette::HighlightedText);
    const MemoLayout &layout = m_editor.Layout();
    const char *bytes = m_editor.Buffer().Data();
    const qint64 selStart = m_editor.SelectionStart();
    const qint64 selEnd = m_editor.SelectionEnd();

    const qint64 top = firstRow();
    const QRect area = e->rect();
    // Draws only rows that touch the exposed area. With rows of 16, an area from y 34 starts at
    // the third row shown, as (34 - 2) / 16 = 2.
    const qint64 from = top + std::max(0, area.top() - Margin) / m_rowHeight;
    // One past the last row to draw: an area ending at y 33 gives 31 / 16 + 1 = 2, so the first
    // two rows are drawn.
    const qint64 to = std::min(layout.RowCount(), top + (area.bottom() - Margin) / m_rowHeight + 1);
    for (qint64 row = from; row < to; ++row) {
        const qint64 start = layout.RowStart(row);
        const qint64 end = layout.RowTextEnd(row);
        // One character for each byte keeps the string in step with the layout's positions. The
        // member is reused from row to row.
        m_rowText.resize(end - start);
        QChar *out = m_rowText.data();
        for (qint64 i = start; i < end; ++i)
            *out++ = m_glyphs[uchar(bytes[i])];
        const int y = Margin + int(row - top) * m_rowHeight;
        const QPointF baseline(Margin, y + m_ascent);

        // Cuts the selection down to this row. Its end may reach to the next row's start, past the
        // text, so that a selected line break is counted.
        const qint64 selFrom = std::max(selStart, start);
        const qint64 selTo = std::min(selEnd, layout.RowNext(row));
        QRectF selected;
        if (selFrom < selTo) {
            const qreal x0 = layout.XOf(row, selFrom);
            qreal x1 = layout.XOf(row, selTo);
            if (selTo > end)
                x1 += m_breakWidth; // the row's line break is selected too
            selected = QRectF(Margin + x0, y, x1 - x0, m_rowHeight);
            p.fillRect(selected, highlight);
        }
        // The whole row is drawn in the normal colour, then again in the highlight colour, clipped
        // to the selection. Both passes use the same string and baseline, so glyphs do not shift
        // when the selection changes.
        p.setPen(text);
        p.drawText(baseline, m_rowText);
        if (!selected.isEmpty()) {
            p.save();
            p.setClipRect(selected);
            p.setPen(highlighted);
            p.drawText(baseline, m_rowText);
            p.restore();
        }
    }
    if (hasFocus() && m_caretOn) {
        const qint64 row = m_editor.CaretRow();
        // One row more than the whole ones, for a row partly visible at the bottom.
        if (row >= top && row < top + visibleRows() + 1)
            p.fillRect(caretRect(), text);
    }
}

// --- keys ---

bool TMemo::handleKey(QKeyEvent *e, bool dryRun)
{
    // With dryRun set, this only tells whether the memo would use the key. event() asks that way
    // and keyPressEvent() runs the key, so both go by the same tests; a new key must change
    // nothing while dryRun is set.
    for (const NavKey &nav : navKeys) {
        if (e->matches(nav.key)) {
            if (!dryRun) {
                m_editor.MoveCaret(nav.move, nav.extend);
                caretMoved();
            }
            return true;
        }
    }
    const bool pageUp = e->matches(QKeySequence::MoveToPreviousPage) || e->matches(QKeySequence::SelectPreviousPage);
    const bool pageDown = e->matches(QKeySequence::MoveToNextPage) || e->matches(QKeySequence::SelectNextPage);
    if (pageUp || pageDown) {
        if (!dryRun) {
            const int page = visibleRows();
            const bool extend = e->modifiers() & Qt::ShiftModifier;
            QScrollBar *bar = verticalScrollBar();
            // View and caret move by the same number of rows, so the caret keeps its place on the
            // screen. caretMoved() then scrolls only if the caret is still outside the view, as it
            // can be near either end of the text.
            bar->setValue(bar->value() + (pageUp ? -page : page));
            m_editor.MoveCaret(pageUp ? Move::Up : Move::Down, extend, page);
            caretMoved();
        }
        return true;
    }

    using Command = void (TMemo::*)();
    struct CommandKey {
        QKeySequence::StandardKey key;
        Command command;
    };
    static const CommandKey commands[] = {
        {QKeySequence::SelectAll, &TMemo::SelectAll}, {QKeySequence::Cut, &TMemo::Cut},
        {QKeySequence::Paste, &TMemo::Paste},         {QKeySequence::Undo, &TMemo::Undo},
        {QKeySequence::Redo, &TMemo::Redo},
    };
    for (const CommandKey &c : commands) {
        if (e->matches(c.key)) {
            if (!dryRun)
                (this->*c.command)();
            return true;
        }
    }
    // Copy() is const, so its pointer does not fit the Command type of the table above.
    if (e->matches(QKeySequence::Copy)) {
        if (!dryRun)
            Copy();
        return true;
    }

    // Shift and the keypad flag are ignored from here on, so Shift+Enter and the keypad's Enter
    // work like Enter.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = e->key();
    if (key == Qt::Key_Y && mods == Qt::ControlModifier) { // the other usual redo key
        if (!dryRun)
            Redo();
        return true;
    }
    if (e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord)) {
        if (!dryRun) {
            // Without a selection, one is first made from the caret to the word's border; an
            // existing selection is deleted as it is.
            if (!m_editor.HasSelection())
                m_editor.MoveCaret(e->matches(QKeySequence::DeleteStartOfWord) ? Move::WordLeft : Move::WordRight, true);
            m_editor.DeleteSelection();
            caretMoved();
        }
        return true;
    }
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!dryRun) {
                m_editor.Insert(QByteArrayLiteral("\r\n"));
                caretMoved();
            }
            return true;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            if (!dryRun) {
                if (key == Qt::Key_Backspace)
                    m_editor.Backspace();
                else
                    m_editor.Delete();
                caretMoved();
            }
            return true;
        }
    }
    // Shift was masked out above, so capitals pass, while combinations with Ctrl, Alt or Meta are
    // left to the base class.
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) && isPrintable(e->text())) {
        if (!dryRun) {
            m_editor.Type(UserTextToBytes(e->text()));
            caretMoved();
        }
        return true;
    }
    return false;
}

bool TMemo::event(QEvent *e)
{
    // Keys the memo edits with are its own, not the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && handleKey(static_cast<QKeyEvent *>(e), true)) {
        // Once the override is accepted, Qt delivers the key as an ordinary press, and
        // keyPressEvent() carries it out.
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void TMemo::keyPressEvent(QKeyEvent *e)
{
    if (handleKey(e, false))
        e->accept();
    else
        QAbstractScrollArea::keyPressEvent(e);
}

void TMemo::inputMethodEvent(QInputMethodEvent *e)
{
    // Text enters the memo only when the input method commits it; events that merely update a
    // composition change nothing here.
    if (!e->commitString().isEmpty()) {
        m_editor.Type(UserTextToBytes(e->commitString()));
        caretMoved();
    }
    e->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // caretRect() is in the viewport's coordinates, but the answer is expected in the
        // widget's, so it is moved by the viewport's offset.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return m_drawFont;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- mouse and focus ---

void TMemo::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    // The layout's x starts at the text, hence the margin is taken off. With Shift the selection
    // is extended to the click.
    m_editor.SetCaretAt(rowAt(pos.y()), pos.x() - Margin, e->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
    caretMoved();
}

void TMemo::mouseMoveEvent(QMouseEvent *e)
{
    // Only a press that began in the memo sets m_dragging; moves after a double click therefore
    // leave the selected word alone.
    if (!m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = e->position().toPoint();
    // Above or below the viewport, rowAt() gives rows out of view, limited to the text, and
    // caretMoved() scrolls to them.
    m_editor.SetCaretAt(rowAt(pos.y()), pos.x() - Margin, true);
    caretMoved();
}

void TMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dragging = false;
    // The primary selection follows only a selection that fits in memory;
    // a larger one is copied (or refused, with the reason) through Copy.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_editor.HasSelection() && clipboard->supportsSelection()
        && MemoryShortfall(clipboardCost(m_editor.SelectionEnd() - m_editor.SelectionStart()), {}).isEmpty())
        clipboard->setText(BytesToText(m_editor.SelectedBytes()), QClipboard::Selection);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    const qint64 row = rowAt(pos.y());
    // The click is first turned into a byte position, from which the editor finds the word.
    m_editor.SelectWordAt(m_editor.Layout().PositionAt(row, pos.x() - Margin));
    caretMoved();
}

void TMemo::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Starts with the caret shown, so that the new focus is visible without waiting for the timer.
    m_caretOn = true;
    m_blink.start();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    // Ends a drag as well, so that later mouse moves do not extend the selection until the next
    // press.
    m_dragging = false;
    viewport()->update();
}
