#include "code_signing_internal.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "internal.h"
#include "protected_file.h"
#include "qv/platform/emulation.h"
#include "qv/platform/thread.h"
#include "qv/platform/tls_trust.h"
#include "trust_files.h"

namespace qv::platform {

struct Certificate::Impl {
  X509* x509 = nullptr;
  std::vector<std::uint8_t> der;
  ~Impl() { X509_free(x509); }
};

struct CertificateAccess {
  // Takes a reference of its own on `x`.
  static Result<Certificate, WindowsError> wrap(X509* x) {
    auto impl = std::make_shared<Certificate::Impl>();
    X509_up_ref(x);
    impl->x509 = x;
    unsigned char* out = nullptr;
    int n = i2d_X509(x, &out);
    if (n <= 0) return Err(WindowsError::from_hresult(hresult::kCryptNoMatch));
    impl->der.assign(out, out + n);
    OPENSSL_free(out);
    return Certificate(std::move(impl));
  }
  static X509* get(const Certificate& c) { return c.impl_->x509; }
};

namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using CtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

void free_x509_stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }

WindowsError err(std::uint32_t hr) {
  ERR_clear_error();
  return WindowsError::from_hresult(hr);
}

// The machine's trust anchors and revocation lists. A normal build takes
// them from a system folder that only the administrator may change, as the
// Windows machine store is; the emulated machine of a test build keeps them
// in its state directory.
[[maybe_unused]] constexpr std::string_view kSystemTrustDirectory = "/etc/quorvane/trust";

std::filesystem::path trust_dir() {
#if QV_TEST_MACHINE
  return state_directory() / "trust";
#else
  return kSystemTrustDirectory;
#endif
}

constexpr internal::Protection kTrustProtection =
#if QV_TEST_MACHINE
    internal::Protection::kFileOnly;
#else
    internal::Protection::kSystemPath;
#endif

}  // namespace

// Decoded on first use: a caller that only needs the bytes held (a file whose
// verdict is already known) pays no decoding. Decoding costs about as much as
// verifying, so what was decoded goes back to a cache keyed by the very bytes
// when the signature is dropped, for the next reading of the same signature.
// The signer of each signature, once found, goes with it: it follows from the
// bytes alone.
struct Decoded {
  std::vector<CmsPtr> all;
  std::vector<std::optional<Certificate>> signers;  // one slot per signature
};

struct ParsedSignatures {
  ~ParsedSignatures();
  // A lock and a flag rather than a once_flag, whose completion always
  // makes a system call to wake waiters that are rarely there.
  mutable std::mutex mu;
  mutable bool decoded = false;
  mutable Decoded signatures;  // under mu
  mutable std::vector<std::uint8_t> decoded_from;
};

namespace {

// Decoded signatures by their encoding. An entry is taken out while in use,
// so no two verifications ever share one decoded signature; only a decoding
// is kept here, never a verdict.
class DecodedSignatures {
 public:
  static DecodedSignatures& of_process() {
    static auto* cache = new DecodedSignatures();  // left for the process's end
    return *cache;
  }
  Decoded take(const std::vector<std::uint8_t>& der) {
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->der != der) continue;
      Decoded decoded = std::move(it->decoded);
      entries_.erase(it);
      return decoded;
    }
    return {};
  }
  void give_back(std::vector<std::uint8_t> der, Decoded decoded) {
    std::lock_guard lock(mu_);
    for (auto& e : entries_) {
      if (e.der == der) return;  // one decoding of these bytes is enough
    }
    if (entries_.size() == kCapacity) entries_.erase(entries_.begin());
    entries_.push_back({std::move(der), std::move(decoded)});
  }

 private:
  static constexpr std::size_t kCapacity = 4;
  struct Entry {
    std::vector<std::uint8_t> der;
    Decoded decoded;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;  // oldest first
};

}  // namespace

