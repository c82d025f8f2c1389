#pragma once

#include <QtGlobal>

enum class PacketFault : quint8;

// What a streamer puts on the line, one piece (usually a packet) at a time:
// the board's generator, or a recording played back.
class StreamSource {
public:
    // The most bytes one piece may have.
    static constexpr int MaxPieceBytes = 76;

    virtual ~StreamSource() = default;
    // Writes the next piece at out, at most MaxPieceBytes; 0 when the stream
    // has ended.
    virtual int NextPiece(char *out) = 0;
    // Damages the next piece this way, where the source makes its own data.
    virtual void QueueFault(PacketFault kind) = 0;
};
