/* The stand-in's own share of a tools/call, timed from a plain C client in a
 * process of its own: N exchanges over the MCP pipe's Unix socket, each a
 * fresh connection, one request in a chunked frame (4-byte little-endian
 * length, flag byte 1 = last), the answer's frames read to the last. Prints
 * the median microseconds per exchange, then the last answer's payload.
 *
 *   qv-mcp-pipe-client SOCKET_PATH N REQUEST
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "qv/bench/fd_io.h"

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: qv-mcp-pipe-client SOCKET_PATH N REQUEST\n");
    return 2;
  }
  struct sockaddr_un addr;
  if (qv_socket_address(argv[1], &addr) != 0) return 2;
  const int n = atoi(argv[2]);
  const size_t len = strlen(argv[3]);
  unsigned char* frame = malloc(len + 5);
  double* times = malloc(sizeof(double) * (size_t)(n > 0 ? n : 1));
  if (n <= 0 || frame == NULL || times == NULL) return 2;
  const size_t body = len + 1;
  frame[0] = (unsigned char)body;
  frame[1] = (unsigned char)(body >> 8);
  frame[2] = (unsigned char)(body >> 16);
  frame[3] = (unsigned char)(body >> 24);
  frame[4] = 1;
  memcpy(frame + 5, argv[3], len);
  unsigned char* answer = NULL;
  size_t answer_len = 0, answer_cap = 0;
  for (int i = 0; i < n; ++i) {
    const double start = now();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0 ||
        qv_write_all(fd, frame, len + 5) != 0) {
      perror("qv-mcp-pipe-client");
      return 1;
    }
    answer_len = 0;
    for (;;) {
      unsigned char h[5];
      if (qv_read_exact(fd, h, 5) != 0) {
        fprintf(stderr, "qv-mcp-pipe-client: the answer ended early\n");
        return 1;
      }
      size_t m = ((size_t)h[0] | (size_t)h[1] << 8 | (size_t)h[2] << 16 | (size_t)h[3] << 24);
      if (m == 0) return 1;
      m -= 1;
      if (answer_len + m > answer_cap) {
        answer_cap = 2 * (answer_len + m);
        answer = realloc(answer, answer_cap);
        if (answer == NULL) return 1;
      }
      if (qv_read_exact(fd, answer + answer_len, m) != 0) return 1;
      answer_len += m;
      if (h[4] == 1) break;
    }
    close(fd);
    times[i] = now() - start;
  }
  qsort(times, (size_t)n, sizeof(double), by_value);
  printf("%.3f\n", times[n / 2] * 1e6);
  fwrite(answer, 1, answer_len, stdout);
  printf("\n");
  return 0;
}
