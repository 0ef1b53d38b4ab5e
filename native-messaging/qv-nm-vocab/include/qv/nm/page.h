// File: qv/nm/page.h
//
// The page description the browser extension sends with collected page details:
// frames, their forms and their form controls (fields), and the vault address used
// by the passkey save target. The host reads these records and writes them again
// member for member; it never interprets their values.
//
//   qv::nm::Field f(7, qv::nm::FieldType::kText);
//   // written: {"qvid":7,"type":"text"}
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/nm/identity.h"

namespace qv::nm {

enum class AutofilledBy : std::uint8_t { kUs, kBrowser };

// The type property of HTML input, select and textarea elements, "unknown" first.
enum class FieldType : std::uint8_t {
  kUnknown,
  kButton,
  kCheckbox,
  kColor,
  kDate,
  kDatetimeLocal,
  kEmail,
  kFile,
  kHidden,
  kImage,
  kMonth,
  kNumber,
  kPassword,
  kRadio,
  kRange,
  kReset,
  kSearch,
  kSubmit,
  kTel,
  kText,
  kTime,
  kUrl,
  kWeek,
  kSelectOne,
  kSelectMultiple,
  kTextarea,
};

std::string_view name_of(AutofilledBy v);
std::string_view name_of(FieldType v);

// Bytes that never change once written, shared by the copies of a record:
// how a record keeps its rarely present members, so that a record without
// them is its few common members and a pointer. The bytes are in a block of
// their own, or, for the records read from one text, in one of a few blocks
// that they share (the block goes with the last of them).
class PackedBytes {
 public:
  PackedBytes() = default;
  explicit PackedBytes(std::string_view bytes);
  // Room for `size` bytes, filled through data() before it is copied.
  explicit PackedBytes(std::size_t size);
  char* data();
  PackedBytes(const PackedBytes& o) noexcept;
  PackedBytes(PackedBytes&& o) noexcept : at_(std::exchange(o.at_, nullptr)) {}
  PackedBytes& operator=(const PackedBytes& o) noexcept;
  PackedBytes& operator=(PackedBytes&& o) noexcept;
  // Most that go are empty (moved from, or a record without rare members):
  // those cost no call.
  ~PackedBytes() {
    if (at_) drop();
  }
  std::string_view bytes() const;
  bool empty() const { return !at_; }
  friend bool operator==(const PackedBytes& a, const PackedBytes& b) {
    return a.bytes() == b.bytes();
  }

  // While one lives, the records made on its thread take their bytes from
  // blocks it shares out among them (the reading of one text), instead of a
  // heap block each.
  class Shared {
   public:
    Shared();
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

   private:
    friend class PackedBytes;
    // Room for `n` bytes in the current block, which then has one user more;
    // null where the record takes a block of its own.
    char* take(std::size_t n, std::size_t& back);
    Shared* previous_;
    char* block_ = nullptr;  // its count of users, then the records
    std::size_t used_ = 0;
    std::size_t size_ = 0;
    std::size_t handed_ = 0;  // records in the block, not yet in its count
  };

 private:
  // Gives up this record's share of its block.
  void drop() noexcept;
  // The record: its distance back to the start of its block and its size
  // (base-128 varints), then the bytes.
  char* at_ = nullptr;
};

// Texts packed one after another inside a record (a field's select options;
// its data attributes as key, value, key, value, ... in key order), looked at
// where they are.
struct PackedTexts {
  std::size_t count = 0;  // texts, or pairs of them
  std::string_view bytes;
  bool empty() const { return count == 0; }
  // The first text of `rest`, which is taken off it.
  static std::string_view take(std::string_view& rest);
};

// Texts one after another in one buffer, each its length (a base-128
// varint) and its bytes: a list of many short texts costs about their bytes,
// not a string object each.
//
//   qv::nm::TextList options{"Red", "Green"};
//   options.push_back("Blue");
//   options.texts();  // {"Red", "Green", "Blue"}
class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts);
  void push_back(std::string_view text);
  void clear();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::vector<std::string_view> texts() const;
  PackedTexts packed() const { return {count_, bytes_}; }
  // The list whose packing `t` is (one text per counted item).
  static TextList from(const PackedTexts& t);
  friend bool operator==(const TextList&, const TextList&) = default;

 private:
  std::string bytes_;
  std::size_t count_ = 0;
};

// Texts by name, as key, value, key, value, ... in key order in one buffer
// (as TextList keeps its texts), each key once: a map of many short members
// costs about their bytes, and maps with the same members are the same bytes.
//
//   qv::nm::TextMap m;
//   m.insert_or_assign("b", "2");
//   m.insert_or_assign("a", "1");
//   m.members();  // {{"a", "1"}, {"b", "2"}}
class TextMap {
 public:
  TextMap() = default;
  // Sets `key` to `value`, replacing its earlier value.
  void insert_or_assign(std::string_view key, std::string_view value);
  std::optional<std::string_view> find(std::string_view key) const;
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::vector<std::pair<std::string_view, std::string_view>> members() const;
  PackedTexts packed() const { return {count_, bytes_}; }
  // The map whose packing `t` is (pairs in key order, each key once).
  static TextMap from(const PackedTexts& t);
  // The map of `pairs` (keys and values as read), a later repeated key
  // replacing the earlier value.
  static TextMap from_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs);
  // The same from pairs packed as key, value, key, value, ... (for many
  // pairs: four bytes a pair beside their text).
  static TextMap from_pairs(const TextList& pairs);
  friend bool operator==(const TextMap&, const TextMap&) = default;

 private:
  std::string bytes_;
  std::size_t count_ = 0;
};

struct FieldPacking;

