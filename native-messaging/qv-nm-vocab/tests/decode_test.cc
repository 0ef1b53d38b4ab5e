#include "qv/nm/decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qv/nm/read.h"
#include "qv/nm/write.h"
#include "qv/testing/matchers.h"
#include "tree_decode.h"

namespace qv::nm {
namespace {

using ::qv::testing::IsOk;

std::string frame(std::string_view body) {
  std::vector<unsigned char> out;
  EXPECT_THAT(ipc::append_frame(out, body, ipc::kMaxIncomingBody), IsOk());
  return std::string(out.begin(), out.end());
}

// What one decoded browser frame came to, as text: "request <callback id>",
// "unknown <id or none>" or "error <debug form>".
std::string describe(const Result<std::optional<BrowserMessage>, ipc::MessageCodecError>& r) {
  if (!r) return "error " + ipc::debug_string(r.error());
  if (!*r) return "more";
  const auto& msg = (*r)->message;
  if (const auto* req = std::get_if<NmhRequest>(&msg))
    return "request " + std::to_string(req->callback_id);
  const auto& u = std::get<ipc::Unrecognized>(msg);
  return "unknown " + (u.callback_id ? std::to_string(*u.callback_id) : std::string("none"));
}

std::vector<std::string> decode_stream(std::string_view stream, std::size_t chunk) {
  ipc::FrameDecoder state(ipc::kMaxIncomingBody);
  ipc::ReadBuffer buf(ipc::buffer_limit_for(ipc::kMaxIncomingBody));
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    buf.append(stream.substr(at, chunk));
    for (;;) {
      auto r = decode_browser_message(state, buf);
      if (r && !*r) break;
      out.push_back(describe(r));
    }
  }
  return out;
}

TEST(DecodeBrowserMessage, FramesWhateverTheReadBoundaries) {
  std::string stream = frame(R"({"callbackId":1,"invocation":{"type":"Lock"}})") + frame("") +
                       frame(R"({"callbackId":7,"invocation":{"type":"NmNoSuchThing"}})") +
                       frame(" [1] \n") + frame(R"({"a":1} x)");
  const std::vector<std::string> want = {
      "request 1",    R"(error Json("EOF while parsing a value at line 1 column 0"))", "unknown 7",
      "unknown none", R"(error Json("trailing characters at line 1 column 9"))",
  };
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}, stream.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(decode_stream(stream, chunk), want);
  }
}

TEST(DecodeBrowserMessage, NestingLimitAndWhitespace) {
  std::string deep127 = std::string(127, '[') + std::string(127, ']');
  std::string deep128 = std::string(128, '[') + std::string(128, ']');
  auto got = decode_stream(frame(deep127) + frame(deep128) + frame("{} \t\r\n "), 4096);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "unknown none");
  EXPECT_EQ(got[1], R"(error Json("recursion limit exceeded at line 1 column 128"))");
  EXPECT_EQ(got[2], "unknown none");
}

