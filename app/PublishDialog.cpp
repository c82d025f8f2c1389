/*
 * Asks where and how to publish, and checks the answer. The fields are filled from a starting
 * choice and Choice() reads them back into a fresh one, so the widgets hold the state. Editing a
 * field that a check reads runs changed(), which sets the note to the password warning or clears
 * it; OK runs accept(), which puts a refusal in the same note. PublishChoiceProblem() needs no
 * dialog, and PublishControl::Start() asks it again before it connects.
 */
#include "PublishDialog.h"

#include "BrokerUrl.h"
#include "TopicPrefix.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The first problem found is returned. The broker comes first because the CA file check reads
// url.tls, which means something only once the address has parsed. An empty CA file skips both of
// its checks.
QString PublishChoiceProblem(const PublishChoice &c)
{
    BrokerUrl url;
    if (const QString why = ParseBrokerUrl(c.broker.trimmed(), url); !why.isEmpty())
        return QStringLiteral("Broker: %1.").arg(why);
    if (const QString why = TopicPrefixProblem(c.topicPrefix); !why.isEmpty())
        return QStringLiteral("Topic prefix: %1.").arg(why);
    if (!c.caFile.isEmpty()) {
        if (!url.tls)
            return QStringLiteral("CA file: it is for a TLS broker (mqtts://) only.");
        if (!QFileInfo(c.caFile).isFile())
            return QStringLiteral("CA file: \"%1\" is not a file.").arg(c.caFile);
    }
    return {};
}

namespace {

// The warning a password over plain mqtt:// to another machine deserves.
QString warning(const PublishChoice &c)
{
    BrokerUrl url;
    if (c.password.isEmpty() || !ParseBrokerUrl(c.broker.trimmed(), url).isEmpty() || url.tls || url.IsLoopback())
        return {};
    return QStringLiteral("The password goes to %1 unencrypted; mqtts:// would protect it.").arg(url.Text());
}

} // namespace

PublishDialog::PublishDialog(const PublishChoice &start, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Publish"));
    m_broker = new QLineEdit(start.broker, this);
    m_broker->setPlaceholderText(QStringLiteral("mqtt://host:1883 or mqtts://host:8883"));
    m_caFile = new QLineEdit(start.caFile, this);
    m_caFile->setPlaceholderText(QStringLiteral("the system's certificate authorities"));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("CA File"), m_caFile->text(),
                                                          QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        if (!name.isEmpty())
            m_caFile->setText(name);
    });
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile);
    caRow->addWidget(browse);
    m_topic = new QLineEdit(start.topicPrefix, this);
    m_format = new QComboBox(this);
    m_format->addItems({QStringLiteral("json"), QStringLiteral("influx")});
    // Index 0 is json and 1 is influx; Choice() reads the same positions back, so a new entry must
    // be added in both places.
    m_format->setCurrentIndex(start.format == PublishFormat::Influx ? 1 : 0);
    m_qos = new QComboBox(this);
    m_qos->addItems({QStringLiteral("0"), QStringLiteral("1")});
    m_qos->setCurrentIndex(start.qos == 0 ? 0 : 1);
    m_user = new QLineEdit(start.user, this);
    m_password = new QLineEdit(QString::fromUtf8(start.password), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("kept for this run only"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Broker:"), m_broker);
    form->addRow(QStringLiteral("CA file:"), caRow);
    form->addRow(QStringLiteral("Topic prefix:"), m_topic);
    form->addRow(QStringLiteral("Format:"), m_format);
    form->addRow(QStringLiteral("QoS:"), m_qos);
    form->addRow(QStringLiteral("User:"), m_user);
    form->addRow(QStringLiteral("Password:"), m_password);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PublishDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    for (QLineEdit *edit : {m_broker, m_caFile, m_topic, m_password})
        connect(edit, &QLineEdit::textChanged, this, &PublishDialog::changed);
    // Run once by hand, since the fields were filled before the connections: a starting password
    // may already call for the warning.
    changed();
}

// Only the broker and the CA file lose surrounding blanks; spaces in the topic prefix, user and
// password are kept as typed.
PublishChoice PublishDialog::Choice() const
{
    PublishChoice c;
    c.broker = m_broker->text().trimmed();
    c.caFile = m_caFile->text().trimmed();
    c.topicPrefix = m_topic->text();
    c.format = m_format->currentIndex() == 1 ? PublishFormat::Influx : PublishFormat::Json;
    c.qos = m_qos->currentIndex();
    c.user = m_user->text();
    c.password = m_password->text().toUtf8();
    return c;
}

QString PublishDialog::Note() const
{
    return m_note->text();
}

void PublishDialog::changed()
{
    // Typing clears a refusal; the warning shows as soon as it applies.
    m_note->setText(warning(Choice()));
}

// A refusal returns without calling the base, so the dialog stays open with its fields intact. The
// password warning does not hold OK back.
void PublishDialog::accept()
{
    if (const QString why = PublishChoiceProblem(Choice()); !why.isEmpty()) {
        m_note->setText(why);
        return;
    }
    QDialog::accept();
}
