/*
 * Reads and writes vault items as JSON, from a parsed value or straight from a reader. One field
 * table fills the named members and gathers the rest; the full codec then takes encDetails out of
 * that remainder, while the overview-only codec leaves it there and so also accepts items without
 * it. Reads fill a local Wire and move it to the caller's object only once everything has
 * succeeded. Both codecs share one writer.
 */
#include "qv/crypto/vault_item.h"

namespace qv::crypto {

namespace {

constexpr std::string_view kDateTime = "an RFC3339-formatted `OffsetDateTime`";

json::Status parse_date_time(std::string_view text, time::OffsetDateTime& out) {
  auto t = time::parse_rfc3339(text);
  if (!t) return Err(json::Error::data(std::move(t).error()));
  // Assigned only after a successful parse, so a bad date leaves out as it was.
  out = *t;
  return {};
}

struct DateTime {
  static json::Status read(json::Value& v, json::Mode, time::OffsetDateTime& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), kDateTime));
    return parse_date_time(v.as_string(), out);
  }
  static json::Status read(json::Reader& r, time::OffsetDateTime& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string(kDateTime));
    auto s = parse_date_time(text, out);
    // The parse error knows nothing of the input, so the reader adds its position. The overload
    // for parsed values has no position to add.
    if (!s) return Err(r.with_position(std::move(s).error()));
    return {};
  }
  static void write(json::Writer& w, const time::OffsetDateTime& t) {
    // A date that cannot be formatted is written as null, which both read overloads refuse.
    auto text = time::format_rfc3339(t);
    if (text)
      w.string(*text);
    else
      w.null();
  }
};

// An i64 that may be absent but not null.
struct PresentI64 {
  // Reading through the plain integer codec is what makes null an error. Absence never gets here:
  // the field is declared with kDefault, so the optional then stays empty.
  static json::Status read(json::Value& v, json::Mode m, std::optional<std::int64_t>& out) {
    std::int64_t n = 0;
    QV_TRY(json::Codec<std::int64_t>::read(v, m, n));
    out = n;
    return {};
  }
  static json::Status read(json::Reader& r, std::optional<std::int64_t>& out) {
    std::int64_t n = 0;
    QV_TRY(json::Codec<std::int64_t>::read(r, n));
    out = n;
    return {};
  }
  static void write(json::Writer& w, const std::optional<std::int64_t>& v) {
    if (v)
      w.i64(*v);
    else
      w.null();
  }
};

// The item with the members it does not name, from which encDetails is
// taken once the other required members were checked.
struct Wire : VaultItemData {
  json::Value rest;
};

// A pointer to a base member converts to a pointer to a derived member, but naming a member
// through VaultItemData yields the base type. This performs the conversion so the table can be
// declared over Wire.
template <class M>
constexpr M Wire::*w(M VaultItemData::*member) {
  return member;
}

const json::Record<Wire>& description() {
  // Used for trashed and faveIndex, the members that may be missing and then keep their default.
  constexpr json::FieldOptions kOpt{.presence = json::Presence::kDefault};
  // Built on first use and shared by both codecs; C++ makes the initialization of a local static
  // thread-safe.
  static const auto r = json::Record<Wire>("VaultItemData")
                            .field("uuid", w(&VaultItemData::uuid))
                            .field<DateTime>("createdAt", w(&VaultItemData::created_at))
                            .field<DateTime>("updatedAt", w(&VaultItemData::updated_at))
                            .field("trashed", w(&VaultItemData::trashed), kOpt)
                            .field("templateUuid", w(&VaultItemData::template_uuid))
                            .field<PresentI64>("faveIndex", w(&VaultItemData::fave_index), kOpt)
                            .field("changerUuid", w(&VaultItemData::changer_uuid))
                            .field("itemVersion", w(&VaultItemData::item_version))
                            .field("encOverview", w(&VaultItemData::enc_overview))
                            .flatten(&Wire::rest);
  return r;
}