ParsedSignatures::~ParsedSignatures() {
  if (signatures.all.empty()) return;
  DecodedSignatures::of_process().give_back(std::move(decoded_from), std::move(signatures));
}

namespace {

// A signature file holds the primary signature and then each secondary
// signature, every one a DER CMS SignedData; empty when any part is not.
std::vector<CmsPtr> parse_signatures(const std::vector<std::uint8_t>& der) {
  std::vector<CmsPtr> out;
  const unsigned char* p = der.data();
  const unsigned char* end = der.data() + der.size();
  while (p < end) {
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(end - p)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return {};
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) return {};
    out.push_back(std::move(cms));
  }
  return out;
}

// The certificate of the one signer of a signature.
X509* signer_of(CMS_ContentInfo* cms, STACK_OF(X509) * certs) {
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  for (int k = 0; certs && k < sk_X509_num(certs); ++k) {
    if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, k)) == 0) return sk_X509_value(certs, k);
  }
  return nullptr;
}

using X509StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), free_x509_stack>>;

// The decoded signatures of a code signature, decoded the first time they
// are asked for.
std::shared_ptr<const ParsedSignatures> parsed_of(const CodeSignature& signature) {
  auto parsed = signature.parsed ? signature.parsed : std::make_shared<ParsedSignatures>();
  std::lock_guard lock(parsed->mu);
  if (parsed->decoded) return parsed;
  parsed->decoded = true;
  if (!signature.der) return parsed;
  Decoded& decoded = parsed->signatures;
  decoded = DecodedSignatures::of_process().take(*signature.der);
  if (decoded.all.empty()) decoded.all = parse_signatures(*signature.der);
  decoded.signers.resize(decoded.all.size());
  if (!decoded.all.empty()) parsed->decoded_from = *signature.der;
  return parsed;
}

// The certificate of the signer of signature `index` (found among its
// `certs`, from CMS_get1_certs), wrapped once for the decoded signature.
Result<Certificate, WindowsError> signer_certificate(const ParsedSignatures& parsed,
                                                     std::size_t index, STACK_OF(X509) * certs) {
  std::lock_guard lock(parsed.mu);
  std::optional<Certificate>& kept = parsed.signatures.signers[index];
  if (!kept) {
    X509* signer = signer_of(parsed.signatures.all[index].get(), certs);
    if (signer == nullptr) return Err(err(hresult::kCryptNoMatch));
    QV_ASSIGN_OR_RETURN(auto wrapped, CertificateAccess::wrap(signer));
    kept = std::move(wrapped);
  }
  return *kept;
}

Result<StorePtr, WindowsError> load_machine_store(bool& with_crls) {
  StorePtr store(X509_STORE_new());
  if (!store) return Err(err(hresult::kCertChaining));
  // Files that anyone else could have written are ignored: no state can
  // make a signature pass that the administrator's anchors do not vouch for.
  auto roots = internal::read_protected_file(trust_dir() / "roots.pem", kTrustProtection);
  if (roots && *roots) {
    BioPtr bio(BIO_new_mem_buf((*roots)->data(), static_cast<int>((*roots)->size())));
    while (bio) {
      X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
      if (cert == nullptr) break;
      X509_STORE_add_cert(store.get(), cert);
      X509_free(cert);
    }
  }
  auto crls = internal::read_protected_file(trust_dir() / "crls.pem", kTrustProtection);
  with_crls = false;
  if (crls && *crls) {
    BioPtr bio(BIO_new_mem_buf((*crls)->data(), static_cast<int>((*crls)->size())));
    while (bio) {
      X509_CRL* crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr);
      if (crl == nullptr) break;
      X509_STORE_add_crl(store.get(), crl);
      X509_CRL_free(crl);
      with_crls = true;
    }
  }
  ERR_clear_error();
  return store;
}

