/*
 * Checks address layouts, the table entries behind them and month-year text through the public
 * functions. Hand-written cases cover fallback, dropped lines and odd spacing; a grouped list then
 * runs the listed country codes through one-letter components, so that the expected text shows the
 * template's order directly. The remaining tests look at the entries' labels, concurrent lookups
 * and the padding of numbers.
 */
#include "qv/field_format/field_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::field_format::format_address_for_country;
using Opt = std::optional<std::string>;

// Leaves out the country, which lay_out takes as its own argument.
struct Address {
  Opt street, city, state, zip;
};

// The country is always passed as present, so "" here tests a present but empty component, not a
// missing one.
std::string lay_out(const char* code, const Address& a, const char* country,
                    std::string_view separator = ", ") {
  return format_address_for_country(code, a.street, a.city, a.state, Opt(country), a.zip,
                                    separator);
}

TEST(AddressFormat, CountryLayouts) {
  const Address springfield{"1 Main St", "Springfield", "IL", "62704"};
  struct Case {
    const char* code;
    Address address;
    const char* expected;
  };
  // Cases that need care are those where the template holds something that takes no value or extra
  // white space. For "us" with only a city, the street line is empty and dropped, and the city
  // line keeps "Springfield" without spaces for the missing state and ZIP. A newline inside a
  // component is kept as it is, since only the template is split into lines.
  const Case kCases[] = {
      {"us", springfield, "1 Main St, Springfield IL 62704, us"},
      {"de", springfield, "1 Main St, 62704 Springfield, de"},  // no state in the layout
      {"jp",
       {"1-1 Chiyoda", "Chiyoda", "Tokyo", "100-0001"},
       "100-0001, Tokyo Chiyoda, 1-1 Chiyoda, jp"},
      {"cn", {"1 Road", "Dongcheng", "Beijing", "100000"}, "cn, Beijing Dongcheng, 1 Road, 100000"},
      {"US", springfield, "1 Main St, Springfield IL 62704, US"},  // misses: "Default"
      {"us ", springfield, "1 Main St, Springfield IL 62704, us "},
      {"us", {"", "Springfield", "", ""}, "Springfield, us"},
      {"af", springfield, "1 Main St, Springfield, af"},           // no ZIP in the layout
      {"tr", springfield, "1 Main St, 62704 IL, Springfield tr"},  // leading space on a line
      {"so", springfield, "1 Main St, Springfield IL 62704, so"},  // two spaces between tokens
      {"jo", {"", "", "", ""}, "jo"},  // a line holding only "Region" is dropped
      {"us", {"Apt 4\nBuilding B", "", "", ""}, "Apt 4\nBuilding B, us"},
      {"es-cn", springfield, "1 Main St, 62704 Springfield IL, es-cn"},
      {"uk", springfield, "1 Main St, Springfield, IL, 62704, uk"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    // The code also serves as the country component, so "US" shows up in the expected text
    // although its layout comes from "Default".
    EXPECT_EQ(lay_out(c.code, c.address, c.code), c.expected);
  }
  // An empty code is not in the table and takes "Default"; the empty country then drops the last
  // line together with its separator.
  EXPECT_EQ(lay_out("", springfield, ""), "1 Main St, Springfield IL 62704");
  EXPECT_EQ(lay_out("us", {"", "", "", ""}, ""), "");
  // Missing components must behave like empty ones, which the line above covers.
  EXPECT_EQ(format_address_for_country("us", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, ", "),
            "");
  EXPECT_EQ(lay_out("us", springfield, "us", "\n"), "1 Main St\nSpringfield IL 62704\nus");
}

TEST(AddressFormat, EveryEntryLaysOutByItsTemplate) {
  // Each group of entries shares one template; components are one letter
  // each: S street, C city, T state, Z ZIP, K country.
  struct Group {
    // Codes parted by single spaces; the loop below relies on there being no doubled or trailing
    // space.
    const char* codes;
    const char* expected;
  };
  const Group kGroups[] = {
      {"ad ae am at az ba be bg bl cd ch ci cl cr cu cv cy cz de dk dz ee et fi fo fr ga ge gf gl "
       "gn gp gr gt gw hn hr ht il ir is la li lr lt lu ma mc md me mf mg mh mk mq nc ne nl no pl "
       "pm ps pt py qa re ro rs se si sj sk sn sy tj tm tn va wf ye yt zm",
       "S, Z C, K"},
      {"af ag al ao aw bi bj bo bt bw cf cg ck cm cw dj dm eh er gd gh gi gm gq gy km kp lc ly ml "
       "mr ms na nu rw sb sc sl ss st sx td tg tl to tt tv tz ug vc vu ws zw",
       "S, C, K"},
      {"as bd bf bh bm bn co gu je jm kh lb ls lv mm mn mv mw nf np pe pk sa sg", "S, C Z, K"},
      {"Default au ca cc cx fm ie pr pw um us vi", "S, C T Z, K"},
      {"bb fk gs im iq ke lk mt pn sh sz tc", "S, C, Z, K"},
      {"br es es-cn it kn mx my pf sm uy", "S, Z C T, K"},
      {"ar by kw mz pa sv", "S, Z C, T, K"},
      {"in nz th tk vn", "S, T, C Z, K"},
      {"bz ki sr", "S, C, T, K"},
      {"ec mu sd", "S, Z, C, K"},
      {"gb uk za", "S, C, T, Z, K"},
      {"bs nr", "S, C T, K"},
      {"eg fj", "S, T, C, K"},
      {"hk mo", "K, Z C, S"},
      {"hu kg", "Z C, S, K"},
      {"pg ve", "S, C Z T, K"},
      {"ai", "S, C, Z K"},
      {"cn", "K, T C, S, Z"},
      {"do", "S, T, Z C, K"},
      {"id", "S, C, T Z, K"},
      {"jo", "T, S, C Z, K"},
      {"jp", "Z, T C, S, K"},
      {"kr", "Z, K, T C, S"},
      {"ky", "S, T, K"},
      {"kz", "S, C T, K, Z"},
      {"ng", "S, C Z, T, K"},
      {"ni", "S, Z, C T, K"},
      {"om", "S, Z, C, T, K"},
      {"ph", "S T, Z C, K"},
      {"ru", "S, C, T, K, Z"},
      {"so", "S, C T Z, K"},
      {"tr", "S, Z T, C K"},
      {"tw", "K, Z T C, S"},
      {"ua", "S, C T, Z, K"},
      {"uz", "S, C, K, Z"},
  };
  const Address letters{"S", "C", "T", "Z"};
  size_t entries = 0;
  for (const auto& g : kGroups) {
    std::string_view codes = g.codes;
    while (!codes.empty()) {
      // For the last code `find` gives npos, which is cut to the size so the code takes the rest
      // of the text.
      const size_t end = std::min(codes.find(' '), codes.size());
      const std::string code(codes.substr(0, end));
      // Removes the code and the space after it. After the last code there is no space, and
      // removing more than the view holds would be undefined, hence the second `min`.
      codes.remove_prefix(std::min(end + 1, codes.size()));
      SCOPED_TRACE(code);
      // With "S", "C", "T", "Z" and "K" as components, a "us" result of "S, C T Z, K" reads as
      // street; city, state and ZIP; country.
      EXPECT_EQ(format_address_for_country(code, letters.street, letters.city, letters.state,
                                           Opt("K"), letters.zip, ", "),
                g.expected);
      ++entries;
    }
  }
  // An unknown code would quietly take the "Default" layout. The count, which includes "Default"
  // itself, fails when a code is dropped from or added to the groups without changing the number
  // here.
  EXPECT_EQ(entries, 242u);
}

// Reads entries directly, since the labels and EDIT_FORMAT have no effect on formatted text.
TEST(AddressFormat, TellingEntriesKeepTheirLabels) {
  const auto& fallback = qv::field_format::address_format_for("Default");
  EXPECT_EQ(fallback.EDIT_FORMAT, Opt("Street\nCity State\nZIP Country"));
  EXPECT_EQ(fallback.City, Opt("City/Town/Suburb"));
  const auto& de = qv::field_format::address_format_for("de");
  // A label the entry does not have reads as nullopt, not as an empty string.
  EXPECT_EQ(de.State, std::nullopt);
  EXPECT_EQ(de.ZIP, Opt("Postal Code"));
  EXPECT_EQ(qv::field_format::address_format_for("gb").FORMAT,
            qv::field_format::address_format_for("uk").FORMAT);
}

TEST(AddressFormat, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so the elements never move and each thread writes only its
  // own.
  std::vector<std::string> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      results[i] = lay_out("hk", {"Street", "City", "", "ZIP"}, "hk");
    });
  }
  // Joining first makes the threads' writes visible to the checks below.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "hk, ZIP City, Street");
}

TEST(MonthYear, ZeroPaddedAndWiderInFull) {
  EXPECT_EQ(qv::field_format::format_month_year_slash(3, 2025), "03/2025");
  EXPECT_EQ(qv::field_format::format_month_year_slash(12, 987), "12/0987");
  EXPECT_EQ(qv::field_format::format_month_year_slash(0, 0), "00/0000");
  EXPECT_EQ(qv::field_format::format_month_year_slash(1, 12345), "01/12345");
  // The largest values of both parameter types, each wider than its padding.
  EXPECT_EQ(qv::field_format::format_month_year_slash(255, 65535), "255/65535");
}

}  // namespace
