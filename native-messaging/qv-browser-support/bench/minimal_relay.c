/* The baseline of the relay benchmark: the least a native-messaging relay
 * does. Frames (4-byte little-endian length, then the body) go from standard
 * input to a Unix socket unchanged, and frames from the socket to standard
 * output, one thread each way, each frame in one write (its header read into
 * the buffer just before its body). No verification, no decoding, no cap.
 *
 *   minimal-relay SOCKET_PATH
 */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "qv/bench/fd_io.h"

struct Direction {
  int from, to;
};

static void* copy_frames(void* arg) {
  struct Direction* d = arg;
  unsigned char* frame = NULL;
  size_t capacity = 0;
  unsigned char header[4];
  while (qv_read_exact(d->from, header, 4) == 0) {
    size_t n = (size_t)header[0] | (size_t)header[1] << 8 | (size_t)header[2] << 16 |
               (size_t)header[3] << 24;
    if (n + 4 > capacity) {
      unsigned char* grown = realloc(frame, n + 4);
      if (grown == NULL) break;
      frame = grown;
      capacity = n + 4;
    }
    memcpy(frame, header, 4);
    if (qv_read_exact(d->from, frame + 4, n) != 0) break;
    if (qv_write_all(d->to, frame, n + 4) != 0) break;
  }
  free(frame);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: minimal-relay SOCKET_PATH\n");
    return 2;
  }
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
  if (s < 0 || connect(s, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("minimal-relay: connect");
    return 1;
  }
  struct Direction back = {s, 1};
  pthread_t t;
  pthread_create(&t, NULL, copy_frames, &back);
  struct Direction out = {0, s};
  copy_frames(&out);
  /* Standard input ended: the browser is gone. */
  return 0;
}