// What the loaded store was built from: a change to either trust file (or to
// the state directory) shows up here, and the store is loaded again.
struct TrustFilesStamp {
  std::string dir;
  struct File {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    long mtime_sec = 0;
    long mtime_nsec = 0;
    long ctime_sec = 0;  // no one can set it back, as one can the last write
    long ctime_nsec = 0;
    bool operator==(const File&) const = default;
  } roots, crls;
  bool operator==(const TrustFilesStamp&) const = default;
};

TrustFilesStamp::File stamp_of(const std::string& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          st.st_mode,
          st.st_uid,
          static_cast<long>(st.st_mtim.tv_sec),
          static_cast<long>(st.st_mtim.tv_nsec),
          static_cast<long>(st.st_ctim.tv_sec),
          static_cast<long>(st.st_ctim.tv_nsec)};
}

// Parsing the anchors and CRLs costs milliseconds, and every pipe connection
// verifies its server, so the parsed store is kept while the files are
// unchanged. X509_STORE is safe to share between verifying threads.
Result<StorePtr, WindowsError> machine_store(bool& with_crls) {
  static std::mutex mu;
  static std::optional<TrustFilesStamp> cached_stamp;
  static StorePtr cached;
  static bool cached_with_crls = false;

  // Each check looks here: the files' names are put together as text.
  std::string dir = trust_dir().native();
  TrustFilesStamp stamp{dir, stamp_of(dir + "/roots.pem"), stamp_of(dir + "/crls.pem")};
  std::lock_guard lock(mu);
  if (!cached || !cached_stamp || !(*cached_stamp == stamp)) {
    bool crls = false;
    QV_ASSIGN_OR_RETURN(auto fresh, load_machine_store(crls));
    cached = std::move(fresh);
    cached_with_crls = crls;
    cached_stamp = stamp;
  }
  if (X509_STORE_up_ref(cached.get()) != 1) return Err(err(hresult::kCertChaining));
  with_crls = cached_with_crls;
  return StorePtr(cached.get());
}

std::uint32_t chain_error(int code) {
  switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return hresult::kCertExpired;
    case X509_V_ERR_CERT_REVOKED:
      return hresult::kCryptRevoked;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_CERT_UNTRUSTED:
      return hresult::kCertUntrustedRoot;
    case X509_V_ERR_INVALID_PURPOSE:
      return hresult::kCertWrongUsage;
    default:
      return hresult::kCertChaining;
  }
}

// A signer certificate that names its uses must name code signing. The
// certificate's decoded extensions give its uses (all of them when it names
// none, none when its extensions do not decode), with no decoding here.
bool allows_code_signing(X509* cert) {
  return (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
}

std::optional<std::string> name_entry(X509_NAME* name, int nid) {
  int idx = X509_NAME_get_index_by_NID(name, nid, -1);
  if (idx < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(&utf8, data);
  if (n < 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  if (out.empty()) return std::nullopt;
  return out;
}

Status<WindowsError> append_state_file(const std::filesystem::path& p, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  if (ec) return Err(error_from_errno(ec.value()));
  internal::Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return Err(error_from_last_errno());
  std::string line(text);
  if (!line.empty() && line.back() != '\n') line += '\n';
  if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return Err(error_from_last_errno());
  }
  return {};
}

}  // namespace

Result<Certificate, WindowsError> Certificate::from_der(const std::vector<std::uint8_t>& der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) return Err(err(hresult::kCryptNoMatch));
  auto c = CertificateAccess::wrap(x);
  X509_free(x);
  return c;
}

const std::vector<std::uint8_t>& Certificate::der() const { return impl_->der; }

std::vector<std::uint8_t> Certificate::serial_number() const {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(impl_->x509);
  const unsigned char* data = ASN1_STRING_get0_data(serial);
  return std::vector<std::uint8_t>(data, data + ASN1_STRING_length(serial));
}

