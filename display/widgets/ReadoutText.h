#pragma once

#include <QString>
#include <QWidget>

// Lines of text that change often, drawn as they are. A new text only
// repaints the widget: unlike a label it never asks the window to lay out its
// children again, unless the number of lines changes.
class ReadoutText : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutText(QWidget *parent = nullptr);

    const QString &Text() const { return m_text; }
    void SetText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_lines = 0;
};
