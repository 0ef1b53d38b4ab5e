// The release verifier: the published transparency-log bundle procedure,
// offline, over a given digest.

#include <algorithm>
#include <utility>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/internal_error.h"
#include "qv/json/json.h"
#include "qv/log/log.h"
#include "qv/release_signing/release_signing.h"
#include "qv/x509/x509.h"

namespace qv::release_signing {

namespace {

using Kind = ReleaseVerificationErrorKind;
namespace prim = qv::crypto::internal;
using Hash32 = std::array<std::uint8_t, 32>;

// The default argument for where is evaluated at the call, so an error carries the position of the
// check that failed. refuse() hands its own where on for the same reason; without that, refusals
// would point into refuse() itself.
tl::unexpected<ReleaseVerificationError> fail(
    Kind kind, std::string detail = {},
    std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(ReleaseVerificationError::here(kind, std::move(detail), where));
}
tl::unexpected<ReleaseVerificationError> refuse(
    std::string reason, std::source_location where = std::source_location::current()) {
  return fail(Kind::kBundleVerificationError, std::move(reason), where);
}

// Tries the standard alphabet first and the URL-safe one second, and gives nullopt when both
// decoders reject the text. Callers compare the decoded bytes, so the two spellings of the same
// bytes count as equal.
std::optional<Bytes> proto_bytes(std::string_view text) {
  if (auto b = encoding::base64_decode(text)) return std::move(*b);
  if (auto b = encoding::base64url_decode(text)) return std::move(*b);
  return std::nullopt;
}

// Walks the keys from v downwards. A null start, a missing key or a non-object on the way ends in
// nullptr, so callers can chain lookups and test the last result alone. An empty path returns v
// itself.
const json::Value* at(const json::Value* v, std::initializer_list<std::string_view> path) {
  for (std::string_view key : path) {
    if (v == nullptr || !v->is_object()) return nullptr;
    v = v->find(key);
  }
  return v;
}

// Returns a view and not a copy, so the parsed tree and the text it was read from must outlive the
// result. A value of another type is treated like a missing one.
std::optional<std::string_view> text_at(const json::Value* v,
                                        std::initializer_list<std::string_view> path) {
  const json::Value* t = at(v, path);
  if (t == nullptr || !t->is_string()) return std::nullopt;
  return t->as_string();
}

// Protobuf's JSON form writes 64-bit integers as strings; plain numbers are
// accepted too.
std::optional<std::uint64_t> u64_at(const json::Value* v,
                                    std::initializer_list<std::string_view> path) {
  const json::Value* n = at(v, path);
  if (n == nullptr) return std::nullopt;
  if (n->is_u64()) return n->as_u64();
  // Nineteen digits is the longest form that cannot overflow the sum below: 9999999999999999999 is
  // less than 2^64. Twenty-digit strings are refused even where the value would fit.
  if (!n->is_string() || n->as_string().empty() || n->as_string().size() > 19) return std::nullopt;
  std::uint64_t out = 0;
  for (char c : n->as_string()) {
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out;
}

// Interior nodes are hashed with a leading 1 and leaves with a leading 0 (see leaf in
// verify_release). The differing prefixes keep a leaf from being passed off as a pair of child
// hashes, so both must stay as they are.
Hash32 node_hash(const Hash32& left, const Hash32& right) {
  const std::uint8_t prefix = 1;
  return prim::sha256({std::span<const std::uint8_t>(&prefix, 1), left, right});
}

// The root that an inclusion proof leads to (RFC 9162, 2.1.3.2).
std::optional<Hash32> root_from_proof(std::uint64_t index, std::uint64_t size, const Hash32& leaf,
                                      const std::vector<Hash32>& path) {
  // This also turns away an empty tree: with size 0 any index fails here, before size - 1 could
  // wrap around.
  if (index >= size) return std::nullopt;
  // fn is the node's position on the current level and sn the last position there; both halve on
  // the way up. For index 1 of 3 leaves they start at 1 and 2: the first hash goes on the left,
  // giving 0 and 1, the second goes on the right, giving 0 and 0, and the path is complete.
  std::uint64_t fn = index, sn = size - 1;
  Hash32 r = leaf;
  for (const Hash32& p : path) {
    // The root has been reached while hashes are still left, so the path is too long for this tree
    // size.
    if (sn == 0) return std::nullopt;
    // An odd position is a right child, so its sibling is hashed on the left. The last node of a
    // level may sit at an even position with no right sibling; it rises unhashed until it becomes
    // a right child, which is what the inner loop skips over. For index 2 of 3 leaves, 2 and 2
    // drop to 1 and 1, and the single hash in the path joins on the left.
    if ((fn & 1) || fn == sn) {
      r = node_hash(p, r);
      if (!(fn & 1))
        while (fn != 0 && !(fn & 1)) {
          fn >>= 1;
          sn >>= 1;
        }
    } else {
      r = node_hash(r, p);
    }
    fn >>= 1;
    sn >>= 1;
  }
  // A path that ends below the root is too short, and its partial hash must not be returned as a
  // root.
  if (sn != 0) return std::nullopt;
  return r;
}

// A signed checkpoint: "origin\nsize\nroot(base64)\n[extensions\n]\n— name sig\n".
struct Checkpoint {
  // The exact bytes that the signatures cover: the header lines with their newlines, the last one
  // included, but without the blank line that follows.
  std::string signed_text;
  std::uint64_t size = 0;
  Bytes root;
  std::vector<Bytes> signatures;  // key hint (4 bytes) || signature
};

// Splits the note at the first blank line into signed header and signature lines. One malformed
// line rejects the whole note, and a note without signatures is rejected too. The signatures are
// merely collected here; checkpoint_signed_by() checks them.
std::optional<Checkpoint> parse_checkpoint(std::string_view note) {
  const std::size_t split = note.find("\n\n");
  if (split == std::string_view::npos) return std::nullopt;
  Checkpoint c;
  // Keeps the first of the two newlines, since it belongs to the signed text. It also means the
  // text ends in a newline, so the search in the loop below finds one for each line.
  c.signed_text = std::string(note.substr(0, split + 1));
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < c.signed_text.size();) {
    const std::size_t end = c.signed_text.find('\n', i);
    // These views point into c.signed_text, so they may be used only while c stays where it is and
    // its text is unchanged.
    lines.emplace_back(c.signed_text.data() + i, end - i);
    i = end + 1;
  }
  // Lines after the third are extensions: they are not interpreted, yet they remain part of the
  // signed text. The limit of 19 digits keeps the size from overflowing, as in u64_at().
  if (lines.size() < 3 || lines[0].empty() || lines[1].empty() || lines[1].size() > 19)
    return std::nullopt;
  for (char ch : lines[1]) {
    if (ch < '0' || ch > '9') return std::nullopt;
    c.size = c.size * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  // The length of the root is not checked here. verify_release compares it with a root hash
  // already known to be 32 bytes, which rules out other lengths.
  auto root = encoding::base64_decode(lines[2]);
  if (!root) return std::nullopt;
  c.root = std::move(*root);
  std::string_view rest = note.substr(split + 2);
  constexpr std::string_view kDash = "\xE2\x80\x94 ";  // an em dash and a space
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (!line.starts_with(kDash)) return std::nullopt;
    line.remove_prefix(kDash.size());
    // Searching from the right lets the signer's name contain spaces. The name is not kept, since
    // signatures are matched by key hint.
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto sig = encoding::base64_decode(line.substr(space + 1));
    // Four bytes of hint and at least one of signature. checkpoint_signed_by() relies on this
    // minimum when it reads and skips the first four bytes without a length check.
    if (!sig || sig->size() < 5) return std::nullopt;
    c.signatures.push_back(std::move(*sig));
  }
  if (c.signatures.empty()) return std::nullopt;
  return c;
}

// The hint is the first four bytes of the SHA-256 of the key's DER form. Signatures with another
// hint are skipped, so a note may carry those of other keys as well; one that verifies under this
// key is enough. A matching hint with a bad signature does not end the search.
bool checkpoint_signed_by(const Checkpoint& c, const x509::PublicKey& key) {
  const Bytes der = key.der();
  const auto id = prim::sha256(der);
  const auto digest = prim::sha256(prim::as_bytes(c.signed_text));
  for (const Bytes& s : c.signatures) {
    if (!std::equal(s.begin(), s.begin() + 4, id.begin())) continue;
    const std::span<const std::uint8_t> sig(s.data() + 4, s.size() - 4);
    if (prim::verify_prehashed(key.get(), prim::Hash::kSha256, digest, sig)) return true;
  }
  return false;
}

}  // namespace

// Runs the checks in order and returns at the first failure. Unusable revocation lists give
// kRevocationParsingError, an unreadable trust root or log key gives kUnknownError, and a failed
// check of the bundle gives kBundleVerificationError with a reason. Tests compare these texts, so
// reordering the checks changes which error a bundle with several faults reports.
Status<ReleaseVerificationError> verify_release(const SignatureBundle& bundle,
                                                const std::vector<Bytes>& revocation_lists,
                                                const Measurements& measurements,
                                                std::uint64_t time, ServiceEnvironment env,
                                                const TrustMaterial& trust) {
  // 1, 2: the statement.
  auto id = ServiceId::parse("session-bridge");
  if (!id) internal_error("Failed to parse static service id");
  // The statement is rebuilt from the caller's measurements and not taken from the bundle, so a
  // bundle made for other measurements fails on its digest.
  const Bytes statement = write_service_identity({}, measurements, *id);
  // 3: the revocation lists.
  if (revocation_lists.empty()) return fail(Kind::kRevocationParsingError);
  std::vector<x509::RevocationList> crls;
  for (const Bytes& der : revocation_lists) {
    auto crl = x509::RevocationList::from_der(der);
    if (!crl) return fail(Kind::kRevocationParsingError);
    crls.push_back(std::move(*crl));
  }
  // 4, 5: the trust root.
  auto root = x509::Certificate::from_pem(trust.release_root(env));
  if (!root) return fail(Kind::kUnknownError);
  auto log_key = x509::PublicKey::from_pem(trust.transparency_log_key);
  if (!log_key) return fail(Kind::kUnknownError);
  // 6: the artifact digest.
  const auto digest = prim::sha256(statement);

  // 7.1: the signing certificate's usages.
  if (bundle.certificates.empty()) return refuse("bundle has no signing certificate");
  auto signer = x509::Certificate::from_der(bundle.certificates[0]);
  if (!signer) return refuse("signing certificate: " + signer.error().text);
  if (!signer->allows_digital_signature())
    return refuse("signing certificate does not allow digital signatures");
  if (!signer->names_code_signing()) return refuse("signing certificate is not for code signing");
  // 7.2: the chain, revocation included.
  std::vector<x509::Certificate> intermediates;
  // Certificate 0 is the signer, so the intermediates start at 1. The anchor comes from trust; a
  // root included in the bundle is no more than another intermediate.
  for (std::size_t i = 1; i < bundle.certificates.size(); ++i) {
    auto c = x509::Certificate::from_der(bundle.certificates[i]);
    if (!c) return refuse("chain certificate: " + c.error().text);
    intermediates.push_back(std::move(*c));
  }
  // Validity is judged here at the caller's time. Step 7.7 separately judges it at the time the
  // log recorded.
  if (auto chain = x509::verify_path(*signer, intermediates, *root, time,
                                     x509::KeyPurpose::kCodeSigning, crls, true);
      !chain)
    return refuse("certificate chain: " + chain.error().text);
  QV_LOG_DEBUG("signing certificate chains back to trusted root");
  // 7.3: the identity policy.
  const auto name = signer->first_rdn_common_name();
  if (!name) return refuse("no identity found");
  if (*name != trust.application_identity)
    return refuse("CommonName: expected " + trust.application_identity + ", found " + *name);
  QV_LOG_DEBUG("signing certificate conforms to policy");
  // 7.4: the signature over the given digest.
  if (bundle.digest_algorithm != "SHA2_256" ||
      !std::equal(bundle.message_digest.begin(), bundle.message_digest.end(), digest.begin(),
                  digest.end()))
    return refuse("artifact digest does not match the bundle");
  const std::string key_type = signer->public_key_type();
  const bool usable_key =
      key_type == "RSA" || (key_type == "EC" && (signer->ec_curve() == "prime256v1" ||
                                                 signer->ec_curve() == "secp384r1"));
  if (!usable_key) return refuse("unsupported signing key " + key_type);
  if (!prim::verify_prehashed(signer->public_key(), prim::Hash::kSha256, digest, bundle.signature))
    return refuse("signature does not verify");
  QV_LOG_DEBUG("signature corresponds to public key");
  // 7.5: the log entry.
  json::Reader entries_reader(bundle.tlog_entries);
  auto entries = entries_reader.read_document();
  // Exactly one entry is accepted, which also makes the access to element 0 below valid.
  if (!entries || !entries->is_array() || entries->size() != 1)
    return refuse("expected one transparency-log entry");
  const json::Value& entry = entries->elements()[0];
  // An empty optional compares unequal to any string, so a missing field is refused like a wrong
  // one. The comparisons of the record's fields below rely on this as well.
  if (text_at(&entry, {"kindVersion", "kind"}) != "hashedrekord")
    return refuse("log entry is not hashedrekord");
  const auto body_text = text_at(&entry, {"canonicalizedBody"});
  const auto body = body_text ? proto_bytes(*body_text) : std::nullopt;
  if (!body) return refuse("log entry has no body");
  // The parsed record borrows from this string, so it has to live as long as the views taken from
  // spec.
  const std::string body_json(body->begin(), body->end());
  json::Reader body_reader(body_json);
  auto record = body_reader.read_document();
  if (!record) return refuse("log entry body is not JSON");
  const json::Value* spec = at(&*record, {"spec"});
  const auto hash_alg = text_at(spec, {"data", "hash", "algorithm"});
  const auto hash_value = text_at(spec, {"data", "hash", "value"});
  const auto sig_text = text_at(spec, {"signature", "content"});
  const auto cert_text = text_at(spec, {"signature", "publicKey", "content"});
  if (text_at(&*record, {"kind"}) != "hashedrekord" || hash_alg != "sha256" ||
      hash_value != encoding::hex_encode_lower(digest))
    return refuse("log entry does not record this digest");
  const auto logged_sig = sig_text ? proto_bytes(*sig_text) : std::nullopt;
  if (!logged_sig || *logged_sig != bundle.signature)
    return refuse("log entry does not record this signature");
  const auto logged_pem = cert_text ? proto_bytes(*cert_text) : std::nullopt;
  // The record holds the certificate as PEM inside base64, so it is converted to DER before being
  // compared with the bundle's. Missing text becomes an error result, which lets one test cover
  // both failures.
  auto logged_cert =
      logged_pem
          ? x509::Certificate::from_pem(std::string_view(
                reinterpret_cast<const char*>(logged_pem->data()), logged_pem->size()))
          : Result<x509::Certificate, x509::X509Error>(tl::make_unexpected(x509::X509Error{}));
  if (!logged_cert || logged_cert->der() != bundle.certificates[0])
    return refuse("log entry does not record this certificate");
  const json::Value* proof = at(&entry, {"inclusionProof"});
  if (proof == nullptr) return refuse("log entry has no inclusion proof");
  QV_LOG_DEBUG("log entry is consistent with other materials");
  // 7.6: the inclusion proof and the checkpoint.
  const auto index = u64_at(proof, {"logIndex"});
  const auto size = u64_at(proof, {"treeSize"});
  const auto root_text = text_at(proof, {"rootHash"});
  const auto root_hash = root_text ? proto_bytes(*root_text) : std::nullopt;
  const json::Value* hashes = at(proof, {"hashes"});
  // Tree sizes are 64-bit, so no valid path needs more than 64 hashes. The bound limits the work
  // before any hash is decoded.
  if (!index || !size || !root_hash || root_hash->size() != 32 || hashes == nullptr ||
      !hashes->is_array() || hashes->size() > 64)
    return refuse("inclusion proof is incomplete");
  std::vector<Hash32> path;
  for (const json::Value& h : hashes->elements()) {
    const auto b = h.is_string() ? proto_bytes(h.as_string()) : std::nullopt;
    if (!b || b->size() != 32) return refuse("inclusion proof is incomplete");
    Hash32 x{};
    std::copy(b->begin(), b->end(), x.begin());
    path.push_back(x);
  }
  const std::uint8_t leaf_prefix = 0;
  // The leaf is the hash of the decoded body exactly as it came. Writing the parsed record out
  // again could change its bytes and so the leaf.
  const Hash32 leaf = prim::sha256({std::span<const std::uint8_t>(&leaf_prefix, 1), *body});
  const auto computed = root_from_proof(*index, *size, leaf, path);
  if (!computed ||
      !std::equal(computed->begin(), computed->end(), root_hash->begin(), root_hash->end()))
    return refuse("inclusion proof does not lead to the root hash");
  const auto note = text_at(proof, {"checkpoint", "envelope"});
  const auto checkpoint = note ? parse_checkpoint(*note) : std::nullopt;
  if (!checkpoint) return refuse("checkpoint is unreadable");
  // The proof's size and root hash carry no signature of their own. Matching them to the
  // checkpoint, and the checkpoint to the log key just below, is what ties the entry to the log;
  // neither step suffices alone.
  if (checkpoint->size != *size || checkpoint->root != *root_hash)
    return refuse("checkpoint does not match the inclusion proof");
  if (!checkpoint_signed_by(*checkpoint, *log_key))
    return refuse("checkpoint is not signed by the log");
  // 7.7: signed while the certificate was valid.
  const auto integrated = u64_at(&entry, {"integratedTime"});
  // Both ends are inclusive: for a certificate valid from 1000 to 2000, the times 1000 and 2000
  // pass while 999 and 2001 are refused.
  if (!integrated || static_cast<std::int64_t>(*integrated) < signer->not_before() ||
      static_cast<std::int64_t>(*integrated) > signer->not_after())
    return refuse("log entry was integrated outside the certificate's validity");
  QV_LOG_DEBUG("data signed during validity period");
  QV_LOG_DEBUG("successfully verified!");
  return {};
}

}  // namespace qv::release_signing
