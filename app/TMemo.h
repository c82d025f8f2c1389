#pragma once

#include "MemoEditor.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTimer>
#include <array>

class QMenu;

// The memo: multi-line 8-bit text the window reads and writes as a byte
// string. Text() gives back every byte put in, line breaks (CR LF, lone CR,
// lone LF) and control bytes included; text put into it ends at its first
// zero byte. Long lines wrap at word boundaries at the widget's width.
//
// The bytes, rows, caret and edits live in MemoEditor; this widget only turns
// events into its calls and paints the rows in view. Appending keeps the view
// at the end when it was there, and leaves it alone when the user has
// scrolled up.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    QByteArray Text() const;
    // The number of bytes held, without copying them.
    qint64 Size() const;
    void SetText(const QByteArray &text);
    void Append(const QByteArray &text);
    void Clear();

    // The editing commands of the keys and the context menu.
    void Undo();
    void Redo();
    void Cut();
    void Copy() const;
    void Paste();
    void DeleteSelection();
    void SelectAll();

    const MemoEditor &Editor() const { return m_editor; }
    // A new context menu holding the editing commands; the caller owns it.
    QMenu *CreateContextMenu();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool handleKey(QKeyEvent *e, bool dryRun);
    void fontChanged();
    void syncWidth();
    void updateScrollRange();
    // After the user moved the caret or edited: keep the caret in view and repaint.
    void caretMoved();
    void ensureCaretVisible();
    int visibleRows() const;
    qint64 firstRow() const;
    qint64 rowAt(int y) const;
    QRect caretRect() const;
    void blink();

    MemoEditor m_editor;
    QFont m_drawFont;
    std::array<QChar, 256> m_glyphs{};
    int m_rowHeight = 1;
    qreal m_ascent = 0;
    qreal m_breakWidth = 0; // how wide a selected line break is shown
    QString m_rowText;      // reused for each row while painting
    QTimer m_blink;
    bool m_caretOn = true;
    bool m_dragging = false;
};
