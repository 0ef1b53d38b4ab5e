// Signs files for stand-in peers with a throwaway CA kept in a folder:
//   qv-test-sign CA-DIR SUBJECT FILE...
// writes FILE.sig for each file and prints the CA certificate (PEM) on
// standard output, for the machine state's trust anchors.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "qv/test_signing/test_signing.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s CA-DIR SUBJECT FILE...\n", argv[0]);
    return 2;
  }
  ::mkdir(argv[1], 0700);
  auto ca = qv::test_signing::TestCa::load_or_create(argv[1], "Quorvane Test Root");
  if (!ca) {
    std::fprintf(stderr, "cannot use the CA in %s\n", argv[1]);
    return 1;
  }
  auto signer = ca->issue(argv[2]);
  for (int i = 3; i < argc; ++i) {
    if (!signer.sign_file(argv[i])) {
      std::fprintf(stderr, "cannot sign %s\n", argv[i]);
      return 1;
    }
  }
  std::fputs(ca->certificate_pem().c_str(), stdout);
  return 0;
}