TEST(DecodeBrowserMessage, CallbackIdOfUnknownMessages) {
  struct IdCase {
    const char* body;
    const char* want;
  };
  constexpr IdCase kCases[] = {
      {R"({"callbackId":7.0})", "unknown none"},
      {R"({"callbackId":-0})", "unknown none"},
      {R"({"callbackId":-1})", "unknown none"},
      {R"({"callbackId":9007199254740992})", "unknown none"},
      {R"({"callbackId":"7"})", "unknown none"},
      {R"({"callbackId":9007199254740991})", "unknown 9007199254740991"},
      {R"({"x":{"callbackId":3}})", "unknown 3"},
      {R"([{"callbackId":3}])", "unknown none"},
      {R"({"x":[{"callbackId":3}]})", "unknown none"},
      {R"({"a":{"callbackId":1},"b":{"callbackId":2}})", "unknown 2"},
      {R"({"callbackId":-1,"n":{"callbackId":4}})", "unknown none"},
      {R"({"n":{"callbackId":4},"callbackId":-1})", "unknown 4"},
      {R"({"callbackId":1,"callbackId":2})", "unknown 2"},
      {R"({"callbackid":5})", "unknown none"},
      // A request whose id is out of range does not read, and has no id either.
      {R"({"callbackId":9007199254740992,"invocation":{"type":"Lock"}})", "unknown none"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    auto got = decode_stream(frame(c.body), 4096);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
  }
}

// The id is searched in the text as in the tree with repeated keys merged:
// a key stays where it first came, with the value it last had.
TEST(DecodeBrowserMessage, CallbackIdAsTheMergedTreeGivesIt) {
  struct IdCase {
    const char* body;
    const char* want;
  };
  constexpr IdCase kCases[] = {
      {R"({"a":{"callbackId":1},"b":{"callbackId":2},"a":{"callbackId":3}})", "unknown 2"},
      {R"({"a":{"callbackId":1},"b":{"callbackId":2},"b":5})", "unknown 1"},
      {R"({"b":5,"a":{"callbackId":1},"b":{"callbackId":2}})", "unknown 1"},
      {R"({"x":{"callbackId":4},"callbackId":-1,"callbackId":7})", "unknown 7"},
      {R"({"x":{"callbackId":4},"callbackId":7,"callbackId":"no"})", "unknown 4"},
      {R"({"callbackId":1,"x":{"callbackId":4},"callbackId":{}})", "unknown none"},
      {R"({"callbackId":"no","x":{"callbackId":4},"callbackId":[2]})", "unknown none"},
      {R"({"a":{"b":{"callbackId":1},"b":{}}})", "unknown none"},
      {R"({"a":{"callbackId":1},"b":{"callbackId":2},"\u0062":3})", "unknown 1"},
      {R"({"callback\u0049d":5})", "unknown 5"},
      {R"({"callbackId":{"callbackId":3}})", "unknown none"},
      {R"({"a":{"callbackId":{"callbackId":3}},"b":[{"callbackId":2}]})", "unknown none"},
      {R"({"a":{"x":{"callbackId":6},"callbackId":null},"b":{}})", "unknown 6"},
      {R"({"p":{"q":{"callbackId":8}},"p":{"q":{"callbackId":9}}})", "unknown 9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    auto got = decode_stream(frame(c.body), 4096);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
    auto oracle = testing::tree_decode<NmhRequest>(c.body);
    EXPECT_EQ(oracle.callback_id, ipc::find_callback_id(c.body));
  }
}

// Generated nests of objects over a few keys, repeats everywhere: the text
// search and the merged tree agree on every one.
TEST(DecodeBrowserMessage, CallbackIdAgreesWithTheTreeOnGeneratedNests) {
  std::mt19937 rng(5);
  auto gen = [&](auto& self, int depth) -> std::string {
    std::string out = "{";
    const int n = static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) {
      if (i) out += ',';
      static const char* const kKeys[] = {R"("a")", R"("b")", R"("a")", R"("callbackId")"};
      out += kKeys[rng() % 4];
      out += ':';
      switch (rng() % 6) {
        case 0:
          out += std::to_string(rng() % 100);
          break;
        case 1:
          out += "-1";
          break;
        case 2:
          out += "[" + (depth < 4 ? self(self, depth + 1) : std::string("1")) + "]";
          break;
        default:
          out += depth < 4 ? self(self, depth + 1) : std::string("{}");
          break;
      }
    }
    return out + "}";
  };
  int with_id = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string body = gen(gen, 0);
    SCOPED_TRACE(body);
    auto want = testing::tree_decode<NmhRequest>(body).callback_id;
    ASSERT_EQ(ipc::find_callback_id(body), want);
    with_id += want.has_value();
  }
  EXPECT_GT(with_id, 200);  // the cases are not all without an id
}

