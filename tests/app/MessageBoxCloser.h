#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

// Presses OK on each message box the window shows while it lives, and keeps
// how many there were and what the last one said.
struct MessageBoxCloser {
    QString text;
    QString details;
    int boxes = 0;

    MessageBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++boxes;
                text = box->text();
                details = box->detailedText();
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};