// Runs after the table has been read, so an error in a named member is reported before a missing
// encDetails. Other unknown members are ignored.
json::Status take_details(Wire& wire) {
  json::Value* found = nullptr;
  for (json::Member& m : wire.rest.members()) {
    if (m.key() != "encDetails") continue;
    // The loop goes on after a match so that a second encDetails is refused instead of being
    // silently dropped.
    if (found) return Err(json::duplicate_field("encDetails"));
    found = &m.value;
  }
  if (!found) return Err(json::missing_field("encDetails"));
  return json::Codec<JweB>::read(*found, json::Mode::kConsume, wire.enc_details);
}

}  // namespace

json::Result<VaultItemData> VaultItemData::read_json(json::Reader& r) {
  VaultItemData out;
  QV_TRY(json::Codec<VaultItemData>::read(r, out));
  return out;
}

json::Result<std::vector<std::optional<VaultItemData>>> read_vault_item_list(json::Reader& r) {
  std::vector<std::optional<VaultItemData>> out;
  QV_TRY(json::Codec<std::vector<std::optional<VaultItemData>>>::read(r, out));
  return out;
}

// enc_details keeps its default value here whether or not the input had the member, and a
// malformed one goes unnoticed.
json::Status VaultItemOverviewOnly::read(json::Value& v, json::Mode m, VaultItemData& out) {
  Wire wire;
  QV_TRY(description().read(v, m, wire));
  // The cast limits the move to the item part, leaving the leftover members behind in wire.
  out = std::move(static_cast<VaultItemData&>(wire));
  return {};
}

json::Status VaultItemOverviewOnly::read(json::Reader& r, VaultItemData& out) {
  Wire wire;
  QV_TRY(description().read(r, wire));
  out = std::move(static_cast<VaultItemData&>(wire));
  return {};
}

// Writes encDetails as well, so an item read through this codec goes out with the default record
// in that place.
void VaultItemOverviewOnly::write(json::Writer& w, const VaultItemData& v) {
  json::Codec<VaultItemData>::write(w, v);
}

}  // namespace qv::crypto

namespace qv::json {

Status Codec<crypto::VaultItemData>::read(Value& v, Mode m, crypto::VaultItemData& out) {
  crypto::Wire wire;
  QV_TRY(crypto::description().read(v, m, wire));
  QV_TRY(crypto::take_details(wire));
  out = std::move(static_cast<crypto::VaultItemData&>(wire));
  return {};
}

Status Codec<crypto::VaultItemData>::read(Reader& r, crypto::VaultItemData& out) {
  crypto::Wire wire;
  QV_TRY(crypto::description().read(r, wire));
  auto s = crypto::take_details(wire);
  // take_details works on collected values and never sees the reader, so its errors get their
  // position here.
  if (!s) return Err(r.with_position(std::move(s).error()));
  out = std::move(static_cast<crypto::VaultItemData&>(wire));
  return {};
}

void Codec<crypto::VaultItemData>::write(Writer& w, const crypto::VaultItemData& v) {
  w.begin_object();
  w.key("uuid");
  w.string(v.uuid.view());
  w.key("createdAt");
  crypto::DateTime::write(w, v.created_at);
  w.key("updatedAt");
  crypto::DateTime::write(w, v.updated_at);
  w.key("trashed");
  w.string(v.trashed);
  w.key("templateUuid");
  w.string(v.template_uuid.view());
  // Left out when empty instead of written as null, because PresentI64 refuses null when the item
  // is read back.
  if (v.fave_index) {
    w.key("faveIndex");
    w.i64(*v.fave_index);
  }
  w.key("changerUuid");
  w.string(v.changer_uuid.view());
  w.key("itemVersion");
  w.i64(v.item_version);
  w.key("encOverview");
  write_json(w, v.enc_overview);
  w.key("encDetails");
  write_json(w, v.enc_details);
  w.end_object();
}

}  // namespace qv::json
