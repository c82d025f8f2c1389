#pragma once

#include "StoreProgress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

class ChannelPoints;

// The text of a channel store file: one line per point in the channel's
// order, x TAB y, CR LF after every line, "Null" as y of a null point. A
// channel without points gives an empty text. Numbers as in FloatText.h.
// progress counts points.
QByteArray ChannelStoreText(const ChannelPoints &points, char decimal, const StoreProgress &progress = {});

// The same text handed to `write` in pieces of about a megabyte, so a channel
// of any length is written without holding its whole text.
using StoreTextSink = std::function<void(QByteArrayView piece)>;
void WriteChannelStoreText(const ChannelPoints &points, char decimal, const StoreTextSink &write,
                           const StoreProgress &progress = {});

// Appends the points of a store text to the channel. It reads more than the
// writer makes: CR LF, LF or CR line ends; a last line without an end; the
// text ends at a zero byte. The separator is TAB if the first line holds one,
// otherwise comma. x is what stands before a line's first separator, y what
// follows it, both trimmed of bytes 00..20; a line with an empty x is skipped.
// A y of "Null" in any case appends (x, 0) marked null. x is converted before
// y; the first text that is not a number throws EConvertError, and the points
// of the lines before it stay appended.
// progress counts bytes of the text.
void ReadChannelStoreText(QByteArrayView text, ChannelPoints &points, char decimal,
                          const StoreProgress &progress = {});
