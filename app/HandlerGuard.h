#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

// Qt must never see an exception leave a slot. Every control is connected to
// its handler through Guarded(): the handler runs, and an error it raises ends
// it and is shown in the error box. Nothing is rolled back.
namespace HandlerGuard {

// Shows text (full stop rule applied) in a critical box titled with the
// application's name, with details, if any, in the box's detail area. Tests
// replace the presenter to capture what is shown.
void ShowError(const QString &message, const QString &details = {});

using Presenter = std::function<void(const QString &title, const QString &text)>;
void SetPresenter(Presenter presenter); // an empty presenter restores the box

// Runs f; any exception it throws is shown and goes no further.
void Run(const std::function<void()> &f);

} // namespace HandlerGuard

// connect() through the guard: Guarded(button, &QPushButton::clicked, this, [this] { ... }).
template <typename Sender, typename Signal, typename F>
QMetaObject::Connection Guarded(Sender *sender, Signal signal, QObject *context, F handler)
{
    return QObject::connect(sender, signal, context,
                            [h = std::move(handler)] { HandlerGuard::Run(h); });
}
