// Signs files for stand-in peers with a throwaway CA kept in a folder:
//   qv-test-sign CA-DIR SUBJECT FILE...
// writes FILE.sig for each file and prints the CA certificate (PEM) on
// standard output, for the machine state's trust anchors.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qv/test_signing/test_signing.h"

namespace {

constexpr const char* kUsage =
    "usage: qv-test-sign CA-DIR SUBJECT FILE...\n"
    "       qv-test-sign --help\n"
    "Signs each FILE as SUBJECT (FILE.sig beside it) with a certificate from the\n"
    "throwaway CA kept in CA-DIR (made there when missing), and prints the CA's\n"
    "certificate (PEM) for a test machine's trust anchors.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "qv-test-sign: unknown option \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc < 4) {
    std::fprintf(stderr, "qv-test-sign: a CA folder, a subject and a file are needed\n%s", kUsage);
    return 2;
  }
  ::mkdir(argv[1], 0700);
  auto ca = qv::test_signing::TestCa::load_or_create(argv[1], "Quorvane Test Root");
  if (!ca) {
    std::fprintf(stderr, "qv-test-sign: cannot use the CA in %s\n", argv[1]);
    return 1;
  }
  auto signer = ca->issue(argv[2]);
  for (int i = 3; i < argc; ++i) {
    if (!signer.sign_file(argv[i])) {
      std::fprintf(stderr, "qv-test-sign: cannot sign %s\n", argv[i]);
      return 1;
    }
  }
  std::fputs(ca->certificate_pem().c_str(), stdout);
  return 0;
}
