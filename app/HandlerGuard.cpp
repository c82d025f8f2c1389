/*
 * Runs a handler and turns the exceptions it catches into an error message, which goes to the
 * presenter if one is set and otherwise to a modal box.
 */
#include "HandlerGuard.h"

#include "Error.h"
#include "ErrorText.h"

#include <QApplication>
#include <QMessageBox>

namespace {

HandlerGuard::Presenter &presenter()
{
    // Created on first use, so it can be set or read during static initialisation too.
    static HandlerGuard::Presenter p;
    return p;
}

} // namespace

void HandlerGuard::ShowError(const QString &message, const QString &details)
{
    const QString title = QApplication::applicationName();
    const QString text = WithFullStop(message);
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Blocks in a nested event loop until the user closes the box.
    box.exec();
}

void HandlerGuard::SetPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void HandlerGuard::Run(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VarnelError &e) {
        ShowError(e.Message(), e.Details());
    } catch (const std::bad_alloc &) {
        // Must stand before std::exception, its base class, which would otherwise catch it.
        ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}