std::vector<std::uint8_t> Certificate::issuer_der() const {
  const unsigned char* der = nullptr;
  std::size_t len = 0;
  X509_NAME_get0_der(X509_get_issuer_name(impl_->x509), &der, &len);
  return std::vector<std::uint8_t>(der, der + len);
}

std::optional<std::string> raw_simple_display_name(const Certificate& cert) {
  X509_NAME* subject = X509_get_subject_name(CertificateAccess::get(cert));
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    if (auto v = name_entry(subject, nid)) return v;
  }
  return std::nullopt;
}

namespace {

// The catalog entry of a path: trust/catalog/<SHA-256 of the path, hex>.sig.
std::filesystem::path catalog_entry(std::string_view path) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(path.data(), path.size(), digest, &n, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < n; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return trust_dir() / "catalog" / (name + ".sig");
}

}  // namespace

// The signature of a file is `<path>.sig` beside the path it was opened by.
Result<CodeSignature, WindowsError> file_code_signature(const File& file) {
  const std::string& path = FileAccess::path(file);
  std::string sig_path(path);
  sig_path += ".sig";
  auto bytes = internal::read_small_file(sig_path);
  if (!bytes && bytes.error().code == win32::kFileNotFound) {
    // No signature of its own: the machine's catalog may hold one, as it
    // does for system files. It is verified like any other signature.
    // An entry that others could have written is not read.
    auto entry = internal::read_protected_file(catalog_entry(path), kTrustProtection);
    if (!entry || !*entry) return CodeSignature{};
    bytes = std::move(**entry);
  }
  if (!bytes) {
    if (bytes.error().code == win32::kFileNotFound) return CodeSignature{};
    return Err(bytes.error());
  }
  return CodeSignature{std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                       std::make_shared<ParsedSignatures>()};
}

Status<WindowsError> add_catalog_signature(std::string_view path,
                                           const std::vector<std::uint8_t>& der) {
  const auto entry = catalog_entry(path);
  std::error_code ec;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return Err(error_from_errno(ec.value()));
  const auto tmp = entry.string() + ".tmp";
  {
    internal::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return Err(error_from_last_errno());
    if (::write(fd.get(), der.data(), der.size()) != static_cast<ssize_t>(der.size()))
      return Err(error_from_last_errno());
  }
  if (::rename(tmp.c_str(), entry.c_str()) != 0) return Err(error_from_last_errno());
  return {};
}

Result<Certificate, WindowsError> signature_signer(const CodeSignature& signature) {
  if (!signature.der) return Err(err(hresult::kCryptNoMatch));
  auto parsed = parsed_of(signature);
  if (parsed->signatures.all.empty()) return Err(err(hresult::kCryptNoMatch));
  X509StackPtr certs(CMS_get1_certs(parsed->signatures.all[0].get()));
  return signer_certificate(*parsed, 0, certs.get());
}

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

// The file's content from its start written into the signature's digests
// in large reads: each read's bytes go to the digests as they are, where
// reading through the digests would copy them again in 4 KiB pieces. The
// buffer is the thread's own, taken again by its next verification: one
// this large is not handed out by the allocator without work.
Status<WindowsError> digest_content(int fd, BIO* digests) {
  thread_local const auto buf = std::make_unique_for_overwrite<unsigned char[]>(kReadChunk);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf.get(), kReadChunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(error_from_last_errno());
    if (n == 0) return {};
    if (BIO_write(digests, buf.get(), static_cast<int>(n)) != n)
      return Err(err(hresult::kTrustBadDigest));
    at += n;
  }
}

// A file's content in chunks of kReadChunk bytes, chunk i in slot i % kSlots
// of one block, hashed in order by one thread while a reader beside it reads
// ahead: copying an image out of the page cache takes about a sixth of the
// time hashing it does, and then overlaps it. Each chunk is read by whichever
// of the two claims it first, so the hashing thread never sleeps on a reader
// that is slow to start or to wake: it reads the chunk itself instead. Only
// the last chunk is short (a read is repeated until its chunk is full or the
// file ends).
class ChunkRing : public std::enable_shared_from_this<ChunkRing> {
 public:
  explicit ChunkRing(int fd) : fd_(fd) {}

