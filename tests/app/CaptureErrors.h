#pragma once

#include "HandlerGuard.h"

#include <QApplication>
#include <QStringList>

// Makes the handler guard record what the error box would show, in shown,
// instead of opening the box: the text alone, or "title|text" with withTitle.
// The application gets the program's name, which the box takes as its title.
// HandlerGuard::SetPresenter({}) puts the box back.
inline void CaptureErrors(QStringList &shown, bool withTitle = false)
{
    QApplication::setApplicationName(QStringLiteral("varnel"));
    shown.clear();
    HandlerGuard::SetPresenter([&shown, withTitle](const QString &title, const QString &text) {
        shown << (withTitle ? title + QLatin1Char('|') + text : text);
    });
}
