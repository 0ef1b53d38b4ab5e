/* The anchor of the exchange benchmark, a process of its own as the desktop
 * application is: a plain Unix-socket echo server. Per connection it reads a
 * 4-byte little-endian length and that many bytes, writes the bytes back and
 * closes. Blocking calls, one connection at a time, nothing checked.
 * Prints "ready" once it listens; runs until killed.
 *
 *   qv-echo-server SOCKET_PATH
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "qv/bench/fd_io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: qv-echo-server SOCKET_PATH\n");
    return 2;
  }
  struct sockaddr_un addr;
  if (qv_socket_address(argv[1], &addr) != 0) return 2;
  unlink(addr.sun_path);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listener < 0 || bind(listener, (struct sockaddr*)&addr, sizeof addr) != 0 ||
      listen(listener, 64) != 0) {
    perror("qv-echo-server");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  unsigned char* buf = NULL;
  size_t cap = 0;
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    unsigned char h[4];
    if (qv_read_exact(fd, h, 4) == 0) {
      size_t n = (size_t)h[0] | (size_t)h[1] << 8 | (size_t)h[2] << 16 | (size_t)h[3] << 24;
      if (n > cap) {
        free(buf);
        buf = malloc(n);
        cap = buf ? n : 0;
      }
      if (buf != NULL && qv_read_exact(fd, buf, n) == 0) qv_write_all(fd, buf, n);
    }
    close(fd);
  }
}