  bool has_room() const { return room_ != nullptr; }

  // Starts the reader; false when no thread could be started, and the
  // hashing thread then reads every chunk itself.
  bool start_reader() {
    try {
      // The reader holds the ring too: it touches it once more after saying it is done.
      reading_ = start_thread_beside_caller([ring = shared_from_this()] { ring->read_ahead(); });
    } catch (const std::bad_alloc&) {
      reading_ = false;
    }
    return reading_;
  }

  // Chunk i, for the hashing thread once chunk i - 1 is hashed: read here
  // unless the reader has claimed it, then waited for. Its size: short for
  // the last, -1 when reading failed.
  std::span<const unsigned char> take(std::uint32_t i, bool& failed) {
    std::uint32_t unclaimed = i;
    if (!reading_ || next_.compare_exchange_strong(unclaimed, i + 1, std::memory_order_acq_rel)) {
      read(i);
    } else {
      // The reader is in this chunk's read: a few microseconds.
      std::atomic<std::uint32_t>& filled = filled_[i % kSlots];
      for (int spins = 0;;) {
        const std::uint32_t f = filled.load(std::memory_order_acquire);
        if (f == i + 1) break;
        if (++spins < kSpins) {
          pause();
        } else {
          filled.wait(f, std::memory_order_acquire);
        }
      }
    }
    const ssize_t n = size_[i % kSlots];
    failed = n < 0;
    return {slot(i), n < 0 ? 0 : static_cast<std::size_t>(n)};
  }

  // Chunk i is hashed: its slot may take chunk i + kSlots. The reader, when
  // it waits for room, is woken for every second one, to read two a time.
  void hashed(std::uint32_t i) {
    hashed_.store(i + 1, std::memory_order_release);
    if (reading_ && i % 2 == 1) hashed_.notify_one();
  }

  // The hashing is done: the reader stops, and is waited for, so that it
  // reads nothing once the file may be closed.
  void close() {
    if (!reading_) return;
    hashed_.store(kClosed, std::memory_order_release);
    hashed_.notify_one();
    for (bool d; !(d = done_.load(std::memory_order_acquire));) done_.wait(d);
  }

 private:
  static constexpr std::uint32_t kSlots = 4;
  static constexpr std::uint32_t kClosed = UINT32_MAX;
  static constexpr int kSpins = 4000;  // about as long as one read takes

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  unsigned char* slot(std::uint32_t i) { return room_.get() + (i % kSlots) * kReadChunk; }

  void read(std::uint32_t i) {
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < kReadChunk) {
      n = ::pread(fd_, slot(i) + got, kReadChunk - got,
                  static_cast<off_t>(i) * static_cast<off_t>(kReadChunk) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    size_[i % kSlots] = n < 0 ? -1 : static_cast<ssize_t>(got);
  }

  void read_ahead() {
    for (;;) {
      std::uint32_t c = next_.load(std::memory_order_acquire);
      std::uint32_t h = hashed_.load(std::memory_order_acquire);
      // Room for chunk c once chunk c - kSlots is hashed.
      while (h != kClosed && c - h >= kSlots) {
        hashed_.wait(h, std::memory_order_acquire);
        h = hashed_.load(std::memory_order_acquire);
        c = next_.load(std::memory_order_acquire);
      }
      if (h == kClosed) break;
      if (!next_.compare_exchange_strong(c, c + 1, std::memory_order_acq_rel)) continue;
      read(c);
      const bool last = size_[c % kSlots] < static_cast<ssize_t>(kReadChunk);
      filled_[c % kSlots].store(c + 1, std::memory_order_release);
      filled_[c % kSlots].notify_one();
      if (last) break;
    }
    done_.store(true, std::memory_order_release);
    done_.notify_one();
  }

  int fd_;
  bool reading_ = false;
  std::unique_ptr<unsigned char[]> room_{new (std::nothrow) unsigned char[kSlots * kReadChunk]};
  std::array<ssize_t, kSlots> size_{};
  std::atomic<std::uint32_t> next_{0};                       // the first chunk nobody has claimed
  std::atomic<std::uint32_t> hashed_{0};                     // chunks hashed, or kClosed
  std::array<std::atomic<std::uint32_t>, kSlots> filled_{};  // 1 + the chunk a slot holds
  std::atomic<bool> done_{false};                            // the reader has stopped
};

// The SHA-256 of a file's content, taken by one thread for another. In a
// process that has not used OpenSSL yet, decoding and checking a signature
// take about as long as hashing an image of a few megabytes, and neither
// needs the other until the content's digest is compared with the signed
// one: a large image is hashed while its signature is checked beside.
class ContentDigest {
 public:
  using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