// The envelope is read in one pass that also checks the text: a fault in a
// part that the envelope skips or holds back is the check's error, whole, as
// for any text that is not JSON; a request that does not read is checked to
// its end before its id is taken.
TEST(DecodeBrowserMessage, FaultsWhereTheEnvelopeDoesNotLookAreTheChecksErrors) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  struct FaultCase {
    std::string body;
    const char* want;
  };
  const FaultCase kCases[] = {
      {"{\"callbackId\":1,\"x\":\"\xff\",\"invocation\":{\"type\":\"Lock\"}}",
       R"(error Json("invalid unicode code point at line 1 column 23"))"},
      {R"({"callbackId":1,"x":)" + deep + R"(,"invocation":{"type":"Lock"}})",
       R"(error Json("recursion limit exceeded at line 1 column 147"))"},
      {R"({"callbackId":1,"x":1e999,"invocation":{"type":"Lock"}})",
       R"(error Json("number out of range at line 1 column 25"))"},
      {R"({"callbackId":1,"x":"\ud800","invocation":{"type":"Lock"}})",
       R"(error Json("unexpected end of hex escape at line 1 column 28"))"},
      {"{\"callbackId\":1,\"invocation\":{\"content\":[\"\xc3\"],\"type\":\"NmShowWarning\"}}",
       R"(error Json("invalid unicode code point at line 1 column 44"))"},
      {R"({"callbackId":1,"invocation":{"type":"Lock"},"cliCommandMetadata":{"a":[1,]}})",
       R"(error Json("trailing comma at line 1 column 75"))"},
      // Not a request, and not JSON further on either.
      {R"({"callbackId":3,"invocation":{"type":"Nope"},"x":[1 2]})",
       R"(error Json("expected `,` or `]` at line 1 column 53"))"},
      {R"({"callbackId":3,"invocation":{"type":"Nope"},"x":[1,2]})", "unknown 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    auto got = decode_stream(frame(c.body), 4096);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
    auto checked = ipc::check_body(c.body);
    EXPECT_EQ(checked ? std::string("unknown 3")
                      : R"(error Json(")" + checked.error().to_string() + R"("))",
              c.want)
        << "as the check gives it";
  }
}

// A page's field read from the text in one pass: a fault deep inside it is
// reported where it is, with the text of the rules; a syntax fault is the
// check's own error, whole. The cases go through the reading's quick paths
// (a key found as it stands, a value right after its colon) and past them
// (whitespace, escapes, a missing comma before the key that was expected).
TEST(ReadRequestEnvelope, FaultsDeepInAFieldAreReportedWhereTheyAre) {
  auto body = [](std::string_view field) {
    return R"({"callbackId":7,"invocation":{"type":"NmCollectedPageDetails","content":)"
           R"({"collectedPageDetails":{"frames":[{"fields":[{"qvid":1,"type":"text",)" +
           std::string(field) + R"(}],"forms":[],"uuid":"u"}]}}}})";
  };
  struct FaultCase {
    std::string field;
    const char* want;
  };
  const FaultCase kCases[] = {
      {R"("isHidden":"yes")",
       "invalid type: string \"yes\", expected a boolean at line 1 column 158"},
      {R"("isHidden" : "yes")",
       "invalid type: string \"yes\", expected a boolean at line 1 column 160"},
      {R"("is\u0048idden":"yes")",
       "invalid type: string \"yes\", expected a boolean at line 1 column 163"},
      {R"("isHidden":tru)", "expected ident at line 1 column 157"},
      {R"("label":nul)", "expected ident at line 1 column 154"},
      {R"("label":"a" "labelAria":null)", "expected `,` or `}` at line 1 column 155"},
      {R"("label":"a","labelAria":null,)", "trailing comma at line 1 column 172"},
      {R"("label":"a\u00g0")", "invalid escape at line 1 column 158"},
      {"\"la\tbel\":\"a\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 146"},
      {"\"label\":\"\xff\"", "invalid unicode code point at line 1 column 153"},
      {R"("maxLength":9007199254740992)", "Integer type conversion fail at line 1 column 171"},
      {R"("tabIndex":-1.5)",
       "invalid type: floating point `-1.5`, expected i64 at line 1 column 157"},
      {R"("qvid":2)", "duplicate field `qvid` at line 1 column 148"},
      {R"("dataAttributes":{"data-a":"x","data-b":1})",
       "invalid type: integer `1`, expected a string at line 1 column 183"},
      {R"("dataAttributes":{"data-a":"x" "data-b":"y"})",
       "expected `,` or `}` at line 1 column 174"},
      {R"("autofilledBy":"someone")",
       "unknown variant `someone`, expected `us` or `browser` at line 1 column 166"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    const std::string text = body(c.field);
    auto got = read_request_envelope(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.want);
    if (got.error().category() != json::ErrorCategory::kData) {
      auto checked = ipc::check_body(text);
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), got.error()) << "as the check gives it";
    } else {
      auto tree = ipc::parse_body(text);
      ASSERT_TRUE(tree.has_value());
      auto from_tree = read_nmh_request(*tree, text);
      ASSERT_FALSE(from_tree.has_value());
      EXPECT_EQ(from_tree.error().message(), got.error().message())
          << "as the tree's reading says it";
    }
  }
}

