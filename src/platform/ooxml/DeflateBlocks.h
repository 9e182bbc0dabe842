#pragma once

// The block structure of a raw deflate stream (RFC 1951), walked without
// producing its output. Used to join streams compressed independently into
// one: the final block of each but the last is turned into an ordinary block
// and followed by an empty stored block, which ends on a byte boundary.

#include <QByteArray>

#include <cstdint>

namespace ooxml {

struct DeflateStreamEnd
{
    uint64_t finalHeaderBit = 0; // bit of the final block's BFINAL flag
    uint64_t endBit = 0; // first bit after the final block
};

// Walks every block of `stream` up to its final one. Throws ooxml::Error
// when the stream is malformed or ends early.
DeflateStreamEnd findDeflateStreamEnd(QByteArrayView stream);

// Rewrites a complete raw deflate stream so that a decoder reading it goes
// on to whatever follows: the final flag is cleared, bits after the stream
// are dropped, and an empty stored block brings it to a byte boundary.
void makeDeflateStreamJoinable(QByteArray &stream);

// The two bytes of an empty final block (fixed codes, end of block only),
// which end a stream of joined pieces.
inline constexpr char kDeflateEmptyFinalBlock[2] = { 0x03, 0x00 };

} // namespace ooxml
