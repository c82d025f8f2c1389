#include "TMemo.h"

#include "TextBytes.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

TMemo::TMemo(QWidget *parent) : QWidget(parent), m_edit(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusProxy(m_edit);
}

QByteArray TMemo::Text() const
{
    return TextToBytes(m_edit->toPlainText());
}

void TMemo::SetText(const QByteArray &text)
{
    m_edit->setPlainText(BytesToText(UpToFirstZero(text)));
}

void TMemo::Append(const QByteArray &text)
{
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(BytesToText(UpToFirstZero(text)));
}

void TMemo::Clear()
{
    m_edit->clear();
}
