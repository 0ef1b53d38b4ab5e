// File: qv/stand_in/script.h
//
// The script of the stand-in desktop application (test-only): for each pipe
// it serves, the rules that say what to answer to which request, how to cut
// the answer into frames and when to close. Rules are tried in order; the
// first whose `match` fits the request is used.
//
//   {
//     "sdk": {
//       "rules": [
//         { "match": { "text": "ping" }, "answer": { "text": "pong" } },
//         { "match": { "size": 3 }, "answer": { "echo": true }, "payload_sizes": [1, 1] },
//         { "answer": { "echo": true } }
//       ]
//     }
//   }
//
// Rule keys:
//   match              {"text": T} | {"hex": H} | {"size": N}; absent matches any request
//   answer             {"echo": true} | {"text": T} | {"hex": H} | {"fill": {"byte": B, "count":
//   N}};
//                      absent sends no answer frames
//   payload_sizes      payload bytes of the first frames, in order; the rest of
//                      the answer goes into frames of `max_payload`
//   max_payload        largest payload of the other frames (default 499,999)
//   flags              flag byte of frame i (default 2, and 1 on the final frame)
//   frames_hex         whole raw frames (length included) written after the answer
//   write_size         bytes per write; 0 writes everything at once (default: one
//                      write per frame)
//   close_after_frames close after writing this many frames
//   read_request       false: close without reading the request, once it arrives
//   hang               true: after the request, keep the connection open and
//                      silent for the life of the process (an application that
//                      never answers); other connections are served meanwhile
//
// The host pipe ("host") and the partner-browser service pipe ("partner")
// carry length-prefixed frames (4-byte little-endian length) instead:
//
//   "host": {
//     "on_connect": [ FRAME, ... ],     sent unprompted on every new connection
//     "rules": [ { "match": {"invocation": "NmLockState"},   absent matches any request
//                  "reply": [ FRAME, ... ],
//                  "then": "continue" | "close" | "close_mid_frame" | "silence" |
//                          "stop_reading" } ]
//   }
//   FRAME: {"json": VALUE} (every string "$callbackId" becomes the request's
//          callbackId as a number, every "$request:POINTER" the request's
//          value at that JSON pointer) | {"text": T} | {"hex": H}
//   A request no rule matches gets no answer. "close_mid_frame" writes the
//   first bytes of a frame and closes; "silence" writes nothing again and
//   drops whatever arrives until the host closes; "stop_reading" keeps the
//   connection open, never reading or writing again, for the life of the
//   process (an application that stopped reading).
//
//   "partner": { "then": "reply" | "close" | "silence", "reply": FRAME }
//   The one request is read, then the reply frame (an empty one with {"text": ""})
//   is written, or the pipe is closed, or nothing more happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::stand_in {

using Bytes = std::vector<std::uint8_t>;

struct Match {
  std::optional<Bytes> bytes;
  std::optional<std::size_t> size;
  bool fits(const Bytes& request) const;
};

struct Answer {
  bool echo = false;
  Bytes bytes;
};

struct Rule {
  Match match;
  std::optional<Answer> answer;
  std::vector<std::size_t> payload_sizes;
  std::size_t max_payload = 499'999;
  std::vector<std::uint8_t> flags;
  std::vector<Bytes> raw_frames;
  std::optional<std::size_t> write_size;
  std::optional<std::size_t> close_after_frames;
  bool read_request = true;
  bool hang = false;
};

// A frame of the host or partner pipe.
struct FrameSpec {
  std::optional<std::string> json_template;  // JSON text with "$callbackId" placeholders
  Bytes raw;                                 // otherwise these bytes
};

struct HostRule {
  std::optional<std::string> invocation;  // the request's invocation "type"
  std::vector<FrameSpec> reply;
  enum class Then {
    kContinue,
    kClose,
    kCloseMidFrame,
    kSilence,
    kStopReading
  } then = Then::kContinue;
};

struct PartnerScript {
  enum class Then { kReply, kClose, kSilence } then = Then::kReply;
  FrameSpec reply;
};

struct PipeScript {
  std::vector<Rule> rules;
  std::vector<FrameSpec> on_connect;  // host pipe
  std::vector<HostRule> host_rules;   // host pipe
  PartnerScript partner;              // partner pipe
  const Rule* rule_for(const Bytes& request) const;
};

// Pipe kind ("sdk", ...) to its script.
using Script = std::map<std::string, PipeScript>;

// Reads a script from JSON text; the error says which key is wrong.
bool parse_script(const std::string& text, Script& out, std::string& error);

}  // namespace qv::stand_in
