/* File: qv/bench/fd_io.h
 *
 * Whole reads and writes on a descriptor for the benchmarks' plain C anchors
 * (an echo server, a minimal relay, a pipe client), which stand for the
 * simplest program that does the same work and so use nothing of ours but
 * this.
 *
 *   unsigned char header[4];
 *   if (qv_read_exact(fd, header, sizeof header) != 0) return 1;
 */
#ifndef QV_BENCH_FD_IO_H
#define QV_BENCH_FD_IO_H

#include <stddef.h>
#include <unistd.h>

/* 0 once all n bytes are read; -1 on an error or an end before them. */
static inline int qv_read_exact(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return -1;
    p += r;
    n -= (size_t)r;
  }
  return 0;
}

/* 0 once all n bytes are written; -1 on an error. */
static inline int qv_write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

#endif