// Content that comes before its tag, at several levels (the invocation's and
// each frame origin's, of either type), reads as the tree reads it, whatever
// texts came before it: of its own shape, of another, or failing.
TEST(ReadRequestEnvelope, ContentBeforeItsTagReadsAsTheTreeReadsIt) {
  auto page = [](bool app_first, std::string_view url_content) {
    std::string frames;
    for (int i = 0; i < 4; ++i) {
      const bool app = (i % 2 == 0) == app_first;
      frames += std::string(i ? "," : "") + R"({"uuid":"u","origin":)" +
                (app ? std::string(R"({"content":"app","type":"appId"})")
                     : R"({"content":)" + std::string(url_content) + R"(,"type":"url"})") +
                R"(,"forms":[],"fields":[{"type":"text","qvid":)" + std::to_string(i) + "}]}";
    }
    return R"({"invocation":{"content":{"collectedPageDetails":{"frames":[)" + frames +
           R"(]}},"type":"NmCollectedPageDetails"},"callbackId":7})";
  };
  const std::string url = R"({"pathName":"/p","origin":"https://o"})";
  const struct {
    std::string text;
    bool reads;
  } kCases[] = {
      {page(true, url), true},
      {page(true, url), true},
      {page(false, url), true},
      {R"({"invocation":{"content":{"version":1},"type":"NmRequestAccounts"},"callbackId":8})",
       true},
      {page(true, url), true},
      {page(true, url), true},
      {page(true, R"({"origin":"https://o"})"), false},
      {page(true, R"({"pathName":"/p","origin":"https://o","pathName":"/q"})"), false},
      {R"({"invocation":{"content":{"collectedPageDetails":{"frames":[]}},)"
       R"("type":"NmRequestAccounts"},"callbackId":9})",
       false},
      {page(false, url), true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.text);
      auto got = read_request_envelope(c.text);
      auto tree = ipc::parse_body(c.text);
      ASSERT_TRUE(tree.has_value());
      auto want = read_nmh_request(*tree, c.text);
      ASSERT_EQ(want.has_value(), c.reads);
      ASSERT_EQ(got.has_value(), c.reads);
      if (c.reads) {
        EXPECT_EQ(write_nmh_request(*got), write_nmh_request(*want));
      } else {
        EXPECT_EQ(got.error().message(), want.error().message());
      }
    }
  }
}

// Keys and values with escapes take the long way and read the same.
TEST(ReadRequestEnvelope, EscapedKeysAndValuesInAField) {
  const std::string text =
      R"({"callbackId":7,"invocation":{"type":"NmCollectedPageDetails","content":)"
      R"({"collectedPageDetails":{"frames":[{"fields":[{"qvid":1,"type":"text",)"
      R"("lab\u0065l":"a\"b","dataAttributes":{"k\n":"v\u00e9","k\n":"w","a":"\/"}}],)"
      R"("forms":[],"uuid":"u"}]}}}})";
  auto got = read_request_envelope(text);
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& page = std::get<NmCollectedPageDetailsRequest>(got->invocation);
  const FieldDetails d = page.collected_page_details.frames.at(0).fields.at(0).details();
  EXPECT_EQ(d.label, "a\"b");
  EXPECT_EQ(d.data_attributes.members(),
            (std::vector<std::pair<std::string_view, std::string_view>>{{"a", "/"}, {"k\n", "w"}}));
}

