// Reading the query of a data route's request (private to the stand-in
// account server).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::stand_in_account {

// The comma-separated values of `name` in a query ("attrs=a,b&x=1"); none
// for an empty value. Only a plain comma separates: "a%2Cb" is one value, as
// the account server reads it.
inline std::vector<std::string> query_list(std::string_view query, std::string_view name) {
  std::vector<std::string> out;
  const std::string prefix = std::string(name) + "=";
  for (std::size_t at = 0; at <= query.size();) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(at, end - at);
    if (pair.rfind(prefix, 0) == 0) {
      std::string value(pair.substr(prefix.size()));
      for (std::size_t s = 0; !value.empty() && s <= value.size();) {
        std::size_t e = value.find(',', s);
        if (e == std::string::npos) e = value.size();
        out.push_back(value.substr(s, e - s));
        s = e + 1;
      }
    }
    at = end + 1;
  }
  return out;
}

}  // namespace qv::stand_in_account