// Every member of a field but its qvid and type, over the types that hold a
// text, a list of texts and a map of texts.
template <class Text, class Texts, class Map>
struct FieldMembers {
  std::optional<Text> autocomplete_type;
  std::optional<std::uint32_t> form_qvid;
  std::optional<Text> html_class;
  std::optional<Text> html_id;
  std::optional<Text> html_name;
  std::optional<bool> is_active;
  std::optional<bool> is_aria_disabled;
  std::optional<bool> is_aria_has_popup;
  std::optional<bool> is_aria_hidden;
  std::optional<bool> is_checked;
  std::optional<bool> is_disabled;
  std::optional<bool> is_hidden;
  std::optional<bool> is_read_only;
  std::optional<bool> is_user_edited;
  std::optional<AutofilledBy> autofilled_by;
  std::optional<Text> label;
  std::optional<Text> label_aria;
  std::optional<Text> label_data;
  std::optional<Text> label_before;
  std::optional<Text> label_after;
  std::optional<std::uint64_t> max_length;  // 0..2^53-1
  std::optional<std::uint64_t> min_length;  // 0..2^53-1
  std::optional<Text> placeholder;
  std::optional<Texts> select_options;
  std::optional<std::int64_t> tab_index;  // -(2^53-1)..2^53-1
  std::optional<Text> title;
  std::optional<Text> value;
  std::optional<Text> password_rules;
  // Filled by the page; written in key order.
  Map data_attributes;
  friend bool operator==(const FieldMembers&, const FieldMembers&) = default;
};

// Each member on its own: how a field is built and looked at (Field keeps
// them packed).
using FieldDetails = FieldMembers<std::string, TextList, TextMap>;

// A field's members where its packing keeps them, valid while the field is
// unchanged: for writing it without a copy.
struct FieldView : FieldMembers<std::string_view, PackedTexts, PackedTexts> {
  std::uint32_t qvid = 0;
  FieldType type = FieldType::kUnknown;
};

// A form control. A page may describe millions, most with few members: the
// flags are bits here, every other member is packed into one block that
// exists only when one of them is present.
//
//   qv::nm::FieldDetails d;
//   d.label = "Email";
//   d.is_hidden = false;
//   qv::nm::Field f(7, qv::nm::FieldType::kEmail, d);
//   f.details().label;  // "Email"
class Field {
 public:
  std::uint32_t qvid = 0;
  FieldType type = FieldType::kUnknown;

  Field() = default;
  Field(std::uint32_t qvid, FieldType type, const FieldDetails& details = {});
  // The field that `view` shows, its members copied (data attributes as
  // TextMap::packed() gives them).
  explicit Field(const FieldView& view);
  FieldDetails details() const;
  void set_details(const FieldDetails& details);
  FieldView view() const;
  friend bool operator==(const Field&, const Field&) = default;

 private:
  friend struct FieldPacking;
  // Two bits per flag, in the order of FieldDetails (0: absent, 1: false,
  // 2: true), then autofilled_by (0: absent, else 1 + the value).
  std::uint8_t flags_[3] = {};
  PackedBytes rest_;
};

// Every member of a form but its qvid, over the type that holds a text.
template <class Text>
struct FormMembers {
  std::optional<Text> header_text;
  std::optional<Text> html_action;
  std::optional<Text> html_id;
  std::optional<Text> html_method;
  std::optional<Text> html_name;
  std::optional<Text> text_content;
  friend bool operator==(const FormMembers&, const FormMembers&) = default;
};

// Each member on its own (Form keeps them packed).
using FormDetails = FormMembers<std::string>;

// A form's members where its packing keeps them.
struct FormView : FormMembers<std::string_view> {
  std::uint32_t qvid = 0;
};

class Form {
 public:
  std::uint32_t qvid = 0;

  Form() = default;
  explicit Form(std::uint32_t qvid, const FormDetails& details = {});
  // The form that `view` shows, its members copied.
  explicit Form(const FormView& view);
  FormDetails details() const;
  void set_details(const FormDetails& details);
  FormView view() const;
  friend bool operator==(const Form&, const Form&) = default;

 private:
  PackedBytes rest_;
};

// Every member of a frame but its lists, over the type that holds a text.
template <class Text>
struct FrameMembers {
  std::optional<Text> direction;
  std::optional<FrameOrigin> origin;
  std::optional<Text> title;
  Text uuid;
  friend bool operator==(const FrameMembers&, const FrameMembers&) = default;
};

// Each member on its own (Frame keeps them packed).
using FrameDetails = FrameMembers<std::string>;

// A frame's members where its packing keeps them, with its lists.
struct FrameView : FrameMembers<std::string_view> {
  std::span<const Field> fields;
  std::span<const Form> forms;
};

// A page frame: its fields and forms, and its few texts packed.
class Frame {
 public:
  std::vector<Field> fields;
  std::vector<Form> forms;

  Frame() = default;
  explicit Frame(const FrameDetails& details, std::vector<Field> fields = {},
                 std::vector<Form> forms = {});
  FrameDetails details() const;
  void set_details(const FrameDetails& details);
  FrameView view() const;
  friend bool operator==(const Frame&, const Frame&) = default;

 private:
  PackedBytes rest_;
};

struct CollectedPageDetails {
  std::vector<Frame> frames;
  std::optional<std::string> unparsed_url;
  std::optional<std::string> app_id;
  std::optional<std::string> app_name;
  std::optional<std::string> title;
  friend bool operator==(const CollectedPageDetails&, const CollectedPageDetails&) = default;
};

struct VaultSpecifier {
  SharedStr account_uuid;
  SharedStr vault_uuid;
  friend bool operator==(const VaultSpecifier&, const VaultSpecifier&) = default;
};

}  // namespace qv::nm
