/*
 * Pins how Kid sorts, compares, hashes and prints key ids. One table drives the round trip from
 * text to Kid and back, a second test covers equality, shared storage and use as a map key, and
 * the death tests cover the calls that stop the process.
 */
#include "qv/crypto/kid.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_map>

namespace {

using qv::crypto::Kid;

TEST(Kid, ReadsMarkersByteForByteAndEverythingElseAsUuid) {
  struct Case {
    std::string_view text;
    Kid::Kind kind;
    std::string_view debug;
  };
  // The near misses (other case, an extra letter, a space on either side) must all stay Uuids,
  // since nothing is trimmed or folded.
  constexpr Case cases[] = {
      {"mp", Kid::Kind::kMp, "Mp"},
      {"ap", Kid::Kind::kAp, "Ap"},
      {"MP", Kid::Kind::kUuid, "Uuid(MP)"},
      {"amp", Kid::Kind::kUuid, "Uuid(amp)"},
      {"mp ", Kid::Kind::kUuid, "Uuid(mp )"},
      {" mp", Kid::Kind::kUuid, "Uuid( mp)"},
      {"vqzbk3xq4r7fhy2mnkpf6zjv4e", Kid::Kind::kUuid, "Uuid(vqzbk3xq4r7fhy2mnkpf6zjv4e)"},
      {"", Kid::Kind::kUuid, "Uuid()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Kid kid = Kid::from_str(c.text);
    EXPECT_EQ(kid.kind(), c.kind);
    EXPECT_EQ(kid.debug_string(), c.debug);
    EXPECT_EQ(kid.as_str(), c.text);
    // The text form reads back to an equal Kid, and hashes alike.
    const Kid again = Kid::from(std::string(kid.as_str()));
    EXPECT_EQ(again, kid);
    EXPECT_EQ(again.hash(), kid.hash());
    // into_string can be called on an rvalue only, so it consumes a temporary copy and leaves kid
    // intact.
    EXPECT_EQ(Kid(kid).into_string(), c.text);
    std::ostringstream shown;
    shown << kid;
    EXPECT_EQ(shown.str(), c.text);
  }
  EXPECT_EQ(Kid::cek().debug_string(), "Cek");
  // Goes through PrintTo and its debug form; the stream operator would stop the process for Cek.
  EXPECT_EQ(::testing::PrintToString(Kid::cek()), "Cek");
  EXPECT_FALSE(Kid::from_str("").uuid().is_counted());  // the static empty text
}

TEST(Kid, ComparesVariantsThenText) {
  const qv::SharedString mp_text = qv::shared_str_from_str("mp");
  EXPECT_FALSE(Kid::mp().eq_uuid(mp_text));
  // The variant decides before the text: a Uuid made directly from "mp" is not the marker, though
  // from_str("mp") gives the marker.
  EXPECT_FALSE(Kid::mp() == Kid::uuid(mp_text));
  EXPECT_FALSE(Kid::mp() == Kid::ap());
  EXPECT_EQ(Kid::cek(), Kid::cek());
  EXPECT_FALSE(Kid::cek().eq_uuid(qv::SharedString()));
  EXPECT_TRUE(Kid::from_str("").eq_uuid(qv::SharedString()));
  EXPECT_TRUE(Kid::from_str("").eq_uuid(qv::shared_str_from_str("")));

  const Kid a = Kid::from_str("key-1");
  EXPECT_TRUE(a.eq_uuid(qv::shared_str_from_str("key-1")));
  EXPECT_FALSE(a.eq_uuid(qv::shared_str_from_str("key-2")));
  EXPECT_FALSE(a == Kid::from_str("key-2"));

  // Clones share the text.
  const Kid b = a;
  EXPECT_TRUE(b.uuid().same_storage(a.uuid()));
  // a and b are the two holders. This has to run before the map below is built, because the map
  // copies a and raises the count.
  EXPECT_EQ(a.uuid().use_count(), 2u);

  std::unordered_map<Kid, int> by_kid{{Kid::mp(), 1}, {a, 2}, {Kid::cek(), 3}};
  EXPECT_EQ(by_kid.at(Kid::from_str("mp")), 1);
  // The lookup key is built separately from a, so finding it proves that hashing and equality work
  // on the text and not on the storage.
  EXPECT_EQ(by_kid.at(Kid::from_str("key-1")), 2);
  EXPECT_EQ(by_kid.at(Kid::cek()), 3);
  EXPECT_EQ(by_kid.count(Kid::from_str("ap")), 0u);
}

// EXPECT_DEATH runs the statement in a child process and matches its error output, so the messages
// in kid.cc and these must change together.
TEST(KidDeathTest, MarkersAndCekHaveNoUuidAndCekNoText) {
  EXPECT_DEATH((void)Kid::mp().uuid(), "marker key ids should not be used as UUIDs");
  EXPECT_DEATH((void)Kid::ap().uuid(), "marker key ids should not be used as UUIDs");
  EXPECT_DEATH((void)Kid::cek().uuid(), "Content encryption keys do not have an actual key ID");
  EXPECT_DEATH((void)Kid::cek().as_str(), "Content encryption keys do not have an actual key ID");
}

}  // namespace