  // Whether the file is large enough for a thread of its own to pay.
  static bool worth_a_thread(int fd) {
    constexpr off_t kMinSize = off_t{1} << 20;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kMinSize;
  }

  // The digest, waiting for it; null when reading failed (the content is
  // then read again the usual way, which reports the error).
  const Digest* get() const { return ready_.get() ? &digest_ : nullptr; }

  // Read as the usual way reads it, to its end, with the reading done beside
  // (ChunkRing). SHA-256 without a provider: the other thread activates
  // OpenSSL's default provider meanwhile (a millisecond), and waiting for it
  // would put that back in front of the hashing. The low-level digest is
  // deprecated only in favour of the provider's, which is the same code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  void take(int fd) {
    // Whatever happens here, the other thread is told: it waits for this.
    std::shared_ptr<ChunkRing> ring;
    try {
      ring = std::make_shared<ChunkRing>(fd);
    } catch (const std::bad_alloc&) {
      return taken_.set_value(false);
    }
    if (!ring->has_room()) return taken_.set_value(false);
    ring->start_reader();
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    bool failed = false;
    for (std::uint32_t i = 0;; ++i) {
      const std::span<const unsigned char> chunk = ring->take(i, failed);
      if (failed) break;
      SHA256_Update(&ctx, chunk.data(), chunk.size());
      if (chunk.size() < kReadChunk) break;
      ring->hashed(i);
    }
    ring->close();
    SHA256_Final(digest_.data(), &ctx);
    taken_.set_value(!failed);
  }
#pragma GCC diagnostic pop

 private:
  std::promise<bool> taken_;
  std::shared_future<bool> ready_ = taken_.get_future().share();
  Digest digest_{};
};

// Whether every signer digested the content with SHA-256 and signed it
// through signed attributes, so that the content's part of its check is the
// comparison of that digest with its messageDigest attribute.
bool signed_sha256_attributes(STACK_OF(CMS_SignerInfo) * infos) {
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, i);
    X509_ALGOR* dig = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &dig, nullptr);
    const ASN1_OBJECT* obj = nullptr;
    if (dig != nullptr) X509_ALGOR_get0(&obj, nullptr, nullptr, dig);
    if (obj == nullptr || OBJ_obj2nid(obj) != NID_sha256) return false;
    if (CMS_signed_get_attr_count(si) < 0) return false;
  }
  return true;
}

