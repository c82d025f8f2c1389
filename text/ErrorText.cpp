/*
 * Finishes error messages for display; the empty test comes first because back() needs a
 * character.
 */
#include "ErrorText.h"

QString WithFullStop(const QString &message)
{
    if (message.isEmpty() || message.back().unicode() <= 0x2E)
        return message;
    return message + QLatin1Char('.');
}
