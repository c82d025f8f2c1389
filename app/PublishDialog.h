#pragma once

#include "PublishFormat.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

// What the window publishes to, as the dialog hands it back.
struct PublishChoice {
    QString broker;      // mqtt://host[:port] or mqtts://host[:port]
    QString caFile;      // for mqtts://; empty: the system's certificate authorities
    QString topicPrefix; // PREFIX/packets and PREFIX/status
    PublishFormat format = PublishFormat::Json;
    int qos = 1;
    QString user;        // empty: none
    QByteArray password; // kept in memory for this run only
};

// Why the choice cannot be published to (a bad broker address, a topic with
// "+", "#" or NUL, a CA file that is missing or without TLS), or empty.
QString PublishChoiceProblem(const PublishChoice &choice);

// "Publish": the broker, the topic prefix, the format, the QoS and the
// credentials. OK refuses a choice with a problem and says why in the dialog;
// the password shows as dots only.
class PublishDialog : public QDialog {
    Q_OBJECT
public:
    PublishDialog(const PublishChoice &start, QWidget *parent = nullptr);

    PublishChoice Choice() const;
    // The line under the fields: why OK refused, or a warning.
    QString Note() const;

    void accept() override;

private:
    void changed();

    QLineEdit *m_broker = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLineEdit *m_topic = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_qos = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_note = nullptr;
};