// The content's part of CMS_SignerInfo_verify_content for signers with
// signed attributes: each one's messageDigest equals the content's digest.
bool digest_matches(STACK_OF(CMS_SignerInfo) * infos, const ContentDigest::Digest& digest) {
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    const ASN1_OCTET_STRING* os = static_cast<const ASN1_OCTET_STRING*>(
        CMS_signed_get0_data_by_OBJ(sk_CMS_SignerInfo_value(infos, i),
                                    OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    if (os == nullptr || ASN1_STRING_length(os) != static_cast<int>(digest.size()) ||
        CRYPTO_memcmp(ASN1_STRING_get0_data(os), digest.data(), digest.size()) != 0)
      return false;
  }
  return true;
}

// The content's digest through the signature's own digests, checked against
// each signer's.
Status<WindowsError> verify_content(CMS_ContentInfo* cms, int fd) {
  BIO* sink = BIO_new(BIO_s_null());
  if (sink == nullptr) return Err(err(hresult::kTrustNoSignature));
  BioPtr digests(CMS_dataInit(cms, sink));
  if (!digests) {
    BIO_free(sink);
    return Err(err(hresult::kTrustBadDigest));
  }
  QV_TRY(digest_content(fd, digests.get()));
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    if (CMS_SignerInfo_verify_content(sk_CMS_SignerInfo_value(infos, i), digests.get()) <= 0)
      return Err(err(hresult::kTrustBadDigest));
  }
  return {};
}

// The signer's chain to a trusted root, and its use for code signing.
Status<WindowsError> verify_chain(CMS_ContentInfo* cms, STACK_OF(X509) * certs, X509_STORE* store,
                                  bool with_crls) {
  X509* signer = signer_of(cms, certs);
  if (signer == nullptr) return Err(err(hresult::kTrustNoSignerCert));
  CtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, signer, certs) != 1) {
    return Err(err(hresult::kCertChaining));
  }
  if (with_crls) {
    X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    return Err(err(chain_error(X509_STORE_CTX_get_error(ctx.get()))));
  }
  if (!allows_code_signing(signer)) return Err(err(hresult::kCertWrongUsage));
  return {};
}

// Verifies one signature, as CMS_verify does in binary mode without the
// signer certificate's own check (the chain is checked below): the signer
// found among the signature's certificates, the signed attributes'
// signature, then the content's digest against them.
Result<Certificate, WindowsError> verify_cms(const File& file, const ParsedSignatures& parsed,
                                             std::size_t index, const ContentDigest* early) {
  CMS_ContentInfo* cms = parsed.signatures.all[index].get();
  const int fd = FileAccess::descriptor(file);
  bool with_crls = false;
  QV_ASSIGN_OR_RETURN(auto store, machine_store(with_crls));
  ERR_clear_error();
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  const int count = sk_CMS_SignerInfo_num(infos);
  if (count <= 0) return Err(err(hresult::kTrustNoSignerCert));
  int with_signer = 0;
  for (int i = 0; i < count; ++i) {
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, &signer, nullptr, nullptr);
    if (signer != nullptr) ++with_signer;
  }
  if (with_signer != count) with_signer += CMS_set1_signers_certs(cms, nullptr, 0);
  if (with_signer != count) return Err(err(hresult::kTrustNoSignerCert));
  for (int i = 0; i < count; ++i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, i);
    if (CMS_signed_get_attr_count(si) >= 0 && CMS_SignerInfo_verify(si) <= 0)
      return Err(err(hresult::kTrustBadDigest));
  }
  // With a digest taken beside these checks, the chain is checked while it
  // is still being taken; the content's verdict still comes first.
  const bool early_digest = early != nullptr && signed_sha256_attributes(infos);
  if (!early_digest) QV_TRY(verify_content(cms, fd));
  X509StackPtr certs(CMS_get1_certs(cms));
  auto chain = verify_chain(cms, certs.get(), store.get(), with_crls);
  if (early_digest) {
    if (const ContentDigest::Digest* digest = early->get()) {
      if (!digest_matches(infos, *digest)) return Err(err(hresult::kTrustBadDigest));
    } else {
      QV_TRY(verify_content(cms, fd));
    }
  }
  if (!chain) return Err(chain.error());
  ERR_clear_error();
  return signer_certificate(parsed, index, certs.get());
}

}  // namespace

