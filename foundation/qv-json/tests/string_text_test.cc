#include "qv/json/string_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::json {
namespace {

// A string kept as its text goes out byte for byte as writing its value does,
// whatever form its escapes came in, read from the text or from a tree.
TEST(StringText, WrittenAsTheWriterWritesItsValue) {
  struct C {
    std::string_view in;   // the literal as it arrives
    std::string_view out;  // what is written, the value's own writing
    bool kept_as_read;     // the arriving text is the written one
  };
  static constexpr C kCases[] = {
      {R"("")", R"("")", true},
      {R"("plain text 0123")", R"("plain text 0123")", true},
      {"\"\xc3\xa9\x7f/\"", "\"\xc3\xa9\x7f/\"", true},
      {R"("a\"b\\c\n\t\b\f\r")", R"("a\"b\\c\n\t\b\f\r")", true},
      {R"("\u0001\u001f")", R"("\u0001\u001f")", true},
      {R"("{\"op\":\"echo\",\"pad\":\"xx\"}")", R"("{\"op\":\"echo\",\"pad\":\"xx\"}")", true},
      {"\"\\u0000\xe2\x82\xac\\u000b\\\\\"", "\"\\u0000\xe2\x82\xac\\u000b\\\\\"", true},
      {R"("\u001F")", R"("\u001f")", false},
      {R"("\u0008\u0009\u000a\u000C\u000d")", R"("\b\t\n\f\r")", false},
      {R"("\u00e9")", "\"\xc3\xa9\"", false},
      {R"("\/")", R"("/")", false},
      {R"("\u0022\u005c")", R"("\"\\")", false},
      {R"("\ud83d\ude00 x")", "\"\xf0\x9f\x98\x80 x\"", false},
      {R"("\u007f")", "\"\x7f\"", false},
  };
  for (const C& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string value;
    {
      Reader r(c.in);
      auto s = r.read_string();
      ASSERT_TRUE(s.has_value());
      value.assign(*s);
    }
    std::string today;
    Writer(today).string(value);
    ASSERT_EQ(today, c.out) << "the case's own writing";

    StringText from_text;
    Reader r(c.in);
    ASSERT_TRUE(Codec<StringText>::read(r, from_text).has_value());
    auto tree = Reader(c.in).read_document();
    ASSERT_TRUE(tree.has_value());
    StringText from_tree;
    ASSERT_TRUE(Codec<StringText>::read(*tree, Mode::kInPlace, from_tree).has_value());

    for (const StringText* t : {&from_text, &from_tree}) {
      std::string out;
      Writer w(out);
      Codec<StringText>::write(w, *t);
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(t->value().view(), value);
    }
    EXPECT_EQ(from_text, from_tree);
    EXPECT_EQ(from_text, StringText(value));
    EXPECT_EQ(c.in.substr(1, c.in.size() - 2) == from_text.escaped(), c.kept_as_read);
  }
}

TEST(StringText, ReadsAsAStringDoes) {
  static constexpr std::string_view kCases[] = {"1", "null", "[]", R"({"a":1})", "true"};
  // Strings that do not read: the text kept as it came is checked by every
  // rule of the unescaping read, with its errors.
  static constexpr std::string_view kBadStrings[] = {
      R"("a\x")",    R"("\u12")", R"("\u12g4")", R"("\ud800")",         R"("\ud800\u0041")",
      R"("\udc00")", "\"a\x01\"", "\"\\n\xff\"", "\"\xc3\\n\"",         "\"\\u00e9\xe9\"",
      R"("abc)",     R"("ab\)",   R"("\")",      "\"\\t\xf0\x9f\x98\"",
  };
  for (std::string_view in : kBadStrings) {
    SCOPED_TRACE(in);
    auto want = from_json<std::string>(in);
    ASSERT_FALSE(want.has_value());
    auto got = from_json<StringText>(in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), want.error().to_string());
  }
  for (std::string_view in : kCases) {
    SCOPED_TRACE(in);
    auto want = from_json<std::string>(in);
    ASSERT_FALSE(want.has_value());
    auto got = from_json<StringText>(in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), want.error().to_string());
    auto tree = Reader(in).read_document();
    ASSERT_TRUE(tree.has_value());
    StringText t;
    auto from_tree = Codec<StringText>::read(*tree, Mode::kInPlace, t);
    ASSERT_FALSE(from_tree.has_value());
    std::string s;
    EXPECT_EQ(from_tree.error().to_string(),
              Codec<std::string>::read(*tree, Mode::kInPlace, s).error().to_string());
  }
}

// Within a BorrowedText scope, a text kept as it came is a view of the input
// that holds the input alive; one rewritten, one read outside the scope, or
// one from elsewhere is a copy. The written bytes are the same either way.
TEST(StringText, ABorrowedTextKeepsItsInputAlive) {
  struct C {
    std::string_view in;
    bool borrows;  // inside a scope over the input
  };
  static constexpr C kCases[] = {
      {R"("plain")", true},
      {R"("a\"b\n\u0001")", true},
      {R"("\/")", false},  // rewritten as the writer writes it
      {R"("\u00e9")", false},
  };
  for (const C& c : kCases) {
    SCOPED_TRACE(c.in);
    auto input = std::make_shared<const std::string>(c.in);
    const std::string_view text(*input);
    const auto in_input = [&](const StringText& t) {
      return t.escaped().data() >= text.data() && t.escaped().data() < text.data() + text.size();
    };
    std::string want;
    Writer(want).string(from_json<StringText>(c.in)->value().view());

    StringText read;
    {
      BorrowedText borrow(input, text);
      {
        BorrowedText none(nullptr, text);  // a null owner borrows nothing
        Reader r(text);
        ASSERT_TRUE(Codec<StringText>::read(r, read).has_value());
        EXPECT_FALSE(in_input(read));
      }
      Reader r(text);
      ASSERT_TRUE(Codec<StringText>::read(r, read).has_value());
      EXPECT_EQ(in_input(read), c.borrows);
      // A text outside the scope's input is copied.
      const std::string elsewhere(c.in);
      StringText other;
      Reader o(elsewhere);
      ASSERT_TRUE(Codec<StringText>::read(o, other).has_value());
      EXPECT_FALSE(other.escaped().data() >= elsewhere.data() &&
                   other.escaped().data() < elsewhere.data() + elsewhere.size());
      EXPECT_EQ(other, read);
    }
    // The scope is gone: reading copies again.
    StringText after;
    Reader r(text);
    ASSERT_TRUE(Codec<StringText>::read(r, after).has_value());
    EXPECT_FALSE(in_input(after));

    // The reader's own handle dropped: the texts hold the input.
    StringText copy = read;
    input.reset();
    for (const StringText* t : {&read, &copy, &after}) {
      std::string out;
      Writer w(out);
      Codec<StringText>::write(w, *t);
      EXPECT_EQ(out, want);
    }
    EXPECT_EQ(read, after);
    StringText moved = std::move(read);
    read = moved;
    copy = StringText();
    EXPECT_EQ(read, moved);
    EXPECT_EQ(copy.escaped(), "");
  }
}

}  // namespace
}  // namespace qv::json
