/*
 * Parses the JSON text of a script into a map from pipe kind to PipeScript, and picks the rule
 * that answers a request. The kinds "host" and "partner" have shapes of their own; another kind is
 * read as a list of match and answer rules. The helpers throw on input they can't use, and
 * parse_script turns that into false plus a message. Afterwards rule_for does the matching, on
 * whole requests.
 */
#include "qv/stand_in/script.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace qv::stand_in {
namespace {

using nlohmann::json;

// Two digits make one byte: "0aff" gives 0x0a, 0xff, and an empty string gives no bytes. The
// length check keeps a lone last digit from being read as a byte.
Bytes from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  Bytes out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The first key present wins, in the order text, hex, fill. {"fill":{"count":3,"byte":65}} gives
// "AAA".
Bytes bytes_of(const json& j) {
  if (j.contains("text")) {
    const auto text = j.at("text").get<std::string>();
    return Bytes(text.begin(), text.end());
  }
  if (j.contains("hex")) return from_hex(j.at("hex").get<std::string>());
  if (j.contains("fill")) {
    const auto& fill = j.at("fill");
    return Bytes(fill.at("count").get<std::size_t>(), fill.at("byte").get<std::uint8_t>());
  }
  throw std::invalid_argument("expected text, hex or fill in " + j.dump());
}

Rule rule_of(const json& j) {
  Rule rule;
  if (j.contains("match")) {
    const auto& m = j.at("match");
    // A size condition wins over bytes, which are then not read. Without "match" both stay unset
    // and the rule fits any request.
    if (m.contains("size"))
      rule.match.size = m.at("size").get<std::size_t>();
    else
      rule.match.bytes = bytes_of(m);
  }
  if (j.contains("answer")) {
    const auto& a = j.at("answer");
    Answer answer;
    // With echo true no bytes are needed; otherwise bytes_of throws if the answer names none.
    if (a.value("echo", false))
      answer.echo = true;
    else
      answer.bytes = bytes_of(a);
    rule.answer = std::move(answer);
  }
  rule.payload_sizes = j.value("payload_sizes", std::vector<std::size_t>{});
  rule.max_payload = j.value("max_payload", rule.max_payload);
  if (rule.max_payload == 0) throw std::invalid_argument("max_payload must be positive");
  rule.flags = j.value("flags", std::vector<std::uint8_t>{});
  for (const auto& hex : j.value("frames_hex", std::vector<std::string>{}))
    rule.raw_frames.push_back(from_hex(hex));
  if (j.contains("write_size")) rule.write_size = j.at("write_size").get<std::size_t>();
  if (j.contains("close_after_frames"))
    rule.close_after_frames = j.at("close_after_frames").get<std::size_t>();
  rule.read_request = j.value("read_request", true);
  rule.hang = j.value("hang", false);
  return rule;
}

FrameSpec frame_of(const json& j) {
  FrameSpec f;
  if (j.contains("json"))
    f.json_template = j.at("json").dump();
  else
    f.raw = bytes_of(j);
  return f;
}

PipeScript host_script_of(const json& pipe) {
  PipeScript script;
  for (const auto& f : pipe.value("on_connect", json::array()))
    script.on_connect.push_back(frame_of(f));
  for (const auto& r : pipe.value("rules", json::array())) {
    HostRule rule;
    // A match must name an invocation, or at() throws; with no match the field keeps its default.
    if (r.contains("match")) rule.invocation = r.at("match").at("invocation").get<std::string>();
    for (const auto& f : r.value("reply", json::array())) rule.reply.push_back(frame_of(f));
    // An unknown word throws, so a misspelt action fails the load instead of becoming "continue".
    const std::string then = r.value("then", std::string("continue"));
    if (then == "continue")
      rule.then = HostRule::Then::kContinue;
    else if (then == "close")
      rule.then = HostRule::Then::kClose;
    else if (then == "close_mid_frame")
      rule.then = HostRule::Then::kCloseMidFrame;
    else if (then == "silence")
      rule.then = HostRule::Then::kSilence;
    else if (then == "stop_reading")
      rule.then = HostRule::Then::kStopReading;
    else
      throw std::invalid_argument("unknown then: " + then);
    script.host_rules.push_back(std::move(rule));
  }
  return script;
}

PipeScript partner_script_of(const json& pipe) {
  PipeScript script;
  const std::string then = pipe.value("then", std::string("reply"));
  if (then == "reply")
    script.partner.then = PartnerScript::Then::kReply;
  else if (then == "close")
    script.partner.then = PartnerScript::Then::kClose;
  else if (then == "silence")
    script.partner.then = PartnerScript::Then::kSilence;
  else
    throw std::invalid_argument("unknown then: " + then);
  if (pipe.contains("reply")) script.partner.reply = frame_of(pipe.at("reply"));
  return script;
}

}  // namespace

// An unset condition holds, so an empty Match fits everything, including an empty request.
bool Match::fits(const Bytes& request) const {
  if (size && request.size() != *size) return false;
  if (bytes && request != *bytes) return false;
  return true;
}

// The first fitting rule wins, so a catch-all belongs last. The pointer refers into rules and
// lasts only while that vector is unchanged.
const Rule* PipeScript::rule_for(const Bytes& request) const {
  for (const auto& rule : rules)
    if (rule.match.fits(request)) return &rule;
  return nullptr;
}

// Kinds are stored as they are parsed, so after a failure out may already hold some of them. On
// success error is left untouched.
bool parse_script(const std::string& text, Script& out, std::string& error) {
  try {
    const json j = json::parse(text);
    for (const auto& [kind, pipe] : j.items()) {
      if (kind == "host") {
        out[kind] = host_script_of(pipe);
        continue;
      }
      if (kind == "partner") {
        out[kind] = partner_script_of(pipe);
        continue;
      }
      PipeScript script;
      // Here "rules" is required, while a host pipe may leave it out.
      for (const auto& rule : pipe.at("rules")) script.rules.push_back(rule_of(rule));
      out[kind] = std::move(script);
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace qv::stand_in
