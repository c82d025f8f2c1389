#pragma once

#include "StoreProgress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

class ChannelPoints;

// Saving and loading one channel's points (format in ChannelStoreText.h).
//
// Both refuse a folder another user owns or others can write (StoreFolder.h)
// with the file's usual message and the reason. Progress is told in bytes.

// Writes text to fileName. It goes to a new file of mode 0600 beside it,
// which replaces fileName only once every byte is written and synced; on any
// failure the old file stays as it was and the new one is removed. When
// fileName is a symlink, the file it leads to is replaced.
// Throws EFCreateError when the file cannot be created, EWriteError when
// writing stops short (a full disk).
void WriteStoreFile(const QString &fileName, QByteArrayView text, const StoreProgress &progress = {});
// The same with the text made while it is written: `produce` hands it to the
// sink it is given, piece by piece (a long channel's text is never held whole).
using StoreTextProducer = std::function<void(const std::function<void(QByteArrayView)> &sink)>;
void WriteStoreFile(const QString &fileName, const StoreTextProducer &produce);

// Reads the whole of fileName, in bounded steps. Only a regular file (or a
// symlink to one) is read; it is opened without blocking, so a FIFO or a
// device in its place is refused at once, as is a file larger than the
// memory that could hold its points (LoadRoom.h).
// Throws EFOpenError when the file cannot be opened or is refused,
// EReadError when reading fails.
QByteArray ReadStoreFile(const QString &fileName, const StoreProgress &progress = {});

// Writes the channel's points to fileName as their text is made; the channel
// is unchanged. progress counts points.
void SaveChannelFile(const ChannelPoints &points, const QString &fileName, char decimal,
                     const StoreProgress &progress = {});

// Reads fileName, then, with clearFirst, empties the channel and appends the
// file's points. Throws as ReadStoreFile (the channel is untouched), and
// EConvertError at the first text that is not a number.
void LoadChannelFile(ChannelPoints &points, const QString &fileName, bool clearFirst, char decimal);

// A system error description as the file messages quote it: trailing spaces,
// line breaks and full stops removed.
QString ShortSystemError(const QString &description);

// "<what> "<full file name>". <reason>", the reason shortened as above.
QString StoreFileMessage(const char *what, const QString &fileName, const QString &reason);