// Past a field's few pairs the data attributes are packed as they come; a
// repeat across that change still replaces the earlier value.
TEST(ReadRequestEnvelope, ManyDataAttributesInAField) {
  std::string attributes = R"("e\n":"0")";
  for (int i = 9; i >= 0; --i) attributes += R"(,"k)" + std::to_string(i) + R"(":"v")";
  attributes += R"(,"e\n":"1","k3":"w")";
  const std::string text =
      R"({"callbackId":7,"invocation":{"type":"NmCollectedPageDetails","content":)"
      R"({"collectedPageDetails":{"frames":[{"fields":[{"qvid":1,"type":"text",)"
      R"("dataAttributes":{)" +
      attributes + R"(}}],"forms":[],"uuid":"u"}]}}}})";
  auto got = read_request_envelope(text);
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& page = std::get<NmCollectedPageDetailsRequest>(got->invocation);
  const FieldDetails d = page.collected_page_details.frames.at(0).fields.at(0).details();
  std::vector<std::pair<std::string_view, std::string_view>> want = {{"e\n", "1"}};
  const std::string keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"};
  for (const std::string& k : keys) want.emplace_back(k, k == "k3" ? "w" : "v");
  EXPECT_EQ(d.data_attributes.members(), want);
}

// A field's few pairs that are long: put in key order as short ones are.
TEST(ReadRequestEnvelope, LongDataAttributesInAField) {
  const std::string a(300, 'a'), b(300, 'b');
  const std::string text =
      R"({"callbackId":7,"invocation":{"type":"NmCollectedPageDetails","content":)"
      R"({"collectedPageDetails":{"frames":[{"fields":[{"qvid":1,"type":"text",)"
      R"("dataAttributes":{"y":")" +
      b + R"(","x":")" + a + R"("}}],"forms":[],"uuid":"u"}]}}}})";
  auto got = read_request_envelope(text);
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& page = std::get<NmCollectedPageDetailsRequest>(got->invocation);
  const FieldDetails d = page.collected_page_details.frames.at(0).fields.at(0).details();
  EXPECT_EQ(d.data_attributes.members(),
            (std::vector<std::pair<std::string_view, std::string_view>>{{"x", a}, {"y", b}}));
}

TEST(DecodeBrowserMessage, RawIsTheBodyAsReceived) {
  ipc::FrameDecoder state(ipc::kMaxIncomingBody);
  ipc::ReadBuffer buf(1 << 16);
  std::string body = R"( {"callbackId":1,"invocation":{"type":"Lock"}} )";
  buf.append(frame(body));
  auto r = decode_browser_message(state, buf);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->raw.view(), body);
}

TEST(DecodeBrowserMessage, OversizeFrameIsAnErrorAndIsSkipped) {
  ipc::FrameDecoder state(64);
  ipc::ReadBuffer buf(ipc::buffer_limit_for(64));
  std::string stream = frame(std::string(65, ' ')) + frame("{}");
  std::vector<std::string> got;
  for (char c : stream) {
    buf.append(std::string_view(&c, 1));
    auto r = decode_browser_message(state, buf);
    if (r && !*r) continue;
    got.push_back(describe(r));
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"(error Io(Custom { kind: InvalidData, error: "frame size too big" }))",
                     "unknown none"}));
}

TEST(BrowserCodec, EncodeKeepsTheOutgoingLimit) {
  BrowserCodec codec;
  std::vector<unsigned char> out;
  EXPECT_THAT(codec.encode(std::string(ipc::kMaxOutgoingBody, ' '), out), IsOk());
  EXPECT_EQ(out.size(), ipc::kMaxOutgoingBody + 4);
  out.clear();
  auto r = codec.encode(std::string(ipc::kMaxOutgoingBody + 1, ' '), out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(ipc::debug_string(r.error()), "MsgTooBig");
  EXPECT_TRUE(out.empty());

  // A frame built in place is held to the same limit.
  std::string built = ipc::frame_with_room(ipc::kMaxOutgoingBody + 1);
  built.append(ipc::kMaxOutgoingBody, ' ');
  ASSERT_THAT(codec.seal(built), IsOk());
  EXPECT_EQ(built.compare(0, 4, std::string("\x00\x00\x10\x00", 4)), 0);
  built.push_back(' ');
  auto sealed = codec.seal(built);
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(ipc::debug_string(sealed.error()), "MsgTooBig");
}

}  // namespace
}  // namespace qv::nm
