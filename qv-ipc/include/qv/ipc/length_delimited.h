// File: qv/ipc/length_delimited.h
//
// The general length-delimited codec: 4-byte little-endian length, no length
// adjustment, at most 1,048,576 body bytes in both directions. Used towards the
// browser and on both sides of the partner-browser service pipe.
//
//   qv::ipc::LengthDelimitedCodec codec;
//   std::vector<unsigned char> out;
//   QV_TRY(codec.encode(R"({"type":"AppQuit"})", out));
//   // A longer body: IoError::custom(kInvalidInput, "frame size too big"), nothing written.
//   // Decoding a header announcing more: IoError::custom(kInvalidData, "frame size too big").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/io_error.h"
#include "qv/result.h"

namespace qv::ipc {

class LengthDelimitedCodec {
 public:
  using Item = SharedBytes;
  using Error = IoError;

  explicit LengthDelimitedCodec(std::size_t max_frame = kMaxOutgoingBody)
      : decoder_(max_frame), max_frame_(max_frame) {}

  Result<std::optional<SharedBytes>, IoError> decode(ReadBuffer& buffer) {
    return decoder_.decode(buffer);
  }
  Status<IoError> encode(std::string_view body, std::vector<unsigned char>& out) const {
    return append_frame(out, body, max_frame_);
  }
  // Fills in the header of a frame built in place (frame_with_room), as encode() checks it.
  Status<IoError> seal(std::string& frame) const { return seal_frame(frame, max_frame_); }
  static IoError from_io(IoError e) { return e; }
  std::size_t buffer_limit() const { return buffer_limit_for(max_frame_); }

 private:
  FrameDecoder decoder_;
  std::size_t max_frame_;
};

}  // namespace qv::ipc
