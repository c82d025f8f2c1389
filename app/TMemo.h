#pragma once

#include <QByteArray>
#include <QWidget>

class QPlainTextEdit;

// The memo: multi-line 8-bit text the window reads and writes as a byte
// string. This is the only interface the window uses, so the widget behind it
// can change in one place. Text put into it ends at its first zero byte.
class TMemo : public QWidget {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    QByteArray Text() const;
    void SetText(const QByteArray &text);
    void Append(const QByteArray &text);
    void Clear();

private:
    QPlainTextEdit *m_edit = nullptr;
};