std::size_t signature_count(const CodeSignature& signature) {
  if (!signature.der) return 0;
  return parsed_of(signature)->signatures.all.size();
}

namespace {

Result<Certificate, WindowsError> verify_at(const File& file, const CodeSignature& signature,
                                            std::size_t index, const ContentDigest* early) {
  auto parsed = parsed_of(signature);
  if (parsed->signatures.all.empty() || index >= parsed->signatures.all.size())
    return Err(err(hresult::kTrustNoSignature));
  return verify_cms(file, *parsed, index, early);
}

// Every signature is checked against one digest of the content.
Result<VerifiedSignature, WindowsError> verify_all(const File& file, const CodeSignature& signature,
                                                   const ContentDigest* early) {
  const std::size_t n = signature_count(signature);
  QV_ASSIGN_OR_RETURN(auto primary, verify_at(file, signature, 0, early));
  for (std::size_t i = 1; i < n; ++i) {
    QV_TRY(verify_at(file, signature, i, early));
  }
  return VerifiedSignature{std::move(primary), n == 0 ? 0 : n - 1};
}

}  // namespace

// Revocation data comes from the machine state whether online or not.
Result<Certificate, WindowsError> verify_file_signature_at(const File& file,
                                                           const CodeSignature& signature,
                                                           std::size_t index, bool /*online*/) {
  if (!signature.der) return Err(err(hresult::kTrustNoSignature));
  return verify_at(file, signature, index, nullptr);
}

Result<VerifiedSignature, WindowsError> verify_file_signature(const File& file,
                                                              const CodeSignature& signature,
                                                              bool /*online*/) {
  if (!signature.der) return Err(err(hresult::kTrustNoSignature));
  const int fd = FileAccess::descriptor(file);
  if (!ContentDigest::worth_a_thread(fd)) return verify_all(file, signature, nullptr);
  // The signatures are checked beside this thread, which hashes the content
  // meanwhile: the hashing is the longer part, and starts at once here.
  struct Beside {
    ContentDigest digest;
    std::promise<Result<VerifiedSignature, WindowsError>> verdict;
  };
  auto beside = std::make_shared<Beside>();
  auto verdict = beside->verdict.get_future();
  if (!start_thread_beside_caller([beside, &file, &signature] {
        beside->verdict.set_value(verify_all(file, signature, &beside->digest));
      }))
    return verify_all(file, signature, nullptr);
  beside->digest.take(fd);
  return verdict.get();
}

Status<WindowsError> add_trust_anchor(std::string_view pem) {
  return append_state_file(trust_dir() / "roots.pem", pem);
}

std::optional<std::string> tls_trust_anchor_file() {
#if QV_TEST_MACHINE
  std::filesystem::path p = trust_dir() / "tls-roots.pem";
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return p.string();
#endif
  return std::nullopt;
}

Status<WindowsError> add_tls_trust_anchor(std::string_view pem) {
#if QV_TEST_MACHINE
  return append_state_file(trust_dir() / "tls-roots.pem", pem);
#else
  // Only the emulated machine of a test build takes TLS anchors from its state.
  (void)pem;
  return Err(WindowsError::from_win32(5));
#endif
}

std::optional<std::string> machine_trust_text(std::string_view file_name) {
  if (!internal::plain_trust_file_name(file_name)) return std::nullopt;
  auto text = internal::read_protected_file(trust_dir() / std::string(file_name), kTrustProtection);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

Status<WindowsError> set_machine_trust_text(std::string_view file_name, std::string_view text) {
  if (!internal::plain_trust_file_name(file_name)) return Err(WindowsError::from_win32(87));
  const std::filesystem::path p = trust_dir() / std::string(file_name);
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return append_state_file(p, text);
}

Status<WindowsError> add_revocation_list(std::string_view pem) {
  return append_state_file(trust_dir() / "crls.pem", pem);
}

}  // namespace qv::platform
