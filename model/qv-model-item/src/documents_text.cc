// The two documents read straight from their decrypted text, for the shapes
// most items have: no tree is built, kept and freed for each. Such a reader
// takes only what it reads exactly as the tree readers do, and gives up
// (false) on anything else: escapes, a repeated key, a kind of value or a
// key whose reading the tree readers convert or warn of, text that might not
// be JSON. It never logs; a reader that gave up is followed by the tree
// readers over the same text, which give the verdict, the records and the
// warnings.
#include <cstdint>
#include <string_view>

#include "qv/json/plain_text.h"
#include "qv/model_item/documents.h"
#include "qv/text.h"
#include "reading.h"

namespace qv::model_item {

namespace {

// Nesting passed over inside a value the readers do not take; deeper text
// is left to the tree reader, which has its own limit.
constexpr int kSkipDepth = 32;

// The longest integer taken: its digits always fit an i64.
constexpr std::size_t kMostDigits = 18;

// A strict scan over a subset of JSON: strings without escapes or control
// bytes (UTF-8 checked as the tree reader checks it), integers, the three
// literals, arrays and objects. Whatever lies outside it fails the scan.
class Scan {
 public:
  explicit Scan(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  const char* at() const { return p_; }

  // Skips whitespace; the next byte, or 0 at the end.
  char peek() {
    // Compact text has none: a byte above the space is the common answer.
    if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') [[likely]]
      return *p_;
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    return p_ == end_ ? '\0' : *p_;
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++p_;
    return true;
  }
  // Only whitespace is left.
  bool at_end() { return peek() == '\0' && p_ == end_; }

  // A string at its opening quote, pointing into the text.
  bool string(std::string_view& out) {
    if (peek() != '"') return false;
    const std::size_t from = static_cast<std::size_t>(p_ - begin_) + 1;
    bool non_ascii = false;
    const std::size_t close = json::plain_run_end(text(), from, non_ascii);
    // An escape or a control byte gives up.
    if (begin_ + close == end_ || begin_[close] != '"') return false;
    out = std::string_view(begin_ + from, close - from);
    p_ = begin_ + close + 1;
    return !non_ascii || is_valid_utf8(out);
  }

  // An integer as the tree holds it (u64, or i64 when negative); a fraction,
  // an exponent, minus zero or more digits than kMostDigits fail.
  bool integer(std::int64_t& out) {
    if (peek() == '\0') return false;
    const bool negative = *p_ == '-';
    const char* q = p_ + (negative ? 1 : 0);
    const char* digits = q;
    std::int64_t n = 0;
    while (q != end_ && *q >= '0' && *q <= '9' &&
           static_cast<std::size_t>(q - digits) < kMostDigits) {
      n = n * 10 + (*q - '0');
      ++q;
    }
    const auto count = static_cast<std::size_t>(q - digits);
    if (count == 0 || (count > 1 && *digits == '0')) return false;
    // A further digit is one too many; a fraction or an exponent makes a
    // floating point number.
    if (q != end_ && (*q == '.' || *q == 'e' || *q == 'E' || (*q >= '0' && *q <= '9')))
      return false;
    if (negative && n == 0) return false;
    out = negative ? -n : n;
    p_ = q;
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  // Passes over one value of the subset, checking it.
  bool skip_value(int depth = 0) {
    switch (peek()) {
      case '"': {
        std::string_view s;
        return string(s);
      }
      case '{':
        if (depth == kSkipDepth) return false;
        return members([&](std::string_view) { return skip_value(depth + 1); });
      case '[':
        if (depth == kSkipDepth) return false;
        return elements([&] { return skip_value(depth + 1); });
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default: {
        std::int64_t n;
        return integer(n);
      }
    }
  }

  // An object at its brace: `member(key)` reads each value where it stands.
  template <class Member>
  bool members(Member&& member) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    for (;;) {
      std::string_view key;
      if (!string(key) || !eat(':') || !member(key)) return false;
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  // An array at its bracket: `element()` reads each element where it stands.
  template <class Element>
  bool elements(Element&& element) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    for (;;) {
      if (!element()) return false;
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  // The elements of the array at the bracket, counted by its brackets and
  // quotes alone (to size a list); a bound when the text does not read.
  std::size_t count_elements() const {
    std::size_t count = 0;
    int depth = 0;
    bool empty = true;
    for (const char* q = p_; q != end_; ++q) {
      const char c = *q;
      if (c == '"') {
        // To the closing quote; an escaped character is never one.
        for (++q; q != end_ && *q != '"'; ++q)
          if (*q == '\\' && q + 1 != end_) ++q;
        if (q == end_) return count + 1;
        empty = false;
      } else if (c == ',') {
        if (depth == 1) ++count;
      } else if (c == '[' || c == '{') {
        if (++depth > 1) empty = false;
      } else if (c == ']' || c == '}') {
        if (--depth == 0) return empty ? 0 : count + 1;
      } else if (static_cast<unsigned char>(c) > ' ') {
        empty = false;
      }
    }
    return count + 1;
  }

 private:
  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

  const char* begin_;
  const char* p_;
  const char* end_;
};

// Marks key `slot` seen; false for a repeat, which the tree merges.
bool first_sight(std::uint32_t& seen, int slot) {
  const std::uint32_t bit = std::uint32_t{1} << slot;
  if ((seen & bit) != 0) return false;
  seen |= bit;
  return true;
}

// A value the tree readers take only as a string: the string, or none for
// any other value (passed over).
bool string_or_none(Scan& s, std::optional<std::string_view>& out) {
  if (s.peek() != '"') return s.skip_value();
  std::string_view text;
  if (!s.string(text)) return false;
  out = text;
  return true;
}

// The object at the scan, its span of the text.
template <class Member>
bool object_span(Scan& s, std::string_view& span, Member&& member) {
  if (s.peek() != '{') return false;
  const char* open = s.at();
  if (!s.members(std::forward<Member>(member))) return false;
  span = std::string_view(open, static_cast<std::size_t>(s.at() - open));
  return true;
}

// --- Details ------------------------------------------------------------------

bool read_history_entry(Scan& s, std::size_t position, const DocumentText& doc,
                        std::vector<PasswordHistory>& out) {
  std::uint32_t seen = 0;
  std::optional<std::int64_t> time;
  std::optional<std::string_view> value;
  const bool read = s.members([&](std::string_view key) {
    if (key == "time") {
      // Anything but an integer is a warning of the tree reader's.
      std::int64_t t;
      if (!first_sight(seen, 0) || !s.integer(t)) return false;
      time = t;
      return true;
    }
    if (key == "value") return first_sight(seen, 1) && string_or_none(s, value);
    return s.skip_value();
  });
  if (!read || !time) return false;
  out.push_back(
      PasswordHistory{position, SecretText(value.value_or(std::string_view()), doc), *time});
  return true;
}

bool read_login_field(Scan& s, std::size_t position, const DocumentText& doc,
                      std::vector<LoginField>& out) {
  std::uint32_t seen = 0;
  std::optional<std::string_view> value, id, name, type, designation;
  const bool read = s.members([&](std::string_view key) {
    if (key == "value") return first_sight(seen, 0) && string_or_none(s, value);
    if (key == "id") return first_sight(seen, 1) && string_or_none(s, id);
    if (key == "name") return first_sight(seen, 2) && string_or_none(s, name);
    if (key == "type") return first_sight(seen, 3) && string_or_none(s, type);
    if (key == "designation") return first_sight(seen, 4) && string_or_none(s, designation);
    return s.skip_value();
  });
  // One without any of the field's texts is a warning of the tree reader's.
  if (!read || (!value && !id && !name && !type)) return false;
  out.emplace_back(position, SecretText(value.value_or(std::string_view()), doc),
                   std::string(id.value_or(std::string_view())),
                   std::string(name.value_or(std::string_view())),
                   std::string(type.value_or(std::string_view())),
                   designation && !designation->empty() ? std::optional<std::string>(*designation)
                                                        : std::nullopt);
  return true;
}

// A section field whose kind holds a text, a reference or nothing, without
// attributes or input traits; any other field is left to the tree reader.
bool read_section_field(Scan& s, const DocumentText& doc, std::vector<SectionField>& out) {
  std::uint32_t seen = 0;
  std::optional<std::string_view> k, n, t, v;
  std::string_view span;
  const bool read = object_span(s, span, [&](std::string_view key) {
    if (key == "k") return first_sight(seen, 0) && string_or_none(s, k);
    if (key == "n") return first_sight(seen, 1) && string_or_none(s, n);
    if (key == "t") return first_sight(seen, 2) && string_or_none(s, t);
    if (key == "v") return first_sight(seen, 3) && string_or_none(s, v);
    // Attributes and input traits the tree reader reads from an object.
    if (key == "a" || key == "inputTraits") return s.peek() != '{' && s.skip_value();
    return s.skip_value();
  });
  if (!read || !k || !n) return false;
  SectionField& field = out.emplace_back();
  field.title = t.value_or(std::string_view());
  field.id = *n;
  SectionFieldValue& value = field.value;
  value.kind = internal::field_kind_of(*k, field.id);
  const std::string_view v_text = v.value_or(std::string_view());
  if (is_text_kind(value.kind)) {
    value.text = SecretText(v_text, doc);
  } else if (value.kind == FieldKind::kReference) {
    if (!v_text.empty()) value.reference = shared_str_from_str(v_text);
  } else if (value.kind != FieldKind::kUnknown) {
    return false;
  }
  field.preserved = PreservedObject::spanning(doc, span);
  return true;
}

// How a list is given room before its elements are read.
enum class Room {
  kGrown,    // as the elements come, as small records are
  kCounted,  // for all of them, counted first: records costly to move
  kPair,     // two first, as a login's username and password: no regrowth
             // for the usual list, and no count of it
};

// Reads the array at the scan, each element through `read_one`, into `out`;
// another value is passed over, leaving it empty.
template <class Record, class ReadOne>
bool read_list(Scan& s, std::vector<Record>& out, Room room, ReadOne&& read_one) {
  if (s.peek() != '[') return s.skip_value();
  if (room == Room::kCounted) out.reserve(s.count_elements());
  if (room == Room::kPair) out.reserve(2);
  std::size_t position = 0;
  return s.elements([&] { return read_one(position++); });
}

bool read_section(Scan& s, const DocumentText& doc, std::vector<Section>& out) {
  std::uint32_t seen = 0;
  std::optional<std::string_view> name, title;
  bool hide = false;
  // Read into the list's last place: a section is large to move.
  Section& section = out.emplace_back(std::string(), std::string());
  std::string_view span;
  const bool read = object_span(s, span, [&](std::string_view key) {
    if (key == "name") return first_sight(seen, 0) && string_or_none(s, name);
    if (key == "title") return first_sight(seen, 1) && string_or_none(s, title);
    if (key == "attributes") {
      if (!first_sight(seen, 2)) return false;
      if (s.peek() != '{') return s.skip_value();
      std::uint32_t seen_flag = 0;
      return s.members([&](std::string_view flag) {
        if (flag != "hideAddAnotherField") return s.skip_value();
        if (!first_sight(seen_flag, 0)) return false;
        if (s.peek() == 't' && s.literal("true")) {
          hide = true;
          return true;
        }
        return s.skip_value();
      });
    }
    if (key == "fields") {
      return first_sight(seen, 3) && read_list(s, section.fields, Room::kCounted, [&](std::size_t) {
               return read_section_field(s, doc, section.fields);
             });
    }
    return s.skip_value();
  });
  // One without a name or a title is a warning of the tree reader's.
  if (!read || (!name && !title)) return false;
  section.name = name.value_or(std::string_view());
  section.title = title.value_or(std::string_view());
  section.hide_add_another_field = hide;
  section.preserved = PreservedObject::spanning(doc, span, "fields");
  return true;
}

enum DetailsKey : int {
  kNotesPlain,
  kPassword,
  kPasswordHistory,
  kFields,
  kSections,
};

// --- Overview -----------------------------------------------------------------

bool read_url(Scan& s, const DocumentText& doc, std::vector<ItemUrl>& out) {
  std::uint32_t seen = 0;
  std::optional<std::string_view> u, l, m;
  std::string_view span;
  const bool read = object_span(s, span, [&](std::string_view key) {
    if (key == "u") return first_sight(seen, 0) && string_or_none(s, u);
    if (key == "l") return first_sight(seen, 1) && string_or_none(s, l);
    if (key == "m") return first_sight(seen, 2) && string_or_none(s, m);
    return s.skip_value();
  });
  if (!read) return false;
  ItemUrl& url = out.emplace_back();
  url.url = u.value_or(std::string_view());
  url.label = l.value_or(std::string_view());
  url.mode = internal::url_mode_of(m);
  url.preserved = PreservedObject::spanning(doc, span);
  return true;
}

// A number the tree reader takes as one: an integer, or none for a value
// that is no number (passed over). A fraction fails.
bool integer_or_none(Scan& s, std::optional<std::int64_t>& out) {
  const char c = s.peek();
  if (c != '-' && (c < '0' || c > '9')) return s.skip_value();
  std::int64_t n;
  if (!s.integer(n)) return false;
  out = n;
  return true;
}

enum OverviewKey : int {
  kTitle,
  kAinfo,
  kUrl,
  kUrls,
  kPs,
  kPbe,
  kPgrng,
  kTags,
  kScope,
  kAutosubmit,
  kK7UserUuid,
};

}  // namespace

bool read_item_details_text(const DocumentText& text, ItemDetails& out) {
  if (!text) return false;
  Scan s(text->view());
  std::uint32_t seen = 0;
  const bool read = s.members([&](std::string_view key) {
    std::optional<std::string_view> t;
    if (key == "notesPlain" || key == "password") {
      const bool notes = key == "notesPlain";
      if (!first_sight(seen, notes ? kNotesPlain : kPassword) || !string_or_none(s, t))
        return false;
      if (t) (notes ? out.notes_plain : out.password) = SecretText(*t, text);
      return true;
    }
    if (key == "passwordHistory") {
      return first_sight(seen, kPasswordHistory) &&
             read_list(s, out.password_history, Room::kGrown, [&](std::size_t position) {
               return read_history_entry(s, position, text, out.password_history);
             });
    }
    if (key == "fields") {
      return first_sight(seen, kFields) &&
             read_list(s, out.login_fields, Room::kPair, [&](std::size_t position) {
               return read_login_field(s, position, text, out.login_fields);
             });
    }
    if (key == "sections") {
      return first_sight(seen, kSections) &&
             read_list(s, out.sections, Room::kGrown,
                       [&](std::size_t) { return read_section(s, text, out.sections); });
    }
    // Records the tree reader reads from their own objects.
    if (key == "passkey" || key == "htmlForm" || key == "documentAttributes") return false;
    return s.skip_value();
  });
  return read && s.at_end();
}

bool read_item_overview_text(const DocumentText& text, ItemOverview& out) {
  if (!text) return false;
  Scan s(text->view());
  std::uint32_t seen = 0;
  const auto text_key = [&](int slot, std::string& to) {
    std::optional<std::string_view> t;
    if (!first_sight(seen, slot) || !string_or_none(s, t)) return false;
    if (t) to = *t;
    return true;
  };
  const bool read = s.members([&](std::string_view key) {
    if (key == "title") return text_key(kTitle, out.title);
    if (key == "ainfo") return text_key(kAinfo, out.additional_info);
    if (key == "url") return text_key(kUrl, out.url);
    if (key == "URLs") {
      return first_sight(seen, kUrls) && read_list(s, out.urls, Room::kGrown, [&](std::size_t) {
               return read_url(s, text, out.urls);
             });
    }
    if (key == "ps" || key == "pbe") {
      const bool ps = key == "ps";
      std::optional<std::int64_t> n;
      if (!first_sight(seen, ps ? kPs : kPbe) || !integer_or_none(s, n)) return false;
      if (n && ps) {
        out.ps = internal::ps_of(static_cast<double>(*n));
      } else if (n) {
        out.pbe = internal::pbe_of(static_cast<double>(*n));
      }
      return true;
    }
    if (key == "pgrng") {
      if (!first_sight(seen, kPgrng)) return false;
      if (s.peek() == 't' && s.literal("true")) {
        out.pgrng = true;
      } else if (s.peek() == 'f' && s.literal("false")) {
        out.pgrng = false;
      } else {
        return s.skip_value();
      }
      return true;
    }
    if (key == "tags") {
      if (!first_sight(seen, kTags)) return false;
      if (s.peek() != '[') return s.skip_value();
      out.tags.reserve(s.count_elements());
      return s.elements([&] {
        if (s.peek() != '"') return s.skip_value();
        std::string_view tag;
        if (!s.string(tag)) return false;
        out.tags.push_back(internal::slashed(tag));
        return true;
      });
    }
    if (key == "scope" || key == "autosubmit" || key == "k7UserUUID") {
      const int slot = key == "scope" ? kScope : key == "autosubmit" ? kAutosubmit : kK7UserUuid;
      std::optional<std::string_view> t;
      if (!first_sight(seen, slot) || !string_or_none(s, t)) return false;
      if (slot == kScope) {
        out.scope_never = t == "Never";
      } else if (slot == kAutosubmit) {
        out.autosubmit = internal::autosubmit_of(t);
      } else if (t) {
        out.k7_user_uuid = t->empty() ? SharedString() : shared_str_from_str(*t);
      }
      return true;
    }
    // Records the tree reader reads from their own values.
    if (key == "passkey" || key == "passkeyId" || key == "appIds" || key == "icons" ||
        key == "vigilonExclusions" || key == "locations" || key == "shortcut" || key == "lh")
      return false;
    return s.skip_value();
  });
  return read && s.at_end();
}

}  // namespace qv::model_item
