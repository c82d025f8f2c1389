#pragma once

#include <QString>

class ChannelPoints;

// Saving and loading one channel's points (format in ChannelStoreText.h).

// Writes the points to fileName. The text goes to a temporary file beside it,
// which replaces fileName only once every byte is written and flushed; on any
// failure the old file stays as it was and the temporary one is removed. The
// channel is unchanged.
// Throws EFCreateError when the file cannot be created, EWriteError when
// writing stops short (a full disk).
void SaveChannelFile(const ChannelPoints &points, const QString &fileName, char decimal);

// Reads the whole of fileName, then, with clearFirst, empties the channel and
// appends the file's points. Throws EFOpenError when the file cannot be opened
// (the channel is untouched), EReadError when reading stops short, and
// EConvertError at the first text that is not a number.
void LoadChannelFile(ChannelPoints &points, const QString &fileName, bool clearFirst, char decimal);

// A system error description as the file messages quote it: trailing spaces,
// line breaks and full stops removed.
QString ShortSystemError(const QString &description);
