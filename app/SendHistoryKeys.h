#pragma once

#include <QObject>

class QLineEdit;
class SendHistory;

// Up and Down in the edit box walk the send history: Up shows older texts,
// Down newer ones and finally what was being typed.
class SendHistoryKeys : public QObject {
    Q_OBJECT
public:
    SendHistoryKeys(QLineEdit *edit, SendHistory &history);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    SendHistory &m_history;
};
